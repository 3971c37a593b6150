/*
 * Builds the first-run dialog in code and, when its button is pressed, turns the ticked boxes into
 * up to four shortcuts before closing. The constructor places the controls, ticks both boxes and
 * wires the button to RxSpeedButton1Click. The shortcut names made there are built again by
 * TForm1::RemoveShortcuts, so the two must agree.
 */
#include "lifecycle/setup.h"

#include <string>

#include "codec/version.h"
#include "install/registration.h"
#include "install/shortcuts.h"
#include "platform/application.h"

namespace vexillor::lifecycle {

TSetupForm* SetupForm = nullptr;

namespace {

platform::Form::Options SetupOptions() {
  platform::Form::Options o;
  o.className = "TSetupForm";
  // The title has to be set before the form is built: RunVexillor calls SetTitle first, and the
  // dialog takes that text as its caption.
  o.caption = platform::Application::Instance().Title();
  o.border = platform::BorderStyle::Dialog;
  o.icons = platform::BorderIcons{true, false, false};
  o.clientWidth = 279;
  o.clientHeight = 140;
  o.font = platform::FontSpec{};  // Arial 8 point
  o.canBeMainForm = false;         // it comes and goes before the main window
  o.screenCenter = true;
  return o;
}

}  // namespace

TSetupForm::TSetupForm()
    : Form(SetupOptions()),
      Label1(*this, platform::Rect{8, 8, 0, 0}, "This is the first time you use Vexillor"),
      Label2(*this, platform::Rect{8, 24, 0, 0}, "Do you want to ..."),
      Desktop(*this, platform::Rect{8, 48, 257, 17}, "Add shortcut to &Desktop"),
      Start(*this, platform::Rect{8, 72, 265, 17}, "Add shortcut to menu &Start"),
      Bevel1(*this, platform::Rect{0, 104, 273, 2}, platform::BevelShape::TopLine, platform::BevelStyle::Lowered),
      RxSpeedButton1(*this, platform::Rect{176, 112, 97, 25}, "Run Program !") {
  SetupForm = this;
  Desktop.SetChecked(true);
  Start.SetChecked(true);
  platform::FontSpec bold;
  bold.bold = true;
  RxSpeedButton1.SetFont(bold);
  RxSpeedButton1.SetLayout(platform::SpeedButton::GlyphLayout::Left);
  RxSpeedButton1.SetSpacing(2);
  // Without the GLYPH_RUN resource LoadImageA gives null, and the button keeps just its caption.
  if (HBITMAP glyph = static_cast<HBITMAP>(
          LoadImageA(GetModuleHandleA(nullptr), "GLYPH_RUN", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
    RxSpeedButton1.SetGlyph(glyph);
    DeleteObject(glyph);
    RxSpeedButton1.SetNumGlyphs(2);  // the picture and its disabled look
  }
  RxSpeedButton1.OnClick = [this] { RxSpeedButton1Click(); };
}

TSetupForm::~TSetupForm() {
  // A later dialog may have put itself in SetupForm; its pointer must survive the end of this one.
  if (SetupForm == this) SetupForm = nullptr;
}

void TSetupForm::RxSpeedButton1Click() {
  using install::ShortcutFolder;
  const std::string program = install::ProgramPath();
  const std::string folder = install::ProgramDirectory();
  const std::string name = std::string("Vexillor ") + ProgramVersion;
  if (Desktop.Checked()) install::CreateShortcut(program, name, ShortcutFolder::Desktop);
  if (Start.Checked()) {
    install::CreateShortcut(program, name, ShortcutFolder::Programs);
    // The file names are appended directly, so ProgramDirectory must end with its backslash.
    install::CreateShortcut(folder + "uninstall.exe", "Uninstall " + name, ShortcutFolder::Programs);
    install::CreateShortcut(folder + "help.htm", name + " help", ShortcutFolder::Programs);
  }
  Close();
}

}  // namespace vexillor::lifecycle
