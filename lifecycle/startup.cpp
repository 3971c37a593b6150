#include "lifecycle/startup.h"

#include <windows.h>

#include "codec/version.h"
#include "install/registration.h"
#include "lifecycle/hand_over.h"
#include "lifecycle/setup.h"
#include "platform/application.h"
#include "window/convert.h"
#include "window/panels.h"

namespace vexillor::lifecycle {
namespace {

// Owns the named mapping whose existence says that a normal instance runs.
class InstanceMarker {
 public:
  InstanceMarker()
      : handle_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32, kInstanceMarkerName)),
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

}  // namespace

int RunVexillor(const std::vector<std::string>& arguments) {
  const std::string first = arguments.empty() ? std::string() : arguments.front();

  InstanceMarker marker;
  if (marker.Existed() && FindWindowA(kMainWindowClass, nullptr) != nullptr) {
    // Hand-over: the running instance opens the file and comes to the front.
    HandOverMessage message(first);
    HWND running = FindWindowA(kMainWindowClass, nullptr);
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
