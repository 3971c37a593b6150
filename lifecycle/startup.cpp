#include "lifecycle/startup.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <utility>

#include "codec/version.h"
#include "install/registration.h"
#include "install/hand_over.h"
#include "lifecycle/setup.h"
#include "lifecycle/uninstalform.h"
#include "platform/application.h"
#include "window/convert.h"
#include "window/panels.h"

namespace vexillor::lifecycle {
namespace {

// Owns the named mapping whose existence says that a normal instance runs.
class InstanceMarker {
 public:
  InstanceMarker()
      : handle_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32, install::kInstanceMarkerName)),
        existed_(GetLastError() == ERROR_ALREADY_EXISTS) {}
  ~InstanceMarker() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  InstanceMarker(const InstanceMarker&) = delete;
  InstanceMarker& operator=(const InstanceMarker&) = delete;

  bool Existed() const { return existed_; }

 private:
  HANDLE handle_;
  bool existed_;
};

// The system's text for `code`, or `fallback` when it has none.
std::string SystemMessage(DWORD code, const char* fallback) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text(buffer != nullptr ? buffer : "", length);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? std::string(fallback) : std::string(fallback) + ": " + text;
}

// The shell starts the copy: ShellExecute's answer of 32 or less is an
// error code, told in the system's words.
bool StartWithShell(const std::string& copy, const std::string& folder, std::string& why) {
  const INT_PTR started = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, "open", copy.c_str(), "DELETE", folder.c_str(), SW_SHOWNORMAL));
  if (started > 32) return true;
  const std::string code = "error " + std::to_string(started);
  why = started == 0 ? "the system is out of memory or resources" : SystemMessage(static_cast<DWORD>(started), code.c_str());
  return false;
}

CopyStarter& Starter() {
  static CopyStarter starter;
  return starter;
}

// Said when the copy did not start: nothing has been removed.
constexpr char kCopyNotStarted[] =
    "The uninstaller could not start: %s.\r\nNothing was removed: Vexillor is installed as it was.";

// Uninstall mode: the program copies itself into the temporary folder and
// starts the copy in removal mode, so that the installed file is free to be
// deleted. A copy that could not be made is not started (an earlier run's
// copy may be lying there); the error is shown instead. A copy that does not
// start is said so, and deleted again: everything stays installed.
int RunUninstallMode() {
  char temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH, temp);
  if (length == 0 || length > MAX_PATH) {
    platform::Application::Instance().ShowException(SystemMessage(GetLastError(), "No temporary folder"));
    return 0;
  }
  const std::string folder = temp;
  const std::string copyPath = folder + "$$temp$$.exe";
  if (!CopyFileA(install::ProgramPath().c_str(), copyPath.c_str(), FALSE)) {
    platform::Application::Instance().ShowException(SystemMessage(GetLastError(), "Cannot copy the program"));
    return 0;
  }
  if (!SetCurrentDirectoryA(folder.c_str())) {
    platform::Application::Instance().ShowException(SystemMessage(GetLastError(), "I/O error"));
    return 0;
  }
  std::string why;
  const bool started = Starter() ? Starter()(copyPath, folder, why) : StartWithShell(copyPath, folder, why);
  if (!started) {
    DeleteFileA(copyPath.c_str());
    while (!why.empty() && why.back() == '.') why.pop_back();
    std::string text = kCopyNotStarted;
    text.replace(text.find("%s"), 2, why);
    platform::Application::Instance().ShowException(text);
    return 1;
  }
  return 0;
}

// Removal mode: the uninstaller window is the program's only window.
int RunRemovalMode() {
  platform::Application& app = platform::Application::Instance();
  app.SetTitle("Vexillor");
  TForm1 uninstaller;
  uninstaller.Show();
  app.Run();
  return 0;
}

}  // namespace

void SetCopyStarter(CopyStarter starter) { Starter() = std::move(starter); }

int RunVexillor(const std::vector<std::string>& arguments) {
  const std::string first = arguments.empty() ? std::string() : arguments.front();
  // Only the ASCII letters change case: "uninstall" and "UnInstall" count.
  std::string upper = first;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!arguments.empty() && upper == "UNINSTALL") return RunUninstallMode();
  if (!arguments.empty() && first == "DELETE") return RunRemovalMode();

  InstanceMarker marker;
  if (marker.Existed() && FindWindowA(install::kMainWindowClass, nullptr) != nullptr) {
    // Hand-over: the running instance opens the file and comes to the front.
    install::HandOverMessage message(first);
    HWND running = FindWindowA(install::kMainWindowClass, nullptr);
    if (running != nullptr) {
      SendMessageA(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message.record));
    }
    return 0;
  }

  platform::Application& app = platform::Application::Instance();
  app.SetTitle(std::string("Vexillor (ver.") + ProgramVersion + ")");
  app.SetHintHidePause(3500);
  // The first run: no product name yet. The main window's registration
  // writes it, so the dialog comes once (again after an uninstall).
  bool firstRun = false;
  {
    platform::Registry registry;
    firstRun = !install::FirstRunDone(registry);
  }
  if (firstRun) {
    TSetupForm setup;
    setup.ShowModal();
  }
  {
    window::TVexillorForm main(arguments);
    window::TForm3 epaPanel;
    window::TForm2 bmpPanel;
    main.Show();
    app.Run();
  }
  return 0;
}

}  // namespace vexillor::lifecycle
