// A second start of the program hands its file to the running one in a
// WM_COPYDATA message; here the message is sent to the main window of this
// process, as the second start sends it.
#include <cstring>
#include <optional>

#include "install/hand_over.h"
#include "tests/window/app_fixture.h"

namespace vexillor::testing {
namespace {


// Each test calls Start, builds a WM_COPYDATA record and passes it to Send, then reads the result
// from the captions, the pictures, the pending file in workspace and the collected errors. Most
// records come from install::HandOverMessage; the malformed ones are built by hand, because they
// have to break the rules that class keeps.
class HandOver : public RefusingAppFixture {
 protected:

  // SendMessage returns only after the window procedure has handled the message, so the record and
  // its text need to live just for this call, and the caller can check results right afterwards.
  LRESULT Send(const COPYDATASTRUCT& record) {
    return SendMessageA(main->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
  }

  // Holds only while the test has loaded nothing: a caption with no file name after "Loaded :"
  // stands for an empty side.
  void ExpectNothingOpened() {
    EXPECT_EQ(main->BMPFileName.Caption(), "Loaded :");
    EXPECT_EQ(main->EPAFileName.Caption(), "Loaded :");
    EXPECT_FALSE(bmpPanel->ImageBMP().HasPicture());
    EXPECT_FALSE(epaPanel->ImageEPA().HasPicture());
    EXPECT_FALSE(workspace.hasPendingFile);
    EXPECT_TRUE(errors.empty());
  }
};

// Only .bmp, in any letter case, leads to the bitmap side. Any other ending, or none, leads to the
// EPA side, and the last extension decides, so dotted.bmp.epa opens as EPA.
struct FileCase {
  const char* name;
  bool bitmap;       // the file holds a bitmap (else an EPA 2.0 picture)
  bool opensAsBmp;   // where the extension sends it
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FileCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }


class HandedOverFile : public HandOver, public ::testing::WithParamInterface<FileCase> {};

TEST_P(HandedOverFile, OpensOnTheSideItsExtensionNames) {
  const FileCase& c = GetParam();
  Start();
  const std::string path = c.bitmap ? WriteFile(c.name, fixtures::BmpFile(fixtures::BmpSpec{}))
                                    : WriteFile(c.name, fixtures::Epa2File(fixtures::Epa2Spec{}));
  ScriptedBoxes boxes;
  ScriptedDialogs dialogs;  // the path is taken without a dialog
  install::HandOverMessage message(path);
  message.record.dwData = 0x1234;  // not looked at
  Send(message.record);

  // The caption shows the bare file name, though the message carried the full path.
  const std::string loaded = std::string("Loaded :") + c.name;
  EXPECT_EQ(main->BMPFileName.Caption(), c.opensAsBmp ? loaded : "Loaded :");
  EXPECT_EQ(main->EPAFileName.Caption(), c.opensAsBmp ? "Loaded :" : loaded);
  EXPECT_EQ(main->SaveBMP.Enabled(), c.opensAsBmp);
  EXPECT_EQ(main->SaveEPA.Enabled(), !c.opensAsBmp);
  EXPECT_FALSE(workspace.hasPendingFile);
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, HandedOverFile,
                         ::testing::Values(FileCase{"lower.bmp", true, true}, FileCase{"UPPER.BMP", true, true},
                                           FileCase{"Mixed.bMp", true, true}, FileCase{"logo.epa", false, false},
                                           FileCase{"logo.bin", false, false}, FileCase{"no_extension", false, false},
                                           FileCase{"dotted.bmp.epa", false, false}),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // names must be unique: lower.bmp becomes lower_bmp, so a case named
                           // lower_bmp would clash with it.
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             // isalnum is undefined for negative values, which a plain char can
                             // hold, hence the cast.
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST_F(HandOver, PathOf260BytesArrivesWhole) {
  Start();
  // A missing EPA file: the access error names the file as it arrived.
  const std::string folder = Path("");
  // The 4 is the length of ".epa". With a folder part of 60 bytes, 196 letters plus the extension
  // give a name of 200 and a path of 260.
  const std::string name = std::string(260 - folder.size() - 4, 'n') + ".epa";
  const std::string path = folder + name;
  ASSERT_EQ(path.size(), 260u);
  install::HandOverMessage message(path);
  // 260 bytes of path plus the closing zero.
  EXPECT_EQ(message.record.cbData, 261u);
  ScriptedBoxes boxes;
  boxes.Expect("\"" + name + "\": file access error!", MessageKind::Error, kButtonOk, MessageResult::Ok);
  Send(message.record);
}

// Records that carry no usable text: nothing opens and nothing is asked.
TEST_F(HandOver, EmptyTooLongAndUnendedTextsOpenNothing) {
  Start();
  // Texts that would open something, or report a missing file, if they arrived.
  const std::string bmp = WriteFile("pic.bmp", fixtures::BmpFile(fixtures::BmpSpec{}));
  // Swaps the 4 bytes of ".bmp" for filler and puts them back at the end, one byte over the
  // longest path that still arrives. The subtraction is unsigned, so bmp must not be longer than
  // 261 bytes.
  const std::string longPath = bmp.substr(0, bmp.size() - 4) + std::string(261 - bmp.size(), 'x') + ".bmp";
  ASSERT_EQ(longPath.size(), 261u);

  std::vector<char> unended(install::kHandOverBufferSize, 'a');
  std::memcpy(unended.data(), bmp.data(), bmp.size());  // no zero byte after it
  std::vector<char> lateZero(300, 'b');
  std::memcpy(lateZero.data(), bmp.data(), bmp.size());
  lateZero[280] = '\0';  // only beyond the first 261 bytes

  struct Case {
    const char* name;
    COPYDATASTRUCT record;
  };
  install::HandOverMessage empty("");
  install::HandOverMessage tooLong(longPath);
  // A path that is too long is not cut short: the message carries an empty text, just the zero
  // byte.
  EXPECT_EQ(tooLong.record.cbData, 1u);
  EXPECT_EQ(tooLong.buffer[0], '\0');
  // The records are copied but their text is not, so the messages and vectors above must outlive
  // the loop.
  const Case cases[] = {
      {"empty text", empty.record},
      {"argument of 261 bytes", tooLong.record},
      {"261 bytes without a zero", COPYDATASTRUCT{0, static_cast<DWORD>(unended.size()), unended.data()}},
      {"zero only after 261 bytes", COPYDATASTRUCT{0, static_cast<DWORD>(lateZero.size()), lateZero.data()}},
      {"no data", COPYDATASTRUCT{0, 0, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBoxes boxes;
    ScriptedDialogs dialogs;
    // Set anew for each case, so that an empty pendingFile afterwards shows that this very message
    // cleared it.
    workspace.pendingFile = "stale.epa";  // whatever was pending is replaced
    workspace.hasPendingFile = true;
    Send(c.record);
    EXPECT_TRUE(workspace.pendingFile.empty());
    ExpectNothingOpened();
  }
}

TEST_F(HandOver, BringsAMinimizedProgramBackRestored) {
  Start();
  const std::string epa = WriteFile("logo.epa", fixtures::Epa2File(fixtures::Epa2Spec{}));
  platform::Application& app = platform::Application::Instance();
  struct Case {
    const char* name;
    std::string argument;
  };
  // The case with a file comes last, since the caption check after the loop relies on it.
  for (const Case& c : {Case{"without a file", ""}, Case{"with a file", epa}}) {
    SCOPED_TRACE(c.name);
    app.Minimize();
    Pump();
    ASSERT_TRUE(IsIconic(main->Handle()));
    // Minimizing hides the panels too, so their visibility below is a result of the message.
    ASSERT_FALSE(bmpPanel->Visible());
    ScriptedBoxes boxes;
    ScriptedDialogs dialogs;
    install::HandOverMessage message(c.argument);
    Send(message.record);
    Pump();
    EXPECT_FALSE(IsIconic(main->Handle()));
    EXPECT_FALSE(app.Minimized());
    EXPECT_TRUE(main->Visible());
    EXPECT_TRUE(bmpPanel->Visible());
    EXPECT_TRUE(epaPanel->Visible());
  }
  EXPECT_EQ(main->EPAFileName.Caption(), "Loaded :logo.epa");
  EXPECT_TRUE(errors.empty());
}

TEST_F(HandOver, BringsTheProgramToTheFront) {
  Start();
  HWND other = CreateWindowExA(0, "STATIC", "another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  Pump();
  // Without this the final check could pass merely because the main window had never lost the
  // foreground.
  ASSERT_EQ(GetForegroundWindow(), other);
  ScriptedBoxes boxes;
  ScriptedDialogs dialogs;
  // An empty text opens no file but still brings the window forward.
  install::HandOverMessage message("");
  Send(message.record);
  Pump();
  EXPECT_EQ(GetForegroundWindow(), main->Handle());
  EXPECT_FALSE(IsIconic(main->Handle()));
  DestroyWindow(other);
}

}  // namespace
}  // namespace vexillor::testing
