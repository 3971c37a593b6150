// Removing the program as a user does, with real processes: an installation
// made by a first start (shortcuts ticked) in a folder whose name has a
// space, then uninstall.exe -> vexillor.exe UNINSTALL -> the temporary copy
// with DELETE -> the uninstaller window, its question answered Yes, its
// final message read and acknowledged. Afterwards nothing of the program is
// left but the temporary copy, scheduled in wininit.ini.
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/process/process_fixture.h"

namespace vexillor::process_testing {
namespace {

std::string LauncherPath() {
  std::string path = UNINSTALL_EXE_PATH;
  if (!path.empty() && path.front() == '/') {
    std::replace(path.begin(), path.end(), '/', '\\');
    path = "Z:" + path;
  }
  return path;
}

std::string SpecialFolder(int csidl) {
  char path[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
  return path;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool KeyExists(HKEY root, const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A visible window of class `className` and caption `caption` of any process.
HWND FindVisible(const char* className, const char* caption) {
  HWND hwnd = FindWindowA(className, caption);
  return hwnd != nullptr && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

// The child of `parent` whose text is `text`, or null.
HWND ChildWithText(HWND parent, const std::string& text) {
  for (HWND child : Descendants(parent)) {
    if (WindowText(child) == text) return child;
  }
  return nullptr;
}

// The text of a message box: its longest static text.
std::string BoxText(HWND box) {
  std::string text;
  for (HWND child : Descendants(box)) {
    if (ClassOf(child) == "Static" && WindowText(child).size() > text.size()) text = WindowText(child);
  }
  return text;
}

class Uninstall : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    wininit = std::string(windows) + "\\wininit.ini";
    hadWininit = Exists(wininit);
    if (hadWininit) savedWininit = ReadText(wininit);
  }
  void TearDown() override {
    ProcessTest::TearDown();
    if (hadWininit) {
      std::ofstream(wininit, std::ios::binary) << savedWininit;
    } else {
      DeleteFileA(wininit.c_str());
    }
    SeedProductName();
  }

  // Installs as a user does: the program, uninstall.exe and help.htm
  // unpacked into `folder`, then a first start that makes the shortcuts.
  std::string Install(const std::string& folder) {
    std::filesystem::create_directories(Path(folder));
    const std::string program = Path(folder) + "\\vexillor.exe";
    EXPECT_TRUE(CopyFileA(ProgramPath().c_str(), program.c_str(), FALSE));
    EXPECT_TRUE(CopyFileA(LauncherPath().c_str(), (Path(folder) + "\\uninstall.exe").c_str(), FALSE));
    std::ofstream(Path(folder) + "\\help.htm") << "<html></html>";
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vexillor");
    VexillorProcess& first = Start(std::nullopt, program);
    HWND setup = nullptr;
    WaitUntil([&] {
      setup = FindTopLevel(first.Id(), "TSetupForm");
      return setup != nullptr && IsWindowVisible(setup);
    });
    EXPECT_NE(setup, nullptr);
    PostMessageA(ChildWithText(setup, "Run Program !"), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return first.MainWindow() != nullptr; }));
    PostMessageA(first.MainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(first), std::optional<DWORD>(0));
    return program;
  }

  // Waits for a visible window; null when it did not come.
  HWND WaitFor(const char* className, const char* caption) {
    HWND hwnd = nullptr;
    WaitUntil([&] { return (hwnd = FindVisible(className, caption)) != nullptr; });
    return hwnd;
  }

  std::string wininit;
  bool hadWininit = false;
  std::string savedWininit;
};

TEST_F(Uninstall, FromTheLauncherEverythingGoesButTheScheduledCopy) {
  const std::string program = Install("Logo Tools");
  const std::string folder = Path("Logo Tools");
  const std::string programs = SpecialFolder(CSIDL_PROGRAMS) + "\\Vexillor";
  ASSERT_TRUE(Exists(programs + "\\Uninstall Vexillor 1.50.lnk"));
  ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "EPAFile"));
  // A wininit.ini with a [rename] section of its own: its lines stay.
  const std::string before = "[boot]\r\nshell=explorer.exe\r\n[rename]\r\nNUL=C:\\old\\leftover.exe\r\n"
                             "C:\\new.dll=C:\\old.dll\r\n";
  std::ofstream(wininit, std::ios::binary) << before;

  // The uninstaller link's target: uninstall.exe beside the program.
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string copy = std::string(temp) + "$$temp$$.exe";
  DeleteFileA(copy.c_str());
  VexillorProcess& launcher = Start(std::nullopt, folder + "\\uninstall.exe");
  EXPECT_EQ(WaitForExit(launcher), std::optional<DWORD>(0));

  HWND window = WaitFor("TForm1", "Vexillor UnInstaller");
  ASSERT_NE(window, nullptr) << "the uninstaller window of the temporary copy";
  EXPECT_TRUE(Exists(copy));
  DWORD copyProcess = ProcessOf(window);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, copyProcess);
  char image[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  ASSERT_TRUE(QueryFullProcessImageNameA(process, 0, image, &size));
  EXPECT_STRCASEEQ(image, copy.c_str()) << "the window belongs to the copy, not the installed program";
  EXPECT_EQ(FindWindowA("TVexillorForm", nullptr), nullptr) << "no converter window in this mode";

  PostMessageA(ChildWithText(window, "Push to &Uninstall"), BM_CLICK, 0, 0);
  HWND question = WaitFor("#32770", "Confirm");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(BoxText(question), "Proceed with Vexillor Uninstall?");
  PostMessageA(ChildWithText(question, "&Yes"), BM_CLICK, 0, 0);

  // The final message comes after the steps (at least seven half-second pauses).
  HWND thanks = nullptr;
  WaitUntil([&] {
    thanks = FindVisible("#32770", "Confirm");
    return thanks != nullptr && BoxText(thanks).rfind("Thanx", 0) == 0;
  });
  ASSERT_NE(thanks, nullptr);
  EXPECT_EQ(BoxText(thanks),
            "Thanx for using Vexillor.\r\n\r\nPlease restart Windows later to complete Uninstall procedure");
  const std::vector<std::string> labels = {
      "Removing program files ... OK",         "Removing directories ...OK",
      "Removing registry entries .. OK",       "Removing program asociations ... OK",
      "Removing uninstall information ... OK", "Removing program shortcuts Desktop/Menu Start ... OK"};
  for (const std::string& label : labels) EXPECT_NE(ChildWithText(window, label), nullptr) << label;
  PostMessageA(ChildWithText(thanks, "OK"), BM_CLICK, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process, kPatienceMs), WAIT_OBJECT_0) << "the copy ends when its window closes";
  DWORD code = 99;
  GetExitCodeProcess(process, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(process);

  for (const char* file : {"\\vexillor.exe", "\\help.htm", "\\uninstall.exe"}) {
    EXPECT_FALSE(Exists(folder + file)) << file;
  }
  EXPECT_FALSE(Exists(folder)) << "the program folder";
  for (const char* key : {"Software\\Vexillor"}) EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
  for (const char* key : {".EPA", ".BIT", ".LAY", "EPAFile", "BITFile", "LAYFile"}) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << key;
  }
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexillor"));
  EXPECT_FALSE(Exists(programs)) << "the Start menu folder with its three links";
  EXPECT_FALSE(Exists(SpecialFolder(CSIDL_DESKTOP) + "\\Vexillor 1.50.lnk"));
  // The copy waits for the next start of Windows, the other entries stay.
  EXPECT_EQ(ReadText(wininit), before + "NUL=" + copy + "\r\n");
}

TEST_F(Uninstall, UninstallModeStartsOnlyACopyAndAnswersNoEndsWithNothingRemoved) {
  const std::string program = Install("Logo Tools");
  // Any letter case of the word starts uninstall mode, without a window of
  // its own and without touching the registry.
  ASSERT_EQ(RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Vexillor", "Version"), ERROR_SUCCESS);
  VexillorProcess& mode = Start(std::string("UnInstall"), program);
  EXPECT_EQ(WaitForExit(mode), std::optional<DWORD>(0));
  HWND window = WaitFor("TForm1", "Vexillor UnInstaller");
  ASSERT_NE(window, nullptr);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, ProcessOf(window));
  PostMessageA(ChildWithText(window, "Push to &Uninstall"), BM_CLICK, 0, 0);
  HWND question = WaitFor("#32770", "Confirm");
  ASSERT_NE(question, nullptr);
  PostMessageA(ChildWithText(question, "&No"), BM_CLICK, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process, kPatienceMs), WAIT_OBJECT_0) << "No ends the process at once";
  CloseHandle(process);
  EXPECT_TRUE(Exists(program));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "EPAFile"));
  EXPECT_TRUE(Exists(SpecialFolder(CSIDL_DESKTOP) + "\\Vexillor 1.50.lnk"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vexillor", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_NE(RegQueryValueExA(key, "Version", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
      << "neither mode writes the registry";
  RegCloseKey(key);
  // "delete" in small letters is the name of a file to open, not removal mode.
  WriteFile("delete", Epa2File());
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  SetCurrentDirectoryA(Folder().c_str());  // the program starts in the test's current folder
  VexillorProcess& normal = Start(std::string("delete"), program);
  SetCurrentDirectoryA(current);
  EXPECT_NE(WaitForLoaded(normal, kEpaGroup, "Loaded :delete"), nullptr);
  PostMessageA(normal.MainWindow(), WM_CLOSE, 0, 0);
  WaitForExit(normal);
  // Leave no shortcuts behind.
  for (const char* link : {"\\Vexillor 1.50.lnk", "\\Uninstall Vexillor 1.50.lnk", "\\Vexillor 1.50 help.lnk"}) {
    DeleteFileA((SpecialFolder(CSIDL_PROGRAMS) + "\\Vexillor" + link).c_str());
  }
  RemoveDirectoryA((SpecialFolder(CSIDL_PROGRAMS) + "\\Vexillor").c_str());
  DeleteFileA((SpecialFolder(CSIDL_DESKTOP) + "\\Vexillor 1.50.lnk").c_str());
}

}  // namespace
}  // namespace vexillor::process_testing
