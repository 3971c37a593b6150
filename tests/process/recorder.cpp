// A stand-in for vexillor.exe in the launcher's tests: writes how it was
// started into "recorded.txt" beside itself, then ends. One line each:
// its own path, its command line, its current folder, and the show state
// from its start-up information ("none" when the starter gave none).
// While the event kHoldEvent exists and is not set, it stays running after
// writing, so a test can see its starter end without waiting for it.
#include <windows.h>

#include <string>

namespace {

constexpr char kHoldEvent[] = "VexillorLauncherTestHoldRecorder";
// Never held longer than this, should a test die before letting it go.
constexpr DWORD kLongestHoldMs = 120000;

// The full path of this program file.
std::string OwnPath() {
  char path[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, length);
}

// The folder it was started in.
std::string CurrentFolder() {
  char path[MAX_PATH * 4] = {};
  const DWORD length = GetCurrentDirectoryA(sizeof path, path);
  return std::string(path, length);
}

// How its starter asked it to show its window.
std::string ShowState() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  if (!(startup.dwFlags & STARTF_USESHOWWINDOW)) return "none";
  return std::to_string(startup.wShowWindow);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string self = OwnPath();
  const std::string folder = self.substr(0, self.find_last_of('\\') + 1);
  const std::string record =
      self + "\r\n" + GetCommandLineA() + "\r\n" + CurrentFolder() + "\r\n" + ShowState() + "\r\n";
  // Written under another name and renamed, so a reader never sees half of it.
  const std::string partial = folder + "recorded.part";
  HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != record.size()) return 1;
  if (!MoveFileExA(partial.c_str(), (folder + "recorded.txt").c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;
  if (HANDLE hold = OpenEventA(SYNCHRONIZE, FALSE, kHoldEvent)) {
    WaitForSingleObject(hold, kLongestHoldMs);
    CloseHandle(hold);
  }
  return 0;
}
