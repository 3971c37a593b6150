// The two picture panels: closing them (with the offer to save), their size
// following the picture, a double click that opens, files dropped from the
// shell, and the grid drawn over the bitmap.
#include <shlobj.h>

#include <cstring>
#include <optional>

#include "tests/window/app_fixture.h"

namespace vexillor::testing {
namespace {

// Drives the two picture panels as a user would and checks the panels, the main window's labels
// and buttons, and the unsaved marks in the workspace. The fixtures build on Panels, whose helpers
// write a picture file and hand it to an open command or post it as a shell drop. Start() has to
// run before the windows are used, and expected boxes and dialogs have to be scripted before the
// action that raises them. The value-parameterised suites run one test body over a table of cases,
// while the plain tests cover sequences that do not fit a table.
constexpr unsigned kYesNo = kButtonYes | kButtonNo;
// Asked when a panel is closed. Opening a file over an unsaved picture asks with another text, so
// the two must not be shared.
constexpr char kBmpNotSaved[] = "There is not saved BMP picture!\r\nSave them first?";
constexpr char kEpaNotSaved[] = "There is not saved EPA picture!\r\nSave them first?";
// Expected only for bitmaps beyond 136 x 126; a picture of exactly that size raises no box.
constexpr char kNoEpa1[] = "Bitmap height>126 or widh>136.\n\rEPA1.0 option will be disabled. See Help for details.";

enum class Side { Bmp, Epa };

// A 4-bit bitmap whose pixels run through all sixteen standard colours.
fixtures::BmpSpec Bitmap(int width, int height) {
  fixtures::BmpSpec layout;
  layout.width = width;
  layout.height = height;
  // Neighbours in a row differ by 3 modulo 16, so sixteen adjacent pixels take sixteen different
  // values: 0, 3, 6, 9, 12, 15, 2 and so on. A picture shifted by a pixel therefore does not
  // match.
  layout.stored = [](int x, int y) { return (3 * x + 5 * y) % 16; };
  return layout;
}

// An EPA 2.0 picture of two colours per cell (so it also converts to EPA 1.0).
fixtures::Epa2Spec Epa2(int width, int height) {
  fixtures::Epa2Spec layout;
  layout.width = static_cast<std::uint16_t>(width);
  layout.height = static_cast<std::uint16_t>(height);
  // Diagonal stripes: of eight adjacent pixels in a row, three have colour 15 and five have colour
  // 1. Pixel (0, 0) gives 0 and so 15, pixel (1, 14) gives 15 % 8 = 7 and so 1.
  layout.pixel = [](int x, int y) { return (x + y) % 8 < 3 ? 15 : 1; };
  return layout;
}

// A shell drop of `paths`, as Explorer hands it over: a DROPFILES header
// followed by the zero-ended ANSI paths and one more zero.
HDROP MakeDrop(const std::vector<std::string>& paths) {
  // The extra byte is the zero that ends the list; each path then adds its length and its own
  // zero. With a 20-byte header, paths of 10 and 12 characters need 21 + 11 + 13 = 45 bytes.
  std::size_t size = sizeof(DROPFILES) + 1;
  for (const std::string& path : paths) size += path.size() + 1;
  // The zero fill matters: the loop below copies only the characters and leaves the ending zeros
  // to it. Movable memory has to be locked before it has an address.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  // The offset of the path list from the start of the header, not a pointer.
  header->pFiles = sizeof(DROPFILES);
  header->fWide = FALSE;
  char* out = reinterpret_cast<char*>(header) + sizeof(DROPFILES);
  for (const std::string& path : paths) {
    std::memcpy(out, path.data(), path.size());
    // Steps over the path and the zero behind it.
    out += path.size() + 1;
  }
  GlobalUnlock(memory);
  // The caller gets the memory handle itself. Nothing in this test frees it; it goes out with the
  // drop message, and DragFinish is the call that releases such a block.
  return static_cast<HDROP>(memory);
}


class Panels : public RefusingAppFixture {
 protected:

  // Leaves the file as the workspace's pending file, which the open command takes without showing
  // an open dialog. The flag must be set along with the name.
  void OpenBmp(const std::string& name, const fixtures::BmpSpec& layout) {
    workspace.pendingFile = WriteFile(name, fixtures::BmpFile(layout));
    workspace.hasPendingFile = true;
    main->OpenBMPClick();
  }

  void OpenEpa(const std::string& name, const fixtures::Epa2Spec& layout) {
    workspace.pendingFile = WriteFile(name, fixtures::Epa2File(layout));
    workspace.hasPendingFile = true;
    main->OpenEPAClick();
  }

  window::ImagePanel& PanelOf(Side side) {
    // The panels have different types, so one branch is cast to the common base and the other
    // converts to it. The result is a reference to the fixture's panel, not a copy.
    return side == Side::Bmp ? static_cast<window::ImagePanel&>(*bmpPanel) : *epaPanel;
  }

  // Drops `names` (files of the test folder) on a panel through the queue,
  // as the shell does.
  void Drop(Side side, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(Path(name));
    // Posted rather than sent, so the drop is handled when Pump() runs the queue and not inside
    // this call.
    PostMessageA(PanelOf(side).Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
    Pump();
  }

  static bool AcceptsDrops(const window::ImagePanel& panel) {
    // Reads the extended style bit that DragAcceptFiles sets and clears.
    return (GetWindowLongPtrA(panel.Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
  }
};

// ---- Closing a panel ------------------------------------------------------------

struct PanelCloseCase {
  const char* name;
  Side side;
  // True when the picture comes from a conversion, false when it is opened from a file.
  bool unsaved;
  // Ticks the box that turns the questions off; those cases expect neither a question nor a save
  // dialog, even for an unsaved picture.
  bool disableDialogs;
  std::optional<MessageResult> answer;  // the question is expected when set
  std::optional<std::string> saveAs;    // save dialog shown: chosen name, "" cancels
  bool saveFails;                       // the name lies in a missing folder
};
// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const PanelCloseCase& c, std::ostream* out) { *out << c.name; }


class PanelClose : public Panels, public ::testing::WithParamInterface<PanelCloseCase> {};

// The outcome splits in two: a failed save leaves the panel open with its picture, while saving,
// refusing, cancelling the dialog or having questions off all end in a closed, emptied panel.
TEST_P(PanelClose, DiscardsThePictureAfterOfferingToSaveIt) {
  const PanelCloseCase& c = GetParam();
  Start();
  // Both sides hold a picture; the side under test is unsaved when asked for.
  if (c.side == Side::Bmp) {
    // The EPA picture has to come first, because the conversion on the next line makes the unsaved
    // bitmap from it. The other branch mirrors this.
    OpenEpa("logo.epa", Epa2(136, 84));
    if (c.unsaved) main->EPAtoBMPButtonClick();
    else OpenBmp("pic.bmp", Bitmap(136, 84));
  } else {
    OpenBmp("pic.bmp", Bitmap(136, 84));
    if (c.unsaved) main->BMPtoEPAButtonClick();
    else OpenEpa("logo.epa", Epa2(136, 84));
  }
  // A reference, so the checks after the close read the flag as it is then and not a copy from
  // before.
  bool& unsaved = c.side == Side::Bmp ? workspace.bmpUnsaved : workspace.epaUnsaved;
  ASSERT_EQ(unsaved, c.unsaved);
  // BM_SETCHECK sets the state directly, without the click notification a user's click would give.
  // It comes after the pictures are set up, so only the close is tested with it.
  if (c.disableDialogs) SendMessageA(main->DisableMessages.Handle(), BM_SETCHECK, BST_CHECKED, 0);

  window::ImagePanel& panel = PanelOf(c.side);
  // At 136 x 84 the panel differs from its reset size of 150 x 160, so the comparison after the
  // close shows that closing does not resize it.
  const platform::Rect before = panel.Bounds();
  ScriptedBoxes boxes;
  if (c.answer) boxes.Expect(c.side == Side::Bmp ? kBmpNotSaved : kEpaNotSaved, MessageKind::Confirmation, kYesNo, *c.answer);
  ScriptedDialogs dialogs;
  if (c.saveAs) {
    // Two different empties: no saveAs at all means no dialog is expected, while an empty name
    // means the dialog is shown and cancelled, scripted as nullopt. The first argument marks a
    // save dialog.
    dialogs.Expect(true, c.saveAs->empty() ? std::nullopt : std::optional<std::string>(Path(*c.saveAs)));
  }

  panel.Close();
  Pump();

  if (c.saveFails) {
    // The save error ends the close: the panel keeps its picture and mark.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(panel.Visible());
    EXPECT_TRUE(panel.Image.HasPicture());
    EXPECT_TRUE(unsaved);
    return;
  }
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(panel.Visible());
  EXPECT_FALSE(panel.Image.HasPicture());
  // The mark is cleared even where the picture was not written, after No or a cancelled save
  // dialog.
  EXPECT_FALSE(unsaved);
  const platform::Rect after = panel.Bounds();
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);

  if (c.saveAs && !c.saveAs->empty()) {
    const Bytes saved = ReadFile(*c.saveAs);
    if (c.side == Side::Bmp) {
      // The 4-bit rendering of 136 x 84: 118 bytes of headers and palette, 68 bytes a row.
      ASSERT_EQ(saved.size(), 118u + 68u * 84u);
      // The size check is an ASSERT because a shorter file would put begin() + 2 past the end. It
      // expects 5830 bytes: 118 for headers and palette plus 84 rows of 68.
      EXPECT_EQ(std::string(saved.begin(), saved.begin() + 2), "BM");
    } else {
      // EPA 2.0: 8 bytes of header, 4 planes of 17 bytes a row, tag and palette.
      ASSERT_EQ(saved.size(), 8u + 84u * 4u * 17u + 4u + 48u);
      // Here the expected total is 8 + 5712 + 4 + 48 = 5772 bytes, where 17 bytes a row are 136
      // pixels at one bit per plane.
      EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "AWBM");
    }
  }

  window::TVexillorForm& m = *main;
  if (c.side == Side::Bmp) {
    EXPECT_EQ(m.BMPWidth.Caption(), "Width : ");
    EXPECT_EQ(m.BMPHeight.Caption(), "Height : ");
    EXPECT_EQ(m.BMPBPP.Caption(), "No. colors : ");
    EXPECT_EQ(m.BMPFileSize.Caption(), "File size :");
    EXPECT_EQ(m.BMPFileName.Caption(), "Loaded :");
    // The list type is spelled out because the controls have different classes; naming it converts
    // each address to a base pointer.
    for (const platform::Window* w : std::initializer_list<const platform::Window*>{
             &m.ShowGird, &m.SaveBMP, &m.BMPtoEPAButton, &m.RadioAWBM1, &m.RadioAWBM2}) {
      EXPECT_FALSE(w->Enabled()) << w->Caption();
    }
    EXPECT_FALSE(m.bmpPicture.Empty());  // the workspace's picture is kept
    EXPECT_TRUE(AcceptsDrops(panel));    // the BMP panel stays a drop target
    EXPECT_TRUE(m.SaveEPA.Enabled());    // the other side is untouched
  } else {
    EXPECT_EQ(m.EPAWidth.Caption(), "Width : ");
    EXPECT_EQ(m.EPAHeight.Caption(), "Height : ");
    EXPECT_EQ(m.EPAVersion.Caption(), "Version : ");
    EXPECT_EQ(m.EPAFileSize.Caption(), "File size :");
    EXPECT_EQ(m.EPAFileName.Caption(), "Loaded :");
    for (const platform::Window* w :
         std::initializer_list<const platform::Window*>{&m.SaveEPA, &m.EPAtoEPAButton, &m.EPAtoBMPButton}) {
      EXPECT_FALSE(w->Enabled()) << w->Caption();
    }
    EXPECT_FALSE(m.epaPicture.Empty());
    EXPECT_FALSE(AcceptsDrops(panel));  // withdrawn until the panel is shown again
    // The bitmap side still holds its picture, so its save command stays available.
    EXPECT_TRUE(m.SaveBMP.Enabled());
  }
}

const MessageResult Yes = MessageResult::Yes, No = MessageResult::No;

// Cases without an answer expect no question. The last column goes with a path in a folder that
// does not exist. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelClose,
    ::testing::Values(
        PanelCloseCase{"BmpSavedAsksNothing", Side::Bmp, false, false, std::nullopt, std::nullopt, false},
        PanelCloseCase{"BmpUnsavedNo", Side::Bmp, true, false, No, std::nullopt, false},
        PanelCloseCase{"BmpUnsavedYesSaves", Side::Bmp, true, false, Yes, std::string("kept.bmp"), false},
        PanelCloseCase{"BmpUnsavedYesCancelledStillCloses", Side::Bmp, true, false, Yes, std::string(""), false},
        PanelCloseCase{"BmpUnsavedDialogsOff", Side::Bmp, true, true, std::nullopt, std::nullopt, false},
        PanelCloseCase{"BmpSaveErrorKeepsPanel", Side::Bmp, true, false, Yes, std::string("no\\such\\dir.bmp"), true},
        PanelCloseCase{"EpaSavedAsksNothing", Side::Epa, false, false, std::nullopt, std::nullopt, false},
        PanelCloseCase{"EpaUnsavedNo", Side::Epa, true, false, No, std::nullopt, false},
        PanelCloseCase{"EpaUnsavedYesSaves", Side::Epa, true, false, Yes, std::string("kept.epa"), false},
        PanelCloseCase{"EpaUnsavedYesCancelledStillCloses", Side::Epa, true, false, Yes, std::string(""), false},
        PanelCloseCase{"EpaUnsavedDialogsOff", Side::Epa, true, true, std::nullopt, std::nullopt, false},
        PanelCloseCase{"EpaSaveErrorKeepsPanel", Side::Epa, true, false, Yes, std::string("no\\such\\dir.epa"), true}),
    [](const ::testing::TestParamInfo<PanelCloseCase>& info) { return std::string(info.param.name); });

TEST_F(Panels, ClosedPanelComesBackWhereItWasWithTheNextPicture) {
  Start();
  OpenBmp("pic.bmp", Bitmap(136, 84));
  OpenEpa("logo.epa", Epa2(136, 84));
  for (Side side : {Side::Bmp, Side::Epa}) {
    window::ImagePanel& panel = PanelOf(side);
    // Moves the panel to a place of the test's own choosing, so that coming back there cannot be
    // mistaken for its start position.
    panel.SetBounds(30, 40, panel.Width(), panel.Height());
    panel.Close();
    Pump();
    ASSERT_FALSE(panel.Visible());
    // The new picture is 126 high where the closed one was 84, so the height check below expects
    // 160 instead of 118 and proves that the size follows the new picture.
    if (side == Side::Bmp) OpenBmp("again.bmp", Bitmap(136, 126));
    else OpenEpa("again.epa", Epa2(136, 126));
    EXPECT_TRUE(panel.Visible());
    EXPECT_TRUE(panel.Image.HasPicture());
    EXPECT_EQ(panel.Left(), 30);
    EXPECT_EQ(panel.Top(), 40);
    EXPECT_EQ(panel.Height(), 126 + 34);
    // For the EPA panel this means the drop target, withdrawn at the close, is back.
    EXPECT_TRUE(AcceptsDrops(panel));
  }
}

// ---- Size of a panel -----------------------------------------------------------------

struct SizeCase {
  Side side;
  int width;
  int height;
};
// Also serves as the test name, so it yields only letters and digits, such as Bmp640x480.
std::string SizeName(const SizeCase& c) {
  return std::string(c.side == Side::Bmp ? "Bmp" : "Epa") + std::to_string(c.width) + "x" + std::to_string(c.height);
}
void PrintTo(const SizeCase& c, std::ostream* out) { *out << SizeName(c); }


class PanelSize : public Panels, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PanelSize, FollowsThePictureAndTheResetSize) {
  const SizeCase& c = GetParam();
  Start();
  // Turns off the questions about saving. The size notice and the file error below are still
  // expected with the box ticked.
  SendMessageA(main->DisableMessages.Handle(), BM_SETCHECK, BST_CHECKED, 0);
  window::ImagePanel& panel = PanelOf(c.side);
  const int left = panel.Left(), top = panel.Top();
  {
    // The inner block ends this script before the next one is set up for the missing file.
    ScriptedBoxes boxes;
    // Either side over the limit is enough: 200 x 130 and 640 x 480 raise the notice, 136 x 84
    // does not. The EPA side has no such notice.
    if (c.side == Side::Bmp && (c.width > 136 || c.height > 126)) {
      boxes.Expect(kNoEpa1, MessageKind::Information, kButtonYes, MessageResult::Yes);
    }
    if (c.side == Side::Bmp) OpenBmp("pic.bmp", Bitmap(c.width, c.height));
    else OpenEpa("logo.epa", Epa2(c.width, c.height));
  }
  ASSERT_TRUE(panel.Image.HasPicture());
  EXPECT_EQ(panel.Image.Width(), c.width);
  EXPECT_EQ(panel.Image.Height(), c.height);
  // The bevel adds 8 both ways and the panel 14 and 34. A 640 x 480 picture gives a bevel of 648 x
  // 488 and a panel of 654 x 514.
  EXPECT_EQ(panel.Bevel1.Width(), c.width + 8);
  EXPECT_EQ(panel.Bevel1.Height(), c.height + 8);
  EXPECT_EQ(panel.Width(), c.width + 14);
  EXPECT_EQ(panel.Height(), c.height + 34);
  // Only the size changes.
  EXPECT_EQ(panel.Left(), left);
  EXPECT_EQ(panel.Top(), top);

  // A file that cannot be read resets the side and its panel.
  {
    ScriptedBoxes boxes;
    const std::string missing = c.side == Side::Bmp ? "gone.bmp" : "gone.epa";
    // The message holds the bare file name although the pending file is a full path.
    boxes.Expect("\"" + missing + "\": file access error!", MessageKind::Error, kButtonOk, MessageResult::Ok);
    workspace.pendingFile = Path(missing);
    workspace.hasPendingFile = true;
    if (c.side == Side::Bmp) main->OpenBMPClick();
    else main->OpenEPAClick();
  }
  EXPECT_FALSE(panel.Image.HasPicture());
  // Unlike a close, a failed open empties the panel but leaves it on the screen.
  EXPECT_TRUE(panel.Visible());
  // The reset sizes follow the same sums for an empty 136 x 126 picture: 136 + 14 = 150 and 126 +
  // 34 = 160.
  EXPECT_EQ(panel.Width(), 150);
  EXPECT_EQ(panel.Height(), 160);
  EXPECT_EQ(panel.Bevel1.Width(), 144);
  EXPECT_EQ(panel.Bevel1.Height(), 134);
  EXPECT_EQ(panel.Image.Width(), 136);
  EXPECT_EQ(panel.Image.Height(), 126);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PanelSize,
                         ::testing::Values(SizeCase{Side::Bmp, 640, 480}, SizeCase{Side::Bmp, 136, 84},
                                           SizeCase{Side::Bmp, 200, 130}, SizeCase{Side::Epa, 640, 480},
                                           SizeCase{Side::Epa, 136, 126}, SizeCase{Side::Epa, 304, 98}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return SizeName(info.param); });

// ---- Double click --------------------------------------------------------------------

TEST_F(Panels, DoubleClickOnThePictureRunsTheOpenCommand) {
  Start();
  // The files are only written, not made pending, so the open command has to ask for a name
  // through its dialog.
  WriteFile("pic.bmp", fixtures::BmpFile(Bitmap(136, 84)));
  WriteFile("logo.epa", fixtures::Epa2File(Epa2(136, 84)));
  struct Case {
    Side side;
    const char* file;
    const char* filter;
  };
  const Case cases[] = {
      {Side::Bmp, "pic.bmp", "All supported bitmap files (*.bmp, *dib)|*.bmp;*.dib"},
      {Side::Epa, "logo.epa",
       "BIOS logo files [*.epa, *.bin, *.bit, *.lay]|*.epa; *.bin; *.bit; *.lay|EPA files (*.epa)|*.epa|BIT files "
       "(*.bit)|*.bit|LAY files (*.lay)|*.lay|BIN files (*.bin)|*.bin"},
  };
  for (const Case& c : cases) {
    ScriptedDialogs dialogs;
    dialogs.Expect(false, Path(c.file));
    // Goes to the picture control's own window, with coordinates inside it. The panel must pass
    // the double click on to the command, even while it holds no picture yet.
    SendMessageA(PanelOf(c.side).Image.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    Pump();
    // Stops here if no dialog came up, since the next line reads the first entry.
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Dialogs()[0].options.filter, c.filter);
    EXPECT_EQ((c.side == Side::Bmp ? main->BMPFileName : main->EPAFileName).Caption(), std::string("Loaded :") + c.file);
  }
  EXPECT_TRUE(errors.empty());
}

// ---- Dropped files ------------------------------------------------------------------

struct DropCase {
  // A label of just "Loaded :" means that side must stay empty.
  const char* name;
  Side target;
  std::vector<std::string> files;
  std::string bmpLoaded;  // the BMP file-name label after the drop
  std::string epaLoaded;
};
void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }


class DroppedFiles : public Panels, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedFiles, OpenByTheirExtension) {
  const DropCase& c = GetParam();
  Start();
  for (const std::string& name : c.files) {
    // The upper-case copy only decides what to write. A name like odd.Bmp thus gets a real bitmap,
    // so it is the spelling of the extension and not the content that keeps it from opening.
    const std::string upper = [&] {
      std::string s = name;
      // toupper is undefined for negative values other than EOF, hence the cast through unsigned
      // char.
      for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      return s;
    }();
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".BMP") == 0) {
      WriteFile(name, fixtures::BmpFile(Bitmap(136, 84)));
    } else {
      WriteFile(name, fixtures::Epa2File(Epa2(136, 84)));
    }
  }
  ScriptedBoxes boxes;    // a drop asks nothing here
  ScriptedDialogs dialogs;  // and shows no dialog

  Drop(c.target, c.files);

  EXPECT_EQ(main->BMPFileName.Caption(), c.bmpLoaded);
  EXPECT_EQ(main->EPAFileName.Caption(), c.epaLoaded);
  EXPECT_EQ(bmpPanel->ImageBMP().HasPicture(), c.bmpLoaded != "Loaded :");
  EXPECT_EQ(epaPanel->ImageEPA().HasPicture(), c.epaLoaded != "Loaded :");
  // Nothing is left for a later activation to open.
  EXPECT_FALSE(workspace.hasPendingFile);
  // Activation would open a file still pending, so the labels must read the same after it.
  main->FormActivate();
  EXPECT_EQ(main->BMPFileName.Caption(), c.bmpLoaded);
  EXPECT_EQ(main->EPAFileName.Caption(), c.epaLoaded);
  EXPECT_TRUE(errors.empty());
}

// The extension picks the side, not the panel under the mouse: logo.epa on the BMP panel loads the
// EPA side. With one.BMP, two.bmp and three.bmp the first two open in turn, so the label ends at
// two.bmp.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedFiles,
    ::testing::Values(
        DropCase{"BmpAndEpaLoadBothSides", Side::Bmp, {"pic.bmp", "logo.epa"}, "Loaded :pic.bmp", "Loaded :logo.epa"},
        DropCase{"OnlyTheFirstTwoOfThree", Side::Epa, {"pic.bmp", "logo.epa", "late.lay"}, "Loaded :pic.bmp",
                 "Loaded :logo.epa"},
        DropCase{"ThirdBitmapIgnored", Side::Bmp, {"one.BMP", "two.bmp", "three.bmp"}, "Loaded :two.bmp", "Loaded :"},
        DropCase{"MixedCaseBmpOpensNothing", Side::Bmp, {"odd.Bmp"}, "Loaded :", "Loaded :"},
        DropCase{"MixedCaseEpaOpensNothing", Side::Epa, {"odd.Epa"}, "Loaded :", "Loaded :"},
        DropCase{"UnknownThenBitmap", Side::Epa, {"notes.txt", "pic.bmp"}, "Loaded :pic.bmp", "Loaded :"},
        DropCase{"EpaOnTheBmpPanel", Side::Bmp, {"logo.epa"}, "Loaded :", "Loaded :logo.epa"},
        DropCase{"EveryEpaKindInBothCases", Side::Epa, {"a.BIT", "b.lay"}, "Loaded :", "Loaded :b.lay"},
        DropCase{"UpperBinAndLowerBit", Side::Bmp, {"c.bit", "d.BIN"}, "Loaded :", "Loaded :d.BIN"},
        DropCase{"UpperLayAndEpa", Side::Epa, {"e.LAY", "f.EPA"}, "Loaded :", "Loaded :f.EPA"}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(Panels, FirstOfTwoDroppedFilesIsOpenedBeforeTheSecond) {
  Start();
  OpenBmp("older.bmp", Bitmap(136, 84));
  main->BMPtoEPAButtonClick();  // an unsaved EPA picture: opening the first file asks about it
  ASSERT_TRUE(workspace.epaUnsaved);
  WriteFile("pic.bmp", fixtures::BmpFile(Bitmap(136, 84)));
  WriteFile("logo.epa", fixtures::Epa2File(Epa2(136, 84)));
  std::vector<std::string> shown;
  std::string bmpWhileAsked;
  // Runs while the question is up, which lets it record what the BMP label shows at that moment.
  // It captures locals by reference, so it must not stay installed after they are gone.
  platform::SetMessageDialogScript([&](const std::string& text, MessageKind, unsigned) {
    shown.push_back(text);
    bmpWhileAsked = main->BMPFileName.Caption();
    // Declining lets the open go on without a save dialog.
    return MessageResult::No;
  });
  Drop(Side::Epa, {"logo.epa", "pic.bmp"});
  RefuseDialogs();
  EXPECT_EQ(shown, (std::vector<std::string>{"There is unsaved EPA picture.\r\nSave it first?"}));
  EXPECT_EQ(bmpWhileAsked, "Loaded :older.bmp");  // the second file waits for the first
  EXPECT_EQ(main->EPAFileName.Caption(), "Loaded :logo.epa");
  EXPECT_EQ(main->BMPFileName.Caption(), "Loaded :pic.bmp");
  EXPECT_FALSE(workspace.epaUnsaved);
}

// ---- The grid ----------------------------------------------------------------------

struct GridCase {
  int width;
  int height;
  int bitCount;
};
std::string GridName(const GridCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bitCount) + "bit";
}
void PrintTo(const GridCase& c, std::ostream* out) { *out << GridName(c); }


class Grid : public Panels, public ::testing::WithParamInterface<GridCase> {
 protected:
  // The colour the file gives pixel (x, y).
  static COLORREF FileColour(const fixtures::BmpSpec& layout, int x, int y) {
    const int stored = layout.stored(x, y);
    // In a one-bit file the value picks between two colours, 0 for black and 1 for white.
    if (layout.bitCount == 1) return stored & 1 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    const auto& c = fixtures::kStandardColours[stored & 15];
    return RGB(c[0], c[1], c[2]);
  }

  // Compares every shown pixel with the file's colour, inverted on the grid
  // lines (rows that are positive multiples of 14, columns of 8) except where
  // two lines cross.
  void ExpectShown(const fixtures::BmpSpec& layout, bool grid) {
    const platform::ImageControl& image = bmpPanel->ImageBMP();
    int wrong = 0;
    for (int y = 0; y < layout.height; ++y) {
      for (int x = 0; x < layout.width; ++x) {
        // Row 0 and column 0 carry no line. A 136 x 84 picture has rows 14 to 70 and columns 8 to
        // 128, that is 5 and 16 lines.
        const bool onRow = y > 0 && y % 14 == 0;
        const bool onColumn = x > 0 && x % 8 == 0;
        COLORREF expected = FileColour(layout, x, y);
        // True on exactly one line: (8, 13) is inverted, while at the crossing (8, 14) two
        // inversions cancel out. The mask flips red, green and blue and leaves the top byte of the
        // COLORREF alone.
        if (grid && onRow != onColumn) expected ^= 0xFFFFFF;
        // Counts each wrong pixel but reports only the first five, so a badly drawn picture does
        // not flood the log.
        if (image.Pixel(x, y) != expected && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << image.Pixel(x, y) << ", expected "
                        << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_P(Grid, InvertsTheCellLinesAndRestoresEveryPixel) {
  const GridCase& c = GetParam();
  Start();
  SendMessageA(main->DisableMessages.Handle(), BM_SETCHECK, BST_CHECKED, 0);
  fixtures::BmpSpec layout = Bitmap(c.width, c.height);
  layout.bitCount = static_cast<std::uint16_t>(c.bitCount);
  // One bit holds only 0 and 1, so the sixteen-value pattern is replaced by blocks three pixels
  // wide that swap on each row.
  if (c.bitCount == 1) layout.stored = [](int x, int y) { return (x / 3 + y) % 2; };
  {
    ScriptedBoxes boxes;
    if (c.width > 136 || c.height > 126) boxes.Expect(kNoEpa1, MessageKind::Information, kButtonYes, MessageResult::Yes);
    OpenBmp("grid.bmp", layout);
  }
  ASSERT_TRUE(main->ShowGird.Enabled());
  // Checks the plain picture first, so a later mismatch can be put down to the grid.
  ExpectShown(layout, false);

  // Unlike BM_SETCHECK, BM_CLICK acts like a user's click and sends the notification, which is
  // what gets the grid drawn.
  SendMessageA(main->ShowGird.Handle(), BM_CLICK, 0, 0);
  ASSERT_TRUE(main->ShowGird.Checked());
  ExpectShown(layout, true);

  // The grid is drawn on the shown copy only: the saved file is the file read.
  ScriptedDialogs dialogs;
  dialogs.Expect(true, Path("saved.bmp"));
  main->SaveBMPClick();
  // Compares the whole file byte for byte, while the grid is still on the screen.
  EXPECT_EQ(ReadFile("saved.bmp"), fixtures::BmpFile(layout));

  SendMessageA(main->ShowGird.Handle(), BM_CLICK, 0, 0);
  ASSERT_FALSE(main->ShowGird.Checked());
  ExpectShown(layout, false);
}

// 150 x 91 is a multiple of neither 8 nor 14, so its last column and row of cells are cut short.
// It is also wider than 136 and raises the EPA 1.0 notice.
INSTANTIATE_TEST_SUITE_P(Sizes, Grid,
                         ::testing::Values(GridCase{136, 84, 4}, GridCase{136, 126, 4}, GridCase{150, 91, 4},
                                           GridCase{136, 84, 1}),
                         [](const ::testing::TestParamInfo<GridCase>& info) { return GridName(info.param); });

TEST_F(Panels, PictureOpenedWhileTheGridIsOnArrivesWithTheGrid) {
  Start();
  OpenBmp("first.bmp", Bitmap(136, 84));
  SendMessageA(main->ShowGird.Handle(), BM_CLICK, 0, 0);
  ASSERT_TRUE(main->ShowGird.Checked());
  fixtures::BmpSpec plain = Bitmap(136, 84);
  plain.stored = [](int, int) { return 0; };  // all black: grid pixels turn white
  OpenBmp("second.bmp", plain);
  const platform::ImageControl& image = bmpPanel->ImageBMP();
  // The four points cover the four cases in turn: on a row line only, on a column line only, on a
  // crossing, and off the grid.
  EXPECT_EQ(image.Pixel(3, 14), RGB(255, 255, 255));
  EXPECT_EQ(image.Pixel(8, 3), RGB(255, 255, 255));
  EXPECT_EQ(image.Pixel(8, 14), RGB(0, 0, 0));
  EXPECT_EQ(image.Pixel(3, 3), RGB(0, 0, 0));
  // The same through EPA to BMP.
  OpenEpa("logo.epa", Epa2(136, 84));
  // The grid is still ticked, so the converted bitmap must arrive with it too. The image reference
  // taken above now reads the new picture.
  main->EPAtoBMPButtonClick();
  // Pixel (1, 14) of the EPA picture is colour 1 (dark red); on the grid line it shows inverted.
  EXPECT_EQ(image.Pixel(1, 14), RGB(128, 0, 0) ^ 0xFFFFFF);
  // One row above the line: (1 + 13) % 8 = 6 gives colour 1 as well, but 13 is no multiple of 14,
  // so the colour stays as it is.
  EXPECT_EQ(image.Pixel(1, 13), RGB(128, 0, 0));
}

}  // namespace
}  // namespace vexillor::testing
