// Open BMP, Save BMP, Open EPA and Save EPA as the user runs them: scripted
// file dialogs and boxes, files made here byte by byte, and the labels,
// buttons, flags and panels each command leaves behind.
#include <windows.h>

#include <set>

#include "tests/window/app_fixture.h"
#include "codec/epa2_256.h"
#include "codec/paths.h"

namespace vexillor::testing {
namespace {

namespace fx = vexillor::fixtures;
using Box = MessageBoxScript::Box;
using window::TVexillorForm;

// Each mask lists the buttons a box must offer. A box that asks Yes or No must offer both, so a
// test also fails when the program shows the right text with other buttons.
constexpr unsigned kOk = kButtonOk;
constexpr unsigned kYesNo = kButtonYes | kButtonNo;

// Table cases read as their names in test output.
#define PRINTED_AS_NAME(Case) \
  [[maybe_unused]] void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// ---- Pictures made for these tests -----------------------------------------

// Colour of cell (row r, column c) of the two-colour design: never black.
int CellColour(int r, int c) { return 1 + (r * 17 + c) % 15; }

// Whether pixel (x, y) shows its cell's colour; every cell has such pixels
// and black ones.
bool CellPixelOn(int x, int y) { return ((x % 8) * 3 + (y % 14) + y / 14 + x / 8) % 4 == 0; }

// Black and one colour per 8 x 14 cell, as EPA 1.0 can hold it.
int TwoColourPixel(int x, int y) { return CellPixelOn(x, y) ? CellColour(y / 14, x / 8) : 0; }

// A 4-bit bitmap of the two-colour design.
fx::BmpSpec DesignBmp(int width, int height) {
  // The design is handed over as palette indices. Pixel (0, 0) is on, since its sum is 0, and gets
  // CellColour(0, 0) = 1; pixel (1, 0) has the sum 3, is off and gets 0, black. No palette is set
  // here, so tests that need another one, such as OddPalette, must put it in themselves.
  fx::BmpSpec layout;
  layout.width = width;
  layout.height = height;
  layout.stored = TwoColourPixel;
  return layout;
}

// A palette of colours no standard colour matches.
std::vector<fx::BmpEntry> OddPalette() {
  std::vector<fx::BmpEntry> palette;
  for (int i = 0; i < 16; ++i) {
    // Braces do not let an int narrow to a byte, hence the casts. The values fit without wrapping:
    // the first entry is 3, 255, 1 and the last, i = 15, is 243, 150, 76.
    palette.push_back({static_cast<std::uint8_t>(i * 16 + 3), static_cast<std::uint8_t>(255 - i * 7),
                       static_cast<std::uint8_t>(i * 5 + 1), 0});
  }
  return palette;
}

fx::Epa2Spec DesignEpa2(std::uint16_t width, std::uint16_t height) {
  fx::Epa2Spec layout;
  layout.width = width;
  layout.height = height;
  layout.pixel = TwoColourPixel;
  // Sixteen entries of three levels, each below 64 because the levels have six bits: i = 5 gives
  // 55 and i = 6 gives 66 % 64 = 2. These are deliberately not the standard colours. The panel is
  // still expected to show the picture in the standard ones, while a save must keep these levels.
  for (int i = 0; i < 48; ++i) layout.palette[i] = static_cast<std::uint8_t>((i * 11) % 64);
  return layout;
}

// EPA 1.0 cells of the design: background black, foreground the cell colour
// in EPA numbering.
fx::Epa1Spec DesignEpa1(std::uint8_t across, std::uint8_t down) {
  fx::Epa1Spec layout;
  layout.across = across;
  layout.down = down;
  // The low four bits of an attribute hold the foreground and the high four the background, so a
  // bare colour number below 16 leaves the background black. The table is used here from grid to
  // EPA numbering and in Epa1Rendering from EPA to grid, which works only while it is its own
  // inverse.
  layout.attribute = [](int r, int c) { return fx::kEpaToGrid[CellColour(r, c)]; };
  // One call gives one line of a cell, eight pixels in a byte, with y counted inside the cell from
  // 0 to 13. The leftmost pixel is the highest bit. In the top line of cell (0, 0) pixels 0 and 4
  // are on, which gives 0x80 | 0x08 = 0x88.
  layout.glyph = [](int r, int c, int y) {
    std::uint8_t line = 0;
    for (int x = 0; x < 8; ++x) {
      if (CellPixelOn(8 * c + x, 14 * r + y)) line = static_cast<std::uint8_t>(line | (0x80 >> x));
    }
    return line;
  };
  return layout;
}

// The 4-bit bitmap in the 16 standard colours in which the program shows an
// EPA picture of `width` x `height` whose grid colours `pixel` gives.
Bytes Rendering(int width, int height, std::function<int(int, int)> pixel) {
  // The result is a whole bitmap file, so comparing with it checks header, palette and pixels at
  // once. An EPA file's own palette has no way in here: every expected rendering is in the
  // standard colours.
  fx::BmpSpec layout;
  layout.width = width;
  layout.height = height;
  layout.stored = std::move(pixel);
  return fx::BmpFile(layout);
}

Bytes PictureBytes(const platform::Picture& picture) {
  // The picture is written out as a file would be, so that it can be compared byte for byte with a
  // file read from disk or with Rendering.
  MemoryStream stream;
  picture.SaveToStream(stream);
  return Bytes(stream.Data(), stream.Data() + stream.Size());
}

// ---- What the window shows --------------------------------------------------

struct SideLabels {
  std::string width, height, third, size, name, hint;  // third: colours (BMP) or version (EPA)
};

// Captions are compared whole, so the spaces matter. This set is what a refused bitmap leaves
// behind.
const SideLabels kBmpResetLabels{" Width :", "Height :", "No. colors :", "File size :", "Loaded :", ""};
// Unlike the BMP side, a reset EPA side has a space after the first three colons.
const SideLabels kEpaResetLabels{" Width : ", "Height : ", "Version : ", "File size :", "Loaded :", ""};
// The captions before any EPA file was opened have two spaces in front of the width's colon. That
// difference lets a test tell an untouched side from one that was reset.
const SideLabels kEpaInitialLabels{" Width  :", "Height :", "Version :", "File size :", "Loaded :", ""};

void ExpectBmpLabels(const TVexillorForm& m, const SideLabels& e) {
  EXPECT_EQ(m.BMPWidth.Caption(), e.width);
  EXPECT_EQ(m.BMPHeight.Caption(), e.height);
  EXPECT_EQ(m.BMPBPP.Caption(), e.third);
  EXPECT_EQ(m.BMPFileSize.Caption(), e.size);
  EXPECT_EQ(m.BMPFileName.Caption(), e.name);
  EXPECT_EQ(m.BMPFileName.Hint(), e.hint);
}

void ExpectEpaLabels(const TVexillorForm& m, const SideLabels& e) {
  EXPECT_EQ(m.EPAWidth.Caption(), e.width);
  EXPECT_EQ(m.EPAHeight.Caption(), e.height);
  EXPECT_EQ(m.EPAVersion.Caption(), e.third);
  EXPECT_EQ(m.EPAFileSize.Caption(), e.size);
  EXPECT_EQ(m.EPAFileName.Caption(), e.name);
  EXPECT_EQ(m.EPAFileName.Hint(), e.hint);
}

// Enabled states of the BMP side's controls and the version choice.
struct BmpControls {
  // The tests fill this by position, so the order of the fields must stay as it is: a swap would
  // still compile and check the wrong control.
  bool saveBmp, bmpToEpa, radio1, radio2, grid;
};

void ExpectBmpControls(const TVexillorForm& m, const BmpControls& e) {
  EXPECT_EQ(m.SaveBMP.Enabled(), e.saveBmp);
  EXPECT_EQ(m.BMPtoEPAButton.Enabled(), e.bmpToEpa);
  EXPECT_EQ(m.RadioAWBM1.Enabled(), e.radio1);
  EXPECT_EQ(m.RadioAWBM2.Enabled(), e.radio2);
  EXPECT_EQ(m.ShowGird.Enabled(), e.grid);
}

// Saving and both conversions need a picture the program can work on, so the three buttons are
// expected to switch together.
void ExpectEpaButtons(const TVexillorForm& m, bool enabled) {
  EXPECT_EQ(m.SaveEPA.Enabled(), enabled);
  EXPECT_EQ(m.EPAtoBMPButton.Enabled(), enabled);
  EXPECT_EQ(m.EPAtoEPAButton.Enabled(), enabled);
}

// The panel shows a picture of `width` x `height` and is fitted to it.
void ExpectPanelFits(const window::ImagePanel& panel, int width, int height) {
  // The bevel adds 8 to both sizes of the picture, and the panel adds 6 to the bevel's width and
  // 26 to its height. A picture of 136 x 84 gives a bevel of 144 x 92 and a panel of 150 x 118.
  EXPECT_TRUE(panel.Visible());
  EXPECT_TRUE(panel.Image.HasPicture());
  EXPECT_EQ(panel.Image.Width(), width);
  EXPECT_EQ(panel.Image.Height(), height);
  EXPECT_EQ(panel.Bevel1.Width(), width + 8);
  EXPECT_EQ(panel.Bevel1.Height(), height + 8);
  EXPECT_EQ(panel.Width(), width + 8 + 6);
  EXPECT_EQ(panel.Height(), height + 8 + 26);
}

void ExpectPanelReset(const window::ImagePanel& panel) {
  // The empty panel has the very sizes ExpectPanelFits computes for 136 x 126: bevel 144 x 134,
  // panel 150 x 160. Sizes alone could therefore not tell it from a panel showing such a picture,
  // and this first check does.
  EXPECT_FALSE(panel.Image.HasPicture());
  EXPECT_EQ(panel.Width(), 150);
  EXPECT_EQ(panel.Height(), 160);
  EXPECT_EQ(panel.Image.Width(), 136);
  EXPECT_EQ(panel.Image.Height(), 126);
  EXPECT_EQ(panel.Bevel1.Width(), 144);
  EXPECT_EQ(panel.Bevel1.Height(), 134);
}

// The label brings its own spaces: " Width : " and 136 give " Width : 136 pixels".
std::string Pixels(const char* label, int value) { return label + std::to_string(value) + " pixels"; }
std::string SizeLabel(std::size_t bytes) { return "File size : " + std::to_string(bytes) + " bytes"; }

// A program with the user's boxes and file dialogs scripted for the whole test.
class FileCommandsTest : public AppFixture {
 public:
  // Main, Put, OpenBmp and OpenEpa are public because the prepare functions and
  // MakeBothSidesUnsaved are not members: they get a FileCommandsTest& and could not reach
  // protected names through it.
  TVexillorForm& Main() { return *main; }
  std::string Put(const std::string& name, const Bytes& bytes) { return WriteFile(name, bytes); }

  // The answer has to be queued before the command runs, since the dialog is asked for during the
  // call. The first argument of Expect is false for an open dialog and true for a save dialog. The
  // handler is called directly here, not through the button as Click does.
  void OpenBmp(const std::string& path) {
    dialogs.Expect(false, path);
    main->OpenBMPClick();
  }
  void OpenEpa(const std::string& path) {
    dialogs.Expect(false, path);
    main->OpenEPAClick();
  }

 protected:
  // Answers left over mean that a box or dialog never came, so every test fails on them even when
  // it makes no such check itself. This is done before the base class takes its own things down.
  void TearDown() override {
    boxes.ExpectAllUsed();
    dialogs.ExpectAllUsed();
    AppFixture::TearDown();
  }

  // Boxes are queued in the order of the list, which is the order in which a test expects them to
  // appear.
  void Expect(const std::vector<Box>& expected) {
    for (const Box& box : expected) boxes.Expect(box.text, box.kind, box.buttons, box.answer);
  }

  // A press on the button as the user makes it (errors go to the error box).
  static void Click(const platform::Window& button) { SendMessageA(button.Handle(), BM_CLICK, 0, 0); }

  // The names in the temporary folder.
  std::set<std::string> Listing() const {
    // Only the top level of the folder is listed: a subfolder counts as one name and its contents
    // do not show. The set puts the names in a fixed order, which directory_iterator does not
    // promise, so two listings can be compared with ==.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }

  // A command that changes the program's cursor while it works must have put it back by the time
  // it returns, also when the file was refused.
  bool CursorIsArrow() const {
    return platform::Application::Instance().ProgramCursor() == platform::kCursorDefault;
  }

  MessageBoxScript boxes;
  FileDialogAnswers dialogs;
};

// ---- Open BMP: acceptance ------------------------------------------------------

struct OpenBmpCase {
  // The name becomes part of the test's name, so it must be unique within its suite and consist of
  // letters, digits and underscores.
  const char* name;
  std::function<fx::BmpSpec()> layout;  // null: the file does not exist
  bool disableDialogs;
  // The boxes in the order they must appear, each with the answer the user gives. An empty list
  // means that no box may come.
  std::vector<Box> boxes;
  bool accepted;
  bool epa1Allowed;  // when accepted
};
// gtest finds PrintTo through the namespace of its argument, so this line has to follow the struct
// in the same namespace. Without it a failing case would be printed as raw bytes.
PRINTED_AS_NAME(OpenBmpCase)

const char kNonStandard[] = "Non-standard image dimensions: \"logo.bmp\"!\r\nLoad anyway?";
// These texts are compared with what the program shows, letter for letter and including the order
// of the line break characters, so they can change only together with the program's.
const char kReallySure[] = "Are you REALY sure?";
const char kEpa1Disabled[] = "Bitmap height>126 or widh>136.\n\rEPA1.0 option will be disabled. See Help for details.";

fx::BmpSpec Sized(int width, int height, std::uint16_t bitCount = 4) {
  fx::BmpSpec layout = DesignBmp(width, height);
  layout.bitCount = bitCount;
  // One-bit pixels can only be 0 or 1, while the design uses indices up to 15, so a plain diagonal
  // pattern takes its place.
  if (bitCount == 1) layout.stored = [](int x, int y) { return (x + y) % 3 == 0 ? 1 : 0; };
  return layout;
}

std::vector<OpenBmpCase> OpenBmpCases() {
  const Box nonStandardYes{kNonStandard, MessageKind::Warning, kYesNo, MessageResult::Yes};
  const Box nonStandardNo{kNonStandard, MessageKind::Warning, kYesNo, MessageResult::No};
  const Box sureYes{kReallySure, MessageKind::Warning, kYesNo, MessageResult::Yes};
  const Box sureNo{kReallySure, MessageKind::Warning, kYesNo, MessageResult::No};
  // The notice offers a single button, Yes, and so leaves the user no choice: after it the bitmap
  // is loaded in every case that shows it.
  const Box epa1Notice{kEpa1Disabled, MessageKind::Information, kButtonYes, MessageResult::Yes};
  // Most refusals have an OK button and are answered with Ok. The one for pictures above 640 x 480
  // offers Yes instead, so the answer follows from the buttons.
  auto refusal = [](const char* text, unsigned buttons = kOk) {
    return Box{text, MessageKind::Error, buttons, buttons == kOk ? MessageResult::Ok : MessageResult::Yes};
  };
  // 136 x 84 and 136 x 126 load without a word; another size from 136 x 84 to 640 x 480 needs two
  // Yes answers. Whatever exceeds 136 x 126 also brings the EPA 1.0 notice: 136 x 100 does not,
  // 200 x 100 does. Disabling the dialogs drops the two questions but not the notice. The limits
  // are tried one step away on each side, as with 137 x 126 and 136 x 127, and a negative height
  // counts as too small.
  return {
      {"Standard136x84", [] { return Sized(136, 84); }, false, {}, true, true},
      {"Standard136x126", [] { return Sized(136, 126); }, false, {}, true, true},
      {"OneBit136x84", [] { return Sized(136, 84, 1); }, false, {}, true, true},
      {"NonStandardYesYesFitsEpa1", [] { return Sized(136, 100); }, false, {nonStandardYes, sureYes}, true, true},
      {"NonStandardYesYesTooWide", [] { return Sized(200, 100); }, false, {nonStandardYes, sureYes, epa1Notice}, true,
       false},
      {"NonStandardNo", [] { return Sized(200, 100); }, false, {nonStandardNo}, false, false},
      {"NonStandardYesNo", [] { return Sized(200, 100); }, false, {nonStandardYes, sureNo}, false, false},
      {"DisabledDialogsStillNotice", [] { return Sized(200, 100); }, true, {epa1Notice}, true, false},
      {"DisabledDialogsFitsEpa1", [] { return Sized(136, 90); }, true, {}, true, true},
      {"Largest640x480", [] { return Sized(640, 480); }, true, {epa1Notice}, true, false},
      {"OneColumnTooWideForEpa1", [] { return Sized(137, 126); }, true, {epa1Notice}, true, false},
      {"OneRowTooHighForEpa1", [] { return Sized(136, 127); }, true, {epa1Notice}, true, false},
      {"NotABitmap",
       [] {
         // Only the signature differs from a bitmap that loads, so nothing else in the file can be
         // the reason for the refusal.
         fx::BmpSpec s = Sized(136, 84);
         s.type = 0x5A4D;  // "MZ"
         return s;
       },
       false, {refusal("\"logo.bmp\": there is not a bitmap or wrong file format")}, false, false},
      {"Compressed",
       [] {
         // The value 2 is BI_RLE4 in the bitmap header. Everything else is the accepted 136 x 84
         // case, so the refusal must come from this field.
         fx::BmpSpec s = Sized(136, 84);
         s.compression = 2;
         return s;
       },
       false, {refusal("Bitmap is compressed: \"logo.bmp\"!\r\nThis version can not operate them")}, false, false},
      {"EightBit",
       [] {
         // The size is a standard one, so only the colour depth can be refused.
         fx::BmpSpec s = Sized(136, 84);
         s.bitCount = 8;
         return s;
       },
       false, {refusal("Too many colors in \"logo.bmp\"!\r\nBitmap must be monochrome or 4-bit color")}, false, false},
      {"TooNarrow", [] { return Sized(135, 84); }, false,
       {refusal("Too small image \"logo.bmp\"!\r\nBitmap must be minimum 136x84 pixels")}, false, false},
      {"TooLow", [] { return Sized(136, 83); }, false,
       {refusal("Too small image \"logo.bmp\"!\r\nBitmap must be minimum 136x84 pixels")}, false, false},
      {"TopDown", [] { return Sized(136, -84); }, false,
       {refusal("Too small image \"logo.bmp\"!\r\nBitmap must be minimum 136x84 pixels")}, false, false},
      {"TooWide", [] { return Sized(641, 480); }, false,
       {refusal("More than 640x480 pixels: hmm, that's joke?", kButtonYes)}, false, false},
      {"Missing", nullptr, false, {refusal("\"logo.bmp\": file access error!")}, false, false},
  };
}

class OpenBmpAcceptance : public FileCommandsTest, public ::testing::WithParamInterface<OpenBmpCase> {};

// Every case starts from a loaded bitmap and then opens logo.bmp through the button. An accepted
// file must replace everything the first one left, and a refused one must clear it, whether the
// program refused it or the user said No.
TEST_P(OpenBmpAcceptance, LeavesTheBmpSideAsTheFileDeserves) {
  const OpenBmpCase& c = GetParam();
  // The window must exist before OpenBmp, which calls the command on it.
  Start();
  // A picture already on the BMP side, so that a reset shows.
  OpenBmp(WriteFile("before.bmp", fx::BmpFile(Sized(136, 84))));
  // If the first bitmap did not load, a later check for disabled controls would pass without
  // proving anything, so the test stops here.
  ASSERT_TRUE(main->BMPtoEPAButton.Enabled());
  // The first version is chosen on purpose. When the new bitmap is too large for EPA 1.0 the
  // choice must move to the second, which would not show if that one had been selected already.
  main->RadioAWBM1.SetChecked(true);

  main->DisableMessages.SetChecked(c.disableDialogs);
  // Both are kept outside the block because the labels, the panel's size and its picture are
  // checked against them after the command.
  Bytes file;
  fx::BmpSpec layout;
  // With no layout nothing is written, yet the dialog below still returns the path, as when a file
  // vanishes between being chosen and being read.
  if (c.layout) {
    layout = c.layout();
    file = fx::BmpFile(layout);
    WriteFile("logo.bmp", file);
  }
  Expect(c.boxes);
  dialogs.Expect(false, Path("logo.bmp"));
  // SendMessage returns only when the click has been handled, so the checks below see the finished
  // command and need not wait.
  Click(main->OpenBMP);

  // TearDown checks this too. Checking here puts a missing box ahead of the failures it causes in
  // the labels and controls.
  boxes.ExpectAllUsed();
  dialogs.ExpectAllUsed();
  // A refused file is reported by one of the scripted boxes and must not also end up as an error
  // in the error box.
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(CursorIsArrow());
  // The flag describes the last file only: an accepted one leaves it clear, while any refusal, the
  // user's No included, leaves it set.
  EXPECT_EQ(workspace.codecFailed, !c.accepted);
  EXPECT_FALSE(workspace.bmpUnsaved);
  // The panel stays visible even when it was emptied, which ExpectPanelReset does not check.
  EXPECT_TRUE(bmpPanel->Visible());
  if (c.accepted) {
    const int height = layout.height;
    ExpectBmpLabels(*main, {Pixels(" Width : ", layout.width), Pixels("Height : ", height),
                            layout.bitCount == 1 ? "No. colors : 2(1-bit color)" : "No. colors : 16(4-bit color)",
                            SizeLabel(file.size()), "Loaded :logo.bmp", "Full path to file: " + Path("logo.bmp")});
    ExpectBmpControls(*main, {true, true, c.epa1Allowed, true, true});
    // The choice stays where the test put it as long as EPA 1.0 is possible, and otherwise moves
    // to the other button, so exactly one of the two is checked.
    EXPECT_EQ(main->RadioAWBM1.Checked(), c.epa1Allowed);
    EXPECT_EQ(main->RadioAWBM2.Checked(), !c.epa1Allowed);
    ExpectPanelFits(*bmpPanel, layout.width, height);
    // The panel shows the file as it was read, in its own colour depth.
    EXPECT_EQ(PictureBytes(bmpPanel->ImageBMP().HeldPicture()), file);
  } else {
    // The picture loaded before is gone as well: a refusal does not fall back to it.
    ExpectBmpLabels(*main, kBmpResetLabels);
    ExpectBmpControls(*main, {false, false, false, false, false});
    ExpectPanelReset(*bmpPanel);
  }
  // The EPA side has nothing to do with it.
  ExpectEpaLabels(*main, kEpaInitialLabels);
  ExpectEpaButtons(*main, false);
  // The open dialog starts without a suggested name, although a bitmap was loaded before.
  EXPECT_TRUE(dialogs.Dialogs().back().options.fileName.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, OpenBmpAcceptance, ::testing::ValuesIn(OpenBmpCases()),
                         [](const ::testing::TestParamInfo<OpenBmpCase>& info) { return info.param.name; });

// ---- Open BMP over an unsaved bitmap -----------------------------------------------

struct UnsavedBmpCase {
  const char* name;
  bool disableDialogs;
  std::optional<MessageResult> answer;  // to the unsaved question; none: not asked
  std::optional<std::optional<std::string>> saveDialog;  // shown, and the name chosen (nullopt: cancelled)
  // When this is set no answer and no save dialog may be given, because the question comes only
  // after a file was chosen.
  bool openDialogCancelled;
};
PRINTED_AS_NAME(UnsavedBmpCase)

class OpenBmpOverUnsaved : public FileCommandsTest, public ::testing::WithParamInterface<UnsavedBmpCase> {};

// The program is expected to show the open dialog first, then the question, then the save dialog
// if the answer was Yes. The chosen file is opened whatever came of the saving; only a cancelled
// open dialog keeps the old picture.
TEST_P(OpenBmpOverUnsaved, AsksToSaveAndOpensAnyway) {
  const UnsavedBmpCase& c = GetParam();
  Start();
  // An EPA picture turned into a bitmap: the BMP side holds an unsaved picture.
  const fx::Epa2Spec epa = DesignEpa2(136, 84);
  OpenEpa(WriteFile("source.epa", fx::Epa2File(epa)));
  main->EPAtoBMPButtonClick();
  ASSERT_TRUE(workspace.bmpUnsaved);
  // The converted bitmap has the standard colours although the EPA file has a palette of its own.
  // These bytes serve twice: as the saved file and as the picture kept after a cancel.
  const Bytes rendering = Rendering(136, 84, epa.pixel);

  main->DisableMessages.SetChecked(c.disableDialogs);
  // A standard size, so that opening it raises no question of its own among the expected boxes.
  const Bytes next = fx::BmpFile(Sized(136, 126));
  WriteFile("next.bmp", next);
  // Queued ahead of the save dialog below because the open dialog comes first.
  dialogs.Expect(false, c.openDialogCancelled ? std::nullopt : std::optional<std::string>(Path("next.bmp")));
  if (c.answer) {
    boxes.Expect("There is unsaved BMP picture!\r\nSave it first?", MessageKind::Confirmation, kYesNo, *c.answer);
  }
  // The outer optional says whether the dialog appears at all, and the inner one whether a name
  // was chosen. Two stars therefore reach the name, and only after both levels were found to be
  // filled.
  if (c.saveDialog) dialogs.Expect(true, *c.saveDialog ? std::optional<std::string>(Path(**c.saveDialog)) : std::nullopt);
  main->OpenBMPClick();

  boxes.ExpectAllUsed();
  dialogs.ExpectAllUsed();
  if (c.saveDialog && *c.saveDialog) {
    EXPECT_EQ(ReadFile(**c.saveDialog), rendering);
  }
  // The count catches a file written without being asked for, for instance after No or after a
  // cancelled save dialog.
  EXPECT_EQ(Listing().size(), c.saveDialog && *c.saveDialog ? 3u : 2u);  // source.epa, next.bmp and the saved one
  if (c.openDialogCancelled) {
    // Nothing changed: the converted picture is still there, unsaved.
    EXPECT_TRUE(workspace.bmpUnsaved);
    // A converted picture has no file yet, so the label shows a question mark where the size would
    // be.
    EXPECT_EQ(main->BMPFileSize.Caption(), "File size : ? (save first)");
    EXPECT_EQ(PictureBytes(bmpPanel->ImageBMP().HeldPicture()), rendering);
    return;
  }
  // The flag is cleared even when the user said No or cancelled the save, since the unsaved
  // picture was replaced.
  EXPECT_FALSE(workspace.bmpUnsaved);
  ExpectBmpLabels(*main, {" Width : 136 pixels", "Height : 126 pixels", "No. colors : 16(4-bit color)",
                          SizeLabel(next.size()), "Loaded :next.bmp", "Full path to file: " + Path("next.bmp")});
  EXPECT_EQ(PictureBytes(bmpPanel->ImageBMP().HeldPicture()), next);
  // The form's own copy must follow the panel, or what is shown and what is worked on would
  // differ.
  EXPECT_EQ(PictureBytes(main->bmpPicture), next);
}

// For the save dialog, std::nullopt leaves the outer optional empty, so no dialog is expected. An
// optional that holds an empty optional stands for a dialog that is shown and cancelled, as in
// YesButSaveCancelled.
INSTANTIATE_TEST_SUITE_P(
    Answers, OpenBmpOverUnsaved,
    ::testing::Values(UnsavedBmpCase{"No", false, MessageResult::No, std::nullopt, false},
                      UnsavedBmpCase{"YesAndSaved", false, MessageResult::Yes, std::optional<std::string>("kept.bmp"),
                                     false},
                      UnsavedBmpCase{"YesButSaveCancelled", false, MessageResult::Yes,
                                     std::optional<std::optional<std::string>>(std::optional<std::string>()), false},
                      UnsavedBmpCase{"DialogsDisabled", true, std::nullopt, std::nullopt, false},
                      UnsavedBmpCase{"OpenDialogCancelledAsksNothing", false, std::nullopt, std::nullopt, true}),
    [](const ::testing::TestParamInfo<UnsavedBmpCase>& info) { return info.param.name; });

// ---- Open EPA ---------------------------------------------------------------------

struct OpenEpaCase {
  const char* name;
  const char* fileName;
  std::function<Bytes()> content;  // null: the file does not exist
  std::vector<Box> boxes;
  bool accepted;
  const char* version;
  // The size the labels and the panel must show. It need not be the one in the file's header: a
  // doubtful header that the user accepts gives 136 x 126.
  int width, height;
  std::function<Bytes()> rendering;  // what the EPA panel shows; null: not checked
};
PRINTED_AS_NAME(OpenEpaCase)

Bytes Epa1Bytes(std::uint8_t across, std::uint8_t down) { return fx::Epa1File(DesignEpa1(across, down)); }

Bytes Epa1Rendering(int across, int down) {
  // The expected picture is worked out from the attributes and glyphs, the way a reader of the
  // file would get it, and not from TwoColourPixel.
  const fx::Epa1Spec layout = DesignEpa1(static_cast<std::uint8_t>(across), static_cast<std::uint8_t>(down));
  return Rendering(8 * across, 14 * down, [layout](int x, int y) {
    // Pixel (9, 15) lies in row 15 / 14 = 1 and column 9 / 8 = 1, so its colours come from the
    // attribute of cell (1, 1).
    const std::uint8_t attribute = layout.attribute(y / 14, x / 8);
    const bool fore = (layout.glyph(y / 14, x / 8, y % 14) >> (7 - x % 8)) & 1;
    return static_cast<int>(fx::kEpaToGrid[fore ? attribute & 0x0F : attribute >> 4]);
  });
}

std::vector<OpenEpaCase> OpenEpaCases() {
  const std::string invalid = "Invalid file format of \"logo.epa\"!\r\nFile must be a EPA-logo format";
  auto error = [](const std::string& text) { return Box{text, MessageKind::Error, kOk, MessageResult::Ok}; };
  // This box is a question though its kind is Error: Yes loads the file in spite of its header, No
  // resets the side.
  auto corrupted = [](const char* name, MessageResult answer) {
    return Box{std::string("Corrupted file or wrong file format: \"") + name + "\"!\r\nTry to load anyway?",
               MessageKind::Error, kYesNo, answer};
  };
  // EPA 2.0 files are accepted up to 640 x 480, and one pixel more either way is a reading error
  // without a question. For EPA 1.0 the size counts in cells of 8 x 14, so 17 x 9 cells are 136 x
  // 126 pixels and 17 x 6 are 136 x 84. Headers of 16 x 9 and 17 x 10 cells raise the question,
  // and after Yes the picture is taken as 17 x 9.
  return {
      {"Epa2", "logo.epa", [] { return fx::Epa2File(DesignEpa2(136, 84)); }, {}, true, "2.0", 136, 84,
       [] { return Rendering(136, 84, TwoColourPixel); }},
      {"Epa2Largest", "logo.epa", [] { return fx::Epa2File(DesignEpa2(640, 480)); }, {}, true, "2.0", 640, 480,
       [] { return Rendering(640, 480, TwoColourPixel); }},
      {"Epa1FullSize", "logo.epa", [] { return Epa1Bytes(17, 9); }, {}, true, "1.0", 136, 126,
       [] { return Epa1Rendering(17, 9); }},
      {"Epa1Smallest1602Bytes", "logo.epa", [] { return Epa1Bytes(17, 6); }, {}, true, "1.0", 136, 84,
       [] { return Epa1Rendering(17, 6); }},
      {"Bytes1601", "logo.epa",
       [] {
         // The smallest accepted file has 1602 bytes. Taking one away makes it invalid outright,
         // so the user is not even asked whether to load it.
         Bytes b = Epa1Bytes(17, 6);
         b.pop_back();
         return b;
       },
       {error(invalid)}, false, "", 0, 0, nullptr},
      {"ImplausibleHeaderYes", "logo.epa", [] { return Epa1Bytes(16, 9); }, {corrupted("logo.epa", MessageResult::Yes)},
       true, "1.0", 136, 126, nullptr},
      {"ImplausibleHeaderNo", "logo.epa", [] { return Epa1Bytes(17, 10); }, {corrupted("logo.epa", MessageResult::No)},
       false, "", 0, 0, nullptr},
      {"Epa2WiderThanTheWorkspace", "logo.epa", [] { return fx::Epa2File(DesignEpa2(641, 10)); },
       {error("Error while reading \"logo.epa\"!\r\nWrong file format or read error")}, false, "", 0, 0, nullptr},
      {"Epa2HigherThanTheWorkspace", "logo.epa", [] { return fx::Epa2File(DesignEpa2(8, 481)); },
       {error("Error while reading \"logo.epa\"!\r\nWrong file format or read error")}, false, "", 0, 0, nullptr},
      // "BM" read as a header of 66 x 77 cells: implausible; read as 17 x 9.
      {"BitmapIsEpa1", "logo.bmp", [] { return fx::BmpFile(Sized(136, 84)); }, {corrupted("logo.bmp", MessageResult::Yes)},
       true, "1.0", 136, 126, nullptr},
      {"Missing", "logo.epa", nullptr, {error("\"logo.epa\": file access error!")}, false, "", 0, 0, nullptr},
  };
}

class OpenEpaFiles : public FileCommandsTest, public ::testing::WithParamInterface<OpenEpaCase> {};

// This works like the bitmap test: load one picture, open another through the button, then look at
// everything the EPA side shows. The BMP side must still have the captions and disabled controls
// it started with.
TEST_P(OpenEpaFiles, LeavesTheEpaSideAsTheFileDeserves) {
  const OpenEpaCase& c = GetParam();
  Start();
  // A picture already on the EPA side, so that a reset shows.
  OpenEpa(WriteFile("before.epa", fx::Epa2File(DesignEpa2(144, 84))));
  // Its width of 144 is one that no case in the table uses, so labels or a panel left over from it
  // cannot pass for the new result.
  ASSERT_TRUE(main->SaveEPA.Enabled());

  Bytes file;
  if (c.content) file = c.content();
  // A null content writes nothing, so the dialog returns the path of a file that does not exist.
  if (c.content) WriteFile(c.fileName, file);
  Expect(c.boxes);
  dialogs.Expect(false, Path(c.fileName));
  Click(main->OpenEPA);

  boxes.ExpectAllUsed();
  dialogs.ExpectAllUsed();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(CursorIsArrow());
  EXPECT_FALSE(workspace.epaUnsaved);
  EXPECT_EQ(workspace.codecFailed, !c.accepted);
  ExpectEpaButtons(*main, c.accepted);
  if (c.accepted) {
    EXPECT_EQ(workspace.epaVersion, c.version);
    ExpectEpaLabels(*main, {Pixels(" Width : ", c.width), Pixels("Height : ", c.height),
                            std::string("Version : ") + c.version, SizeLabel(file.size()),
                            std::string("Loaded :") + c.fileName, "Full path to file: " + Path(c.fileName)});
    ExpectPanelFits(*epaPanel, c.width, c.height);
    // Where the header was doubtful only the size and the labels are checked, not the pixels.
    if (c.rendering) {
      EXPECT_EQ(PictureBytes(epaPanel->ImageEPA().HeldPicture()), c.rendering());
    }
  } else {
    // The reset captions differ from the initial ones in their spaces, so this proves that the
    // side was cleared and not merely left alone.
    ExpectEpaLabels(*main, kEpaResetLabels);
    ExpectPanelReset(*epaPanel);
  }
  // The BMP side has nothing to do with it.
  ExpectBmpLabels(*main, {" Width  :", "Height :", "No. colors :", "File size :", "Loaded :", ""});
  ExpectBmpControls(*main, {false, false, false, false, false});
}

INSTANTIATE_TEST_SUITE_P(Files, OpenEpaFiles, ::testing::ValuesIn(OpenEpaCases()),
                         [](const ::testing::TestParamInfo<OpenEpaCase>& info) { return info.param.name; });

// Later firmware's 256-colour logos (one byte a pixel, 256 entries): the EPA
// panel shows them in their colours, as the 8-bit bitmap that holds them;
// the conversions and Save stay off, and a box says where to convert them.
// Another EPA file opens as usual afterwards.
TEST_F(FileCommandsTest, OpenEpaShowsALogoOf256ColoursWithoutConvertingIt) {
  Start();
  OpenEpa(WriteFile("before.epa", fx::Epa2File(DesignEpa2(144, 84))));
  Epa2Logo256 logo;
  logo.width = 160;
  logo.height = 100;
  // A row has 160 pixels, so the run of 0 to 255 does not start again with each row: the second
  // row begins at 160. A picture with shifted or swapped rows would therefore not compare equal.
  for (int i = 0; i < 160 * 100; ++i) logo.pixels.push_back(static_cast<std::uint8_t>(i % 256));
  for (int i = 0; i < 256; ++i) {
    // Levels stay below 64, as six bits allow. Entries 64 apart get the same three levels, but the
    // bitmap stores indices, so the comparison below would still notice if they were mixed up.
    for (int c = 0; c < 3; ++c) logo.levels[i][c] = static_cast<std::uint8_t>((i * (c + 1)) % 64);
  }
  const Bytes file = WriteEpa2Logo256(logo);
  WriteFile("logo.epa", file);
  Expect({Box{"\"logo.epa\" is an EPA 2.0 logo of 256 colours.\r\nThis window shows it, but cannot convert it:\r\n"
              "vexillor-cli (convert, fit --colours 256)\r\nand the web page do.",
              MessageKind::Information, kOk, MessageResult::Ok}});
  dialogs.Expect(false, Path("logo.epa"));
  Click(main->OpenEPA);
  boxes.ExpectAllUsed();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(CursorIsArrow());
  // The buttons had been enabled by before.epa, so they must be switched off here even though the
  // file is shown.
  ExpectEpaButtons(*main, false);
  ExpectEpaLabels(*main, {Pixels(" Width : ", 160), Pixels("Height : ", 100), "Version : 2.0, 256 colours",
                          SizeLabel(file.size()), "Loaded :logo.epa", "Full path to file: " + Path("logo.epa")});
  ExpectPanelFits(*epaPanel, 160, 100);
  // The expected bitmap is made from the logo's own pixels and levels, so the panel must show all
  // 256 colours and not the nearest of the 16.
  EXPECT_EQ(PictureBytes(epaPanel->ImageEPA().HeldPicture()), WriteBitmap8(logo));

  // An ordinary file must bring the buttons back and remove the note on colours from the version
  // label.
  OpenEpa(WriteFile("after.epa", fx::Epa2File(DesignEpa2(144, 84))));
  ExpectEpaButtons(*main, true);
  EXPECT_EQ(main->EPAVersion.Caption(), "Version : 2.0");
}

// The size label is filled in as soon as the file is read, before its
// contents are judged: the question about a doubtful header sees it.
TEST_F(FileCommandsTest, OpenEpaShowsTheFileSizeBeforeJudgingTheContents) {
  Start();
  // Sixteen cells across is not a header the program accepts without asking, so this file is sure
  // to bring the question.
  const Bytes file = Epa1Bytes(16, 7);
  WriteFile("odd.lay", file);
  std::vector<std::string> sizeWhileAsked;
  std::vector<std::string> asked;
  // The usual script only supplies answers. Here the label has to be read while the box is open,
  // so this test installs its own function, which notes the caption and then says No.
  platform::SetMessageDialogScript([&](const std::string& text, MessageKind, unsigned) {
    asked.push_back(text);
    sizeWhileAsked.push_back(main->EPAFileSize.Caption());
    return MessageResult::No;
  });
  dialogs.Expect(false, Path("odd.lay"));
  main->OpenEPAClick();
  // The function refers to local variables of this test, so it must be gone before they are.
  platform::SetMessageDialogScript(nullptr);

  // The checks below read the first element, so the test has to stop if there was no box. More
  // than one would be wrong too.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Corrupted file or wrong file format: \"odd.lay\"!\r\nTry to load anyway?");
  // The size was already there when the question came, although the file is refused afterwards and
  // the label emptied.
  EXPECT_EQ(sizeWhileAsked[0], SizeLabel(file.size()));
  ExpectEpaLabels(*main, kEpaResetLabels);  // No: the side is emptied
  EXPECT_TRUE(workspace.codecFailed);
}

// Open EPA over an unsaved EPA picture asks first (after its dialog); Yes
// saves it; the file is opened whatever the answer and the save's outcome.
struct UnsavedEpaCase {
  const char* name;
  bool disableDialogs;
  std::optional<MessageResult> answer;  // to the unsaved question; none: not asked
  std::optional<std::optional<std::string>> saveDialog;  // shown, and the name chosen (nullopt: cancelled)
  bool openDialogCancelled;
};
PRINTED_AS_NAME(UnsavedEpaCase)

class OpenEpaOverUnsaved : public FileCommandsTest, public ::testing::WithParamInterface<UnsavedEpaCase> {};

TEST_P(OpenEpaOverUnsaved, AsksToSaveAndOpensAnyway) {
  const UnsavedEpaCase& c = GetParam();
  Start();
  // The file is EPA 1.0, so the conversion gives an EPA 2.0 picture. That lets the version label
  // show later whether the converted picture is still there.
  OpenEpa(WriteFile("first.epa", Epa1Bytes(17, 6)));
  main->EPAtoEPAButtonClick();  // now an unsaved EPA 2.0 picture
  ASSERT_TRUE(workspace.epaUnsaved);

  main->DisableMessages.SetChecked(c.disableDialogs);
  const Bytes second = fx::Epa2File(DesignEpa2(136, 126));
  WriteFile("second.epa", second);
  // As with bitmaps, the open dialog comes before the question and the save dialog, so its answer
  // is queued first.
  dialogs.Expect(false, c.openDialogCancelled ? std::nullopt : std::optional<std::string>(Path("second.epa")));
  if (c.answer) {
    boxes.Expect("There is unsaved EPA picture.\r\nSave it first?", MessageKind::Confirmation, kYesNo, *c.answer);
  }
  if (c.saveDialog) dialogs.Expect(true, *c.saveDialog ? std::optional<std::string>(Path(**c.saveDialog)) : std::nullopt);
  main->OpenEPAClick();

  boxes.ExpectAllUsed();
  dialogs.ExpectAllUsed();
  if (c.saveDialog && *c.saveDialog) {
    // The converted picture: the design in EPA 2.0 with the standard colours.
    fx::Epa2Spec converted = DesignEpa2(136, 84);
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 3; ++k) {
        // The standard colours have eight bits a channel and EPA 2.0 has six, so the lowest two
        // are dropped: 255 becomes 63.
        converted.palette[3 * i + k] = static_cast<std::uint8_t>(fx::kStandardColours[i][k] >> 2);
      }
    }
    EXPECT_EQ(ReadFile(**c.saveDialog), fx::Epa2File(converted));
  }
  EXPECT_EQ(Listing().size(), c.saveDialog && *c.saveDialog ? 3u : 2u);  // first.epa, second.epa and the saved one
  if (c.openDialogCancelled) {
    EXPECT_TRUE(workspace.epaUnsaved);
    EXPECT_EQ(main->EPAFileSize.Caption(), "File size : ? (save first)");
    // Version 2.0 means that the converted picture stayed, for first.epa itself is EPA 1.0.
    EXPECT_EQ(main->EPAVersion.Caption(), "Version : 2.0");
    return;
  }
  EXPECT_FALSE(workspace.epaUnsaved);
  ExpectEpaLabels(*main, {" Width : 136 pixels", "Height : 126 pixels", "Version : 2.0", SizeLabel(second.size()),
                          "Loaded :second.epa", "Full path to file: " + Path("second.epa")});
  // The file's own palette plays no part in what is shown: the panel uses the standard colours
  // here too.
  EXPECT_EQ(PictureBytes(epaPanel->ImageEPA().HeldPicture()), Rendering(136, 126, TwoColourPixel));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OpenEpaOverUnsaved,
    ::testing::Values(UnsavedEpaCase{"No", false, MessageResult::No, std::nullopt, false},
                      UnsavedEpaCase{"YesAndSaved", false, MessageResult::Yes, std::optional<std::string>("kept.epa"),
                                     false},
                      UnsavedEpaCase{"YesButSaveCancelled", false, MessageResult::Yes,
                                     std::optional<std::optional<std::string>>(std::optional<std::string>()), false},
                      UnsavedEpaCase{"DialogsDisabled", true, std::nullopt, std::nullopt, false},
                      UnsavedEpaCase{"OpenDialogCancelledAsksNothing", false, std::nullopt, std::nullopt, true}),
    [](const ::testing::TestParamInfo<UnsavedEpaCase>& info) { return info.param.name; });

// ---- A pending path is taken once -------------------------------------------------

struct PendingCase {
  const char* name;
  const char* fileName;
  bool viaBmpCommand;  // the command run again afterwards
};
PRINTED_AS_NAME(PendingCase)

class PendingPathOnce : public FileCommandsTest, public ::testing::WithParamInterface<PendingCase> {};

// A path from the command line is used for one opening only. If it stayed behind, the button would
// open the same file again and the user could not choose another.
TEST_P(PendingPathOnce, TheNextOpenShowsTheDialogAgain) {
  const PendingCase& c = GetParam();
  const bool isBmp = c.viaBmpCommand;
  // The file is written before Start because the window opens it during its first activation.
  const std::string path =
      WriteFile(c.fileName, isBmp ? fx::BmpFile(Sized(136, 84)) : fx::Epa2File(DesignEpa2(136, 84)));
  Start({path});  // the first activation opens the command-line file without a dialog

  EXPECT_TRUE(dialogs.Dialogs().empty());
  EXPECT_FALSE(workspace.hasPendingFile);
  const TVexillorForm& m = *main;
  EXPECT_EQ((isBmp ? m.BMPFileName : m.EPAFileName).Caption(), std::string("Loaded :") + c.fileName);
  // The text of the path is checked for bitmaps only; for EPA files the flag alone has to be
  // cleared.
  if (isBmp) {
    EXPECT_TRUE(workspace.pendingFile.empty());
  }

  dialogs.Expect(false, std::nullopt);
  Click(c.viaBmpCommand ? main->OpenBMP : main->OpenEPA);
  dialogs.ExpectAllUsed();
  ASSERT_EQ(dialogs.Dialogs().size(), 1u);
  // The pending path must not turn up as the dialog's suggested name either.
  EXPECT_TRUE(dialogs.Dialogs()[0].options.fileName.empty());
  // The cancelled dialog changed nothing.
  EXPECT_EQ((isBmp ? m.BMPFileName : m.EPAFileName).Caption(), std::string("Loaded :") + c.fileName);
  // Cancelling is not a failure, so the flag keeps the value the successful opening gave it.
  EXPECT_FALSE(workspace.codecFailed);
}

// The upper-case name shows that the extension is recognised whatever its case.
INSTANTIATE_TEST_SUITE_P(Commands, PendingPathOnce,
                         ::testing::Values(PendingCase{"Bitmap", "given.bmp", true},
                                           PendingCase{"UpperCaseBitmap", "GIVEN.BMP", true},
                                           PendingCase{"Epa", "given.epa", false}),
                         [](const ::testing::TestParamInfo<PendingCase>& info) { return info.param.name; });

// Open BMP does not take a pending path that is no bitmap: it asks for one.
TEST_F(FileCommandsTest, OpenBmpAsksWhenThePendingPathIsNoBitmap) {
  Start();
  // The path is set after Start, so the first activation cannot use it up before the button's
  // command sees it.
  workspace.pendingFile = WriteFile("dropped.epa", fx::Epa2File(DesignEpa2(136, 84)));
  workspace.hasPendingFile = true;
  const Bytes bitmap = fx::BmpFile(Sized(136, 84));
  dialogs.Expect(false, WriteFile("chosen.bmp", bitmap));
  main->OpenBMPClick();
  ASSERT_EQ(dialogs.Dialogs().size(), 1u);
  EXPECT_TRUE(dialogs.Dialogs()[0].options.fileName.empty());
  EXPECT_EQ(main->BMPFileName.Caption(), "Loaded :chosen.bmp");
  // The path is dropped even though it was not used, so a later Open EPA will not find it.
  EXPECT_TRUE(workspace.pendingFile.empty());
  EXPECT_FALSE(workspace.hasPendingFile);
}

// ---- Save BMP and Save EPA: what is written -----------------------------------------

struct SavedContentCase {
  const char* name;
  bool epa;  // Save EPA, else Save BMP
  // Puts a picture on the side and returns the bytes its save must write.
  std::function<Bytes(FileCommandsTest&)> prepare;
};
PRINTED_AS_NAME(SavedContentCase)

class SavedContent : public FileCommandsTest, public ::testing::WithParamInterface<SavedContentCase> {};

std::vector<SavedContentCase> SavedContentCases() {
  return {
      {"BitmapAsLoaded", false,
       [](FileCommandsTest& t) {
         fx::BmpSpec layout = Sized(136, 84);
         // The palette is unlike the standard one, so a save that replaced the file's colours
         // would be noticed.
         layout.palette = OddPalette();
         const Bytes file = fx::BmpFile(layout);
         t.OpenBmp(t.Put("in.bmp", file));
         return file;
       }},
      {"OneBitStaysOneBit", false,
       [](FileCommandsTest& t) {
         fx::BmpSpec layout = Sized(136, 126, 1);
         // White comes first and black second. A save that put the two entries in the usual order,
         // or widened the picture to four bits, would change the file.
         layout.palette = {{255, 255, 255, 0}, {0, 0, 0, 0}};
         const Bytes file = fx::BmpFile(layout);
         t.OpenBmp(t.Put("in.bmp", file));
         return file;
       }},
      {"BitmapAfterAnEpaWasOpened", false,
       [](FileCommandsTest& t) {
         const Bytes file = fx::BmpFile(Sized(136, 126));
         t.OpenBmp(t.Put("in.bmp", file));
         // Opening an EPA picture much larger than the bitmap, 640 x 480, must leave the bitmap on
         // the other side as it was.
         t.OpenEpa(t.Put("big.epa", fx::Epa2File(DesignEpa2(640, 480))));
         return file;
       }},
      {"BitmapMadeFromEpa", false,
       [](FileCommandsTest& t) {
         t.OpenEpa(t.Put("in.epa", Epa1Bytes(17, 9)));
         t.Main().EPAtoBMPButtonClick();
         // The source is EPA 1.0, so the expected pixels come from its cells, in the standard
         // colours.
         return Epa1Rendering(17, 9);
       }},
      {"Epa1WithTheProgramsTrailer", true,
       [](FileCommandsTest& t) {
         fx::Epa1Spec layout = DesignEpa1(17, 7);
         // The trailer read from the file is not kept. What is saved ends with the one
         // fx::Epa1File writes by default, and nothing follows it.
         layout.trailer = Bytes(80, 0x5A);  // another trailer, and bytes after it
         t.OpenEpa(t.Put("in.epa", fx::Epa1File(layout)));
         return fx::Epa1File(DesignEpa1(17, 7));
       }},
      {"Epa2AsRead", true,
       [](FileCommandsTest& t) {
         fx::Epa2Spec layout = DesignEpa2(200, 100);
         // An unusual tag shows that the file's own is carried through to the saved file and not
         // replaced by a fixed one.
         layout.tag = {'r', 'g', 'b', '!'};
         Bytes file = fx::Epa2File(layout);
         // The copy is taken before the extra bytes are added, so it ends where the format ends.
         const Bytes expected = file;
         file.insert(file.end(), {1, 2, 3, 4, 5});  // dropped on saving
         t.OpenEpa(t.Put("in.epa", file));
         return expected;
       }},
  };
}

TEST_P(SavedContent, WritesWhatTheFormatGives) {
  const SavedContentCase& c = GetParam();
  Start();
  // The preparation queues and uses up its own dialogs, so it has to finish before the save dialog
  // is queued.
  const Bytes expected = c.prepare(*this);
  // The name has no extension, so the file must appear as out.epa or out.bmp.
  dialogs.Expect(true, Path("out"));
  c.epa ? main->SaveEPAClick() : main->SaveBMPClick();

  EXPECT_EQ(ReadFile(c.epa ? "out.epa" : "out.bmp"), expected);
  const platform::Label& size = c.epa ? main->EPAFileSize : main->BMPFileSize;
  EXPECT_EQ(size.Caption(), SizeLabel(expected.size()));
  // This is the name the save dialog suggested. It is the same whatever file the picture came
  // from.
  EXPECT_EQ(dialogs.Dialogs().back().options.fileName, c.epa ? "BiosLogo.epa" : "BiosLogo.bmp");
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Pictures, SavedContent, ::testing::ValuesIn(SavedContentCases()),
                         [](const ::testing::TestParamInfo<SavedContentCase>& info) { return info.param.name; });

// ---- Save BMP and Save EPA: names, cancel, write errors ---------------------------------

// Both sides hold unsaved pictures: an EPA 2.0 file turned into a bitmap and
// converted to EPA 1.0. Returns the bytes each save must write.
struct UnsavedPictures {
  Bytes bitmap, epa;
};

// The bitmap is made first, while the EPA side still holds the file as read. The last conversion
// loses nothing, because the design has only black and one colour in each cell. 136 x 84 pixels
// are 136 / 8 = 17 by 84 / 14 = 6 cells.
UnsavedPictures MakeBothSidesUnsaved(FileCommandsTest& t) {
  t.OpenEpa(t.Put("source.epa", fx::Epa2File(DesignEpa2(136, 84))));
  t.Main().EPAtoBMPButtonClick();
  t.Main().EPAtoEPAButtonClick();
  // ASSERT would not compile in a function that returns a value, so a failure is recorded here and
  // the test goes on.
  EXPECT_TRUE(workspace.bmpUnsaved);
  EXPECT_TRUE(workspace.epaUnsaved);
  return {Rendering(136, 84, TwoColourPixel), fx::Epa1File(DesignEpa1(17, 6))};
}

struct SaveNameCase {
  const char* name;
  bool epa;
  const char* typed;  // in the test folder
  const char* written;
};
PRINTED_AS_NAME(SaveNameCase)

class SaveNames : public FileCommandsTest, public ::testing::WithParamInterface<SaveNameCase> {};

TEST_P(SaveNames, AppendTheExtensionOnlyWhenTheNameHasNone) {
  const SaveNameCase& c = GetParam();
  Start();
  const UnsavedPictures pictures = MakeBothSidesUnsaved(*this);
  // The folder has a dot in its name. A search for the last dot in the whole path would take
  // .5\logo for an extension and add none. The folder is made before the listing so that it does
  // not count as new.
  std::filesystem::create_directories(dir / "v1.5");
  const std::set<std::string> before = Listing();

  dialogs.Expect(true, Path(c.typed));
  c.epa ? main->SaveEPAClick() : main->SaveBMPClick();

  const Bytes& expected = c.epa ? pictures.epa : pictures.bitmap;
  EXPECT_EQ(ReadFile(c.written), expected);
  // When an extension was added, nothing may be left under the name as typed.
  if (std::string(c.typed) != c.written) {
    EXPECT_FALSE(std::filesystem::exists(Path(c.typed)));
  }
  const std::string shortName = std::filesystem::path(c.written).filename().string();
  const platform::Label& name = c.epa ? main->EPAFileName : main->BMPFileName;
  EXPECT_EQ(name.Caption(), "Loaded :" + shortName);
  EXPECT_EQ(name.Hint(), "Full path to file: " + Path(c.written));
  EXPECT_EQ((c.epa ? main->EPAFileSize : main->BMPFileSize).Caption(), SizeLabel(expected.size()));
  // Only the saved side is saved.
  EXPECT_EQ(workspace.epaUnsaved, !c.epa);
  EXPECT_EQ(workspace.bmpUnsaved, c.epa);
  const platform::Label& other = c.epa ? main->BMPFileSize : main->EPAFileSize;
  EXPECT_EQ(other.Caption(), "File size : ? (save first)");
  // Nothing but the saved file appeared.
  std::set<std::string> after = Listing();
  // A file saved in v1.5 does not appear in the listing, which covers the top level only, so there
  // is a name to take out only when the file went into the test folder itself.
  if (shortName == c.written) after.erase(shortName);
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveNames,
    ::testing::Values(SaveNameCase{"BmpWithoutExtension", false, "logo", "logo.bmp"},
                      SaveNameCase{"BmpWithOwnExtension", false, "logo.bmp", "logo.bmp"},
                      SaveNameCase{"BmpWithOtherExtension", false, "logo.txt", "logo.txt"},
                      SaveNameCase{"BmpDottedFolder", false, "v1.5\\logo", "v1.5\\logo.bmp"},
                      SaveNameCase{"EpaWithoutExtension", true, "logo", "logo.epa"},
                      SaveNameCase{"EpaWithOtherExtension", true, "logo.bin", "logo.bin"},
                      SaveNameCase{"EpaDottedFolder", true, "v1.5\\logo", "v1.5\\logo.epa"}),
    [](const ::testing::TestParamInfo<SaveNameCase>& info) { return info.param.name; });

// What the window shows of both sides, to compare before and after.
struct Snapshot {
  // The captions and the two hints in the fixed order in which Take collects them. They are
  // compared by position, so equal texts on different labels cannot hide a change.
  std::vector<std::string> texts;
  bool bmpUnsaved, epaUnsaved;
  bool operator==(const Snapshot& o) const {
    return texts == o.texts && bmpUnsaved == o.bmpUnsaved && epaUnsaved == o.epaUnsaved;
  }
};

// gtest prints both snapshots when they differ, and quotes make the leading and trailing spaces of
// the captions visible.
void PrintTo(const Snapshot& s, std::ostream* out) {
  for (const std::string& t : s.texts) *out << '"' << t << "\" ";
  *out << "bmpUnsaved=" << s.bmpUnsaved << " epaUnsaved=" << s.epaUnsaved;
}

Snapshot Take(const TVexillorForm& m) {
  Snapshot s;
  for (const platform::Label* l : {&m.BMPWidth, &m.BMPHeight, &m.BMPBPP, &m.BMPFileSize, &m.BMPFileName, &m.EPAWidth,
                                   &m.EPAHeight, &m.EPAVersion, &m.EPAFileSize, &m.EPAFileName}) {
    s.texts.push_back(l->Caption());
  }
  s.texts.push_back(m.BMPFileName.Hint());
  s.texts.push_back(m.EPAFileName.Hint());
  s.bmpUnsaved = workspace.bmpUnsaved;
  s.epaUnsaved = workspace.epaUnsaved;
  return s;
}

class SaveCancelled : public FileCommandsTest, public ::testing::WithParamInterface<bool> {};

// Both sides are unsaved beforehand, so a cancelled save that cleared either flag or filled in a
// size would show. The parameter is true for Save EPA.
TEST_P(SaveCancelled, ChangesNothing) {
  const bool epa = GetParam();
  Start();
  MakeBothSidesUnsaved(*this);
  const Snapshot before = Take(*main);
  const std::set<std::string> files = Listing();

  dialogs.Expect(true, std::nullopt);
  Click(epa ? main->SaveEPA : main->SaveBMP);

  dialogs.ExpectAllUsed();
  EXPECT_EQ(Take(*main), before);
  EXPECT_EQ(Listing(), files);
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Sides, SaveCancelled, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Epa" : "Bmp"; });

struct WriteErrorCase {
  const char* name;
  bool epa;
  const char* target;
  // What stands in the way of writing the target: a folder of the same name, a parent folder that
  // does not exist, or a file that is held open.
  enum { DirectoryInTheWay, MissingFolder, LockedFile } obstacle;
};
PRINTED_AS_NAME(WriteErrorCase)

class SaveWriteError : public FileCommandsTest, public ::testing::WithParamInterface<WriteErrorCase> {
 protected:
  void TearDown() override {
    // The test closes the handle itself when it gets that far. This covers an assertion that ended
    // it early, and it must come before the base teardown so that the file is no longer held.
    if (locked != INVALID_HANDLE_VALUE) CloseHandle(locked);
    FileCommandsTest::TearDown();
  }
  HANDLE locked = INVALID_HANDLE_VALUE;
};

TEST_P(SaveWriteError, ReportsAndKeepsTheTargetTheLabelsAndTheFlag) {
  const WriteErrorCase& c = GetParam();
  Start();
  MakeBothSidesUnsaved(*this);
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  switch (c.obstacle) {
    case WriteErrorCase::DirectoryInTheWay:
      std::filesystem::create_directories(Path(c.target));
      break;
    case WriteErrorCase::LockedFile:
      // Another program holds the file open and shares it with nobody.
      WriteFile(c.target, earlier);
      // A share mode of 0 makes every other attempt to open the file fail until this handle is
      // closed, including attempts from this same program.
      locked = CreateFileA(Path(c.target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(locked, INVALID_HANDLE_VALUE);
      break;
    case WriteErrorCase::MissingFolder:
      // There is nothing to prepare: the folder in the target's path is simply never made.
      break;
  }
  // Taken after the obstacle is in place, so that the obstacle itself does not count as a change.
  const Snapshot before = Take(*main);
  const std::set<std::string> files = Listing();

  dialogs.Expect(true, Path(c.target));
  // The save goes through the button because a failed write is to arrive in the error box, where
  // the errors list picks it up.
  Click(c.epa ? main->SaveEPA : main->SaveBMP);

  dialogs.ExpectAllUsed();
  ASSERT_EQ(errors.size(), 1u);
  // The message must name the file. Only the last part of the path is looked for, so the text may
  // give the full path or the short name.
  EXPECT_NE(errors[0].find(std::filesystem::path(c.target).filename().string()), std::string::npos) << errors[0];
  EXPECT_EQ(Take(*main), before);
  EXPECT_EQ(Listing(), files);  // no temporary file left beside the target
  switch (c.obstacle) {
    case WriteErrorCase::DirectoryInTheWay:
      EXPECT_TRUE(std::filesystem::is_directory(Path(c.target)));
      EXPECT_TRUE(std::filesystem::is_empty(Path(c.target)));
      break;
    case WriteErrorCase::LockedFile:
      // The handle has to be closed before the file can be read, since it shares with nobody.
      // Setting it to the invalid value keeps TearDown from closing it a second time.
      CloseHandle(locked);
      locked = INVALID_HANDLE_VALUE;
      EXPECT_EQ(ReadFile(c.target), earlier);
      break;
    case WriteErrorCase::MissingFolder:
      // The save must report the missing folder and not create it.
      EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, SaveWriteError,
    ::testing::Values(WriteErrorCase{"BmpOverDirectory", false, "out.bmp", WriteErrorCase::DirectoryInTheWay},
                      WriteErrorCase{"BmpInMissingFolder", false, "nowhere\\out.bmp", WriteErrorCase::MissingFolder},
                      WriteErrorCase{"BmpOverLockedFile", false, "out.bmp", WriteErrorCase::LockedFile},
                      WriteErrorCase{"EpaOverDirectory", true, "out.epa", WriteErrorCase::DirectoryInTheWay},
                      WriteErrorCase{"EpaInMissingFolder", true, "nowhere\\out.epa", WriteErrorCase::MissingFolder},
                      WriteErrorCase{"EpaOverLockedFile", true, "out.epa", WriteErrorCase::LockedFile}),
    [](const ::testing::TestParamInfo<WriteErrorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vexillor::testing
