#include "install/shortcuts.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <memory>
#include <utility>
#include <vector>

namespace vexillor::install {
namespace {

constexpr const char* kProgramsSubfolder = "Vexillor";

ShellFaultInjector& Injector() {
  static ShellFaultInjector injector;
  return injector;
}

// What the injector wants for `step`; S_OK lets the real call run.
HRESULT Injected(ShellStep step) {
  const ShellFaultInjector& injector = Injector();
  return injector ? injector(step) : S_OK;
}

// The system's text for `hr`, without the line break it ends with.
std::string SystemMessage(HRESULT hr) {
  // Win32 codes wrapped in an HRESULT are looked up as the plain code, which
  // every system's message table has.
  DWORD code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr);
  char* buffer = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text(buffer ? buffer : "", length);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) {
    char fallback[40];
    wsprintfA(fallback, "Shell error 0x%08lX", static_cast<unsigned long>(hr));
    text = fallback;
  }
  return text;
}

[[noreturn]] void Raise(HRESULT hr) { throw ShellError(SystemMessage(hr)); }

// The component library for the calling thread, for one operation.
class ComScope {
 public:
  ComScope() : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    // A thread already in another apartment model can still use the shell;
    // only a successful call is balanced.
    if (initialized_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialized_;
};

// One reference to a component interface, released with the holder.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (ptr_) ptr_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* operator->() const { return ptr_; }
  // For the calls that hand out a new reference.
  void** Receive() { return reinterpret_cast<void**>(&ptr_); }

 private:
  T* ptr_ = nullptr;
};

// An item list from the shell, freed with the task allocator.
struct ItemListFree {
  void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};
using ItemList = std::unique_ptr<ITEMIDLIST, ItemListFree>;

// The folder's path; the caller holds the component library.
std::string FolderPath(ShortcutFolder folder) {
  ItemList list;
  HRESULT hr = Injected(ShellStep::FolderLocation);
  if (SUCCEEDED(hr)) {
    ITEMIDLIST* received = nullptr;
    hr = SHGetSpecialFolderLocation(nullptr, static_cast<int>(folder), &received);
    list.reset(received);
  }
  if (FAILED(hr)) Raise(hr);

  // Virtual folders have no path; a link made "there" would land at the root
  // of the drive.
  char path[MAX_PATH + 1] = {};
  hr = Injected(ShellStep::FolderPath);
  if (SUCCEEDED(hr) && (!SHGetPathFromIDListA(list.get(), path) || path[0] == '\0')) {
    hr = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  if (FAILED(hr)) Raise(hr);
  return path;
}

// `path` from the ANSI code page in full, terminated.
std::vector<wchar_t> WidePath(const std::string& path) {
  HRESULT hr = Injected(ShellStep::ConvertPath);
  std::vector<wchar_t> wide;
  if (SUCCEEDED(hr)) {
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (length > 0) {
      wide.resize(static_cast<size_t>(length));
      length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
    }
    if (length <= 0) hr = HRESULT_FROM_WIN32(GetLastError());
    // A failure that left no error code still must not pass as success.
    if (length <= 0 && SUCCEEDED(hr)) hr = E_FAIL;
  }
  if (FAILED(hr)) Raise(hr);
  return wide;
}

// The Programs subfolder the program's links go to.
std::string ProgramsSubfolder(const std::string& programsPath) { return programsPath + "\\" + kProgramsSubfolder; }

}  // namespace

void SetShellFaultInjector(ShellFaultInjector injector) { Injector() = std::move(injector); }

std::string ShortcutFolderPath(ShortcutFolder folder) {
  ComScope com;
  return FolderPath(folder);
}

void CreateShortcut(const std::string& target, const std::string& name, ShortcutFolder folder) {
  ComScope com;

  ComRef<IShellLinkA> link;
  HRESULT hr = Injected(ShellStep::CreateLinkObject);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IShellLinkA,
                          link.Receive());
  }
  if (FAILED(hr)) Raise(hr);

  ComRef<IPersistFile> file;
  hr = Injected(ShellStep::PersistFile);
  if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, file.Receive());
  if (FAILED(hr)) Raise(hr);

  std::string directory = FolderPath(folder);
  if (folder == ShortcutFolder::Programs) {
    directory = ProgramsSubfolder(directory);
    // Usually fails because the folder is there from an earlier install.
    CreateDirectoryA(directory.c_str(), nullptr);
  }
  const std::string linkPath = directory + "\\" + name + ".lnk";

  link->SetPath(target.c_str());
  link->SetIconLocation(target.c_str(), 0);

  const std::vector<wchar_t> widePath = WidePath(linkPath);
  hr = Injected(ShellStep::SaveLink);
  if (SUCCEEDED(hr)) hr = file->Save(widePath.data(), TRUE);
  if (FAILED(hr)) Raise(hr);
}

bool DeleteShortcut(const std::string& name, ShortcutFolder folder) {
  std::string folderPath;
  {
    ComScope com;
    folderPath = FolderPath(folder);
  }
  const bool programs = folder == ShortcutFolder::Programs;
  const std::string directory = programs ? ProgramsSubfolder(folderPath) : folderPath;
  const std::string linkPath = directory + "\\" + name + ".lnk";

  bool deleted = true;
  const DWORD attributes = GetFileAttributesA(linkPath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    deleted = DeleteFileA(linkPath.c_str()) != 0;
  }
  // Only succeeds once nothing else is left in it.
  if (programs) RemoveDirectoryA(directory.c_str());
  return deleted;
}

}  // namespace vexillor::install
