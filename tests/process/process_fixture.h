// Real vexillor.exe processes, started from this test program inside the same
// Wine prefix: what a user gets when the shell starts the program with a file,
// and when a second start hands its file to the running instance. The program
// is watched only from outside, through its windows, as another process sees it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace vexillor::process_testing {

using fixtures::Bytes;

// How long a start, an exit or a window change may take before the test gives
// up on it. Generous: Wine under Xvfb on a loaded machine is slow, and waiting
// ends as soon as the awaited state is there.
constexpr DWORD kPatienceMs = 30000;

// The program as a path Wine can start: the build names it by its Unix path,
// which Wine sees on drive Z:.
inline std::string ProgramPath() {
  std::string path = VEXILLOR_EXE_PATH;
  if (!path.empty() && path.front() == '/') {
    std::replace(path.begin(), path.end(), '/', '\\');
    path = "Z:" + path;
  }
  return path;
}

inline std::string WindowText(HWND hwnd) {
  char text[1024] = {};
  GetWindowTextA(hwnd, text, static_cast<int>(sizeof text));
  return text;
}

inline std::string ClassOf(HWND hwnd) {
  char name[256] = {};
  GetClassNameA(hwnd, name, static_cast<int>(sizeof name));
  return name;
}

inline DWORD ProcessOf(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

// ---- Window lookup ---------------------------------------------------------

inline BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

inline std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> all;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

// Every window below `parent`, at any depth.
inline std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

// The top-level window of class `className` that process `pid` owns, if any;
// with `caption`, only one with that window text.
inline HWND FindTopLevel(DWORD pid, const std::string& className, const char* caption = nullptr) {
  for (HWND hwnd : TopLevelWindows()) {
    if (ProcessOf(hwnd) == pid && ClassOf(hwnd) == className && (caption == nullptr || WindowText(hwnd) == caption)) {
      return hwnd;
    }
  }
  return nullptr;
}

// Any top-level main window of the program, whoever owns it.
inline HWND AnyMainWindow() { return FindWindowA("TVexillorForm", nullptr); }

// The file-name label ("Loaded :...") inside the information group box whose
// caption is `group` (" BMP Info " or " EPA Info "); nullopt when not found.
inline std::optional<std::string> LoadedLabel(HWND main, const std::string& group) {
  for (HWND box : Descendants(main)) {
    if (WindowText(box) != group) continue;
    for (HWND label : Descendants(box)) {
      const std::string text = WindowText(label);
      if (text.rfind("Loaded :", 0) == 0) return text;
    }
  }
  return std::nullopt;
}

// The text of a message box or dialog (class #32770) that one of `pids` shows:
// its caption and every static text in it; nullopt when none is up.
inline std::optional<std::string> BoxShownBy(const std::vector<DWORD>& pids) {
  for (HWND hwnd : TopLevelWindows()) {
    if (ClassOf(hwnd) != "#32770" || !IsWindowVisible(hwnd)) continue;
    if (std::find(pids.begin(), pids.end(), ProcessOf(hwnd)) == pids.end()) continue;
    std::string text = "[" + WindowText(hwnd) + "]";
    for (HWND child : Descendants(hwnd)) {
      if (_stricmp(ClassOf(child).c_str(), "Static") == 0 && !WindowText(child).empty()) {
        text += " " + WindowText(child);
      }
    }
    return text;
  }
  return std::nullopt;
}

// ---- One started program ---------------------------------------------------

class VexillorProcess {
 public:
  // Starts vexillor.exe (the build's, or the copy at `program`) with
  // `argument` as its only argument, or with none.
  explicit VexillorProcess(const std::optional<std::string>& argument, const std::string& program = ProgramPath()) {
    std::string commandLine = "\"" + program + "\"";
    if (argument) commandLine += " \"" + *argument + "\"";
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Wine now and then fails a process start inside itself
    // (ERROR_INTERNAL_ERROR) while another process of the prefix is starting;
    // that says nothing about the program, so the start is tried once more.
    for (int attempt = 0; attempt < 2 && !started_; ++attempt) {
      started_ = CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                &info_) != FALSE;
      if (!started_ && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
  }

  ~VexillorProcess() {
    if (!started_) return;
    if (Running()) {
      TerminateProcess(info_.hProcess, 99);
      WaitForSingleObject(info_.hProcess, kPatienceMs);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }

  VexillorProcess(const VexillorProcess&) = delete;
  VexillorProcess& operator=(const VexillorProcess&) = delete;

  bool Started() const { return started_; }
  DWORD Id() const { return started_ ? info_.dwProcessId : 0; }
  bool Running() const { return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

  // The exit code once the process has ended, else nullopt.
  std::optional<DWORD> ExitCode() const {
    DWORD code = 0;
    if (!started_ || Running() || !GetExitCodeProcess(info_.hProcess, &code)) return std::nullopt;
    return code;
  }

  // Its visible main window, or null.
  HWND MainWindow() const {
    HWND main = FindTopLevel(Id(), "TVexillorForm");
    return main != nullptr && IsWindowVisible(main) ? main : nullptr;
  }

  // One of its image panels by caption ("BMP panel", "EPA panel"), or null.
  HWND Panel(const char* caption) const {
    HWND panel = FindTopLevel(Id(), "TForm2", caption);
    return panel != nullptr ? panel : FindTopLevel(Id(), "TForm3", caption);
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// ---- A window of the test's own, to stand in front of the program ----------

class ForegroundStandIn {
 public:
  ForegroundStandIn() {
    hwnd_ = CreateWindowExA(0, "STATIC", "another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~ForegroundStandIn() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }
  ForegroundStandIn(const ForegroundStandIn&) = delete;
  ForegroundStandIn& operator=(const ForegroundStandIn&) = delete;

  HWND Handle() const { return hwnd_; }
  void BringToFront() const {
    SetForegroundWindow(hwnd_);
    SetActiveWindow(hwnd_);
  }

 private:
  HWND hwnd_ = nullptr;
};

// Lets this thread's own windows handle what is queued for them.
inline void PumpOwnMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Marks the first run as done, as a completed first start leaves it.
inline void SeedProductName() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vexillor", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  static const char kName[] = "Vexillor: BIOS logo conversion tool";
  RegSetValueExA(key, "Product name", 0, REG_SZ, reinterpret_cast<const BYTE*>(kName), sizeof kName);
  RegCloseKey(key);
}

// ---- The fixture -----------------------------------------------------------

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A main window left by anything else would receive this test's hand-overs.
    ASSERT_TRUE(WaitUntil([] { return AnyMainWindow() == nullptr; }))
        << "a vexillor main window of another process is still open: "
        << "\"" << WindowText(AnyMainWindow()) << "\" of process " << ProcessOf(AnyMainWindow());
    // No settings from earlier tests, but past the first run (its dialog has
    // tests of its own).
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vexillor");
    SeedProductName();
    std::random_device device;
    dir_ = std::filesystem::temp_directory_path() / ("vexillor-process-" + std::to_string(device()));
    std::filesystem::create_directories(dir_);
  }

  void TearDown() override {
    // Processes still running (a failed test) are ended here, before the next test.
    started_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  VexillorProcess& Start(const std::optional<std::string>& argument = std::nullopt,
                         const std::string& program = ProgramPath()) {
    started_.push_back(std::make_unique<VexillorProcess>(argument, program));
    EXPECT_TRUE(started_.back()->Started()) << "CreateProcessA failed (" << GetLastError() << ") for "
                                            << ProgramPath();
    return *started_.back();
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Folder() const { return dir_.string(); }

  std::string WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }

  // Polls until `done` holds; false when it did not within the patience, or
  // when one of the started programs put up a message box or dialog (which
  // would block it): the box's text is then reported as a test failure.
  bool WaitUntil(const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    for (;;) {
      PumpOwnMessages();
      if (done()) return true;
      std::vector<DWORD> pids;
      for (const auto& p : started_) pids.push_back(p->Id());
      if (const std::optional<std::string> box = BoxShownBy(pids)) {
        ADD_FAILURE() << "the program shows a box that nobody expected: " << *box;
        return false;
      }
      if (GetTickCount() - start > kPatienceMs) return false;
      Sleep(20);
    }
  }

  // Waits for the process to end; its exit code, or nullopt when it went on.
  std::optional<DWORD> WaitForExit(const VexillorProcess& process) {
    if (!WaitUntil([&] { return !process.Running(); })) return std::nullopt;
    return process.ExitCode();
  }

  // Waits for the process's main window, with a file-name label in `group`
  // that reads `loaded`; returns the window, null when that did not happen.
  HWND WaitForLoaded(const VexillorProcess& process, const std::string& group, const std::string& loaded) {
    HWND main = nullptr;
    WaitUntil([&] {
      main = process.MainWindow();
      return main != nullptr && LoadedLabel(main, group) == loaded;
    });
    return main != nullptr && LoadedLabel(main, group) == loaded ? main : nullptr;
  }

 private:
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<VexillorProcess>> started_;
};

constexpr char kBmpGroup[] = " BMP Info ";
constexpr char kEpaGroup[] = " EPA Info ";

// Picture files every start can open without a question: a bitmap and EPA
// pictures of the standard 136 x 84 size.
inline Bytes BitmapFile() {
  fixtures::BmpSpec layout;
  layout.stored = [](int x, int y) { return (x / 8 + y / 14) % 16; };
  return fixtures::BmpFile(layout);
}

inline Bytes Epa2File() {
  fixtures::Epa2Spec layout;
  layout.pixel = [](int x, int y) { return (x + y) % 16; };
  return fixtures::Epa2File(layout);
}

inline Bytes Epa1File() {
  fixtures::Epa1Spec layout;
  layout.attribute = [](int r, int c) { return static_cast<std::uint8_t>(((r + c) % 8) << 4 | 0x0F); };
  layout.glyph = [](int r, int c, int y) { return static_cast<std::uint8_t>((r * 17 + c + y) * 37); };
  return fixtures::Epa1File(layout);
}

}  // namespace vexillor::process_testing
