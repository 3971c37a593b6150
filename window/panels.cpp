/*
 * Builds the two picture panels and handles what happens to them: placing, resizing, closing, file
 * drops and the alignment grid. The constructors publish themselves through the global pointers
 * and put their panel against a side of the main window, while mouse events are passed on to the
 * shared drag code. Dropped files arrive through one application-wide hook owned by the EPA panel,
 * which leaves the path in the workspace and then calls the main window's open handlers. Closing a
 * panel offers to save, then clears the picture together with the main window's labels and buttons
 * that belong to it.
 */
#include "window/panels.h"

#include <shellapi.h>

#include <cmath>

#include "codec/paths.h"
#include "codec/workspace.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "window/convert.h"
#include "window/magnetic.h"

namespace vexillor::window {

TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;

namespace {

constexpr char kBmpPanelHint[] =
    "To load BMP image:\n\r\n\rpress \"Open BMP\" button,\n\r\n\ror drag-and-drop file\n\rfrom file manager,\n\r\n\ror "
    "double-click this panel,\n\r\n\ror press \"BMP<-EPA\" button\n\rif EPA image loaded.";
constexpr char kEpaPanelHint[] =
    "To load EPA image:\n\r\n\rpress \"Open EPA\" button,\n\r\n\ror drag-and-drop file\n\rfrom file manager,\n\r\n\ror "
    "press \"BMP->EPA\" button\n\rif BMP image loaded,\n\r\n\ror double-click this panel,\n\r\n\ror double-click any\n\rLAY, "
    "BIT, EPA, BIN file\n\rin file manager.";
constexpr char kBmpNotSaved[] = "There is not saved BMP picture!\r\nSave them first?";
constexpr char kEpaNotSaved[] = "There is not saved EPA picture!\r\nSave them first?";

platform::Form::Options PanelOptions(const char* className, const char* caption) {
  platform::Form::Options o;
  o.className = className;
  o.caption = caption;
  o.border = platform::BorderStyle::Dialog;
  o.icons = platform::BorderIcons{true, true, false};
  o.clientWidth = 144;
  o.clientHeight = 135;
  o.alwaysOnTop = true;
  o.font.face = "MS Sans Serif";
  o.font.height = -11;
  return o;
}

// Rounds to the nearest whole number, halves to the even one.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

// The image sits 4 pixels inside the frame on each side: 4 + 136 + 4 = 144 wide and 4 + 126 + 4 =
// 134 high.
ImagePanel::ImagePanel(const char* className, const char* caption)
    : Form(PanelOptions(className, caption)),
      Bevel1(*this, platform::Rect{0, 0, 144, 134}, platform::BevelShape::Frame, platform::BevelStyle::Raised),
      Image(*this, platform::Rect{4, 4, 136, 126}) {
  Image.SetShowHint(true);
}

// With magnetic panels on, the panel starts out docked without any snapping test, so it follows
// the main window from the first drag. The size is kept, and the wanted and new positions are set
// to the same spot so that they agree with the real one.
void ImagePanel::PlaceBeside(int left, int top) {
  SetTag(VexillorForm != nullptr && VexillorForm->MagneticPanels.Checked() ? DockedTag : 0);
  const platform::Rect r = Bounds();
  SetBounds(left, top, r.width, r.height);
  newLeft = wantLeft = left;
  newTop = wantTop = top;
}

// Reporting the caption bar as client area is what makes the mouse handlers below receive presses
// on it.
LRESULT ImagePanel::FormHitTest(LRESULT platformAnswer) { return CaptionAsClient(platformAnswer); }
void ImagePanel::FormMouseDown(platform::MouseButton button, int x, int y) { DragMouseDown(button, x, y); }
void ImagePanel::FormMouseMove(int x, int y) { DragPanel(*this, x, y); }
void ImagePanel::FormMouseUp(platform::MouseButton, int, int) { DragMouseUp(); }
// When the capture is lost the release may never arrive here, so the drag has to end now or the
// panel would keep following the pointer.
void ImagePanel::FormCaptureLost() { DragMouseUp(); }

// The sizes keep the margins of ShowInPanel: 144 + 6 = 150 wide and 134 + 26 = 160 high.
void ImagePanel::ResetPanel() {
  Image.ClearPicture();
  SetHeight(kPanelResetHeight);
  SetWidth(kPanelResetWidth);
  Image.SetWidth(136);
  Image.SetHeight(126);
  Bevel1.SetHeight(134);
  Bevel1.SetWidth(144);
}

// The window size is derived from the bevel, so the bevel must be sized first. A 128 x 112 picture
// gives a 136 x 120 bevel and a 142 x 146 window.
void ShowInPanel(ImagePanel& panel, const platform::Picture& picture) {
  panel.Image.SetPicture(picture);
  panel.Image.SetWidth(picture.Width());
  panel.Image.SetHeight(picture.Height());
  panel.Show();
  panel.Bevel1.SetHeight(picture.Height() + 8);
  panel.Bevel1.SetWidth(picture.Width() + 8);
  panel.SetHeight(panel.Bevel1.Height() + 26);
  panel.SetWidth(panel.Bevel1.Width() + 6);
}

// ---- BMP panel ------------------------------------------------------------------

TForm2::TForm2() : ImagePanel("TForm2", "BMP panel") {
  Form2 = this;
  const platform::Rect main = VexillorForm != nullptr ? VexillorForm->Bounds() : platform::Rect{};
  // Right edge against the main window's left edge: with the main window at 500 and a panel 150
  // wide, left becomes 350.
  PlaceBeside(main.left - Width(), main.top);
  Image.SetHint(kBmpPanelHint);
  Image.OnDoubleClick = [] {
    if (VexillorForm != nullptr) VexillorForm->OpenBMPClick();
  };
  platform::AcceptDroppedFiles(Handle(), true);
  Show();
}

TForm2::~TForm2() {
  // Clears the pointer only if it still refers to this panel, so a newer one stays registered.
  if (Form2 == this) Form2 = nullptr;
}

// Needs an existing main window. The save question comes before the picture is cleared. Any answer
// but Yes discards the picture, as does closing with messages disabled, and the unsaved mark is
// dropped in every case.
void TForm2::FormClose(platform::CloseAction&) {
  TVexillorForm& main = *VexillorForm;
  if (!main.DisableMessages.Checked() && workspace.bmpUnsaved) {
    if (main.ShowMessage(kBmpNotSaved, MessageKind::Confirmation, kButtonYes | kButtonNo) == MessageResult::Yes) {
      main.SaveBMPClick();
    }
  }
  workspace.bmpUnsaved = false;
  Image.ClearPicture();
  // The list type is spelled out because the controls are of different classes and are handled
  // through their common base.
  for (platform::Window* w : std::initializer_list<platform::Window*>{&main.ShowGird, &main.SaveBMP, &main.BMPtoEPAButton,
                                                                       &main.RadioAWBM1, &main.RadioAWBM2}) {
    w->SetEnabled(false);
  }
  main.BMPWidth.SetCaption("Width : ");
  main.BMPHeight.SetCaption("Height : ");
  main.BMPBPP.SetCaption("No. colors : ");
  main.BMPFileSize.SetCaption("File size :");
  main.BMPFileName.SetCaption("Loaded :");
}

// ---- EPA panel ------------------------------------------------------------------

TForm3::TForm3() : ImagePanel("TForm3", "EPA panel") {
  Form3 = this;
  const platform::Rect main = VexillorForm != nullptr ? VexillorForm->Bounds() : platform::Rect{};
  PlaceBeside(main.left + main.width, main.top);
  Image.SetHint(kEpaPanelHint);
  Image.OnDoubleClick = [] {
    if (VexillorForm != nullptr) VexillorForm->OpenEPAClick();
  };
  // The hook captures this panel, so it must be removed before the panel is gone; the destructor
  // does that. It stays installed while the panel is merely closed, so drops on the BMP panel
  // still work then.
  platform::Application::Instance().SetMessageHook([this](MSG& message, bool& handled) { AppMessage(message, handled); });
  platform::AcceptDroppedFiles(Handle(), true);
  Show();
}

TForm3::~TForm3() {
  platform::Application::Instance().SetMessageHook(nullptr);
  if (Form3 == this) Form3 = nullptr;
}

// Closing turns file drops off for this window, so each showing has to turn them on again.
void TForm3::FormShow() { platform::AcceptDroppedFiles(Handle(), true); }

void TForm3::FormClose(platform::CloseAction&) {
  platform::AcceptDroppedFiles(Handle(), false);
  TVexillorForm& main = *VexillorForm;
  if (!main.DisableMessages.Checked() && workspace.epaUnsaved) {
    if (main.ShowMessage(kEpaNotSaved, MessageKind::Confirmation, kButtonYes | kButtonNo) == MessageResult::Yes) {
      main.SaveEPAClick();
    }
  }
  workspace.epaUnsaved = false;
  Image.ClearPicture();
  main.EPAWidth.SetCaption("Width : ");
  main.EPAHeight.SetCaption("Height : ");
  main.EPAVersion.SetCaption("Version : ");
  main.EPAFileSize.SetCaption("File size :");
  main.EPAFileName.SetCaption("Loaded :");
  for (platform::SpeedButton* b : {&main.SaveEPA, &main.EPAtoEPAButton, &main.EPAtoBMPButton}) b->SetEnabled(false);
}

void TForm3::AppMessage(MSG& message, bool& handled) {
  if (message.message == WM_DROPFILES) HandleDroppedFiles(reinterpret_cast<HDROP>(message.wParam));
  handled = false;
}

void TForm3::HandleDroppedFiles(HDROP drop) {
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  // Files are opened one after the other, so a BMP and an EPA dropped together can both be loaded;
  // a third and later ones are ignored.
  for (UINT i = 0; i < count && i < 2; ++i) {
    // The length excludes the terminating null, so the buffer is one longer and is trimmed after
    // the call.
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    std::string path(length + 1, '\0');
    DragQueryFileA(drop, i, path.data(), length + 1);
    path.resize(length);
    // The open handlers take no path argument, so the pending file must be set before they are
    // called.
    workspace.pendingFile = path;
    workspace.hasPendingFile = true;
    // Only the all-lower-case and all-upper-case extensions count.
    const std::string extension = ExtensionOf(path);
    bool opened = false;
    if (extension == ".bmp" || extension == ".BMP") {
      VexillorForm->OpenBMPClick();
      opened = true;
    }
    for (const char* epa : {".epa", ".EPA", ".bit", ".BIT", ".lay", ".LAY", ".bin", ".BIN"}) {
      if (extension == epa) {
        VexillorForm->OpenEPAClick();
        opened = true;
        break;
      }
    }
    // A file nothing opened must not be opened later by an activation.
    if (!opened) {
      workspace.pendingFile.clear();
      workspace.hasPendingFile = false;
    }
  }
  // Releases the drop's memory; the handle must not be queried after this.
  DragFinish(drop);
}

// ---- The grid ---------------------------------------------------------------------

void TVexillorForm::ShowGirdClick() {
  // Runs also while the settings are loaded, before the panels exist.
  if (Form2 == nullptr) return;
  platform::ImageControl& image = Form2->ImageBMP();
  image.SetPenColor(0xFFFFFF);
  // White in XOR mode inverts the pixels beneath, so drawing the same lines a second time restores
  // the picture. Where a row and a column line cross, the pixel is inverted twice and keeps its
  // colour.
  image.SetPenMode(R2_XORPEN);
  const int h = image.Height();
  const int w = image.Width();
  // Rounding can put the last line past the edge: a height of 40 gives 2.86, so 3 lines at 14, 28
  // and 42.
  const int rows = RoundHalfEven(h * (1.0 / 14));
  for (int i = 1; i <= rows; ++i) {
    image.MoveTo(0, 14 * i);
    image.LineTo(w, 14 * i);
  }
  // One line per 8 pixels, halves going to the even count: a width of 20 gives 2.5, so 2 lines at
  // 8 and 16.
  const int columns = RoundHalfEven(w * 0.125);
  for (int j = 1; j <= columns; ++j) {
    image.MoveTo(8 * j, 0);
    image.LineTo(8 * j, h);
  }
}

}  // namespace vexillor::window
