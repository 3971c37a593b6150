/*
 * Runs the main window: it opens and saves a bitmap and an EPA logo, converts one into the other
 * and keeps the options in the registry. The picture data passes through the shared workspace,
 * whose streams, pixel grid and bitmap image the codec functions fill and read, with the window as
 * their host for messages. Opening or converting enables the buttons that need the result, and
 * ResetBmpSide and ResetEpaSide disable them again. Conversions raise bmpUnsaved or epaUnsaved and
 * successful saves lower them; these flags decide the questions asked before a picture is replaced
 * or the window closes. A path from the command line or from another process waits in pendingFile
 * until FormActivate opens it.
 */
#include "window/convert.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <stdexcept>

#include "codec/conversions.h"
#include "codec/epa2_256.h"
#include "codec/file_output.h"
#include "codec/messages.h"
#include "codec/paths.h"
#include "codec/version.h"
#include "about/about.h"
#include "install/registration.h"
#include "install/hand_over.h"
#include "platform/application.h"
#include "platform/shell.h"
#include "window/magnetic.h"
#include "window/panels.h"

namespace vexillor::window {

// Set at the start of the constructor's body and cleared by the destructor, so it is null whenever
// no main window exists.
TVexillorForm* VexillorForm = nullptr;

namespace {

using platform::Application;
using platform::Color;
using platform::Rect;

constexpr char kHelpHint[] = "Program Help ...\n\r(in HTML format)";
// Said of an EPA 2.0 logo of 256 colours, which the EPA panel shows but the
// window's conversions cannot hold.
constexpr char k256ColourLogo[] =
    "\"%s\" is an EPA 2.0 logo of 256 colours.\r\n"
    "This window shows it, but cannot convert it:\r\n"
    "vexillor-cli (convert, fit --colours 256)\r\n"
    "and the web page do.";
// Shown by CheckFonts as soon as one of the two families is missing, not just when both are.
constexpr char kFontWarning[] =
    "Warning!\r\nThere is no system font: \"Arial\" or \"Times New Roman\".\r\nSome texts might be show incorectly!";
constexpr char kDisableDialogsQuestion[] = "This will switch-off ALL confirmation messages!\r\nAre you sure?";
constexpr char kUnsavedEpaOnClose[] = "There is unsaved EPA picture!\r\nSave it first?";
constexpr char kUnsavedBmpOnClose[] = "There is unsaved BMP picture!\r\nSave it first?";
constexpr char kStillUnsaved[] = "There is STILL unsaved EPA or BMP picture!!!\r\nDo you really want to quit?";
constexpr char kDamagedProgram[] =
    "The program file \"%s\" is damaged: its checksum does not match.\r\nQuit now?";
constexpr char kSettingsKey[] = "Software\\Vexillor";

// When set, it replaces the real check in CheckProgramFile, both for the question at the first
// activation and for the line in the About box.
std::function<SelfCheckResult()> selfCheckScript;

// The application title is read here, so it must be set before the window is constructed. The
// client size just holds the layout: the EPA panel ends at 324 + 154 = 478 of 481 across, the
// lower groups at 208 + 77 = 285 of 290 down.
platform::Form::Options MainWindowOptions() {
  platform::Form::Options o;
  o.className = "TVexillorForm";
  o.caption = Application::Instance().Title();
  o.border = platform::BorderStyle::Single;
  o.icons = platform::BorderIcons{true, true, false};
  o.clientWidth = 481;
  o.clientHeight = 290;
  o.font = platform::FontSpec{};  // Arial, -11
  return o;
}

platform::FontSpec Bold(Color color) {
  platform::FontSpec f;
  f.bold = true;
  f.color = color;
  return f;
}

platform::FontSpec Plain(Color color) {
  platform::FontSpec f;
  f.color = color;
  return f;
}

// A picture from the program's resources, as a bitmap the caller owns.
HBITMAP LoadResourceBitmap(const char* name) {
  // The null module is the running program itself, and the zero sizes ask for the picture in the
  // size it has in the resource.
  return static_cast<HBITMAP>(
      LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// A picture that is not in the resources leaves the button without a glyph instead of failing. The
// bitmap belongs to this function, which deletes it after handing it to the button.
void SetGlyphFromResource(platform::SpeedButton& button, const char* name) {
  HBITMAP bitmap = LoadResourceBitmap(name);
  if (bitmap == nullptr) return;
  button.SetGlyph(bitmap);
  DeleteObject(bitmap);
}

// Nothing restores the cursor by itself: a command that returns early after Hourglass has to call
// Arrow on that path too.
void Hourglass() { Application::Instance().SetProgramCursor(platform::kCursorHourGlass); }
void Arrow() { Application::Instance().SetProgramCursor(platform::kCursorDefault); }

// Pixels("Height : ", 84) gives "Height : 84 pixels".
std::string Pixels(const char* label, std::int32_t value) { return label + std::to_string(value) + " pixels"; }
std::string Bytes(std::size_t size) { return "File size : " + std::to_string(size) + " bytes"; }

// Reads the size from the directory data without opening the file. A failure gives 0, which cannot
// be told from an empty file.
std::uintmax_t FileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The path with `extension` appended when its last component has none.
std::string WithExtension(const std::string& path, const char* extension) {
  // With ".bmp", "logo" becomes "logo.bmp", while "logo.txt" keeps the extension the user typed.
  return ExtensionOf(path).empty() ? path + extension : path;
}

// Marks the two wanted families as found. A family may be enumerated once per
// character set, so each counts once however often it comes.
int CALLBACK FindWantedFonts(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
  // data carries the address of the two-element array in CheckFonts: element 0 stands for Times
  // New Roman, element 1 for Arial.
  auto* found = reinterpret_cast<bool*>(data);
  if (lstrcmpA(font->lfFaceName, "Times New Roman") == 0) found[0] = true;
  if (lstrcmpA(font->lfFaceName, "Arial") == 0) found[1] = true;
  // A nonzero answer lets the enumeration go on to the next font.
  return 1;
}

}  // namespace

namespace {

// A file's bytes as a read-only view of the file itself: the pages come from
// the file cache as they are read, where a copy would first have to be given
// fresh memory (which costs more than the reading here).
class MappedFile {
 public:
  // A failing step simply returns and leaves data_ null, which is how the caller learns of it.
  // What was opened until then is closed by the destructor.
  explicit MappedFile(const std::string& path) {
    // While the view exists, others may read, rename or delete the file but not open it for
    // writing, so the bytes cannot be rewritten through a new handle during the sum.
    file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    // Windows cannot map an empty file. The limit of 1 GiB keeps the size within a 32-bit size_t
    // and the view within reach of a 32-bit address space.
    if (!GetFileSizeEx(file_, &size) || size.QuadPart <= 0 || size.QuadPart > (LONGLONG{1} << 30)) return;
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ == nullptr) return;
    data_ = static_cast<const std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    // The size is set only together with the data, so data that is not null means at least one
    // byte.
    if (data_ != nullptr) size_ = static_cast<std::size_t>(size.QuadPart);
  }
  ~MappedFile() {
    // Released in the reverse of the order in which they were acquired: the view, the mapping,
    // then the file.
    if (data_ != nullptr) UnmapViewOfFile(data_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  // The start values match what each call returns on failure: CreateFileA gives
  // INVALID_HANDLE_VALUE, CreateFileMappingA gives null. The destructor tests each handle against
  // its own value.
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

// Compares nothing itself: it delivers the checksum in the PE header and the one worked out from
// the bytes. On false, for a file that cannot be mapped or is not a PE file, both results are left
// untouched.
bool ProgramFileChecksums(const std::string& path, std::uint32_t& stored, std::uint32_t& computed) {
  const MappedFile file(path);
  const std::uint8_t* data = file.Data();
  const std::size_t size = file.Size();
  if (data == nullptr) return false;
  // Reads a little-endian value: the bytes 50 45 00 00 give 0x00004550. The top byte is cast
  // before its shift, because shifting it by 24 as an int could reach the sign bit. There is no
  // range check, so the caller must have tested the size first.
  const auto read32 = [data](std::size_t at) {
    return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16) |
           static_cast<std::uint32_t>(data[at + 3]) << 24;
  };
  // The offset of the PE header takes the four bytes from 0x3C to 0x3F, so 0x40 bytes are the
  // least that make the next read valid.
  if (size < 0x40 || data[0] != 'M' || data[1] != 'Z') return false;
  const std::size_t pe = read32(0x3C);
  // The signature, the file header, and the optional header up to CheckSum.
  const std::size_t field = pe + 4 + 20 + 64;
  // The test pe > size comes first so that size - pe cannot wrap round. From pe on, 4 + 20 + 64 +
  // 4 = 92 bytes must exist, the last four being the checksum. Until this has passed, field must
  // not be used to read: for pe = 0x80 it is 0xD8.
  if (pe > size || size - pe < 4 + 20 + 64 + 4 || read32(pe) != 0x00004550) return false;
  stored = read32(field);
  // The sum of the file's 16-bit words with the carries added back in (a
  // ones' complement sum), the bytes of the field counted as zero and a last
  // odd byte as the low half of a word. The words are summed wide and the
  // carries folded in at the end, which gives the same sum as folding after
  // every word.
  const auto byteAt = [&](std::size_t i) -> std::uint64_t {
    return i >= size || (i >= field && i < field + 4) ? 0 : data[i];
  };
  // Leaves out the test for the field that byteAt makes on each byte, so it may be used only on
  // ranges that do not touch the field.
  const auto plainWords = [data](std::size_t from, std::size_t to) {  // [from, to), both even
    std::uint64_t wide = 0;
    for (std::size_t i = from; i < to; i += 2) wide += static_cast<std::uint32_t>(data[i] | data[i + 1] << 8);
    return wide;
  };
  // Words wholly before the field, those touching it, and those after it.
  const std::size_t before = field & ~std::size_t{1};
  // An even field at 0xD8 gives words from 0xD8 up to 0xDC, two in all. An odd one at 0xD9 gives
  // 0xD8 up to 0xDE, three words, of which the first and the last share a byte with the
  // neighbouring data. The cap at the even part of the size leaves a last odd byte for its own
  // step.
  const std::size_t after = std::min((field + 4 + 1) & ~std::size_t{1}, size & ~std::size_t{1});
  std::uint64_t wide = plainWords(0, std::min(before, size & ~std::size_t{1}));
  // The shift binds tighter than the |, so the second byte becomes the high half of the word.
  for (std::size_t i = before; i < after; i += 2) wide += byteAt(i) | byteAt(i + 1) << 8;
  if (after < (size & ~std::size_t{1})) wide += plainWords(after, size & ~std::size_t{1});
  if (size % 2 != 0) wide += data[size - 1];
  while (wide > 0xFFFF) wide = (wide & 0xFFFF) + (wide >> 16);
  // The loop ends with a value of at most 16 bits: 0x2FFFF folds to 0x10001 and that to 0x0002.
  // The file's length is then added, so it counts in the result as well.
  computed = static_cast<std::uint32_t>(wide) + static_cast<std::uint32_t>(size);
  return true;
}

// Damaged needs two checksums that were really read and differ. A path that cannot be found, a
// file that cannot be mapped and one that is no PE file all give NotChecked, so a failure of the
// check itself does not alarm the user.
SelfCheckResult CheckProgramFile() {
  if (selfCheckScript) return selfCheckScript();
  char path[MAX_PATH] = {};
  if (GetModuleFileNameA(nullptr, path, MAX_PATH) == 0) return SelfCheckResult::NotChecked;
  std::uint32_t stored = 0, computed = 0;
  if (!ProgramFileChecksums(path, stored, computed)) return SelfCheckResult::NotChecked;
  // A file the build did not stamp carries no checksum to compare with.
  if (stored == 0) return SelfCheckResult::NotChecked;
  return stored == computed ? SelfCheckResult::Sound : SelfCheckResult::Damaged;
}

// An empty function brings the real check back.
void SetSelfCheckScript(std::function<SelfCheckResult()> script) { selfCheckScript = std::move(script); }

// C++ initialises members in the order the class declares them, whatever the order of this list,
// so a panel has to be declared before the controls that take it as parent. The rectangles are
// relative to that parent: OpenBMP and OpenEPA share 8, 19 but stand in different panels.
TVexillorForm::TVexillorForm(const std::vector<std::string>& arguments)
    : Form(MainWindowOptions()),
      BMPPanel(*this, Rect{4, 4, 154, 193}, " BMP Image "),
      ControlPanel(*this, Rect{164, 4, 153, 193}, " Control Panel "),
      EPAPanel(*this, Rect{324, 4, 154, 193}, " EPA Image"),
      GroupBox1(*this, Rect{4, 208, 253, 77}, " Operate "),
      GroupBox2(*this, Rect{268, 208, 209, 77}, " Options "),
      OpenBMP(BMPPanel, Rect{8, 19, 67, 45}, "&Open BMP"),
      SaveBMP(BMPPanel, Rect{80, 19, 67, 45}, "Save B&MP"),
      BMPInfoPanel(BMPPanel, Rect{8, 68, 137, 113}, " BMP Info "),
      BMPWidth(BMPInfoPanel, Rect{5, 20, 39, 14}, " Width  :"),
      BMPHeight(BMPInfoPanel, Rect{7, 36, 36, 14}, "Height :"),
      BMPBPP(BMPInfoPanel, Rect{7, 52, 55, 14}, "No. colors :"),
      BMPFileSize(BMPInfoPanel, Rect{7, 68, 45, 14}, "File size :"),
      BMPFileName(BMPInfoPanel, Rect{7, 92, 42, 14}, "Loaded :"),
      BMPtoEPAButton(ControlPanel, Rect{11, 20, 129, 35}, "&b"),
      EPAtoBMPButton(ControlPanel, Rect{11, 63, 129, 35}, "&e"),
      EPAtoEPAButton(ControlPanel, Rect{11, 105, 129, 35}, "&p"),
      GroupBox3(ControlPanel, Rect{11, 144, 128, 41}, " EPA-Logo version "),
      RadioAWBM1(GroupBox3, Rect{13, 17, 37, 17}, "&1.0"),
      RadioAWBM2(GroupBox3, Rect{73, 17, 41, 17}, "&2.0"),
      OpenEPA(EPAPanel, Rect{8, 19, 67, 45}, "Ope&n EPA"),
      SaveEPA(EPAPanel, Rect{80, 19, 67, 45}, "&Save EPA"),
      EPAInfoPanel(EPAPanel, Rect{8, 68, 137, 113}, " EPA Info "),
      EPAWidth(EPAInfoPanel, Rect{5, 20, 39, 14}, " Width  :"),
      EPAHeight(EPAInfoPanel, Rect{7, 36, 36, 14}, "Height :"),
      EPAVersion(EPAInfoPanel, Rect{7, 52, 44, 14}, "Version :"),
      EPAFileSize(EPAInfoPanel, Rect{7, 68, 45, 14}, "File size :"),
      EPAFileName(EPAInfoPanel, Rect{7, 92, 42, 14}, "Loaded :"),
      ToolButton1(GroupBox1, Rect{16, 20, 67, 45}, "&Quit"),
      ToolButton2(GroupBox1, Rect{92, 20, 67, 45}, "&Help"),
      ToolButton3(GroupBox1, Rect{168, 20, 67, 45}, "&About"),
      ShowGird(GroupBox2, Rect{8, 16, 106, 17}, "Sho&w grid lines"),
      DisableMessages(GroupBox2, Rect{113, 35, 93, 17}, "Disable dialo&gs"),
      DisableHints(GroupBox2, Rect{113, 17, 92, 17}, "&Disable hints"),
      SaveSettings(GroupBox2, Rect{9, 54, 105, 17}, "Sa&ve settings"),
      FlatButtons(GroupBox2, Rect{113, 54, 92, 17}, "&Flat buttons"),
      MagneticPanels(GroupBox2, Rect{8, 35, 104, 17}, "Dock &windows") {
  VexillorForm = this;

  // ---- Design-time state of the controls ----------------------------------
  BMPPanel.SetFont(Bold(platform::kClBlack));
  ControlPanel.SetFont(Bold(platform::kClRed));
  EPAPanel.SetFont(Bold(platform::kClWindowText));
  GroupBox1.SetFont(Bold(platform::kClMaroon));
  GroupBox2.SetFont(Bold(platform::kClTeal));
  GroupBox3.SetFont(Bold(platform::kClBlack));
  BMPInfoPanel.SetFont(Plain(platform::kClBlack));
  EPAInfoPanel.SetFont(Plain(platform::kClWindowText));
  for (platform::Label* label : {&BMPWidth, &BMPHeight, &BMPBPP, &BMPFileSize}) label->SetFont(Plain(platform::kClBlack));
  for (platform::Label* label : {&EPAWidth, &EPAHeight, &EPAVersion, &EPAFileSize}) {
    label->SetFont(Plain(platform::kClWindowText));
  }
  // These two need hints because SetFileLabel puts the full path there, while the caption has just
  // the file name.
  for (platform::Label* label : {&BMPFileName, &EPAFileName}) {
    label->SetFont(Plain(platform::kClBlue));
    label->SetShowHint(true);
  }
  for (platform::CheckBox* box : {&ShowGird, &DisableMessages, &DisableHints, &SaveSettings, &FlatButtons, &MagneticPanels}) {
    box->SetFont(Plain(platform::kClBlack));
    box->SetShowHint(true);
  }
  RadioAWBM1.SetFont(Plain(platform::kClWindowText));
  RadioAWBM2.SetFont(Plain(platform::kClWindowText));

  // A null glyph means that the picture is not set in this loop: the EPA buttons get theirs from
  // the BMP buttons in step 9.
  struct ButtonSetup {
    platform::SpeedButton* button;
    const char* hint;
    const char* glyph;
  };
  const ButtonSetup buttons[] = {
      {&OpenBMP, "Open BMP image", "GLYPH_OPEN"},
      {&SaveBMP, "Save BMP image", "GLYPH_SAVE"},
      {&OpenEPA, "Open EPA image", nullptr},
      {&SaveEPA, "Save EPA image", nullptr},
      {&BMPtoEPAButton, "Convert BMP image to EPA Image", "GLYPH_BMPTOEPA"},
      {&EPAtoBMPButton, "Convert EPA image to BMP Image", "GLYPH_EPATOBMP"},
      {&EPAtoEPAButton, "Convert EPA Image to another format", "GLYPH_EPATOEPA"},
      {&ToolButton1, "Exit program", "GLYPH_QUIT"},
      {&ToolButton2, "", "GLYPH_HELP"},
      {&ToolButton3, "About Vexillor ...", "GLYPH_ABOUT"},
  };
  for (const ButtonSetup& setup : buttons) {
    setup.button->SetHint(setup.hint);
    setup.button->SetShowHint(true);
    if (setup.glyph != nullptr) SetGlyphFromResource(*setup.button, setup.glyph);
  }
  for (platform::SpeedButton* button : {&OpenBMP, &SaveBMP, &OpenEPA, &SaveEPA, &ToolButton1, &ToolButton2, &ToolButton3}) {
    button->SetLayout(platform::SpeedButton::GlyphLayout::Top);
  }
  // The conversion buttons show only their picture: the accelerator letter is
  // drawn one pixel high in the button's own colour.
  for (platform::SpeedButton* button : {&BMPtoEPAButton, &EPAtoBMPButton, &EPAtoEPAButton}) {
    platform::FontSpec hidden;
    hidden.height = -1;
    hidden.color = platform::kClBtnFace;
    button->SetFont(hidden);
    button->SetSpacing(0);
  }

  RadioAWBM1.SetHint("Older EPA format (for Award BIOS 4.5xPG)");
  RadioAWBM2.SetHint("New EPA format (for Award BIOS >ver.4.5x)");
  RadioAWBM1.SetShowHint(true);
  RadioAWBM2.SetShowHint(true);
  // Version 2.0 is the starting choice and the one SetEpa1Allowed falls back to. Both buttons stay
  // disabled until there is a bitmap to convert.
  RadioAWBM2.SetChecked(true);
  RadioAWBM1.SetEnabled(false);
  RadioAWBM2.SetEnabled(false);

  ShowGird.SetHint("Show/hide grid lines on BMP picture");
  MagneticPanels.SetHint("Disable/enable 'magnet' between panels and main program window");
  SaveSettings.SetHint("Save settings on exit");
  DisableHints.SetHint("Disable/enable application hints");
  DisableMessages.SetHint("Disable/enable ALL of confirmation dialogs");
  FlatButtons.SetHint("Switch 3D/flat buttons");
  // Enabled once the BMP side has a picture for the grid, by OpenBMPClick or EPAtoBMPButtonClick.
  ShowGird.SetEnabled(false);
  // These two ticks are starting values; LoadSettings may change them below.
  SaveSettings.SetChecked(true);
  FlatButtons.SetChecked(true);

  OpenBMPFileDialog.filter = "All supported bitmap files (*.bmp, *dib)|*.bmp;*.dib";
  SaveBMPFileDialog.filter = "Bitmap files (*.bmp)|*.bmp";
  SaveBMPFileDialog.overwritePrompt = true;
  OpenEPAFileDialog.filter =
      "BIOS logo files [*.epa, *.bin, *.bit, *.lay]|*.epa; *.bin; *.bit; *.lay|EPA files (*.epa)|*.epa|BIT files "
      "(*.bit)|*.bit|LAY files (*.lay)|*.lay|BIN files (*.bin)|*.bin";
  OpenEPAFileDialog.overwritePrompt = true;
  SaveEPAFileDialog.filter = "EPA files [*.epa]|*.epa";
  SaveEPAFileDialog.overwritePrompt = true;
  SaveEPAFileDialog.noReadOnlyReturn = true;

  // ---- Handlers -------------------------------------------------------------
  OpenBMP.OnClick = [this] { OpenBMPClick(); };
  SaveBMP.OnClick = [this] { SaveBMPClick(); };
  OpenEPA.OnClick = [this] { OpenEPAClick(); };
  SaveEPA.OnClick = [this] { SaveEPAClick(); };
  BMPtoEPAButton.OnClick = [this] { BMPtoEPAButtonClick(); };
  EPAtoBMPButton.OnClick = [this] { EPAtoBMPButtonClick(); };
  EPAtoEPAButton.OnClick = [this] { EPAtoEPAButtonClick(); };
  ToolButton1.OnClick = [this] { ExitProgram(); };
  ToolButton2.OnClick = [this] { ShowHelp(); };
  ToolButton3.OnClick = [this] { AboutVexillor(); };
  ShowGird.OnClick = [this] { ShowGirdClick(); };
  MagneticPanels.OnClick = [this] { MagneticPanelsClick(); };
  DisableHints.OnClick = [this] { DisableHintsClick(); };
  FlatButtons.OnClick = [this] { FlatButtonsClick(); };
  // Bound to the release of the mouse instead of the click, so that ticking the box from the
  // stored settings does not raise the question.
  DisableMessages.OnMouseUp = [this](platform::MouseButton) { DisableMessagesMouseUp(); };

  // ---- Creation ---------------------------------------------------------------
  // 1-3: panel offset, caption from the application title, the hint window.
  bmpPanelOffset = POINT{0, 0};
  SetCaption(Application::Instance().Title());
  Application::Instance().Hints();

  // 4: the program's records (each one it may not write is skipped), then
  // the settings. A registry error is reported and the creation goes on:
  // every command needs what the steps below make.
  try {
    // Both steps share one registry object and one try block: if RegisterProgram throws, the
    // settings are not loaded and the boxes keep the state given above.
    platform::Registry registry;
    install::RegisterProgram(registry, install::ProgramPath());
    LoadSettings(registry);
  } catch (const std::exception& error) {
    Application::Instance().ShowException(error.what());
  }

  CheckFonts();                                   // 5
  CenterOnScreen();                               // 6
  // Called directly, because the buttons must take the state of the box even when loading the
  // settings did not change it.
  FlatButtonsClick();                             // 7
  Application::Instance().SetHintPause(1000);     // 8
  // Must follow the loop that loads the glyphs, since it takes them from the BMP buttons.
  OpenEPA.SetGlyph(OpenBMP.Glyph());              // 9
  SaveEPA.SetGlyph(SaveBMP.Glyph());
  workspace.bmpStream.Clear();                    // 10
  workspace.epaStream.Clear();
  ToolButton2.SetHint(kHelpHint);                 // 11
  for (platform::SpeedButton* b : {&BMPtoEPAButton, &EPAtoEPAButton, &EPAtoBMPButton, &SaveBMP, &SaveEPA}) {
    b->SetEnabled(false);                         // 12
  }
  workspace.codecFailed = false;                  // 13
  bmpPicture.Clear();                             // 14
  epaPicture.Clear();
  workspace.bmpUnsaved = false;                   // 15
  if (!arguments.empty()) {                       // 16
    // The first argument alone is used, and it is just noted here: the opening waits for
    // FormActivate.
    workspace.pendingFile = arguments.front();
    workspace.hasPendingFile = true;
  }
}

TVexillorForm::~TVexillorForm() {
  // The test leaves the pointer alone if another window has set it in the meantime.
  if (VexillorForm == this) VexillorForm = nullptr;
}

void TVexillorForm::FormDestroy() {
  bmpPicture.Clear();
  epaPicture.Clear();
  workspace.bmpStream.Clear();
  workspace.epaStream.Clear();
}

void TVexillorForm::CheckFonts() {
  bool found[2] = {false, false};
  HDC screen = GetDC(nullptr);
  // With no family name, Windows reports one font of each family, which is enough to look for two
  // names.
  EnumFontFamiliesA(screen, nullptr, FindWantedFonts, reinterpret_cast<LPARAM>(found));
  ReleaseDC(nullptr, screen);
  // Each bool adds 0 or 1, so the sum is 2 exactly when both families were found.
  const unsigned char count = static_cast<unsigned char>(found[0] + found[1]);
  if (count != 2) platform::ShowMessageDialog(kFontWarning, MessageKind::Plain, kButtonOk);
}

void TVexillorForm::CenterOnScreen() {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  const platform::Rect r = Bounds();
  // On a screen of 1024 by 768, a window of 487 by 315 goes to 512 - 243 = 269 and 384 - 157 =
  // 227. The two metrics describe the primary monitor.
  SetBounds(screenWidth / 2 - r.width / 2, screenHeight / 2 - r.height / 2, r.width, r.height);
}

// ---- Activation, hand-over, close ---------------------------------------------

void TVexillorForm::FormActivate() {
  if (!selfChecked_) {
    // Raised before the check, because closing the question box activates the window again and
    // would otherwise start the check a second time.
    selfChecked_ = true;
    if (CheckProgramFile() == SelfCheckResult::Damaged) {
      char path[MAX_PATH] = {};
      GetModuleFileNameA(nullptr, path, MAX_PATH);
      // Yes closes the window and leaves a waiting file unopened. No goes on as if the file were
      // sound, and the question does not come again in this run.
      if (ShowMessage(FormatWithName(kDamagedProgram, FileNameOf(path)), MessageKind::Confirmation,
                      kButtonYes | kButtonNo) == MessageResult::Yes) {
        Close();
        return;
      }
    }
  }
  OpenPendingFile();
}

void TVexillorForm::OpenPendingFile() {
  // Activation happens many times in a run; the flag makes a waiting path open just once, as both
  // open commands lower it.
  if (!workspace.hasPendingFile) return;
  // The extension alone chooses the side, in upper or lower case. What is in the file is examined
  // by the command that opens it.
  if (UpperCase(ExtensionOf(workspace.pendingFile)) == ".BMP") {
    OpenBMPClick();
  } else {
    OpenEPAClick();
  }
}

LRESULT TVexillorForm::FormHitTest(LRESULT platformAnswer) {
  const LRESULT answer = CaptionAsClient(platformAnswer);
  // Kept current on every pointer move and press, so that a drag of the main
  // window starts with the panels' present offsets.
  const platform::Rect me = Bounds();
  // With the main window at 100, 100 and the panel at 100, 400 the offset is 0, 300. Either panel
  // may be missing, hence the tests for null.
  if (Form2 != nullptr) bmpPanelOffset = POINT{Form2->Left() - me.left, Form2->Top() - me.top};
  if (Form3 != nullptr) epaPanelOffset = POINT{Form3->Left() - me.left, Form3->Top() - me.top};
  return answer;
}

void TVexillorForm::FormMouseDown(platform::MouseButton button, int x, int y) { DragMouseDown(button, x, y); }
void TVexillorForm::FormMouseMove(int x, int y) { DragMainWindow(*this, x, y); }
void TVexillorForm::FormMouseUp(platform::MouseButton, int, int) { DragMouseUp(); }
// Windows can take the capture away without a button release, for example when another window
// takes it. The drag has to end then too, or it would go on with no button held.
void TVexillorForm::FormCaptureLost() { DragMouseUp(); }

LRESULT TVexillorForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA && lParam != 0) {
    // The data of WM_COPYDATA is valid only while the message is handled, so the path is taken out
    // now and kept as a string.
    workspace.pendingFile = install::ReceiveHandOver(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    // An empty path leaves nothing to open, but the windows are still brought to the front below.
    workspace.hasPendingFile = !workspace.pendingFile.empty();
    // Called by hand, because a window that is already active gets no new activation to open the
    // file from.
    Guarded([this] { FormActivate(); });
    // Minimizing and restoring brings every window of the program to the front.
    Application& app = Application::Instance();
    if (!app.Minimized()) app.Minimize();
    if (app.Minimized()) app.Restore();
    return DefaultHandling(message, wParam, lParam);
  }
  return Form::HandleMessage(message, wParam, lParam);
}

// Answers whether the window may close. Cancel at either of the first two questions stops at once;
// No leaves the flag raised, so the third question follows. With the dialogs disabled nothing is
// asked and unsaved pictures are dropped.
bool TVexillorForm::FormCloseQuery() {
  // A save that fails while closing is reported and keeps the window open.
  try {
    bool close = true;
    if (!DisableMessages.Checked()) {
      if (workspace.epaUnsaved) {
        MessageResult answer = ShowMessage(kUnsavedEpaOnClose, MessageKind::Confirmation,
                                           kButtonYes | kButtonNo | kButtonCancel);
        if (answer == MessageResult::Cancel) return false;
        // Cancelling the save dialog returns without lowering epaUnsaved, so the last question
        // below still catches that picture.
        if (answer == MessageResult::Yes) SaveEPAClick();
      }
      if (workspace.bmpUnsaved) {
        MessageResult answer = ShowMessage(kUnsavedBmpOnClose, MessageKind::Confirmation,
                                           kButtonYes | kButtonNo | kButtonCancel);
        if (answer == MessageResult::Cancel) return false;
        if (answer == MessageResult::Yes) SaveBMPClick();
      }
      if (workspace.epaUnsaved || workspace.bmpUnsaved) {
        if (ShowMessage(kStillUnsaved, MessageKind::Confirmation, kButtonYes | kButtonNo) == MessageResult::No) {
          close = false;
        }
      }
    }
    // Reached also when the third question keeps the window open, so the settings may be written
    // several times in a run. After a Cancel they are not written.
    WriteSettings();
    return close;
  } catch (const std::exception& error) {
    Application::Instance().ShowException(error.what());
    return false;
  }
}

void TVexillorForm::ExitProgram() { Close(); }

void TVexillorForm::ShowHelp() {
  // From the program's own folder, where it is shipped: after a start by a
  // file association or a shortcut the current folder is somewhere else.
  const std::string help = install::ProgramDirectory() + "help.htm";
  platform::OpenDocument(Handle(), help);
}

void TVexillorForm::AboutVexillor() {
  // Made for this one showing and freed when it closes, also when showing it fails.
  std::string selfCheck;
  // Checked anew at every showing, unlike the check in FormActivate, which runs once.
  switch (CheckProgramFile()) {
    case SelfCheckResult::Sound:
      selfCheck = "Program file checked: sound";
      break;
    case SelfCheckResult::Damaged:
      selfCheck = "Program file damaged: its checksum does not match";
      break;
    case SelfCheckResult::NotChecked:
      selfCheck = "Program file not checked (it carries no checksum)";
      break;
  }
  const auto box = std::make_unique<about::TAboutBox>(Handle(), selfCheck, FlatButtons.Checked());
  box->ShowModal();
}

// ---- CodecHost ----------------------------------------------------------------

MessageResult TVexillorForm::ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) {
  return platform::ShowMessageDialog(text, kind, buttons);
}

bool TVexillorForm::MessagesDisabled() const { return DisableMessages.Checked(); }

// Forbidding version 1.0 also moves the choice to 2.0, so that a disabled button does not stay
// selected and decide the next conversion. Allowing it leaves the choice as it is.
void TVexillorForm::SetEpa1Allowed(bool allowed) {
  RadioAWBM1.SetEnabled(allowed);
  if (!allowed) RadioAWBM2.SetChecked(true);
}

// Expects the rendered bitmap in epaStream and its size in workspace.bmpImage. When the picture
// cannot be loaded it returns false, with the size labels unchanged.
bool TVexillorForm::ShowEpaRendering() {
  if (Form3 != nullptr) Form3->Show();
  if (!epaPicture.LoadFromStream(workspace.epaStream)) return false;
  if (Form3 != nullptr) {
    ShowInPanel(*Form3, epaPicture);
    Form3->ImageEPA().SetHeight(workspace.bmpImage.info.biHeight);
  }
  EPAWidth.SetCaption(Pixels(" Width : ", workspace.bmpImage.info.biWidth));
  EPAHeight.SetCaption(Pixels("Height : ", workspace.bmpImage.info.biHeight));
  return true;
}

void TVexillorForm::ArrowCursor() { Arrow(); }

// ---- The two sides ------------------------------------------------------------

void TVexillorForm::ResetBmpSide() {
  // Brings the labels, the buttons and the panel back to the state without a bitmap. It also
  // raises codecFailed, which OpenBMPClick lowers again before it reads the next file.
  BMPFileName.SetCaption("Loaded :");
  BMPWidth.SetCaption(" Width :");
  BMPHeight.SetCaption("Height :");
  BMPFileSize.SetCaption("File size :");
  BMPBPP.SetCaption("No. colors :");
  // The controls are of different classes, so the list has to name their common base; the compiler
  // could not deduce one type from the pointers.
  for (platform::Window* w : std::initializer_list<platform::Window*>{&ShowGird, &BMPtoEPAButton, &RadioAWBM1, &RadioAWBM2, &SaveBMP}) {
    w->SetEnabled(false);
  }
  BMPFileName.SetHint("");
  if (Form2 != nullptr) Form2->ResetPanel();
  workspace.codecFailed = true;
  workspace.bmpUnsaved = false;
}

void TVexillorForm::ResetEpaSide() {
  EPAWidth.SetCaption(" Width : ");
  EPAHeight.SetCaption("Height : ");
  EPAVersion.SetCaption("Version : ");
  EPAFileSize.SetCaption("File size :");
  EPAFileName.SetCaption("Loaded :");
  for (platform::SpeedButton* b : {&EPAtoEPAButton, &EPAtoBMPButton, &SaveEPA}) b->SetEnabled(false);
  EPAFileName.SetHint("");
  if (Form3 != nullptr) Form3->ResetPanel();
  workspace.codecFailed = true;
  // With the side empty there is nothing left to ask about before the next open or at closing.
  workspace.epaUnsaved = false;
}

void TVexillorForm::SetFileLabel(platform::Label& label, const std::string& path) {
  label.SetCaption("Loaded :" + FileNameOf(path));
  label.SetHint("Full path to file: " + path);
}

// ---- File commands --------------------------------------------------------------

void TVexillorForm::OpenBMPClick() {
  // 1-2: the pending path, or the dialog.
  OpenBMPFileDialog.fileName.clear();
  std::string path;
  // The text can outlive its use: OpenEPAClick lowers hasPendingFile but leaves the path in place.
  // The extension test below keeps such an EPA path out of the bitmap reader, and the dialog opens
  // instead.
  if (!workspace.pendingFile.empty()) {
    OpenBMPFileDialog.fileName = workspace.pendingFile;
    path = workspace.pendingFile;
    if (UpperCase(ExtensionOf(workspace.pendingFile)) != ".BMP") {
      OpenBMPFileDialog.fileName.clear();
      path.clear();
    }
  }
  if (path.empty()) {
    OpenBMPFileDialog.owner = Handle();
    // Cancelling here leaves the loaded picture, the labels and the flags as they were, since
    // nothing has been cleared yet.
    if (!platform::ShowOpenDialog(OpenBMPFileDialog, path)) return;
  }
  // 3: an unsaved bitmap.
  if (!DisableMessages.Checked() && workspace.bmpUnsaved) {
    // The opening goes on after either answer; No gives up the unsaved bitmap.
    if (ShowMessage(messages::kUnsavedBmpOnOpen, MessageKind::Confirmation, kButtonYes | kButtonNo) ==
        MessageResult::Yes) {
      SaveBMPClick();
    }
  }
  // 4-5: read the file.
  InitBmpHeader();
  // The grid also serves the EPA side and may still hold a larger picture, whose pixels would
  // remain around a smaller one.
  ClearPixelGrid();
  workspace.codecFailed = false;
  Hourglass();
  // Cleared before the file is read, so that a path that cannot be opened is not tried again at
  // the next activation.
  workspace.pendingFile.clear();
  workspace.hasPendingFile = false;
  workspace.bmpStream.Clear();
  if (!workspace.bmpStream.LoadFromFile(path)) {
    Arrow();
    ShowMessage(FormatWithName(messages::kFileAccessError, FileNameOf(path)), MessageKind::Error, kButtonOk);
    ResetBmpSide();
    workspace.codecFailed = true;
    return;
  }
  // 6: the acceptance rules.
  ReadBmpHeader();
  // No box is shown here, because the check gets the window as its host for messages.
  if (!CheckBmpHeader(path, *this)) {
    Arrow();
    return;
  }
  // 7: rows into the grid.
  ReadBmpRows();
  BmpToPixels();
  // 8: the picture as the file holds it.
  workspace.bmpStream.Seek(0);
  if (!bmpPicture.LoadFromStream(workspace.bmpStream)) {
    Arrow();
    ShowMessage(FormatWithName(messages::kNotBitmap, FileNameOf(path)), MessageKind::Error, kButtonOk);
    ResetBmpSide();
    return;
  }
  if (Form2 != nullptr) ShowInPanel(*Form2, bmpPicture);
  // 9-10: buttons and labels.
  SaveBMP.SetEnabled(true);
  BMPtoEPAButton.SetEnabled(true);
  // RadioAWBM1 is not touched here: whether version 1.0 may be chosen is set through
  // SetEpa1Allowed.
  RadioAWBM2.SetEnabled(true);
  SetFileLabel(BMPFileName, path);
  const BmpInfoHeader& info = workspace.bmpImage.info;
  BMPWidth.SetCaption(Pixels(" Width : ", info.biWidth));
  BMPHeight.SetCaption(Pixels("Height : ", info.biHeight));
  BMPBPP.SetCaption(info.biBitCount == 1 ? "No. colors : 2(1-bit color)" : "No. colors : 16(4-bit color)");
  BMPFileSize.SetCaption(Bytes(workspace.bmpStream.Size()));
  // 11-12.
  workspace.bmpUnsaved = false;
  workspace.codecFailed = false;
  ShowGird.SetEnabled(true);
  // The tick may come from the last picture or from the settings; running the handler applies it
  // to the new picture.
  if (ShowGird.Checked()) ShowGirdClick();
  Arrow();
}

void TVexillorForm::SaveBMPClick() {
  SaveBMPFileDialog.fileName = "BiosLogo.bmp";
  SaveBMPFileDialog.owner = Handle();
  std::string path;
  // Cancelling keeps bmpUnsaved raised, so the question comes again before the picture is lost.
  if (!platform::ShowSaveDialog(SaveBMPFileDialog, path)) return;
  path = WithExtension(path, ".bmp");
  std::string error;
  // The exception leaves before the flag is lowered, so a failed save still counts as unsaved.
  // FormCloseQuery catches it and keeps the window open.
  if (!bmpPicture.SaveToFile(path, error)) throw std::runtime_error(error);
  workspace.bmpUnsaved = false;
  BMPFileName.SetCaption("Loaded :" + FileNameOf(path));
  // The size is read back from disk, since the picture wrote the file itself and no stream here
  // knows its length.
  BMPFileSize.SetCaption(Bytes(static_cast<std::size_t>(FileSizeOf(path))));
  BMPFileName.SetHint("Full path to file: " + path);
}

void TVexillorForm::OpenEPAClick() {
  // 1-2: the pending path, or the dialog.
  OpenEPAFileDialog.fileName.clear();
  // Here the flag decides and not the text, because the text stays behind after an opening; an old
  // path would otherwise keep the dialog from appearing.
  if (workspace.hasPendingFile) OpenEPAFileDialog.fileName = workspace.pendingFile;
  std::string path = OpenEPAFileDialog.fileName;
  if (path.empty()) {
    OpenEPAFileDialog.owner = Handle();
    if (!platform::ShowOpenDialog(OpenEPAFileDialog, path)) return;
  }
  // 3: an unsaved EPA picture.
  if (!DisableMessages.Checked() && workspace.epaUnsaved) {
    if (ShowMessage(messages::kUnsavedEpaOnOpen, MessageKind::Confirmation, kButtonYes | kButtonNo) ==
        MessageResult::Yes) {
      SaveEPAClick();
    }
  }
  // 4-5: read the file.
  Hourglass();
  // Lowered before the load, so that a file that fails is not opened again at the next activation.
  workspace.hasPendingFile = false;
  workspace.epaStream.Clear();
  if (!workspace.epaStream.LoadFromFile(path)) {
    Arrow();
    ShowMessage(FormatWithName(messages::kFileAccessError, FileNameOf(path)), MessageKind::Error, kButtonOk);
    ResetEpaSide();
    workspace.codecFailed = true;
    return;
  }
  // 6: too short for any EPA picture.
  const std::size_t fileSize = workspace.epaStream.Size();
  if (fileSize < EpaMinFileSize) {
    ShowMessage(FormatWithName(messages::kInvalidEpa, FileNameOf(path)), MessageKind::Error, kButtonOk);
    ResetEpaSide();
    Arrow();
    return;
  }
  // Later firmware's logos of 256 colours: the EPA panel shows them in their
  // colours (as the 8-bit bitmap that holds them); the window's conversions
  // and Save, made for 16 colours, stay off, and the box says where to go.
  Epa2Logo256 logo256;
  if (ReadEpa2Logo256(workspace.epaStream.Data(), fileSize, logo256)) {
    // Comes first because it blanks the labels that are filled in below and turns off Save and the
    // conversions.
    ResetEpaSide();
    const std::vector<std::uint8_t> bitmap = WriteBitmap8(logo256);
    // The logo has been decoded into logo256, so the stream can be used again to carry the bitmap
    // to the picture.
    workspace.epaStream.Clear();
    workspace.epaStream.Write(bitmap.data(), bitmap.size());
    workspace.epaStream.Seek(0);
    if (Form3 != nullptr) Form3->Show();
    if (epaPicture.LoadFromStream(workspace.epaStream) && Form3 != nullptr) {
      ShowInPanel(*Form3, epaPicture);
      Form3->ImageEPA().SetHeight(logo256.height);
    }
    // Emptied so that the 8-bit bitmap does not remain where the conversions expect a rendering of
    // 16 colours.
    workspace.epaStream.Clear();
    EPAWidth.SetCaption(Pixels(" Width : ", logo256.width));
    EPAHeight.SetCaption(Pixels("Height : ", logo256.height));
    EPAVersion.SetCaption("Version : 2.0, 256 colours");
    EPAFileSize.SetCaption(Bytes(fileSize));
    SetFileLabel(EPAFileName, path);
    Arrow();
    ShowMessage(FormatWithName(k256ColourLogo, FileNameOf(path)), MessageKind::Information, kButtonOk);
    return;
  }
  // 7-8: size label, version.
  EPAFileSize.SetCaption(Bytes(fileSize));
  // Must come before the Clear below, as it looks at the bytes in the stream. The readers get the
  // path instead, and the stream is left free for the rendering.
  workspace.epaVersion = DetectEpaVersion(workspace.epaStream.Data(), fileSize);
  workspace.epaStream.Clear();
  // 9: read and render.
  ClearPixelGrid();
  if (workspace.epaVersion == "1.0") {
    ClearEpa1();
    ReadEpa1(path, *this);
    // A reader that fails has had the window to report through, so this path just restores the
    // cursor. A failure after the reading is reported in step 10.
    if (workspace.codecFailed) {
      Arrow();
      return;
    }
    Epa1ToPixels();
  } else {
    ClearEpa2();
    ReadEpa2(path, *this);
    if (workspace.codecFailed) {
      Arrow();
      return;
    }
    Epa2ToPixels();
  }
  BmpFromPixels(*this);
  // 10: a step after the read failed.
  if (workspace.codecFailed) {
    ShowMessage(FormatWithName(messages::kInvalidEpa, FileNameOf(path)), MessageKind::Error, kButtonOk);
    ResetEpaSide();
    Arrow();
    return;
  }
  // 11.
  EPAVersion.SetCaption("Version : " + workspace.epaVersion);
  SetFileLabel(EPAFileName, path);
  EPAtoBMPButton.SetEnabled(true);
  EPAtoEPAButton.SetEnabled(true);
  SaveEPA.SetEnabled(true);
  // The picture now equals the file it came from, so there is nothing to save.
  workspace.epaUnsaved = false;
  OpenEPAFileDialog.fileName.clear();
  Arrow();
}

void TVexillorForm::SaveEPAClick() {
  SaveEPAFileDialog.fileName = "BiosLogo.epa";
  SaveEPAFileDialog.owner = Handle();
  std::string path;
  if (!platform::ShowSaveDialog(SaveEPAFileDialog, path)) return;
  path = WithExtension(path, ".epa");
  MemoryStream file;
  // The whole file is built in memory before anything on disk is touched, which also gives the
  // size for the label.
  WriteEpaFile(file);
  std::string error;
  // As in SaveBMPClick, a failure leaves the flag raised and the labels unchanged.
  if (!WriteFileReplacing(path, file, error)) throw std::runtime_error(error);
  EPAFileSize.SetCaption(Bytes(file.Size()));
  SetFileLabel(EPAFileName, path);
  workspace.epaUnsaved = false;
}

// ---- Conversion commands ----------------------------------------------------------

void TVexillorForm::BMPtoEPAButtonClick() {
  // 1: an older, unsaved EPA picture.
  if (!DisableMessages.Checked() && Form3 != nullptr && Form3->ImageEPA().HasPicture() && workspace.epaUnsaved) {
    // Two questions: whether to replace the older picture, where anything but Yes ends the
    // command, and then whether to save it first, where No goes on without saving.
    if (ShowMessage(messages::kOlderEpa, MessageKind::Confirmation, kButtonYes | kButtonNo) != MessageResult::Yes) {
      return;
    }
    if (ShowMessage(messages::kUnsavedEpaOnOpen, MessageKind::Confirmation, kButtonYes | kButtonNo) ==
        MessageResult::Yes) {
      SaveEPAClick();
    }
  }
  // 2-4: the bitmap again, packed into the chosen version.
  Hourglass();
  // On failure the command ends before a label, a button or epaUnsaved is changed here.
  if (!PackBitmapAsEpa(RadioAWBM1.Checked() ? "1.0" : "2.0", *this)) {
    Arrow();
    return;
  }
  // 5-8: render, enable, label.
  BmpFromPixels(*this);
  SaveEPA.SetEnabled(true);
  EPAtoEPAButton.SetEnabled(true);
  EPAtoBMPButton.SetEnabled(true);
  EPAVersion.SetCaption("Version : " + workspace.epaVersion);
  // The new logo exists only in memory; SaveEPAClick puts the real size here.
  EPAFileSize.SetCaption("File size : ? (save first)");
  workspace.epaUnsaved = true;
  EPAFileName.SetCaption("Loaded :");
  // The hint still named the file loaded before, which this picture did not come from.
  EPAFileName.SetHint("");
  if (Form3 != nullptr) Form3->Show();
  Arrow();
}

void TVexillorForm::EPAtoBMPButtonClick() {
  // 1: an older, unsaved bitmap.
  if (!DisableMessages.Checked() && Form2 != nullptr && Form2->ImageBMP().HasPicture() && workspace.bmpUnsaved) {
    if (ShowMessage(messages::kOlderBmp, MessageKind::Confirmation, kButtonYes | kButtonNo) == MessageResult::No) {
      return;
    }
  }
  // 2: the EPA 1.0 choice.
  if (EpaTooLargeForEpa1()) {
    // The size does not stop the conversion to a bitmap. It just rules out version 1.0 for the way
    // back, so 2.0 is chosen.
    ShowMessage(messages::kImageNoEpa1, MessageKind::Information, kButtonOk);
    RadioAWBM1.SetEnabled(false);
    RadioAWBM2.SetChecked(true);
  } else {
    RadioAWBM1.SetEnabled(true);
  }
  // 3-5: the rendering becomes the bitmap.
  Hourglass();
  InitBmpHeader();
  ClearPixelGrid();
  workspace.bmpStream.Clear();
  // The stream holds the rendered bitmap of the logo, not the EPA file, which is why the bitmap
  // picture can load it directly.
  workspace.epaStream.Seek(0);
  bmpPicture.LoadFromStream(workspace.epaStream);
  if (Form2 != nullptr) Form2->ImageBMP().SetPicture(bmpPicture);
  // Writing the picture to bmpStream gives the BMP side the same data an opened file would. The
  // header is then read back from it, because the panel height and the labels below take their
  // sizes from workspace.bmpImage.
  bmpPicture.SaveToStream(workspace.bmpStream);
  workspace.bmpStream.Seek(0);
  ReadBmpHeader();
  if (Form2 != nullptr) Form2->ImageBMP().SetHeight(workspace.bmpImage.info.biHeight);
  // 6-7.
  RadioAWBM2.SetEnabled(true);
  SaveBMP.SetEnabled(true);
  BMPtoEPAButton.SetEnabled(true);
  BMPWidth.SetCaption(Pixels(" Width : ", workspace.bmpImage.info.biWidth));
  BMPHeight.SetCaption(Pixels("Height : ", workspace.bmpImage.info.biHeight));
  BMPBPP.SetCaption("No. colors : 16(4-bit color)");
  BMPFileSize.SetCaption("File size : ? (save first)");
  // No file holds this bitmap yet, so it has to be asked about until SaveBMPClick succeeds.
  workspace.bmpUnsaved = true;
  BMPFileName.SetCaption("Loaded :");
  // 8-9: grid, panel.
  ShowGird.SetEnabled(true);
  if (Form2 != nullptr) ShowInPanel(*Form2, bmpPicture);
  if (ShowGird.Checked()) ShowGirdClick();
  BMPFileName.SetHint("");
  Arrow();
}

void TVexillorForm::EPAtoEPAButtonClick() {
  // The size matters in one direction only: a 2.0 logo may be too large for 1.0, while a 1.0 logo
  // goes to 2.0 without this test.
  if (workspace.epaVersion == "2.0" && EpaTooLargeForEpa1()) {
    ShowMessage(messages::kCantConvertToEpa1, MessageKind::Information, kButtonOk);
    return;
  }
  Hourglass();
  // The labels and the flag change only on success; epaVersion is then read again, as it now names
  // the new version.
  if (ConvertEpaToOtherVersion(*this)) {
    EPAVersion.SetCaption("Version : " + workspace.epaVersion);
    EPAFileSize.SetCaption("File size : ? (save first)");
    EPAFileName.SetCaption("Loaded :");
    workspace.epaUnsaved = true;
  }
  Arrow();
  EPAFileName.SetHint("");
}

// ---- Options ----------------------------------------------------------------------

void TVexillorForm::DisableHintsClick() { Application::Instance().SetShowHint(!DisableHints.Checked()); }

void TVexillorForm::FlatButtonsClick() {
  const bool flat = FlatButtons.Checked();
  for (platform::SpeedButton* b : {&OpenBMP, &SaveBMP, &OpenEPA, &SaveEPA, &BMPtoEPAButton, &EPAtoBMPButton,
                                   &EPAtoEPAButton, &ToolButton1, &ToolButton2, &ToolButton3}) {
    b->SetFlat(flat);
  }
}

void TVexillorForm::DisableMessagesMouseUp() {
  // Switching the dialogs back on needs no confirmation.
  if (!DisableMessages.Checked()) return;
  if (ShowMessage(kDisableDialogsQuestion, MessageKind::Confirmation, kButtonYes | kButtonNo) == MessageResult::No) {
    // ShowMessage opens its box whatever this tick says, so the question appears although the box
    // is already ticked. No takes the tick back.
    DisableMessages.SetChecked(false);
  }
}

void TVexillorForm::MagneticPanelsClick() {
  // The box is also set while the settings load, before the panels exist:
  // whatever is missing ends the handler quietly.
  ImagePanel* const panels[] = {Form2, Form3};
  for (ImagePanel* panel : panels) {
    if (panel == nullptr) return;
    // The stored positions are first brought to where the panel really stands, so that snapping
    // does not start from an earlier drag.
    panel->wantTop = panel->newTop = panel->Top();
    panel->wantLeft = panel->newLeft = panel->Left();
  }
  if (!MagneticPanels.Checked()) {
    for (ImagePanel* panel : panels) panel->SetTag(0);  // undocked, where they stand
    return;
  }
  const int t = SnapDistance;
  for (ImagePanel* panel : panels) {
    if (IsNearMainWindow(*panel)) {
      SnapPanel(*panel);
      continue;
    }
    // Far from the main window: only the screen edges, each test from where
    // the one before left the panel; the docked marker stays.
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    // The comparison is strict. With t = 10, a panel at left 6 goes to 0 and one at 10 stays. On a
    // screen 1024 wide, a panel of 200 at 820 ends 4 short of the edge and moves to 824.
    if (std::abs(panel->Left()) < t) panel->SetLeft(0);
    if (std::abs(panel->Left() + panel->Width() - sw) < t) panel->SetLeft(sw - panel->Width());
    if (std::abs(panel->Top()) < t) panel->SetTop(0);
    if (std::abs(panel->Top() + panel->Height() - sh) < t) panel->SetTop(sh - panel->Height());
  }
}

// The stored "Save Settings" value decides: nonzero takes the options from the registry, zero sets
// fixed values.
void TVexillorForm::LoadSettings(platform::Registry& registry) {
  registry.SetRootKey(HKEY_CURRENT_USER);
  registry.OpenKey(kSettingsKey, true);
  if (registry.ValueExists("Save Settings")) {
    SaveSettings.SetChecked(registry.ReadInteger("Save Settings") != 0);
  } else {
    // At a first start 0 is stored, so the fixed values below apply. The box itself keeps the tick
    // from the constructor, and WriteSettings then stores 1 at closing.
    registry.WriteInteger("Save Settings", 0);
  }
  if (registry.ReadInteger("Save Settings") != 0) {
    struct Option {
      const char* name;
      platform::CheckBox* box;
    };
    // These names, spelling included, must match those in WriteSettings; a change in one place
    // alone would lose the stored option.
    const Option options[] = {{"Disable Hints", &DisableHints},
                              {"Disable Mesages", &DisableMessages},
                              {"Show Grid", &ShowGird},
                              {"Flat Buttons", &FlatButtons},
                              {"Magnetic Panels", &MagneticPanels}};
    for (const Option& option : options) {
      if (registry.ValueExists(option.name)) {
        option.box->SetChecked(registry.ReadInteger(option.name) != 0);
      } else {
        registry.WriteInteger(option.name, 0);
      }
    }
  } else {
    // FlatButtons is not among these, so it keeps the tick the constructor gave it.
    ShowGird.SetChecked(false);
    DisableHints.SetChecked(false);
    DisableMessages.SetChecked(false);
    MagneticPanels.SetChecked(true);
  }
  registry.CloseKey();
}

// The options are written even when "Save Settings" is off; LoadSettings then ignores them. The
// errors are caught here because FormCloseQuery would take an exception as a reason to keep the
// window open, and a registry that cannot be written would then block closing.
void TVexillorForm::WriteSettings() {
  // A failure is reported once; the close goes on.
  try {
    platform::Registry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    registry.OpenKey(kSettingsKey, true);
    registry.WriteInteger("Disable Hints", DisableHints.Checked() ? 1 : 0);
    registry.WriteInteger("Disable Mesages", DisableMessages.Checked() ? 1 : 0);
    registry.WriteInteger("Show Grid", ShowGird.Checked() ? 1 : 0);
    registry.WriteInteger("Save Settings", SaveSettings.Checked() ? 1 : 0);
    registry.WriteInteger("Flat Buttons", FlatButtons.Checked() ? 1 : 0);
    registry.WriteInteger("Magnetic Panels", MagneticPanels.Checked() ? 1 : 0);
    registry.CloseKey();
  } catch (const std::exception& error) {
    Application::Instance().ShowException(error.what());
  }
}

}  // namespace vexillor::window
