// BMP->EPA, EPA->BMP and EPA->EPA as the user runs them: the questions they
// ask, what they leave in the labels, buttons, flags and panels, and the bytes
// the converted pictures are then saved as.
#include <windows.h>

#include <algorithm>

#include "tests/window/app_fixture.h"

namespace vexillor::testing {
namespace {

namespace fx = vexillor::fixtures;
using Box = MessageBoxScript::Box;
using window::TVexillorForm;

constexpr unsigned kYesNo = kButtonYes | kButtonNo;

// Table cases read as their names in test output.
#define PRINTED_AS_NAME(Case) \
  [[maybe_unused]] void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The texts of the two questions BMP->EPA can ask over an unsaved EPA picture, in the order they
// come; the second follows only a Yes to the first.
const char kOlderEpa[] = "There is older EPA picture. Overwrite?";
const char kSaveEpaFirst[] = "There is unsaved EPA picture.\r\nSave it first?";
const char kOlderBmp[] = "There is older BMP picture. Overwrite?";
const char kTooLargeForEpa1[] = "Image height>126 or widh>136.\n\rEPA1.0 option will be disabled. See Help for details.";
const char kCantConvert[] = "Image height>126 or widh>136.\n\rCan't convert to EPA1.0. See Help for details.";

// ---- Pictures made for these tests -----------------------------------------

// Colour of cell (row r, column c) of the two-colour design: never black.
int CellColour(int r, int c) { return 1 + (r * 17 + c) % 15; }

// Whether pixel (x, y) shows its cell's colour; every cell has such pixels
// and black ones.
bool CellPixelOn(int x, int y) { return ((x % 8) * 3 + (y % 14) + y / 14 + x / 8) % 4 == 0; }

// Black and one colour per 8 x 14 cell, as EPA 1.0 can hold it.
int TwoColourPixel(int x, int y) { return CellPixelOn(x, y) ? CellColour(y / 14, x / 8) : 0; }

// A palette of colours no standard colour matches.
std::vector<fx::BmpEntry> OddPalette() {
  std::vector<fx::BmpEntry> palette;
  // Each component stays within a byte, so the casts cut nothing off: entry 0 is {3, 255, 1, 0}
  // and entry 15 is {243, 150, 76, 0}.
  for (int i = 0; i < 16; ++i) {
    palette.push_back({static_cast<std::uint8_t>(i * 16 + 3), static_cast<std::uint8_t>(255 - i * 7),
                       static_cast<std::uint8_t>(i * 5 + 1), 0});
  }
  return palette;
}

// The function gives palette indices, not colours. As the palette is odd, a result that copied it
// where the standard colours are expected, or the other way round, shows up as different bytes.
fx::BmpSpec DesignBmp(int width, int height, std::function<int(int, int)> pixel = TwoColourPixel) {
  fx::BmpSpec layout;
  layout.width = width;
  layout.height = height;
  layout.palette = OddPalette();
  layout.stored = std::move(pixel);
  return layout;
}

// The 16 standard colours in six bits, as an EPA 2.0 palette.
std::array<std::uint8_t, 48> StandardEpa2Palette() {
  std::array<std::uint8_t, 48> palette{};
  for (int i = 0; i < 16; ++i) {
    // Three bytes per colour, one after the other. Dropping the low two bits turns eight bits into
    // six, so 255 becomes 63.
    for (int k = 0; k < 3; ++k) palette[3 * i + k] = static_cast<std::uint8_t>(fx::kStandardColours[i][k] >> 2);
  }
  return palette;
}

fx::Epa2Spec DesignEpa2(std::uint16_t width, std::uint16_t height, std::function<int(int, int)> pixel = TwoColourPixel) {
  fx::Epa2Spec layout;
  layout.width = width;
  layout.height = height;
  layout.pixel = std::move(pixel);
  // The remainder keeps each entry within six bits: entry 5 is 55, and entry 6 wraps from 66 to 2.
  // As 11 and 64 share no factor, the 48 entries all differ.
  for (int i = 0; i < 48; ++i) layout.palette[i] = static_cast<std::uint8_t>((i * 11) % 64);
  return layout;
}

// EPA 1.0 cells of the design: background black, foreground the cell colour
// in EPA numbering.
fx::Epa1Spec DesignEpa1(std::uint8_t across, std::uint8_t down) {
  fx::Epa1Spec layout;
  layout.across = across;
  layout.down = down;
  // The high four bits stay 0 for the black background. The table turns a grid colour into its EPA
  // number here, and Epa1Pixel uses the same table to go back.
  layout.attribute = [](int r, int c) { return fx::kEpaToGrid[CellColour(r, c)]; };
  layout.glyph = [](int r, int c, int y) {
    std::uint8_t line = 0;
    for (int x = 0; x < 8; ++x) {
      if (CellPixelOn(8 * c + x, 14 * r + y)) line = static_cast<std::uint8_t>(line | (0x80 >> x));
    }
    return line;
  };
  return layout;
}

// The grid colour of pixel (x, y) of an EPA 1.0 picture.
int Epa1Pixel(const fx::Epa1Spec& layout, int x, int y) {
  const std::uint8_t attribute = layout.attribute(y / 14, x / 8);
  // Undoes the packing of the glyph byte: for x = 4 in a line of 0x88 the shift is 3, leaving
  // 0x11, whose lowest bit is 1, so the pixel takes the foreground in the low four bits of the
  // attribute. A 0 bit picks the background in the high four.
  const bool fore = (layout.glyph(y / 14, x / 8, y % 14) >> (7 - x % 8)) & 1;
  return fx::kEpaToGrid[fore ? attribute & 0x0F : attribute >> 4];
}

// The 4-bit bitmap in the 16 standard colours in which the program shows an
// EPA picture of `width` x `height` whose grid colours `pixel` gives.
Bytes Rendering(int width, int height, std::function<int(int, int)> pixel) {
  // The palette is left at the layout's default, unlike in DesignBmp, so the same pixel function
  // gives the same indices here but the standard colours.
  fx::BmpSpec layout;
  layout.width = width;
  layout.height = height;
  layout.stored = std::move(pixel);
  return fx::BmpFile(layout);
}

Bytes Epa1Rendering(const fx::Epa1Spec& layout) {
  // Cells are 8 pixels wide and 14 high, so the largest EPA 1.0 picture used here, 17 by 9 cells,
  // renders as 136 by 126 pixels.
  return Rendering(8 * layout.across, 14 * layout.down, [layout](int x, int y) { return Epa1Pixel(layout, x, y); });
}

// Pictures are compared as the bytes they would have in a file, so a difference in header, palette
// or pixels counts alike.
Bytes PictureBytes(const platform::Picture& picture) {
  MemoryStream stream;
  picture.SaveToStream(stream);
  return Bytes(stream.Data(), stream.Data() + stream.Size());
}

Bytes StreamBytes(const MemoryStream& stream) { return Bytes(stream.Data(), stream.Data() + stream.Size()); }

// ---- What the window shows --------------------------------------------------

struct SideLabels {
  // Tests fill this by position, so the order of the fields must stay as it is. An empty hint
  // stands for a picture that has no file yet.
  std::string width, height, third, size, name, hint;  // third: colours (BMP) or version (EPA)
};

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

// The three EPA commands need a picture to work on and are enabled and disabled together.
void ExpectEpaButtons(const TVexillorForm& m, bool enabled) {
  EXPECT_EQ(m.SaveEPA.Enabled(), enabled);
  EXPECT_EQ(m.EPAtoBMPButton.Enabled(), enabled);
  EXPECT_EQ(m.EPAtoEPAButton.Enabled(), enabled);
}

// The bevel leaves 8 pixels around the picture, and the panel adds 6 across and 26 down to the
// bevel. A picture of 136 by 84 gives a bevel of 144 by 92 and a panel of 150 by 118.
void ExpectPanelFits(const window::ImagePanel& panel, int width, int height) {
  EXPECT_TRUE(panel.Visible());
  EXPECT_TRUE(panel.Image.HasPicture());
  EXPECT_EQ(panel.Image.Width(), width);
  EXPECT_EQ(panel.Image.Height(), height);
  EXPECT_EQ(panel.Bevel1.Width(), width + 8);
  EXPECT_EQ(panel.Bevel1.Height(), height + 8);
  EXPECT_EQ(panel.Width(), width + 8 + 6);
  EXPECT_EQ(panel.Height(), height + 8 + 26);
}

// The label brings its own spacing: \" Width : \" starts with a space and \"Height : \" does not,
// and the comparisons are exact.
std::string Pixels(const char* label, int value) { return label + std::to_string(value) + " pixels"; }
std::string SizeLabel(std::size_t bytes) { return "File size : " + std::to_string(bytes) + " bytes"; }

// Every label text of both sides with the file-name hints and the flags.
struct Snapshot {
  // Entries 0 to 4 are the BMP labels, 5 to 9 the EPA labels, 10 the BMP hint and 11 the EPA hint.
  // Tests pick entries by these numbers, so a label added to Take in the middle would shift them.
  std::vector<std::string> texts;
  bool bmpUnsaved, epaUnsaved;
  std::string epaVersion;
  bool operator==(const Snapshot& o) const {
    return texts == o.texts && bmpUnsaved == o.bmpUnsaved && epaUnsaved == o.epaUnsaved && epaVersion == o.epaVersion;
  }
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// Snapshot; a failed comparison then prints the texts and flags instead of raw bytes.
void PrintTo(const Snapshot& s, std::ostream* out) {
  for (const std::string& t : s.texts) *out << '"' << t << "\" ";
  *out << "bmpUnsaved=" << s.bmpUnsaved << " epaUnsaved=" << s.epaUnsaved << " epaVersion=" << s.epaVersion;
}

Snapshot Take(const TVexillorForm& m) {
  Snapshot s;
  for (const platform::Label* l : {&m.BMPWidth, &m.BMPHeight, &m.BMPBPP, &m.BMPFileSize, &m.BMPFileName, &m.EPAWidth,
                                   &m.EPAHeight, &m.EPAVersion, &m.EPAFileSize, &m.EPAFileName}) {
    s.texts.push_back(l->Caption());
  }
  s.texts.push_back(m.BMPFileName.Hint());
  s.texts.push_back(m.EPAFileName.Hint());
  // The flags and the version come from the shared workspace, not from the form passed in.
  // Pictures, panels and button states are not part of a snapshot, so tests check them separately.
  s.bmpUnsaved = workspace.bmpUnsaved;
  s.epaUnsaved = workspace.epaUnsaved;
  s.epaVersion = workspace.epaVersion;
  return s;
}

// A program with the user's boxes and file dialogs scripted for the whole test.
class ConversionCommandsTest : public AppFixture {
 protected:
  // Runs after each test, also after one that returned early, so an expected box or file dialog
  // that never came up still fails the test. The scripts are checked before the base fixture takes
  // the program down.
  void TearDown() override {
    boxes.ExpectAllUsed();
    dialogs.ExpectAllUsed();
    AppFixture::TearDown();
  }

  void Expect(const std::vector<Box>& expected) {
    for (const Box& box : expected) boxes.Expect(box.text, box.kind, box.buttons, box.answer);
  }

  // A press as the user makes it (errors go to the error box).
  static void Click(const platform::Window& control) { SendMessageA(control.Handle(), BM_CLICK, 0, 0); }

  // The answer is queued before the command runs, because the command asks for the file while it
  // is running. False marks a dialog for opening, true one for saving. The path here is complete,
  // while the save helpers take a bare name and add the folder through Path.
  void OpenBmp(const std::string& path) {
    dialogs.Expect(false, path);
    main->OpenBMPClick();
  }
  void OpenEpa(const std::string& path) {
    dialogs.Expect(false, path);
    main->OpenEPAClick();
  }
  void SaveEpa(const std::string& name) {
    dialogs.Expect(true, Path(name));
    main->SaveEPAClick();
  }
  void SaveBmp(const std::string& name) {
    dialogs.Expect(true, Path(name));
    main->SaveBMPClick();
  }

  // Needs a loaded bitmap that EPA 1.0 can hold, otherwise the button is disabled. A failed ASSERT
  // leaves only this helper and the calling test goes on, so later failures may follow from the
  // one reported here.
  void ChooseEpa1() {
    ASSERT_TRUE(main->RadioAWBM1.Enabled());
    Click(main->RadioAWBM1);
    ASSERT_TRUE(main->RadioAWBM1.Checked());
    ASSERT_FALSE(main->RadioAWBM2.Checked());
  }

  // Checked after each kind of outcome, including refusals and failed conversions, since a busy
  // cursor left behind would stay for the whole program.
  bool CursorIsArrow() const {
    return platform::Application::Instance().ProgramCursor() == platform::kCursorDefault;
  }

  MessageBoxScript boxes;
  FileDialogAnswers dialogs;
};

// ---- BMP->EPA ------------------------------------------------------------------------

struct BmpToEpaCase {
  const char* name;
  bool epa1;
  // Presses the button through its window message when true, and calls the handler directly when
  // false.
  bool byClick;
};
PRINTED_AS_NAME(BmpToEpaCase)

class BmpToEpa : public ConversionCommandsTest, public ::testing::WithParamInterface<BmpToEpaCase> {};

TEST_P(BmpToEpa, MakesAnUnsavedEpaPictureOfTheChosenVersion) {
  const BmpToEpaCase& c = GetParam();
  Start();
  // 136 by 84 pixels is 17 by 6 whole cells, so one picture serves both versions and no cell row
  // has to be filled up.
  const fx::BmpSpec layout = DesignBmp(136, 84);
  const Bytes bitmap = fx::BmpFile(layout);
  OpenBmp(WriteFile("logo.bmp", bitmap));
  if (c.epa1) ChooseEpa1();
  // Taken after the version is chosen and just before the conversion, so that whatever differs
  // afterwards was changed by the conversion alone.
  const Snapshot bmpSideBefore = Take(*main);

  if (c.byClick) {
    Click(main->BMPtoEPAButton);
  } else {
    main->BMPtoEPAButtonClick();
  }

  const char* version = c.epa1 ? "1.0" : "2.0";
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(CursorIsArrow());
  EXPECT_EQ(workspace.epaVersion, version);
  EXPECT_TRUE(workspace.epaUnsaved);
  ExpectEpaLabels(*main, {" Width : 136 pixels", "Height : 84 pixels", std::string("Version : ") + version,
                          "File size : ? (save first)", "Loaded :", ""});
  ExpectEpaButtons(*main, true);
  // Shown in the 16 standard colours, whatever the bitmap's palette.
  const Bytes rendering = Rendering(136, 84, TwoColourPixel);
  ExpectPanelFits(*epaPanel, 136, 84);
  EXPECT_EQ(PictureBytes(epaPanel->ImageEPA().HeldPicture()), rendering);
  // The stream holds the rendering as a bitmap file, not the packed EPA bytes; those appear only
  // in the saved file checked below.
  EXPECT_EQ(StreamBytes(workspace.epaStream), rendering);
  // The BMP side is as it was.
  EXPECT_FALSE(workspace.bmpUnsaved);
  // Only the first five entries belong to the BMP labels; the EPA entries are meant to have
  // changed.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Take(*main).texts[i], bmpSideBefore.texts[i]);
  EXPECT_EQ(PictureBytes(bmpPanel->ImageBMP().HeldPicture()), bitmap);

  // Saved, the picture is the bitmap packed in the chosen format; EPA 2.0
  // keeps the bitmap's own palette in six bits.
  SaveEpa("out.epa");
  Bytes expected;
  if (c.epa1) {
    expected = fx::Epa1File(DesignEpa1(17, 6));
  } else {
    fx::Epa2Spec epa = DesignEpa2(136, 84);
    // DesignEpa2 brings a palette of its own, which has to be replaced because the saved file must
    // carry the colours of the bitmap.
    epa.palette = fx::Epa2PaletteOf(layout.palette);
    expected = fx::Epa2File(epa);
  }
  EXPECT_EQ(ReadFile("out.epa"), expected);

  // Back to a bitmap: 4-bit in the standard colours, not the source's palette.
  main->EPAtoBMPButtonClick();
  // No question is queued for this step: the bitmap on the BMP side came from a file and is not
  // marked unsaved, so it is replaced without asking.
  EXPECT_EQ(PictureBytes(main->bmpPicture), rendering);
}

INSTANTIATE_TEST_SUITE_P(Versions, BmpToEpa,
                         ::testing::Values(BmpToEpaCase{"Epa2ByClick", false, true}, BmpToEpaCase{"Epa1", true, false},
                                           BmpToEpaCase{"Epa1ByClick", true, true}),
                         [](const ::testing::TestParamInfo<BmpToEpaCase>& info) { return info.param.name; });

struct OverwriteEpaCase {
  const char* name;
  bool disableDialogs;
  bool savedBefore;  // the EPA picture was saved after the first conversion
  // One entry per question that is expected to appear. {No} means the first question ends the
  // command, {Yes, No} that both are asked, and an empty list that none is.
  std::vector<MessageResult> answers;  // to the overwrite and the save-first questions
  // Three states: empty when no save dialog appears, holding an empty value when it appears and is
  // cancelled, and holding a name when the user picks one.
  std::optional<std::optional<std::string>> saveDialog;  // shown, and the name chosen
  // True also when the save dialog is cancelled: the conversion goes on and the earlier picture is
  // replaced without having been saved.
  bool converted;
};
PRINTED_AS_NAME(OverwriteEpaCase)

class BmpToEpaOverUnsaved : public ConversionCommandsTest, public ::testing::WithParamInterface<OverwriteEpaCase> {};

TEST_P(BmpToEpaOverUnsaved, AsksBeforeReplacingTheEpaPicture) {
  const OverwriteEpaCase& c = GetParam();
  Start();
  OpenBmp(WriteFile("logo.bmp", fx::BmpFile(DesignBmp(136, 84))));
  main->BMPtoEPAButtonClick();  // an unsaved EPA 2.0 picture
  ASSERT_TRUE(workspace.epaUnsaved);
  if (c.savedBefore) SaveEpa("saved.epa");
  // What the earlier picture must look like if it is saved on the way. It is an EPA 2.0 file
  // although EPA 1.0 is chosen by then, which shows that saving happens before the picture is
  // replaced.
  const Bytes epa2 = fx::Epa2File([] {
    fx::Epa2Spec s = DesignEpa2(136, 84);
    s.palette = fx::Epa2PaletteOf(OddPalette());
    return s;
  }());
  // The second conversion aims at the other version, so that a replaced picture can be told from
  // the one before; both have the same size and would leave the same labels otherwise.
  ChooseEpa1();
  main->DisableMessages.SetChecked(c.disableDialogs);
  const Snapshot before = Take(*main);

  const char* texts[] = {kOlderEpa, kSaveEpaFirst};
  // The index ties each answer to its question, so a single answer queues only the overwrite
  // question.
  for (std::size_t i = 0; i < c.answers.size(); ++i) {
    boxes.Expect(texts[i], MessageKind::Confirmation, kYesNo, c.answers[i]);
  }
  // A chosen name becomes a full path, and an inner empty value is passed on as a cancelled
  // dialog.
  if (c.saveDialog) dialogs.Expect(true, *c.saveDialog ? std::optional<std::string>(Path(**c.saveDialog)) : std::nullopt);
  main->BMPtoEPAButtonClick();

  // Checked here as well as in TearDown, so that a missing question is reported before the checks
  // that depend on it.
  boxes.ExpectAllUsed();
  dialogs.ExpectAllUsed();
  EXPECT_TRUE(CursorIsArrow());
  if (c.saveDialog && *c.saveDialog) {
    EXPECT_EQ(ReadFile(**c.saveDialog), epa2);  // the earlier picture
  }
  if (!c.converted) {
    // After No the snapshot still has version 2.0 and the unsaved flag, so the earlier picture can
    // still be saved.
    EXPECT_EQ(Take(*main), before);
    return;
  }
  EXPECT_EQ(workspace.epaVersion, "1.0");
  EXPECT_TRUE(workspace.epaUnsaved);
  ExpectEpaLabels(*main, {" Width : 136 pixels", "Height : 84 pixels", "Version : 1.0", "File size : ? (save first)",
                          "Loaded :", ""});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BmpToEpaOverUnsaved,
    ::testing::Values(
        OverwriteEpaCase{"NoLeavesEverything", false, false, {MessageResult::No}, std::nullopt, false},
        OverwriteEpaCase{"YesWithoutSaving", false, false, {MessageResult::Yes, MessageResult::No}, std::nullopt, true},
        OverwriteEpaCase{"YesAndSaved", false, false, {MessageResult::Yes, MessageResult::Yes},
                         std::optional<std::string>("first.epa"), true},
        OverwriteEpaCase{"YesButSaveCancelled", false, false, {MessageResult::Yes, MessageResult::Yes},
                         std::optional<std::optional<std::string>>(std::optional<std::string>()), true},
        OverwriteEpaCase{"DialogsDisabled", true, false, {}, std::nullopt, true},
        OverwriteEpaCase{"SavedPictureNotAsked", false, true, {}, std::nullopt, true}),
    [](const ::testing::TestParamInfo<OverwriteEpaCase>& info) { return info.param.name; });

struct TwoColourCase {
  const char* name;
  int height;
  std::function<int(int, int)> pixel;
  const char* message;
};
PRINTED_AS_NAME(TwoColourCase)

class BmpToEpa1Refused : public ConversionCommandsTest, public ::testing::WithParamInterface<TwoColourCase> {};

// The two-colour rule can fail only once the conversion is under way, so the EPA side is lost
// here, unlike after a No to the overwrite question.
TEST_P(BmpToEpa1Refused, EmptiesTheEpaSideAndKeepsTheBitmap) {
  const TwoColourCase& c = GetParam();
  Start();
  // Without an EPA picture loaded first, empty labels and disabled buttons afterwards would prove
  // nothing.
  OpenEpa(WriteFile("before.epa", fx::Epa2File(DesignEpa2(136, 84))));
  ASSERT_EQ(workspace.epaVersion, "2.0");
  main->DisableMessages.SetChecked(true);  // a non-standard height is loaded without asking
  const Bytes bitmap = fx::BmpFile(DesignBmp(136, c.height, c.pixel));
  OpenBmp(WriteFile("logo.bmp", bitmap));
  ChooseEpa1();
  const Snapshot before = Take(*main);

  // Expected although DisableMessages is checked: that setting drops the questions, but not this
  // error.
  boxes.Expect(c.message, MessageKind::Error, kButtonOk, MessageResult::Ok);
  Click(main->BMPtoEPAButton);

  boxes.ExpectAllUsed();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(CursorIsArrow());
  EXPECT_TRUE(workspace.codecFailed);
  EXPECT_FALSE(workspace.epaUnsaved);
  // Still the version of the EPA file opened before, even though its picture is gone. A rule
  // broken in EPA->EPA leaves \"1.0\" instead, as Epa2ToEpa1 checks.
  EXPECT_EQ(workspace.epaVersion, "2.0");
  ExpectEpaLabels(*main, {" Width : ", "Height : ", "Version : ", "File size :", "Loaded :", ""});
  ExpectEpaButtons(*main, false);
  EXPECT_FALSE(epaPanel->ImageEPA().HasPicture());
  // The empty panel has the size ExpectPanelFits works out for a picture of 136 by 126: 136 + 14
  // and 126 + 34.
  EXPECT_EQ(epaPanel->Width(), 150);
  EXPECT_EQ(epaPanel->Height(), 160);
  // The bitmap is untouched.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Take(*main).texts[i], before.texts[i]);
  EXPECT_EQ(main->BMPFileName.Hint(), before.texts[10]);
  EXPECT_TRUE(main->SaveBMP.Enabled());
  EXPECT_TRUE(main->BMPtoEPAButton.Enabled());
  EXPECT_EQ(PictureBytes(bmpPanel->ImageBMP().HeldPicture()), bitmap);
}

// Messages name a block as [column,row], counted from 0. Pixel (17, 15) lies in column 17 / 8 = 2
// and row 15 / 14 = 1; that cell shows black and colour 5, so colour 7 is the third. The rest of
// each picture keeps the rule, which makes the named block the only one that can be reported.
INSTANTIATE_TEST_SUITE_P(
    Cells, BmpToEpa1Refused,
    ::testing::Values(
        TwoColourCase{"ThirdColour", 84,
                      [](int x, int y) { return x == 17 && y == 15 ? 7 : TwoColourPixel(x, y); },
                      "Bitmap: More than two colors in block [2,1]. \r\nSee Help for details"},
        TwoColourCase{"TwoBrightColours", 84,
                      [](int x, int y) {
                        if (x / 8 != 16 || y / 14 != 5) return TwoColourPixel(x, y);
                        // The cell holds just these two colours and no black, so the count is
                        // within the rule and only their both being numbered above 7 breaks it.
                        return (x + y) % 2 == 0 ? 9 : 12;  // red and blue
                      },
                      "Bitmap: Two bright colors in block [16,5]. \r\nSee Help for details"},
        // 100 rows: the last cell row is filled up with black below the picture.
        TwoColourCase{"TwoColoursAboveTheFilledRows", 100,
                      [](int x, int y) {
                        if (x < 8 && y >= 98) return y == 98 ? 9 : 4;
                        return TwoColourPixel(x, y);
                      },
                      "Bitmap: More than two colors in block [0,7]. \r\nSee Help for details"}),
    [](const ::testing::TestParamInfo<TwoColourCase>& info) { return info.param.name; });

// ---- EPA->BMP -----------------------------------------------------------------------------

struct EpaToBmpCase {
  const char* name;
  // The file and the rendering are given as functions, so their bytes are built when the test runs
  // and not when the table is set up.
  std::function<Bytes()> file;
  int width, height;
  std::function<Bytes()> rendering;
  bool disableDialogs;
  bool tooLargeForEpa1;
  bool bitmapBefore;  // a bitmap that allows EPA 1.0 is loaded and EPA 1.0 chosen first
};
PRINTED_AS_NAME(EpaToBmpCase)

class EpaToBmp : public ConversionCommandsTest, public ::testing::WithParamInterface<EpaToBmpCase> {};

TEST_P(EpaToBmp, PutsTheRenderingOnTheBmpSide) {
  const EpaToBmpCase& c = GetParam();
  Start();
  if (c.bitmapBefore) {
    // The largest size EPA 1.0 allows, so the choice of EPA 1.0 is open before the conversion and
    // can be seen to survive it or to be withdrawn.
    OpenBmp(WriteFile("before.bmp", fx::BmpFile(DesignBmp(136, 126))));
    ChooseEpa1();
  } else {
    // With no bitmap loaded the control starts disabled, so finding it enabled later is the work
    // of the conversion.
    ASSERT_FALSE(main->ShowGird.Enabled());
  }
  OpenEpa(WriteFile("logo.epa", c.file()));
  const Snapshot epaSideBefore = Take(*main);
  main->DisableMessages.SetChecked(c.disableDialogs);

  // Depends on the size alone. The case of height 127 has the dialogs disabled and still expects
  // this box, so the setting does not hold back this information.
  if (c.tooLargeForEpa1) boxes.Expect(kTooLargeForEpa1, MessageKind::Information, kButtonOk, MessageResult::Ok);
  Click(main->EPAtoBMPButton);

  boxes.ExpectAllUsed();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(CursorIsArrow());
  const Bytes rendering = c.rendering();
  ExpectBmpLabels(*main, {Pixels(" Width : ", c.width), Pixels("Height : ", c.height), "No. colors : 16(4-bit color)",
                          "File size : ? (save first)", "Loaded :", ""});
  EXPECT_TRUE(workspace.bmpUnsaved);
  EXPECT_TRUE(main->SaveBMP.Enabled());
  EXPECT_TRUE(main->BMPtoEPAButton.Enabled());
  EXPECT_TRUE(main->RadioAWBM2.Enabled());
  EXPECT_TRUE(main->ShowGird.Enabled());
  EXPECT_EQ(main->RadioAWBM1.Enabled(), !c.tooLargeForEpa1);
  // An earlier choice of EPA 1.0 is kept when the new bitmap fits it, as with 136 by 84. With 200
  // by 100 the button is disabled and the choice moves to EPA 2.0.
  const bool epa1Chosen = c.bitmapBefore && !c.tooLargeForEpa1;
  EXPECT_EQ(main->RadioAWBM1.Checked(), epa1Chosen);
  EXPECT_EQ(main->RadioAWBM2.Checked(), !epa1Chosen);
  ExpectPanelFits(*bmpPanel, c.width, c.height);
  EXPECT_EQ(PictureBytes(bmpPanel->ImageBMP().HeldPicture()), rendering);
  EXPECT_EQ(StreamBytes(workspace.bmpStream), rendering);
  // The EPA side is as it was.
  EXPECT_FALSE(workspace.epaUnsaved);
  const Snapshot after = Take(*main);
  // The EPA labels and the EPA hint. Entry 10 is left out because it is the hint of the BMP side,
  // which the conversion clears.
  for (std::size_t i : {5, 6, 7, 8, 9, 11}) EXPECT_EQ(after.texts[i], epaSideBefore.texts[i]);

  // Saved, the bitmap is exactly the 4-bit rendering.
  SaveBmp("out");
  EXPECT_EQ(ReadFile("out.bmp"), rendering);
  EXPECT_FALSE(workspace.bmpUnsaved);
  // Only saving gives the picture a file size; until then the label shows a question mark.
  EXPECT_EQ(main->BMPFileSize.Caption(), SizeLabel(rendering.size()));
  EXPECT_EQ(main->BMPFileName.Caption(), "Loaded :out.bmp");
  EXPECT_EQ(main->BMPFileName.Hint(), "Full path to file: " + Path("out.bmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, EpaToBmp,
    ::testing::Values(
        EpaToBmpCase{"FromEpa1", [] { return fx::Epa1File(DesignEpa1(17, 9)); }, 136, 126,
                     [] { return Epa1Rendering(DesignEpa1(17, 9)); }, false, false, false},
        EpaToBmpCase{"FromEpa2WithItsOwnPalette", [] { return fx::Epa2File(DesignEpa2(136, 84)); }, 136, 84,
                     [] { return Rendering(136, 84, TwoColourPixel); }, false, false, true},
        EpaToBmpCase{"TooWideForEpa1", [] { return fx::Epa2File(DesignEpa2(200, 100)); }, 200, 100,
                     [] { return Rendering(200, 100, TwoColourPixel); }, false, true, true},
        EpaToBmpCase{"TooHighForEpa1DialogsDisabled", [] { return fx::Epa2File(DesignEpa2(136, 127)); }, 136, 127,
                     [] { return Rendering(136, 127, TwoColourPixel); }, true, true, false}),
    [](const ::testing::TestParamInfo<EpaToBmpCase>& info) { return info.param.name; });

struct OverwriteBmpCase {
  const char* name;
  bool disableDialogs;
  // Empty when no question is expected, which differs from a No.
  std::optional<MessageResult> answer;
  bool converted;
};
PRINTED_AS_NAME(OverwriteBmpCase)

class EpaToBmpOverUnsaved : public ConversionCommandsTest, public ::testing::WithParamInterface<OverwriteBmpCase> {};

TEST_P(EpaToBmpOverUnsaved, AsksBeforeReplacingTheBitmap) {
  const OverwriteBmpCase& c = GetParam();
  Start();
  OpenEpa(WriteFile("first.epa", fx::Epa2File(DesignEpa2(136, 84))));
  main->EPAtoBMPButtonClick();  // an unsaved bitmap
  ASSERT_TRUE(workspace.bmpUnsaved);
  // Replaces the EPA picture but not the unsaved bitmap. It is 126 pixels high against the 84 of
  // the first, so the bitmap on the BMP side tells which of the two it was made from.
  OpenEpa(WriteFile("second.epa", fx::Epa1File(DesignEpa1(17, 9))));
  main->DisableMessages.SetChecked(c.disableDialogs);
  const Snapshot before = Take(*main);

  if (c.answer) boxes.Expect(kOlderBmp, MessageKind::Confirmation, kYesNo, *c.answer);
  main->EPAtoBMPButtonClick();

  boxes.ExpectAllUsed();
  dialogs.ExpectAllUsed();  // no offer to save the bitmap first
  EXPECT_TRUE(CursorIsArrow());
  if (!c.converted) {
    EXPECT_EQ(Take(*main), before);
    // After No the bitmap must still be the rendering of the first EPA file, although the second
    // is the one now loaded.
    EXPECT_EQ(PictureBytes(bmpPanel->ImageBMP().HeldPicture()), Rendering(136, 84, TwoColourPixel));
    return;
  }
  EXPECT_TRUE(workspace.bmpUnsaved);
  EXPECT_EQ(main->BMPHeight.Caption(), "Height : 126 pixels");
  EXPECT_EQ(PictureBytes(bmpPanel->ImageBMP().HeldPicture()), Epa1Rendering(DesignEpa1(17, 9)));
}

INSTANTIATE_TEST_SUITE_P(Answers, EpaToBmpOverUnsaved,
                         ::testing::Values(OverwriteBmpCase{"NoLeavesEverything", false, MessageResult::No, false},
                                           OverwriteBmpCase{"Yes", false, MessageResult::Yes, true},
                                           OverwriteBmpCase{"DialogsDisabled", true, std::nullopt, true}),
                         [](const ::testing::TestParamInfo<OverwriteBmpCase>& info) { return info.param.name; });

// ---- EPA->EPA -------------------------------------------------------------------------------

// EPA 1.0 -> 2.0 -> 1.0 keeps every pixel's colour. The two-colour rule
// rebuilds the cells: a foreground numbered below its background comes back
// exchanged with it and its glyph inverted, a one-colour cell comes back as
// a foreground on black.
TEST_F(ConversionCommandsTest, EpaToEpaAndBackKeepsThePixelColours) {
  Start();
  // The bits of 0x11 put two foreground pixels in each line. The 14 lines of a cell start from
  // different byte values and only four values become 0xFF, so a cell also has background. No cell
  // therefore becomes one-coloured by accident; the one that is gets made so below.
  const auto glyph = [](int r, int c, int y) { return static_cast<std::uint8_t>((y * 37 + r * 11 + c * 5) | 0x11); };
  fx::Epa1Spec original;
  original.across = 17;
  original.down = 9;
  original.glyph = [glyph](int r, int c, int y) { return r == 0 && c == 1 ? std::uint8_t{0} : glyph(r, c, y); };
  original.attribute = [](int r, int c) -> std::uint8_t {
    if (r == 0 && c == 0) return 0x71;  // silver background, blue foreground
    if (r == 0 && c == 1) return 0x30;  // background only: cyan
    // The background is 0 to 7 and the foreground 8 to 15, so the foreground is always the higher
    // number and these cells come back unchanged. Cell (1,2) has 3 and 13, which is 0x3D.
    return static_cast<std::uint8_t>(((r + c) % 8) << 4 | (8 + (r * 3 + c) % 8));  // dark on bright
  };
  OpenEpa(WriteFile("logo.epa", fx::Epa1File(original)));
  const Bytes rendering = Epa1Rendering(original);
  ASSERT_EQ(PictureBytes(epaPanel->ImageEPA().HeldPicture()), rendering);

  Click(main->EPAtoEPAButton);
  EXPECT_EQ(workspace.epaVersion, "2.0");
  EXPECT_TRUE(workspace.epaUnsaved);
  ExpectEpaLabels(*main, {" Width : 136 pixels", "Height : 126 pixels", "Version : 2.0", "File size : ? (save first)",
                          "Loaded :", ""});
  ExpectEpaButtons(*main, true);
  // Not rendered again: the panel and the stream keep the earlier rendering.
  EXPECT_EQ(PictureBytes(epaPanel->ImageEPA().HeldPicture()), rendering);
  EXPECT_EQ(StreamBytes(workspace.epaStream), rendering);
  SaveEpa("two.epa");
  fx::Epa2Spec asEpa2;
  asEpa2.width = 136;
  asEpa2.height = 126;
  // The guard gives black to columns from 136 on, which lie past the 17 cells the original
  // describes.
  asEpa2.pixel = [original](int x, int y) { return x < 136 ? Epa1Pixel(original, x, y) : 0; };
  // EPA 1.0 cells name their colours by number and bring no palette, so the EPA 2.0 file gets the
  // standard colours.
  asEpa2.palette = StandardEpa2Palette();
  EXPECT_EQ(ReadFile("two.epa"), fx::Epa2File(asEpa2));
  EXPECT_EQ(main->EPAFileName.Caption(), "Loaded :two.epa");

  main->EPAtoEPAButtonClick();
  EXPECT_EQ(workspace.epaVersion, "1.0");
  EXPECT_TRUE(workspace.epaUnsaved);
  ExpectEpaLabels(*main, {" Width : 136 pixels", "Height : 126 pixels", "Version : 1.0", "File size : ? (save first)",
                          "Loaded :", ""});
  EXPECT_EQ(PictureBytes(epaPanel->ImageEPA().HeldPicture()), rendering);
  SaveEpa("one.epa");
  fx::Epa1Spec back = original;
  back.attribute = [original](int r, int c) -> std::uint8_t {
    // The halves of 0x71 change places, and the inverted glyph below makes up for it, so each
    // pixel keeps its colour.
    if (r == 0 && c == 0) return 0x17;
    // The cyan of 0x30 moves from background to foreground, and the glyph lines become 0xFF to
    // show it everywhere.
    if (r == 0 && c == 1) return 0x03;
    return original.attribute(r, c);
  };
  back.glyph = [original](int r, int c, int y) -> std::uint8_t {
    if (r == 0 && c == 0) return static_cast<std::uint8_t>(~original.glyph(r, c, y));
    if (r == 0 && c == 1) return 0xFF;
    return original.glyph(r, c, y);
  };
  EXPECT_EQ(ReadFile("one.epa"), fx::Epa1File(back));
  // Tests the expectation itself: the rebuilt cells differ in bytes from the original but must
  // draw the same picture.
  EXPECT_EQ(Epa1Rendering(back), rendering);  // the same colours, pixel for pixel

  // EPA->BMP takes the rendering made before the conversions.
  main->EPAtoBMPButtonClick();
  EXPECT_EQ(PictureBytes(main->bmpPicture), rendering);
  EXPECT_TRUE(errors.empty());
}

struct EpaToEpaCase {
  const char* name;
  std::uint16_t width, height;
  std::function<int(int, int)> pixel;
  // Refused means the size is turned down before anything changes. RuleBroken means the size fits
  // but a cell has too many colours, which is found after the picture has been given up. Converted
  // expects no box.
  enum { Refused, Converted, RuleBroken } outcome;
  const char* message;  // for RuleBroken
};
PRINTED_AS_NAME(EpaToEpaCase)

class Epa2ToEpa1 : public ConversionCommandsTest, public ::testing::WithParamInterface<EpaToEpaCase> {};

TEST_P(Epa2ToEpa1, ConvertsWhatFitsEpa1) {
  const EpaToEpaCase& c = GetParam();
  Start();
  OpenEpa(WriteFile("logo.epa", fx::Epa2File(DesignEpa2(c.width, c.height, c.pixel))));
  ASSERT_TRUE(main->EPAtoEPAButton.Enabled());
  const Snapshot before = Take(*main);
  // Has to be read before the press, because the panel no longer holds a picture when the rule is
  // broken.
  const Bytes rendering = PictureBytes(epaPanel->ImageEPA().HeldPicture());

  if (c.outcome == EpaToEpaCase::Refused) {
    boxes.Expect(kCantConvert, MessageKind::Information, kButtonOk, MessageResult::Ok);
  } else if (c.outcome == EpaToEpaCase::RuleBroken) {
    boxes.Expect(c.message, MessageKind::Error, kButtonOk, MessageResult::Ok);
  }
  Click(main->EPAtoEPAButton);

  boxes.ExpectAllUsed();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(CursorIsArrow());
  switch (c.outcome) {
    case EpaToEpaCase::Refused:
      // The size is checked ahead of the conversion, so the EPA 2.0 picture stays complete and
      // usable.
      EXPECT_EQ(Take(*main), before);
      EXPECT_EQ(workspace.epaVersion, "2.0");
      ExpectEpaButtons(*main, true);
      EXPECT_EQ(PictureBytes(epaPanel->ImageEPA().HeldPicture()), rendering);
      break;
    case EpaToEpaCase::Converted:
      EXPECT_EQ(workspace.epaVersion, "1.0");
      EXPECT_TRUE(workspace.epaUnsaved);
      ExpectEpaLabels(*main, {Pixels(" Width : ", c.width), Pixels("Height : ", c.height), "Version : 1.0",
                              "File size : ? (save first)", "Loaded :", ""});
      EXPECT_EQ(PictureBytes(epaPanel->ImageEPA().HeldPicture()), rendering);
      break;
    case EpaToEpaCase::RuleBroken:
      // The version has already moved to 1.0 although no picture is left, and the unsaved flag
      // stays down as there is nothing to save.
      EXPECT_EQ(workspace.epaVersion, "1.0");
      EXPECT_FALSE(workspace.epaUnsaved);
      ExpectEpaLabels(*main, {" Width : ", "Height : ", "Version : ", "File size :", "Loaded :", ""});
      ExpectEpaButtons(*main, false);
      EXPECT_FALSE(epaPanel->ImageEPA().HasPicture());
      break;
  }
}

// The first two sizes are one pixel past 17 * 8 = 136 and 9 * 14 = 126, and the fourth is exactly
// on both limits. In the last case pixel (130, 80) lies in block [16,5], which already shows black
// and colour 2, so colour 15 is one too many.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Epa2ToEpa1,
    ::testing::Values(
        EpaToEpaCase{"OneColumnTooWide", 137, 126, TwoColourPixel, EpaToEpaCase::Refused, nullptr},
        EpaToEpaCase{"OneRowTooHigh", 136, 127, TwoColourPixel, EpaToEpaCase::Refused, nullptr},
        EpaToEpaCase{"Largest", 640, 480, TwoColourPixel, EpaToEpaCase::Refused, nullptr},
        EpaToEpaCase{"Largest1.0Size", 136, 126, TwoColourPixel, EpaToEpaCase::Converted, nullptr},
        EpaToEpaCase{"ThreeColoursInACell", 136, 84,
                     [](int x, int y) { return x == 130 && y == 80 ? 15 : TwoColourPixel(x, y) == 0 ? 0 : 2; },
                     EpaToEpaCase::RuleBroken, "Bitmap: More than two colors in block [16,5]. \r\nSee Help for details"}),
    [](const ::testing::TestParamInfo<EpaToEpaCase>& info) {
      std::string name = info.param.name;
      // GoogleTest allows only letters, digits and underscores in these names, so
      // \"Largest1.0Size\" becomes \"Largest10Size\"; the result must still differ from the other
      // names.
      name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
      return name;
    });

}  // namespace
}  // namespace vexillor::testing
