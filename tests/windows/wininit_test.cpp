// Scheduling a file's deletion at the next Windows start through wininit.ini:
// ini files made byte by byte in a folder of the test's own, the whole result
// compared with the text expected, and the real file in the Windows folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/wininit.h"

namespace vexillor::install {
namespace {

// A missing file gives nullopt and an empty one gives "", so the tests can tell the two apart.
// Binary mode keeps \r\n as it stands in the file, which the byte-for-byte comparisons need.
std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  // The stream is a temporary, so the file is written out and closed when this statement ends,
  // before the code under test opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A fresh folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device device;
    // The random number keeps the folders of tests running side by side apart.
    path_ = std::filesystem::temp_directory_path() / ("vexillor-wininit-" + std::to_string(device()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw for a file that cannot be removed; an
    // exception leaving a destructor would end the whole test program.
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, possibly while the other object still used
  // it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Path(const std::string& name) const { return (path_ / name).string(); }

  // The names in the folder, to see that nothing was left beside the file.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The iterator gives names in no set order. That is enough here, since the tests expect one
    // name or none.
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path_;
};

constexpr char kProgram[] = "C:\\VEXILLOR\\VEXILLOR.EXE";

// The label also becomes part of the test's name, so it must be unique and made of letters and
// digits.
struct WininitCase {
  const char* label;
  std::optional<std::string> before;  // nullopt: no file
  std::string path;
  std::string after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WininitCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const WininitCase& c, std::ostream* out) { *out << c.label; }

class WininitFile : public ::testing::TestWithParam<WininitCase> {};

TEST_P(WininitFile, AddsTheEntryAtTheEndOfTheRenameSectionKeepingEverythingElse) {
  const WininitCase& c = GetParam();
  ScratchFolder folder;
  const std::string ini = folder.Path("wininit.ini");
  if (c.before) WriteText(ini, *c.before);

  ScheduleDeleteAtRestart(c.path, ini);

  // Comparing optionals makes a file that was not written a plain mismatch instead of an access to
  // an empty optional.
  EXPECT_EQ(ReadText(ini), std::optional<std::string>(c.after));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"wininit.ini"}) << "nothing left beside the file";
}

// The line expected for kProgram: NUL=C:\VEXILLOR\VEXILLOR.EXE and a line break.
const std::string kEntry = std::string("NUL=") + kProgram + "\r\n";

// The expected texts fix where the entry goes: after the section's last line that is not blank, so
// in BlankLinesAtTheSectionsEnd it lands before "\r\n  \r\n". A last line without a break gets one
// only when new text follows it: "x=1" becomes "x=1\r\n[RENAME]", while "q=1" in a later section
// stays as it was. An existing header keeps its spelling; a new one is upper case.
INSTANTIATE_TEST_SUITE_P(
    Wininit, WininitFile,
    ::testing::Values(
        WininitCase{"NoFile", std::nullopt, kProgram, "[RENAME]\r\n" + kEntry},
        WininitCase{"EmptyFile", "", kProgram, "[RENAME]\r\n" + kEntry},
        WininitCase{"OtherSectionsOnly", "[boot]\r\nshell=Explorer.exe\r\n\r\n[Settings]\r\nA = 1\r\n", kProgram,
                    "[boot]\r\nshell=Explorer.exe\r\n\r\n[Settings]\r\nA = 1\r\n[RENAME]\r\n" + kEntry},
        WininitCase{"LowerCaseWithEntriesKept", "[rename]\r\nNUL=C:\\old.exe\r\nC:\\a=C:\\b\r\n", kProgram,
                    "[rename]\r\nNUL=C:\\old.exe\r\nC:\\a=C:\\b\r\n" + kEntry},
        WininitCase{"InTheMiddle",
                    "[boot]\r\nx=1\r\n[Rename]\r\nNUL=C:\\old.exe\r\n[Other]\r\nNUL=C:\\other.exe\r\n", kProgram,
                    "[boot]\r\nx=1\r\n[Rename]\r\nNUL=C:\\old.exe\r\n" + kEntry + "[Other]\r\nNUL=C:\\other.exe\r\n"},
        WininitCase{"BlankLinesAtTheSectionsEnd", "[rename]\r\nNUL=C:\\old.exe\r\n\r\n  \r\n[next]\r\nz=3\r\n", kProgram,
                    "[rename]\r\nNUL=C:\\old.exe\r\n" + kEntry + "\r\n  \r\n[next]\r\nz=3\r\n"},
        WininitCase{"EmptySection", "[RENAME]\r\n\r\n[x]\r\n", kProgram, "[RENAME]\r\n" + kEntry + "\r\n[x]\r\n"},
        WininitCase{"NoFinalLineBreakInTheSection", "[rename]\r\nNUL=C:\\old.exe", kProgram,
                    "[rename]\r\nNUL=C:\\old.exe\r\n" + kEntry},
        WininitCase{"NoFinalLineBreakInAnotherSection", "[boot]\r\nx=1", kProgram,
                    "[boot]\r\nx=1\r\n[RENAME]\r\n" + kEntry},
        WininitCase{"NoFinalLineBreakAfterTheSection", "[rename]\r\nNUL=a\r\n[z]\r\nq=1", kProgram,
                    "[rename]\r\nNUL=a\r\n" + kEntry + "[z]\r\nq=1"},
        WininitCase{"HeaderWithSpaces", "  [ ReNaMe ]  \r\n", kProgram, "  [ ReNaMe ]  \r\n" + kEntry},
        WininitCase{"OnlyALookalikeSection", "[renamed]\r\nNUL=a\r\n", kProgram,
                    "[renamed]\r\nNUL=a\r\n[RENAME]\r\n" + kEntry},
        WininitCase{"PathWithSpaces", "[rename]\r\n", "C:\\Program Files\\Vexillor 1.50\\vexillor.exe",
                    "[rename]\r\nNUL=C:\\Program Files\\Vexillor 1.50\\vexillor.exe\r\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(WininitErrors, AFolderThatIsNotThereIsReportedAndNotMade) {
  ScratchFolder folder;
  const std::string missing = folder.Path("missing");
  try {
    ScheduleDeleteAtRestart(kProgram, missing + "\\wininit.ini");
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& error) {
    // The message has to name the folder, so that the user can see which path failed.
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
  }
  // Neither the missing folder nor a temporary file may have appeared.
  EXPECT_TRUE(folder.Names().empty());
}

TEST(WininitErrors, AFileThatCannotBeReadIsReported) {
  ScratchFolder folder;
  // A folder in its place cannot be read as a file.
  std::filesystem::create_directory(folder.Path("wininit.ini"));
  EXPECT_THROW(ScheduleDeleteAtRestart(kProgram, folder.Path("wininit.ini")), std::runtime_error);
  // The folder standing in the file's place must survive, with no temporary file next to it.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"wininit.ini"});
}

TEST(WininitErrors, AFileThatCannotBeReplacedStaysWhole) {
  ScratchFolder folder;
  const std::string ini = folder.Path("wininit.ini");
  const std::string before = "[rename]\r\nNUL=C:\\old.exe\r\n";
  WriteText(ini, before);
  // Open for reading by someone who lets no one delete or replace it.
  HANDLE holder = CreateFileA(ini.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without this handle the replacement would succeed and the test would show nothing, so the test
  // stops here if the open fails.
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  try {
    ScheduleDeleteAtRestart(kProgram, ini);
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(ini), std::string::npos) << error.what();
  }
  // The handle does not share deletion, so it must be closed before ScratchFolder removes the
  // file.
  CloseHandle(holder);
  EXPECT_EQ(ReadText(ini), std::optional<std::string>(before));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"wininit.ini"}) << "the temporary file is gone";
}

TEST(WininitReplacement, TheNewFileTakesTheOldOnesPlaceInsteadOfWritingOverIt) {
  ScratchFolder folder;
  const std::string ini = folder.Path("wininit.ini");
  const std::string before = "[rename]\r\nNUL=C:\\old.exe\r\n";
  WriteText(ini, before);
  // A second name for the old file: only a file written over in place would
  // change under it, a half-written one included.
  const std::string second = folder.Path("second name");
  // A hard link needs both names on one volume, hence the same folder, and a file system that
  // supports links, such as NTFS.
  ASSERT_TRUE(CreateHardLinkA(second.c_str(), ini.c_str(), nullptr)) << GetLastError();

  ScheduleDeleteAtRestart(kProgram, ini);

  EXPECT_EQ(ReadText(ini), std::optional<std::string>(before + kEntry));
  // The second name still leads to the old file's data, which shows that the new text went into
  // another file.
  EXPECT_EQ(ReadText(second), std::optional<std::string>(before));
}

// The Windows folder's wininit.ini as it was, put back at the end.
class SavedFile {
 public:
  // ReadText uses the member path_, not the parameter, which has been moved from. This works
  // because path_ is declared before content_ and so is initialised first.
  explicit SavedFile(std::string path) : path_(std::move(path)), content_(ReadText(path_)) {}
  // Runs also when an assertion ends the test early. If there was no file at the start, the one
  // the test made is deleted.
  ~SavedFile() {
    if (content_) {
      WriteText(path_, *content_);
    } else {
      DeleteFileA(path_.c_str());
    }
  }
  SavedFile(const SavedFile&) = delete;
  SavedFile& operator=(const SavedFile&) = delete;

 private:
  std::string path_;
  std::optional<std::string> content_;
};

// Calls the overload without an ini path, so it changes the real file and needs the right to write
// in the Windows folder.
TEST(WininitDefault, WritesTheWininitOfTheWindowsFolder) {
  // The folder as the shell names it, found another way than the code does.
  char windows[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, windows)));
  const std::string ini = std::string(windows) + "\\wininit.ini";
  // Must come before the WriteText below, or the test's own text would be saved and put back.
  SavedFile saved(ini);
  WriteText(ini, "[boot]\r\nx=1\r\n");

  ScheduleDeleteAtRestart("C:\\Program Files\\Vexillor 1.50\\vexillor.exe");

  EXPECT_EQ(ReadText(ini), std::optional<std::string>(
                               "[boot]\r\nx=1\r\n[RENAME]\r\nNUL=C:\\Program Files\\Vexillor 1.50\\vexillor.exe\r\n"));
}

}  // namespace
}  // namespace vexillor::install
