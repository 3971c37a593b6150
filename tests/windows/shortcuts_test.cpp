// Shell shortcuts on the real desktop and Programs folders of the test run's
// Wine prefix. Every link a test makes has a name no one else uses, and the
// fixture takes away whatever those names left behind. The links are read
// back through the shell link object directly, independent of the code under
// test; failures of the shell steps are made with the fault injector.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "install/shortcuts.h"

namespace vexillor::install {
namespace {

// --- Plain file system and shell access for setting up and checking ---------

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The names in `directory` matching `pattern` (without "." and "..").
std::vector<std::string> Entries(const std::string& directory, const std::string& pattern = "*") {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

std::wstring Wide(const std::string& text) {
  wchar_t wide[1024] = {};
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 1024);
  return wide;
}

void WriteFile(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// The shell's own path for a folder id, looked up another way than the code
// under test does.
std::string ShellFolderPath(int csidl) {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return "";
  return path;
}

// The system's text for a Win32 error code.
std::string Win32Message(DWORD code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

// Whether the calling thread has the component library initialized; leaves
// it as it was.
bool ComInitialized() {
  const HRESULT hr = CoInitialize(nullptr);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr == S_FALSE || hr == RPC_E_CHANGED_MODE;
}

// Releases a component interface when the scope ends.
template <typename T>
struct Released {
  T* ptr = nullptr;
  ~Released() {
    if (ptr) ptr->Release();
  }
};

// What a .lnk file says, as the shell link object reads it.
struct LinkContents {
  std::string target;
  std::string icon;
  int iconIndex = -1;
  std::string arguments;
  std::string workingDirectory;
  std::string description;
  WORD hotkey = 0xFFFF;
};

std::optional<LinkContents> ReadLink(const std::string& path) {
  const HRESULT init = CoInitialize(nullptr);
  std::optional<LinkContents> contents;
  {
    Released<IShellLinkA> link;
    Released<IPersistFile> file;
    wchar_t widePath[1024] = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link.ptr))) &&
        SUCCEEDED(link.ptr->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.ptr))) &&
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, 1024) > 0 &&
        SUCCEEDED(file.ptr->Load(widePath, STGM_READ))) {
      LinkContents read;
      char text[1024] = {};
      link.ptr->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
      read.target = text;
      text[0] = '\0';
      link.ptr->GetIconLocation(text, sizeof text, &read.iconIndex);
      read.icon = text;
      text[0] = '\0';
      link.ptr->GetArguments(text, sizeof text);
      read.arguments = text;
      text[0] = '\0';
      link.ptr->GetWorkingDirectory(text, sizeof text);
      read.workingDirectory = text;
      text[0] = '\0';
      link.ptr->GetDescription(text, sizeof text);
      read.description = text;
      link.ptr->GetHotkey(&read.hotkey);
      contents = read;
    }
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return contents;
}

// Installs a fault injector for one scope.
class InjectorScope {
 public:
  explicit InjectorScope(ShellFaultInjector injector) { SetShellFaultInjector(std::move(injector)); }
  ~InjectorScope() { SetShellFaultInjector(nullptr); }
  InjectorScope(const InjectorScope&) = delete;
  InjectorScope& operator=(const InjectorScope&) = delete;
};

// An injector that records the steps asked and fails `failing` with `code`.
ShellFaultInjector FailStep(std::optional<ShellStep> failing, HRESULT code, std::vector<ShellStep>* asked) {
  return [=](ShellStep step) {
    if (asked) asked->push_back(step);
    return failing && step == *failing ? code : S_OK;
  };
}

// Runs `operation` on a new thread, where nothing has initialized the
// component library yet.
void OnFreshThread(const std::function<void()>& operation) {
  std::thread thread(operation);
  thread.join();
}

// --- The fixture --------------------------------------------------------------

const std::string kSubfolder = "Vexillor";

// A name prefix no one else uses, not even the same tests in another process:
// the 32- and 64-bit prefixes share one desktop (Wine links it to $HOME) and
// each counts its process ids from the same start.
std::string NamePrefix() {
  const char* bits = sizeof(void*) == 8 ? "x64" : "x86";
  return "Vexillor shortcut test 1.50 (" + std::string(bits) + " " + std::to_string(GetCurrentProcessId()) + ")";
}

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = ShellFolderPath(CSIDL_DESKTOPDIRECTORY);
    programs_ = ShellFolderPath(CSIDL_PROGRAMS);
    ASSERT_TRUE(IsDirectory(desktop_)) << desktop_;
    ASSERT_TRUE(IsDirectory(programs_)) << programs_;
    subfolder_ = programs_ + "\\" + kSubfolder;
    // Another program's links may live in the Vexillor folder of this prefix;
    // they wait outside it until the test is over.
    setAside_ = programs_ + "\\Vexillor set aside by shortcut test " + std::to_string(GetCurrentProcessId());
    if (IsDirectory(subfolder_)) {
      ASSERT_TRUE(MoveFileA(subfolder_.c_str(), setAside_.c_str()));
    }
  }

  void TearDown() override {
    SetShellFaultInjector(nullptr);
    for (const std::string& directory : {desktop_, subfolder_, programs_, RootOf(desktop_)}) {
      for (const std::string& name : Entries(directory, NamePrefix() + "*")) {
        const std::string path = directory + "\\" + name;
        // Through the wide calls with "\\?\", which take paths past MAX_PATH.
        const std::wstring longPath = L"\\\\?\\" + Wide(path);
        if (IsDirectory(path)) {
          RemoveDirectoryW(longPath.c_str());
        } else {
          DeleteFileW(longPath.c_str());
        }
      }
    }
    RemoveDirectoryA(subfolder_.c_str());  // only when nothing else is in it
    if (IsDirectory(setAside_)) {
      if (!IsDirectory(subfolder_)) {
        EXPECT_TRUE(MoveFileA(setAside_.c_str(), subfolder_.c_str()));
      } else {
        // Someone made the folder anew meanwhile: put the old contents back into it.
        for (const std::string& name : Entries(setAside_))
          MoveFileA((setAside_ + "\\" + name).c_str(), (subfolder_ + "\\" + name).c_str());
        EXPECT_TRUE(RemoveDirectoryA(setAside_.c_str()));
      }
    }
  }

  static std::string RootOf(const std::string& path) { return path.substr(0, 2); }

  // The test's own link name, and where a link of that name belongs.
  static std::string Name(const std::string& suffix) { return NamePrefix() + " " + suffix; }
  std::string DesktopLink(const std::string& name) const { return desktop_ + "\\" + name + ".lnk"; }
  std::string ProgramsLink(const std::string& name) const { return subfolder_ + "\\" + name + ".lnk"; }
  std::string LinkPath(const std::string& name, ShortcutFolder folder) const {
    return folder == ShortcutFolder::Desktop ? DesktopLink(name) : ProgramsLink(name);
  }

  // Whether anything with the test's names is anywhere links could land.
  bool AnyTestFile() const {
    for (const std::string& directory : {desktop_, subfolder_, programs_, RootOf(desktop_)}) {
      if (!Entries(directory, NamePrefix() + "*").empty()) return true;
    }
    return false;
  }

  std::string desktop_;
  std::string programs_;
  std::string subfolder_;
  std::string setAside_;
};

// Targets of links: the program's folder usually does not exist where tests run.
const std::string kTarget = "C:\\Program Files\\Vexillor\\Vexillor.exe";
const std::string kOtherTarget = "D:\\Tools\\vexillor-old\\VEXILLOR.EXE";

// --- Where links land and what they say -----------------------------------------

TEST_F(ShortcutTest, FolderPathsAreTheShellsDesktopAndProgramsDirectories) {
  EXPECT_EQ(ShortcutFolderPath(ShortcutFolder::Desktop), desktop_);
  EXPECT_EQ(ShortcutFolderPath(ShortcutFolder::Programs), programs_);
}

TEST_F(ShortcutTest, FolderWithoutAFileSystemPathRaisesInsteadOfUsingTheDriveRoot) {
  // "My Computer" and the control panel are shell folders with no directory behind them.
  for (int csidl : {CSIDL_DRIVES, CSIDL_CONTROLS}) {
    SCOPED_TRACE(csidl);
    const auto folder = static_cast<ShortcutFolder>(csidl);
    EXPECT_THROW(ShortcutFolderPath(folder), ShellError);
    EXPECT_THROW(CreateShortcut(kTarget, Name("nowhere"), folder), ShellError);
    EXPECT_THROW(DeleteShortcut(Name("nowhere"), folder), ShellError);
  }
  EXPECT_FALSE(AnyTestFile());
}

TEST_F(ShortcutTest, LinksLandOnTheDesktopAndInTheProgramsSubfolder) {
  struct Case {
    const char* name;
    ShortcutFolder folder;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"desktop", ShortcutFolder::Desktop, kTarget},
      {"program", ShortcutFolder::Programs, kTarget},
      {"help", ShortcutFolder::Programs, "C:\\Program Files\\Vexillor\\Vexillor.hlp"},
      {"uninstall", ShortcutFolder::Programs, "C:\\Program Files\\Vexillor\\Uninstall Vexillor.exe"},
  };
  ASSERT_FALSE(IsDirectory(subfolder_));
  for (const Case& c : cases) CreateShortcut(c.target, Name(c.name), c.folder);

  EXPECT_TRUE(IsDirectory(subfolder_));
  EXPECT_EQ(Entries(desktop_, NamePrefix() + "*"), std::vector<std::string>{Name("desktop") + ".lnk"});
  EXPECT_EQ(Entries(subfolder_).size(), 3u);
  EXPECT_TRUE(Entries(programs_, NamePrefix() + "*").empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = LinkPath(Name(c.name), c.folder);
    ASSERT_TRUE(IsFile(path)) << path;
    const std::optional<LinkContents> link = ReadLink(path);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, c.target);
    EXPECT_EQ(link->icon, c.target);
    EXPECT_EQ(link->iconIndex, 0);
    EXPECT_EQ(link->arguments, "");
    EXPECT_EQ(link->workingDirectory, "");
    EXPECT_EQ(link->description, "");
    EXPECT_EQ(link->hotkey, 0);
  }
}

TEST_F(ShortcutTest, ExistingProgramsSubfolderIsReusedWithWhatIsInIt) {
  ASSERT_TRUE(CreateDirectoryA(subfolder_.c_str(), nullptr));
  const std::string neighbour = subfolder_ + "\\" + Name("readme.txt");
  WriteFile(neighbour, "kept");

  CreateShortcut(kTarget, Name("program"), ShortcutFolder::Programs);

  EXPECT_TRUE(IsFile(ProgramsLink(Name("program"))));
  EXPECT_TRUE(IsFile(neighbour));
  EXPECT_EQ(Entries(subfolder_).size(), 2u);
}

TEST_F(ShortcutTest, TargetsResolveBackWhetherTheyExistOrNot) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const std::vector<std::string> targets = {
      self,                                                     // this test program
      std::string(system) + "\\notepad.exe",                    // a system program
      "C:\\No Such Folder\\With Spaces\\Vexillor 1.50 (x86).exe",  // neither folder nor file exist
      "Q:\\vexillor.exe",                                       // no such drive
  };
  for (std::size_t i = 0; i < targets.size(); ++i) {
    SCOPED_TRACE(targets[i]);
    const std::string name = Name("target " + std::to_string(i));
    CreateShortcut(targets[i], name, ShortcutFolder::Desktop);
    const std::optional<LinkContents> link = ReadLink(DesktopLink(name));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, targets[i]);
    EXPECT_EQ(link->icon, targets[i]);
    EXPECT_EQ(link->iconIndex, 0);
  }
}

TEST_F(ShortcutTest, NamesWithSpacesAndAnsiLettersKeepTheirSpelling) {
  // Names in the ANSI code page: the link file must carry the same letters in UTF-16.
  const std::vector<std::string> names = {Name("with  two  spaces"), Name("Vexillor \xE9" "dition sp\xE9" "ciale")};
  for (const std::string& name : names) {
    CreateShortcut(kTarget, name, ShortcutFolder::Programs);
    const std::string path = ProgramsLink(name);
    EXPECT_NE(GetFileAttributesW(Wide(path).c_str()), INVALID_FILE_ATTRIBUTES) << path;
    ASSERT_TRUE(ReadLink(path));
    EXPECT_EQ(ReadLink(path)->target, kTarget);
  }
  EXPECT_EQ(Entries(subfolder_).size(), names.size());
}

TEST_F(ShortcutTest, LinkPathsLongerThanMaxPathAreSavedWhole) {
  // The folder path plus a long name goes past 260 characters; the saved
  // file's name must still end in the whole name and ".lnk".
  const std::string name = Name(std::string(200, 'x') + " end");
  ASSERT_GT(DesktopLink(name).size(), static_cast<std::size_t>(MAX_PATH));
  CreateShortcut(kTarget, name, ShortcutFolder::Desktop);
  EXPECT_EQ(Entries(desktop_, NamePrefix() + "*"), std::vector<std::string>{name + ".lnk"});
}

TEST_F(ShortcutTest, ExistingLinkIsReplaced) {
  for (ShortcutFolder folder : {ShortcutFolder::Desktop, ShortcutFolder::Programs}) {
    const std::string name = Name("replaced");
    CreateShortcut(kTarget, name, folder);
    CreateShortcut(kOtherTarget, name, folder);
    const std::optional<LinkContents> link = ReadLink(LinkPath(name, folder));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, kOtherTarget);
    EXPECT_EQ(link->icon, kOtherTarget);
  }
  EXPECT_EQ(Entries(desktop_, NamePrefix() + "*").size(), 1u);
  EXPECT_EQ(Entries(subfolder_).size(), 1u);
}

// --- Deleting ---------------------------------------------------------------------

TEST_F(ShortcutTest, DeleteRemovesTheLinkAndOnlyIt) {
  for (ShortcutFolder folder : {ShortcutFolder::Desktop, ShortcutFolder::Programs}) {
    const std::string name = Name("deleted");
    CreateShortcut(kTarget, name, folder);
    CreateShortcut(kTarget, Name("deleted kept"), folder);
    ASSERT_TRUE(IsFile(LinkPath(name, folder)));

    EXPECT_TRUE(DeleteShortcut(name, folder));
    EXPECT_FALSE(IsFile(LinkPath(name, folder)));
    EXPECT_TRUE(IsFile(LinkPath(Name("deleted kept"), folder)));
  }
}

TEST_F(ShortcutTest, DeleteOfAMissingLinkIsTrueAndDeletesNothing) {
  ASSERT_TRUE(CreateDirectoryA(subfolder_.c_str(), nullptr));
  for (ShortcutFolder folder : {ShortcutFolder::Desktop, ShortcutFolder::Programs}) {
    // Things that look like the link but are not it: the name without ".lnk",
    // another extension, and a directory called like the link.
    const std::string name = Name("missing");
    const std::string directory = folder == ShortcutFolder::Desktop ? desktop_ : subfolder_;
    WriteFile(directory + "\\" + name, "no extension");
    WriteFile(directory + "\\" + name + ".lnk.txt", "other extension");
    ASSERT_TRUE(CreateDirectoryA(LinkPath(name, folder).c_str(), nullptr));
    const std::vector<std::string> before = Entries(directory, NamePrefix() + "*");

    EXPECT_TRUE(DeleteShortcut(name, folder));
    EXPECT_TRUE(DeleteShortcut(Name("never made"), folder));

    EXPECT_EQ(Entries(directory, NamePrefix() + "*"), before);
    EXPECT_TRUE(IsDirectory(LinkPath(name, folder)));
  }
  EXPECT_TRUE(IsDirectory(subfolder_));
}

TEST_F(ShortcutTest, DeleteOfALinkThatCannotBeDeletedIsFalse) {
  for (ShortcutFolder folder : {ShortcutFolder::Desktop, ShortcutFolder::Programs}) {
    const std::string name = Name("in use");
    CreateShortcut(kTarget, name, folder);
    // Open without sharing deletion, as a program reading the link would.
    HANDLE open = CreateFileA(LinkPath(name, folder).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteShortcut(name, folder));
    CloseHandle(open);
    EXPECT_TRUE(IsFile(LinkPath(name, folder)));
    if (folder == ShortcutFolder::Programs) {
      EXPECT_TRUE(IsDirectory(subfolder_));
    }
  }
}

TEST_F(ShortcutTest, ProgramsSubfolderGoesWithItsLastFile) {
  CreateShortcut(kTarget, Name("program"), ShortcutFolder::Programs);
  CreateShortcut(kTarget, Name("help"), ShortcutFolder::Programs);
  const std::string notes = subfolder_ + "\\" + Name("notes.txt");
  WriteFile(notes, "someone else's");

  EXPECT_TRUE(DeleteShortcut(Name("program"), ShortcutFolder::Programs));
  EXPECT_TRUE(IsDirectory(subfolder_));
  EXPECT_TRUE(DeleteShortcut(Name("help"), ShortcutFolder::Programs));
  EXPECT_TRUE(IsDirectory(subfolder_)) << "a file that is not a link keeps the folder";
  EXPECT_TRUE(IsFile(notes));

  ASSERT_TRUE(DeleteFileA(notes.c_str()));
  EXPECT_TRUE(DeleteShortcut(Name("never made"), ShortcutFolder::Programs)) << "an empty folder goes even so";
  EXPECT_FALSE(IsDirectory(subfolder_));
  EXPECT_TRUE(IsDirectory(programs_));
}

TEST_F(ShortcutTest, DeletingFromTheDesktopLeavesTheProgramsSubfolder) {
  ASSERT_TRUE(CreateDirectoryA(subfolder_.c_str(), nullptr));
  CreateShortcut(kTarget, Name("desktop"), ShortcutFolder::Desktop);
  EXPECT_TRUE(DeleteShortcut(Name("desktop"), ShortcutFolder::Desktop));
  EXPECT_FALSE(IsFile(DesktopLink(Name("desktop"))));
  EXPECT_TRUE(IsDirectory(subfolder_));
}

// --- Failing shell steps ---------------------------------------------------------

struct FailingStep {
  const char* label;
  ShellStep step;
  DWORD error;  // the Win32 error wrapped into the HRESULT the step fails with
};

const FailingStep kCreateSteps[] = {
    {"CreateLinkObject", ShellStep::CreateLinkObject, ERROR_NOT_ENOUGH_MEMORY},
    {"PersistFile", ShellStep::PersistFile, ERROR_NOT_SUPPORTED},
    {"FolderLocation", ShellStep::FolderLocation, ERROR_FILE_NOT_FOUND},
    {"FolderPath", ShellStep::FolderPath, ERROR_PATH_NOT_FOUND},
    {"ConvertPath", ShellStep::ConvertPath, ERROR_NO_UNICODE_TRANSLATION},
    {"SaveLink", ShellStep::SaveLink, ERROR_ACCESS_DENIED},
};

TEST_F(ShortcutTest, StepsAreAskedInOrderAndOnlyThoseAnOperationTakes) {
  using S = ShellStep;
  std::vector<ShellStep> asked;
  InjectorScope injector(FailStep(std::nullopt, S_OK, &asked));

  CreateShortcut(kTarget, Name("asked"), ShortcutFolder::Programs);
  EXPECT_EQ(asked, (std::vector<ShellStep>{S::CreateLinkObject, S::PersistFile, S::FolderLocation, S::FolderPath,
                                           S::ConvertPath, S::SaveLink}));
  asked.clear();
  EXPECT_TRUE(DeleteShortcut(Name("asked"), ShortcutFolder::Programs));
  EXPECT_EQ(asked, (std::vector<ShellStep>{S::FolderLocation, S::FolderPath}));
  asked.clear();
  ShortcutFolderPath(ShortcutFolder::Desktop);
  EXPECT_EQ(asked, (std::vector<ShellStep>{S::FolderLocation, S::FolderPath}));
}

TEST_F(ShortcutTest, EachFailingCreateStepRaisesWithTheSystemTextAndMakesNoLink) {
  for (ShortcutFolder folder : {ShortcutFolder::Desktop, ShortcutFolder::Programs}) {
    for (const FailingStep& failing : kCreateSteps) {
      SCOPED_TRACE(failing.label);
      const std::string name = Name(std::string("failing ") + failing.label);
      std::vector<ShellStep> asked;
      {
        InjectorScope injector(FailStep(failing.step, HRESULT_FROM_WIN32(failing.error), &asked));
        try {
          CreateShortcut(kTarget, name, folder);
          ADD_FAILURE() << "no ShellError";
        } catch (const ShellError& error) {
          EXPECT_EQ(std::string(error.what()), Win32Message(failing.error));
          EXPECT_NE(std::string(error.what()), "");
        }
      }
      // Nothing after the failing step was tried.
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked.back(), failing.step);
      EXPECT_FALSE(IsFile(LinkPath(name, folder)));
      EXPECT_FALSE(AnyTestFile());

      // The next operation starts from a clean state.
      CreateShortcut(kTarget, name, folder);
      ASSERT_TRUE(ReadLink(LinkPath(name, folder)));
      EXPECT_EQ(ReadLink(LinkPath(name, folder))->target, kTarget);
      EXPECT_TRUE(DeleteShortcut(name, folder));
    }
  }
}

TEST_F(ShortcutTest, FailingSaveLeavesAnExistingLinkAsItWas) {
  const std::string name = Name("kept on failure");
  CreateShortcut(kTarget, name, ShortcutFolder::Desktop);
  {
    InjectorScope injector(FailStep(ShellStep::SaveLink, E_ACCESSDENIED, nullptr));
    EXPECT_THROW(CreateShortcut(kOtherTarget, name, ShortcutFolder::Desktop), ShellError);
  }
  ASSERT_TRUE(ReadLink(DesktopLink(name)));
  EXPECT_EQ(ReadLink(DesktopLink(name))->target, kTarget);
}

TEST_F(ShortcutTest, FailingFolderLookupInDeleteRaisesAndDeletesNothing) {
  const FailingStep lookups[] = {
      {"FolderLocation", ShellStep::FolderLocation, ERROR_FILE_NOT_FOUND},
      {"FolderPath", ShellStep::FolderPath, ERROR_INVALID_FUNCTION},
  };
  const std::string name = Name("survivor");
  CreateShortcut(kTarget, name, ShortcutFolder::Desktop);
  CreateShortcut(kTarget, name, ShortcutFolder::Programs);
  for (ShortcutFolder folder : {ShortcutFolder::Desktop, ShortcutFolder::Programs}) {
    for (const FailingStep& failing : lookups) {
      SCOPED_TRACE(failing.label);
      InjectorScope injector(FailStep(failing.step, HRESULT_FROM_WIN32(failing.error), nullptr));
      try {
        DeleteShortcut(name, folder);
        ADD_FAILURE() << "no ShellError";
      } catch (const ShellError& error) {
        EXPECT_EQ(std::string(error.what()), Win32Message(failing.error));
      }
      EXPECT_TRUE(IsFile(LinkPath(name, folder)));
    }
  }
  EXPECT_TRUE(DeleteShortcut(name, ShortcutFolder::Programs));
  EXPECT_FALSE(IsDirectory(subfolder_));
}

TEST_F(ShortcutTest, ComponentFailureCodesReadAsTheirSystemTextOrTheirNumber) {
  // Not every failure is a Win32 error. Wine's message table has no text for
  // component codes like these, Windows' has; without text the code is named.
  for (HRESULT code : {REGDB_E_CLASSNOTREG, E_NOINTERFACE, static_cast<HRESULT>(0x80041234)}) {
    char hex[16];
    wsprintfA(hex, "%08lX", static_cast<unsigned long>(code));
    SCOPED_TRACE(hex);
    char system[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0,
                   system, sizeof system, nullptr);
    std::string expected = system;
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r' || expected.back() == ' '))
      expected.pop_back();

    InjectorScope injector(FailStep(ShellStep::CreateLinkObject, code, nullptr));
    try {
      CreateShortcut(kTarget, Name("class"), ShortcutFolder::Desktop);
      ADD_FAILURE() << "no ShellError";
    } catch (const ShellError& error) {
      if (!expected.empty()) {
        EXPECT_EQ(std::string(error.what()), expected);
      } else {
        EXPECT_NE(std::string(error.what()).find(hex), std::string::npos) << error.what();
      }
    }
  }
  EXPECT_FALSE(AnyTestFile());
}

// --- The component library stays balanced --------------------------------------

struct ComCase {
  const char* label;
  std::optional<ShellStep> failing;
  std::function<void()> operation;
};

TEST_F(ShortcutTest, EveryOperationLeavesTheComponentLibraryAsItFoundIt) {
  const std::string name = Name("balanced");
  std::vector<ComCase> cases = {
      {"create", std::nullopt, [&] { CreateShortcut(kTarget, name, ShortcutFolder::Programs); }},
      {"delete", std::nullopt, [&] { DeleteShortcut(name, ShortcutFolder::Programs); }},
      {"folder path", std::nullopt, [] { ShortcutFolderPath(ShortcutFolder::Desktop); }},
      {"delete, lookup fails", ShellStep::FolderLocation, [&] { DeleteShortcut(name, ShortcutFolder::Desktop); }},
      {"delete, path fails", ShellStep::FolderPath, [&] { DeleteShortcut(name, ShortcutFolder::Desktop); }},
  };
  for (const FailingStep& failing : kCreateSteps) {
    cases.push_back({failing.label, failing.step, [&] { CreateShortcut(kTarget, name, ShortcutFolder::Desktop); }});
  }

  // The thread the operation runs on holds no library, a single-threaded
  // apartment, or the multithreaded one (where CoInitialize itself fails).
  struct Outer {
    const char* label;
    std::optional<DWORD> model;
  };
  const Outer outers[] = {{"no library", std::nullopt},
                          {"apartment", COINIT_APARTMENTTHREADED},
                          {"multithreaded", COINIT_MULTITHREADED}};

  for (const ComCase& c : cases) {
    for (const Outer& outer : outers) {
      SCOPED_TRACE(std::string(c.label) + ", " + outer.label);
      InjectorScope injector(FailStep(c.failing, E_FAIL, nullptr));
      bool raised = false, before = true, held = false, after = true;
      HRESULT entered = E_FAIL;
      OnFreshThread([&] {
        before = ComInitialized();
        if (outer.model) entered = CoInitializeEx(nullptr, *outer.model);
        try {
          c.operation();
        } catch (const ShellError&) {
          raised = true;
        }
        held = ComInitialized();
        if (SUCCEEDED(entered)) CoUninitialize();
        after = ComInitialized();
      });
      EXPECT_EQ(raised, c.failing.has_value());
      EXPECT_FALSE(before);
      if (outer.model) {
        EXPECT_EQ(entered, S_OK);
      }
      EXPECT_EQ(held, outer.model.has_value()) << "the thread's own hold on the library is kept, no other is left";
      EXPECT_FALSE(after);
    }
  }
}

// Counts the task allocator's blocks that one thread allocates and has not
// freed while it is registered.
class BlockCounter : public IMallocSpy {
 public:
  std::set<void*> live;
  DWORD thread = GetCurrentThreadId();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
      *object = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* block) override {
    if (block && GetCurrentThreadId() == thread) live.insert(block);
    return block;
  }
  void* STDMETHODCALLTYPE PreFree(void* block, BOOL) override {
    live.erase(block);
    return block;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** newBlock, BOOL) override {
    live.erase(block);
    *newBlock = block;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return PostAlloc(block); }
  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

TEST_F(ShortcutTest, FolderLookupFreesTheShellsItemList) {
  // The item list comes from the task allocator; whether the path is found or
  // its lookup fails, no block the lookup took may stay behind.
  for (ShortcutFolder folder : {ShortcutFolder::Desktop, ShortcutFolder::Programs}) {
    ShortcutFolderPath(folder);  // whatever the shell caches on first use
  }
  const std::optional<ShellStep> failures[] = {std::nullopt, ShellStep::FolderPath};
  for (ShortcutFolder folder : {ShortcutFolder::Desktop, ShortcutFolder::Programs}) {
    for (const std::optional<ShellStep>& failing : failures) {
      SCOPED_TRACE(failing ? "path fails" : "path found");
      static BlockCounter counter;  // the allocator may hold on to it until its blocks are gone
      counter.thread = GetCurrentThreadId();
      counter.live.clear();
      InjectorScope injector(FailStep(failing, E_FAIL, nullptr));
      ASSERT_EQ(CoRegisterMallocSpy(&counter), S_OK);
      bool raised = false;
      try {
        ShortcutFolderPath(folder);
      } catch (const ShellError&) {
        raised = true;
      }
      const std::size_t leftOver = counter.live.size();
      EXPECT_EQ(CoRevokeMallocSpy(), S_OK);
      EXPECT_EQ(raised, failing.has_value());
      EXPECT_EQ(leftOver, 0u);
    }
  }
}

}  // namespace
}  // namespace vexillor::install
