// uninstall.exe, started as the list of installed programs starts it: it has
// to start vexillor.exe from its own folder, hidden, with exactly UNINSTALL,
// and end at once with 0 without ever showing a window. A small recorder
// program stands in for vexillor.exe and writes down how it was started.
// Each launcher runs inside a job object, so whatever it starts is counted
// and awaited without guessing at times.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/process/process_fixture.h"

namespace vexillor::process_testing {
namespace {

// Must match the recorder's: while it exists unset, the recorder keeps running.
constexpr char kHoldEvent[] = "VexillorLauncherTestHoldRecorder";

// A file of the build as Wine sees it: its Unix path on drive Z:.
std::string BuildFile(std::string path) {
  if (!path.empty() && path.front() == '/') {
    std::replace(path.begin(), path.end(), '/', '\\');
    path = "Z:" + path;
  }
  return path;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SameText(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

// The arguments after the program name in `commandLine`, split as the C
// runtime splits them.
std::vector<std::string> ArgumentsOf(const std::string& commandLine) {
  const std::wstring wide(commandLine.begin(), commandLine.end());
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; list != nullptr && i < count; ++i) {
    const std::wstring argument = list[i];
    arguments.emplace_back(argument.begin(), argument.end());
  }
  LocalFree(list);
  return arguments;
}

// An event handle, closed with the holder.
class Event {
 public:
  explicit Event(const char* name) : handle_(CreateEventA(nullptr, TRUE, FALSE, name)) {}
  ~Event() {
    if (handle_ != nullptr) {
      SetEvent(handle_);
      CloseHandle(handle_);
    }
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set() const { SetEvent(handle_); }

 private:
  HANDLE handle_;
};

// Top-level windows that one process made while it was watched: seen by
// EnumWindows polls, and by the shell events of windows that show, which also
// catch a window gone before the next poll.
class WindowWatch {
 public:
  explicit WindowWatch(DWORD pid) : pid_(pid) {
    current_ = this;
    hook_ = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_SHOW, nullptr, OnEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
  }
  ~WindowWatch() {
    if (hook_ != nullptr) UnhookWinEvent(hook_);
    current_ = nullptr;
  }
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  void Poll() {
    for (HWND hwnd : TopLevelWindows()) {
      if (ProcessOf(hwnd) == pid_) Note(hwnd);
    }
  }

  // What was seen, for a failure message; empty when nothing.
  std::string Seen() const { return seen_.str(); }

 private:
  static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG, DWORD, DWORD) {
    if (current_ != nullptr && hwnd != nullptr && object == OBJID_WINDOW) current_->Note(hwnd);
  }

  void Note(HWND hwnd) {
    if (!noted_.insert(hwnd).second) return;
    seen_ << " [" << ClassOf(hwnd) << " \"" << WindowText(hwnd) << "\"" << (IsWindowVisible(hwnd) ? " visible" : "")
          << "]";
  }

  static inline WindowWatch* current_ = nullptr;
  DWORD pid_;
  HWINEVENTHOOK hook_ = nullptr;
  std::set<HWND> noted_;
  std::ostringstream seen_;
};

// One start of a launcher, in a job of its own that also takes in every
// process it starts. Whatever still runs at the end is ended with the job.
class LauncherRun {
 public:
  LauncherRun(const std::string& program, const std::string& arguments, const std::string& workingFolder)
      : job_(CreateJobObjectA(nullptr, nullptr)) {
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Suspended until it is in the job, so nothing it starts gets past it.
    started_ = job_ != nullptr &&
               CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              workingFolder.c_str(), &startup, &info_) != FALSE;
    if (!started_) return;
    watch_ = std::make_unique<WindowWatch>(info_.dwProcessId);
    inJob_ = AssignProcessToJobObject(job_, info_.hProcess) != FALSE;
    ResumeThread(info_.hThread);
  }

  ~LauncherRun() {
    watch_.reset();
    if (started_) {
      // Outside the job only when a test already failed on that.
      if (!inJob_ && Running()) TerminateProcess(info_.hProcess, 99);
      CloseHandle(info_.hThread);
      CloseHandle(info_.hProcess);
    }
    if (job_ != nullptr) {
      TerminateJobObject(job_, 99);
      CloseHandle(job_);
    }
  }

  LauncherRun(const LauncherRun&) = delete;
  LauncherRun& operator=(const LauncherRun&) = delete;

  bool Started() const { return started_ && inJob_; }
  bool Running() const { return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  WindowWatch& Watch() { return *watch_; }

  std::optional<DWORD> ExitCode() const {
    DWORD code = 0;
    if (!started_ || Running() || !GetExitCodeProcess(info_.hProcess, &code)) return std::nullopt;
    return code;
  }

  // Processes of the job: all that ever were in it, and those still running.
  DWORD TotalProcesses() const { return Accounting().TotalProcesses; }
  DWORD ActiveProcesses() const { return Accounting().ActiveProcesses; }

 private:
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION Accounting() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr);
    return info;
  }

  HANDLE job_;
  PROCESS_INFORMATION info_{};
  bool started_ = false;
  bool inJob_ = false;
  std::unique_ptr<WindowWatch> watch_;
};

// What the recorder wrote: its own path, command line, current folder and
// show state, one per line.
struct Record {
  std::string program;
  std::string commandLine;
  std::string folder;
  std::string show;
};

std::optional<Record> ReadRecord(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (lines.size() != 4) return std::nullopt;
  return Record{lines[0], lines[1], lines[2], lines[3]};
}

class Launcher : public ProcessTest {
 protected:
  // A folder below the test's own; its name has spaces, as under "Program Files".
  std::string MakeFolder(const std::string& name) {
    const std::string folder = Path(name);
    std::filesystem::create_directories(folder);
    return folder;
  }

  void CopyInto(const std::string& source, const std::string& folder, const std::string& name) {
    ASSERT_TRUE(CopyFileA(source.c_str(), (folder + "\\" + name).c_str(), FALSE))
        << source << " to " << folder << " (" << GetLastError() << ")";
  }

  // Runs until the launcher has ended, watching for its windows all along;
  // its exit code, or nullopt when it did not end.
  std::optional<DWORD> WaitForLauncher(LauncherRun& run) {
    if (!WaitUntil([&] {
          run.Watch().Poll();
          return !run.Running();
        })) {
      return std::nullopt;
    }
    PumpOwnMessages();  // shell events still queued for the hook
    return run.ExitCode();
  }

  // Waits until nothing the launcher started runs any more.
  bool WaitForJob(LauncherRun& run) {
    return WaitUntil([&] { return run.ActiveProcesses() == 0; });
  }
};

const std::string kLauncher = BuildFile(UNINSTALL_EXE_PATH);
const std::string kRecorder = BuildFile(RECORDER_EXE_PATH);

// Arguments given to the launcher, which it ignores.
struct ArgumentsCase {
  const char* label;
  const char* arguments;
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << c.label; }

class LauncherWithProgram : public Launcher, public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(LauncherWithProgram, StartsTheProgramBesideItHiddenWithUninstallAndEndsAtOnce) {
  const std::string installed = MakeFolder("Program Files\\Vexillor 1.50");
  const std::string working = MakeFolder("Start Here");
  CopyInto(kLauncher, installed, "uninstall.exe");
  CopyInto(kRecorder, installed, "vexillor.exe");
  if (HasFatalFailure()) return;

  // The stand-in stays running until the launcher has ended: a launcher that
  // waited for it would never end.
  Event hold(kHoldEvent);
  LauncherRun run(installed + "\\uninstall.exe", GetParam().arguments, working);
  ASSERT_TRUE(run.Started()) << "CreateProcessA or AssignProcessToJobObject failed (" << GetLastError() << ")";
  EXPECT_EQ(WaitForLauncher(run), std::optional<DWORD>(0));
  EXPECT_EQ(run.ActiveProcesses(), 1u) << "the program should still run, held, after the launcher ended";
  hold.Set();
  ASSERT_TRUE(WaitForJob(run));
  EXPECT_EQ(run.TotalProcesses(), 2u) << "the launcher and one program";
  EXPECT_EQ(run.Watch().Seen(), "") << "windows of the launcher";

  const std::optional<Record> record = ReadRecord(installed + "\\recorded.txt");
  ASSERT_TRUE(record.has_value()) << "the program beside the launcher did not run";
  EXPECT_TRUE(SameText(record->program, installed + "\\vexillor.exe")) << record->program;
  EXPECT_EQ(ArgumentsOf(record->commandLine), std::vector<std::string>{"UNINSTALL"}) << record->commandLine;
  // No working folder given: the program keeps the launcher's.
  EXPECT_TRUE(SameText(record->folder, working)) << record->folder;
  EXPECT_EQ(record->show, std::to_string(SW_HIDE));
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, LauncherWithProgram,
    ::testing::Values(ArgumentsCase{"None", ""},
                      ArgumentsCase{"Ignored", "/S \"C:\\Some Folder\\logo.epa\" UNINSTALL extra"}),
    [](const auto& info) { return std::string(info.param.label); });

// A program file loaded for its resources only, freed with the holder.
class ResourceFile {
 public:
  explicit ResourceFile(const std::string& path)
      : module_(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ResourceFile() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  ResourceFile(const ResourceFile&) = delete;
  ResourceFile& operator=(const ResourceFile&) = delete;

  HMODULE Get() const { return module_; }

 private:
  HMODULE module_;
};

// The bytes of one resource; empty when there is none.
std::string ResourceBytes(HMODULE module, LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) return std::string();
  HGLOBAL loaded = LoadResource(module, found);
  const char* bytes = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  return bytes != nullptr ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

// The images of icon 1 of a program file by width, as the icon group lists
// them; empty when the file has no such icon.
std::map<int, std::string> IconImages(const std::string& path) {
  ResourceFile file(path);
  std::map<int, std::string> images;
  const std::string group = ResourceBytes(file.Get(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  if (group.size() < 6) return images;
  // A 6-byte header with the count at 4, then 14-byte entries: width first,
  // the image's resource id last.
  const int count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
  for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i) {
    const char* entry = group.data() + 6 + 14 * i;
    const int width = static_cast<unsigned char>(entry[0]);
    const int id = static_cast<unsigned char>(entry[12]) | static_cast<unsigned char>(entry[13]) << 8;
    images[width] = ResourceBytes(file.Get(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
  }
  return images;
}

TEST(LauncherIcon, IsIconOneInTwoSizesAndNotTheProgramsOwn) {
  const std::map<int, std::string> launcher = IconImages(kLauncher);
  ASSERT_EQ(launcher.size(), 2u);
  for (const auto& [width, image] : launcher) {
    EXPECT_TRUE(width == 32 || width == 16) << width;
    // The system must take the image as an icon, not just find the bytes.
    std::string copy = image;
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(copy.data()), static_cast<DWORD>(copy.size()),
                                          TRUE, 0x00030000, width, width, LR_DEFAULTCOLOR);
    EXPECT_NE(icon, nullptr) << width;
    if (icon != nullptr) DestroyIcon(icon);
  }
  const std::map<int, std::string> program = IconImages(ProgramPath());
  ASSERT_EQ(program.count(32), 1u);
  EXPECT_TRUE(launcher.at(32) != program.at(32)) << "the same picture as vexillor.exe";
}

TEST_F(Launcher, WithoutTheProgramBesideItStartsNothingAndEndsWithZero) {
  const std::string installed = MakeFolder("Program Files\\Half Removed");
  // A vexillor.exe in the working folder must not be taken for the missing one.
  const std::string working = MakeFolder("Start Here");
  CopyInto(kLauncher, installed, "uninstall.exe");
  CopyInto(kRecorder, working, "vexillor.exe");
  if (HasFatalFailure()) return;

  LauncherRun run(installed + "\\uninstall.exe", "", working);
  ASSERT_TRUE(run.Started()) << "CreateProcessA or AssignProcessToJobObject failed (" << GetLastError() << ")";
  EXPECT_EQ(WaitForLauncher(run), std::optional<DWORD>(0));
  ASSERT_TRUE(WaitForJob(run));
  EXPECT_EQ(run.TotalProcesses(), 1u) << "the launcher alone";
  EXPECT_EQ(run.Watch().Seen(), "") << "windows of the launcher";
  EXPECT_FALSE(Exists(working + "\\recorded.txt"));
}

}  // namespace
}  // namespace vexillor::process_testing
