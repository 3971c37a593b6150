// Installing itself, seen from outside as a user and the shell see it: the
// first start of a copy unpacked into a folder asks which shortcuts to make
// (once), every start points the registry records at the copy that runs, the
// shortcuts lead to the program, and a logo file opened through the shell's
// association opens in the program.
#include <shlobj.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/process/process_fixture.h"

#include "tests/support/raw_registry.h"

namespace vexillor::process_testing {
namespace {

using vexillor::testing::ReadStoredValue;
using Stored = vexillor::testing::StoredValue;

// Runs copies of the program as real processes and checks the windows, registry values and
// shortcuts they leave behind. A case puts the stored product name into the state it needs, starts
// a copy, waits for the first-run dialog or the main window, drives it with posted messages and
// then reads the results back. The registry and the shell folders outlive a process, so the
// fixture clears the links around each case and seeds the product name again afterwards. One
// instance has to end before the next start, since a start beside a running instance hands its
// file over and exits.
std::string SpecialFolder(int csidl) {
  char path[MAX_PATH] = {};
  // FALSE asks for the path without creating the folder. If the call fails, the zeroed buffer
  // yields an empty string.
  SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
  return path;
}

// The shortcuts a first run with both boxes ticked makes, and their targets.
struct Link {
  std::string file;
  std::string target;
};
std::vector<Link> LinksFor(const std::string& program) {
  // The folder keeps its trailing backslash: "C:\\x\\vexillor.exe" gives "C:\\x\\", ready for a
  // file name to be appended.
  const std::string folder = program.substr(0, program.find_last_of('\\') + 1);
  const std::string programs = SpecialFolder(CSIDL_PROGRAMS) + "\\Vexillor\\";
  return {
      {SpecialFolder(CSIDL_DESKTOP) + "\\Vexillor 1.50.lnk", program},
      {programs + "Vexillor 1.50.lnk", program},
      {programs + "Uninstall Vexillor 1.50.lnk", folder + "uninstall.exe"},
      {programs + "Vexillor 1.50 help.lnk", folder + "help.htm"},
  };
}

// Only the link files matter here, and their paths do not depend on the program, so a made-up
// program path will do. The links go first because RemoveDirectoryA removes only an empty folder.
// Links that do not exist are no error.
void RemoveLinks() {
  for (const Link& link : LinksFor("C:\\x\\vexillor.exe")) DeleteFileA(link.file.c_str());
  RemoveDirectoryA((SpecialFolder(CSIDL_PROGRAMS) + "\\Vexillor").c_str());
}

// Where a link file leads, read through the shell's own link object.
std::optional<std::string> LinkTarget(const std::string& file) {
  // A missing link gives no value, and so does one that exists but cannot be loaded.
  if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  std::optional<std::string> target;
  // COM has to be initialised on this thread before the link object is created, and both
  // interfaces are released before CoUninitialize ends it.
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
      // Load takes a wide path. Each char is widened on its own, which keeps ASCII paths intact.
      std::wstring wide(file.begin(), file.end());
      char path[MAX_PATH] = {};
      // The link must be loaded before its path can be asked for. SLGP_RAWPATH returns the path as
      // stored, with environment variables unexpanded.
      if (SUCCEEDED(persist->Load(wide.c_str(), STGM_READ)) &&
          SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) {
        target = path;
      }
      persist->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return target;
}

class FirstRun : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    // A link left by an earlier run would satisfy the shortcut checks, or break the one that
    // expects none.
    RemoveLinks();
  }
  void TearDown() override {
    ProcessTest::TearDown();
    RemoveLinks();
    // Cases here delete or overwrite the product name, so it is put back for the tests that
    // follow.
    SeedProductName();
  }

  // A copy of the program in `folder` (below the test's folder), as a user
  // unpacks it.
  std::string CopyOfProgram(const std::string& folder) {
    std::filesystem::create_directories(Path(folder));
    const std::string copy = Path(folder) + "\\vexillor.exe";
    // FALSE lets the copy replace an existing file. A failure is recorded but does not stop the
    // case here.
    EXPECT_TRUE(CopyFileA(ProgramPath().c_str(), copy.c_str(), FALSE)) << copy;
    return copy;
  }

  // The first-run dialog of the process, once it shows.
  HWND WaitForSetup(const VexillorProcess& process) {
    // Each poll stores what it found, so the handle is null when the last look found no dialog;
    // callers assert on it.
    HWND setup = nullptr;
    WaitUntil([&] {
      setup = FindTopLevel(process.Id(), "TSetupForm");
      return setup != nullptr && IsWindowVisible(setup);
    });
    return setup;
  }

  // Waits for the main window; fails when the first-run dialog comes instead.
  HWND WaitForMainWithoutSetup(const VexillorProcess& process) {
    // Once seen, the dialog stays counted even if it closes before the next poll. Either window
    // ends the wait, so an unwanted dialog fails at once instead of after the full timeout.
    bool setupSeen = false;
    WaitUntil([&] {
      setupSeen = setupSeen || FindTopLevel(process.Id(), "TSetupForm") != nullptr;
      return setupSeen || process.MainWindow() != nullptr;
    });
    EXPECT_FALSE(setupSeen) << "the first-run dialog came again";
    return process.MainWindow();
  }

  // Closes the main window and waits for the program to end with 0.
  void CloseProgram(const VexillorProcess& process) {
    // The message is posted, not sent, so the test does not block inside the program's close
    // handling. A missing exit code fails the comparison just as a nonzero one does.
    PostMessageA(process.MainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(process), std::optional<DWORD>(0));
  }

  // Each row holds root, key, value name and expected data; an empty name means the key's default
  // value. For C:\a b\vexillor.exe the open command must read "C:\a b\vexillor.exe" "%1", where
  // the quotes keep paths with spaces in one piece. A failed ASSERT leaves only this helper, and
  // the calling test goes on.
  void ExpectRecordsPointTo(const std::string& program) {
    const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexillor";
    const std::vector<std::tuple<HKEY, std::string, std::string, std::string>> records = {
        {HKEY_LOCAL_MACHINE, uninstall, "DisplayName", "Vexillor 1.50"},
        {HKEY_LOCAL_MACHINE, uninstall, "UninstallString", "\"" + program + "\" UNINSTALL"},
        {HKEY_CLASSES_ROOT, ".EPA", "", "EPAFile"},
        {HKEY_CLASSES_ROOT, "EPAFile\\DefaultIcon", "", program + ",0"},
        {HKEY_CLASSES_ROOT, "BITFile\\DefaultIcon", "", program + ",0"},
        {HKEY_CLASSES_ROOT, "LAYFile\\DefaultIcon", "", program + ",0"},
        {HKEY_CLASSES_ROOT, "EPAFile\\shell\\open\\command", "", "\"" + program + "\" \"%1\""},
        {HKEY_CLASSES_ROOT, "BITFile\\shell\\open\\command", "", "\"" + program + "\" \"%1\""},
        {HKEY_CLASSES_ROOT, "LAYFile\\shell\\open\\command", "", "\"" + program + "\" \"%1\""},
        {HKEY_CURRENT_USER, "Software\\Vexillor", "Product name", "Vexillor: BIOS logo conversion tool"},
        {HKEY_CURRENT_USER, "Software\\Vexillor", "Version", "1.50"},
        {HKEY_CURRENT_USER, "Software\\Vexillor", "Path", program},
    };
    for (const auto& [root, key, name, data] : records) {
      const std::optional<Stored> stored = ReadStoredValue(root, key, name);
      ASSERT_TRUE(stored.has_value()) << key << " " << name;
      EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ)) << key << " " << name;
      EXPECT_EQ(stored->text, data) << key << " " << name;
    }
  }
};

TEST_F(FirstRun, AFirstStartAsksOnceMakesTheShortcutsAndRegistersThatCopy) {
  // Deleting the whole key makes this a first start and also ensures that the values checked later
  // were written by it.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vexillor");
  // The space in the folder name puts the quoting in the registered commands to use.
  const std::string program = CopyOfProgram("Logo Tools");
  VexillorProcess& first = Start(std::nullopt, program);
  HWND setup = WaitForSetup(first);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(WindowText(setup), "Vexillor (ver.1.50)");
  EXPECT_EQ(first.MainWindow(), nullptr) << "the main window comes after the dialog";
  HWND run = nullptr;
  // The button is found by its caption. No check box is touched, so the links checked below come
  // from the dialog's initial state.
  for (HWND child : Descendants(setup)) {
    if (WindowText(child) == "Run Program !") run = child;
  }
  ASSERT_NE(run, nullptr);
  PostMessageA(run, BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return first.MainWindow() != nullptr; }));
  EXPECT_EQ(FindTopLevel(first.Id(), "TSetupForm"), nullptr) << "the dialog is gone";
  ExpectRecordsPointTo(program);
  // Records and links are read without a further wait, so they must be complete by the time the
  // main window exists.
  for (const Link& link : LinksFor(program)) {
    EXPECT_EQ(LinkTarget(link.file), std::optional<std::string>(link.target)) << link.file;
  }
  CloseProgram(first);

  // The next start goes straight to the main window.
  VexillorProcess& second = Start(std::nullopt, program);
  ASSERT_NE(WaitForMainWithoutSetup(second), nullptr);
  CloseProgram(second);

  // Started from another folder, every record follows it.
  const std::string moved = CopyOfProgram("Other Place");
  VexillorProcess& third = Start(std::nullopt, moved);
  ASSERT_NE(WaitForMainWithoutSetup(third), nullptr);
  // The first copy is still on disk, so the records have to change because another copy ran, not
  // because the old one vanished.
  ExpectRecordsPointTo(moved);
  CloseProgram(third);
}

TEST_F(FirstRun, TheCloseBoxMakesNoShortcutsAndTheProgramStarts) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vexillor");
  VexillorProcess& process = Start();
  HWND setup = WaitForSetup(process);
  ASSERT_NE(setup, nullptr);
  PostMessageA(setup, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return process.MainWindow() != nullptr; }));
  for (const Link& link : LinksFor(ProgramPath())) {
    EXPECT_EQ(GetFileAttributesA(link.file.c_str()), INVALID_FILE_ATTRIBUTES) << link.file;
  }
  // Closing the dialog must still store the product name, as a missing one brings the dialog up.
  const std::optional<Stored> name = ReadStoredValue(HKEY_CURRENT_USER, "Software\\Vexillor", "Product name");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->text, "Vexillor: BIOS logo conversion tool");
  CloseProgram(process);
}

TEST_F(FirstRun, AProductNameThatIsNoStringCountsAsMissing) {
  HKEY key = nullptr;
  // This call opens the key if it exists and creates it otherwise, so the case works from either
  // state.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vexillor", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 1;
  RegSetValueExA(key, "Product name", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  VexillorProcess& process = Start();
  HWND setup = WaitForSetup(process);
  ASSERT_NE(setup, nullptr) << "the dialog shows instead of an error that stops every start";
  PostMessageA(setup, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return process.MainWindow() != nullptr; }));
  const std::optional<Stored> name = ReadStoredValue(HKEY_CURRENT_USER, "Software\\Vexillor", "Product name");
  ASSERT_TRUE(name.has_value());
  // If the number stayed in place, the dialog would return at every start.
  EXPECT_EQ(name->type, static_cast<DWORD>(REG_SZ)) << "written again as a string";
  CloseProgram(process);
}

TEST_F(FirstRun, ALogoFileOpenedThroughTheShellOpensInTheProgram) {
  // A start registers the associations of the program that ran.
  const std::string program = CopyOfProgram("Logo Tools");
  VexillorProcess& registering = Start(std::nullopt, program);
  ASSERT_TRUE(WaitUntil([&] { return registering.MainWindow() != nullptr; }));
  CloseProgram(registering);
  // The shell gives back no process id, so the program is later found as any main window. None may
  // be left over from the registering start.
  ASSERT_TRUE(WaitUntil([] { return AnyMainWindow() == nullptr; }));

  std::filesystem::create_directories(Path("my logos"));
  // The files share their content and differ only in name: one has a space, one an upper-case
  // extension, and each uses another registered type.
  for (const char* name : {"boot logo.epa", "old.BIT", "award.lay"}) {
    SCOPED_TRACE(name);
    const std::string file = WriteFile(std::string("my logos\\") + name, Epa2File());
    // ShellExecuteA reports success as a value above 32, returned in the guise of a handle, hence
    // the cast.
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr,
                                                                SW_SHOWNORMAL));
    EXPECT_GT(result, 32) << "the shell found no program for " << file;
    HWND main = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
      main = AnyMainWindow();
      // The full name in the label shows that a path with spaces arrived as one argument.
      return main != nullptr && IsWindowVisible(main) && LoadedLabel(main, kEpaGroup) == "Loaded :" + std::string(name);
    })) << "label: " << (main != nullptr ? LoadedLabel(main, kEpaGroup).value_or("?") : "no main window");
    if (main != nullptr) {
      DWORD pid = ProcessOf(main);
      // The handle is opened before the window is told to close, so the process can still be
      // waited for once it has ended.
      HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
      char image[MAX_PATH] = {};
      // Holds the buffer's capacity going in and the path's length coming out.
      DWORD size = MAX_PATH;
      if (process != nullptr && QueryFullProcessImageNameA(process, 0, image, &size)) {
        // Windows paths ignore case, so the comparison does too.
        EXPECT_STRCASEEQ(image, program.c_str()) << "the copy the records name";
      }
      PostMessageA(main, WM_CLOSE, 0, 0);
      if (process != nullptr) {
        EXPECT_EQ(WaitForSingleObject(process, kPatienceMs), WAIT_OBJECT_0);
        CloseHandle(process);
      }
    }
    // The next file needs a fresh process; an instance still running would take it over and the
    // association would not be tested from a cold start.
    ASSERT_TRUE(WaitUntil([] { return AnyMainWindow() == nullptr; }));
  }
}

}  // namespace
}  // namespace vexillor::process_testing
