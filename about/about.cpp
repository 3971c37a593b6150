/*
 * Builds the About form in two stages and opens its links through the shell. The constructor
 * creates the controls, gives them fixed fonts, pictures and click handlers, then calls FormCreate
 * for the version, the self-check line, the hints, the hand cursor and the turned title.
 * FormCreate reads back bitmaps and fonts that the constructor has set, so it has to run after
 * them. AboutBox is set on construction and cleared on destruction.
 */
#include "about/about.h"

#include <memory>

#include "codec/version.h"
#include "platform/application.h"
#include "platform/shell.h"

namespace vexillor::about {

TAboutBox* AboutBox = nullptr;

namespace {

// Runs while the Form base is being initialised, before any TAboutBox member exists, so everything
// it needs comes in through the owner argument.
platform::Form::Options AboutOptions(HWND owner) {
  platform::Form::Options o;
  o.className = "TAboutBox";
  o.caption = "About ...";
  o.border = platform::BorderStyle::Single;
  o.icons = platform::BorderIcons{false, false, false};
  o.clientWidth = 319;
  o.clientHeight = 208;
  o.font.face = "MS Sans Serif";
  o.font.height = -11;
  o.owner = owner;
  o.canBeMainForm = false;
  o.screenCenter = true;
  return o;
}

platform::FontSpec Arial(int height, platform::Color color, bool bold = false) {
  platform::FontSpec f;
  f.face = "Arial";
  // Callers give a positive size and the sign is turned here: Arial(11, ...) stores -11, the same
  // form as the height in AboutOptions.
  f.height = -height;
  f.color = color;
  f.bold = bold;
  return f;
}

// Both title labels use this face and size and differ just in colour; FormCreate adds the rotation
// later.
platform::FontSpec TitleFont(platform::Color color) {
  platform::FontSpec f;
  f.face = "Times New Roman";
  f.height = -29;
  f.bold = true;
  f.color = color;
  return f;
}

// With 0, 0 and no default-size flag, LoadImageA keeps the resource's own size. The result is null
// when the program has no bitmap of that name.
HBITMAP Resource(const char* name) {
  return static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// The program's icon, drawn at its own 32 x 32 size.
class IconImage : public platform::Control {
 public:
  IconImage(platform::Window& parent, const platform::Rect& bounds) : Control(parent) {
    CreateChild(platform::ControlClass(), "", WS_VISIBLE, 0, bounds);
    // LoadIconA returns a shared icon, so there is no DestroyIcon to match it. If the icon is
    // missing, icon_ stays null and the paint shows the plain button face.
    icon_ = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
  }
  HICON Icon() const { return icon_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT || message == WM_PRINTCLIENT) {
      PAINTSTRUCT ps;
      // WM_PRINTCLIENT brings its device context in wParam, so BeginPaint and EndPaint are paired
      // for WM_PAINT alone.
      HDC dc = message == WM_PAINT ? BeginPaint(hwnd_, &ps) : reinterpret_cast<HDC>(wParam);
      RECT client{};
      GetClientRect(hwnd_, &client);
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      if (icon_ != nullptr) DrawIconEx(dc, 0, 0, icon_, 32, 32, 0, nullptr, DI_NORMAL);
      if (message == WM_PAINT) EndPaint(hwnd_, &ps);
      return 0;
    }
    // Reports the background as erased, because the paint above fills the whole client area
    // itself; erasing first would just add flicker.
    if (message == WM_ERASEBKGND) return 1;
    return Control::HandleMessage(message, wParam, lParam);
  }

 private:
  HICON icon_ = nullptr;
};

}  // namespace

// Members are built in the order the class declares them, whatever the order here. GroupBox1 must
// stay declared before Image1, Label1 and Label2, which take it as their parent.
TAboutBox::TAboutBox(HWND owner, const std::string& selfCheck, bool flatButtons)
    : Form(AboutOptions(owner)),
      Label3(*this, platform::Rect{48, 108, 222, 14}, "Windows version: vexillor project"),
      Label7(*this, platform::Rect{48, 84, 195, 14}, "Conversion engine: vexillor project"),
      Label5(*this, platform::Rect{8, 8, 32, 32}, ""),
      Label6(*this, platform::Rect{8, 52, 32, 32}, ""),
      LrsBmp2(*this, platform::Rect{272, 81, 17, 17}),
      LrsBmp4(*this, platform::Rect{292, 82, 16, 16}),
      LrsBmp3(*this, platform::Rect{272, 105, 17, 17}),
      LrsBmp5(*this, platform::Rect{292, 105, 17, 17}),
      ToolbarButton971(*this, platform::Rect{218, 173, 95, 31}, "&OK"),
      MyLabel1(*this, platform::Rect{48, 138, 165, 14}, "Get lastest version of Vexillor..."),
      GroupBox1(*this, platform::Rect{44, 8, 267, 57}, ""),
      Image1(new IconImage(GroupBox1, platform::Rect{7, 11, 32, 32})),
      Label1(GroupBox1, platform::Rect{48, 11, 0, 0}, ""),
      Label2(GroupBox1, platform::Rect{48, 41, 0, 0}, ""),
      GroupBox2(*this, platform::Rect{2, 160, 311, 7}, "") {
  AboutBox = this;
  // Design-time settings.
  Label3.SetFont(Arial(11, 0xA00000));
  Label7.SetFont(Arial(11, 0xA00000));
  Label5.SetFont(TitleFont(platform::kClWhite));
  Label5.SetTransparent(true);
  Label6.SetFont(TitleFont(platform::kClWindowText));
  Label6.SetTransparent(true);
  LrsBmp2.SetBitMap(Resource("PICTURE_MAIL"));
  LrsBmp2.SetTransparentColor(0xFF00FF);
  LrsBmp4.SetBitMap(Resource("PICTURE_WEB"));
  LrsBmp4.SetTransparentColor(0xFFFFFF);
  // LrsBmp3 and LrsBmp5 get their see-through colours here but no picture yet; FormCreate fills
  // them from LrsBmp2 and LrsBmp4.
  LrsBmp3.SetTransparentColor(0xFF00FF);
  LrsBmp5.SetTransparentColor(0xFFFFFF);
  for (TLrsBmp* picture : {&LrsBmp2, &LrsBmp4, &LrsBmp3, &LrsBmp5}) picture->SetShowHint(true);
  // Without the resource the handle is null and the button is left without a glyph.
  if (HBITMAP tick = Resource("GLYPH_OK")) {
    ToolbarButton971.SetGlyph(tick);
    DeleteObject(tick);
  }
  ToolbarButton971.SetLayout(platform::SpeedButton::GlyphLayout::Left);
  ToolbarButton971.SetSpacing(5);
  MyLabel1.SetFont(Arial(11, platform::kClBlack));
  MyLabel1.SetShowHint(true);
  Label1.SetFont(Arial(12, platform::kClBlack, true));
  Label2.SetFont(Arial(11, platform::kClBlack));

  // Links and the OK button.
  auto open = [this](const char* target) { platform::OpenDocument(Handle(), target); };
  // Each handler holds its own copy of open, which captures just the box, so Handle() is read at
  // the moment of the click. The targets are constants that live as long as the program.
  LrsBmp2.OnClick = [open] { open(kProjectMailTo); };
  LrsBmp3.OnClick = [open] { open(kProjectMailTo); };
  LrsBmp4.OnClick = [open] { open(kProjectSiteUrl); };
  LrsBmp5.OnClick = [open] { open(kProjectSiteUrl); };
  MyLabel1.OnClick = [open] { open(kDownloadUrl); };
  ToolbarButton971.OnClick = [this] { CloseAboutBox(); };

  FormCreate(selfCheck, flatButtons);
}

TAboutBox::~TAboutBox() {
  // Image1 is the one control held by pointer. Deleting it in the body destroys it while its
  // parent GroupBox1 still exists, since members go after the body ends.
  delete Image1;
  // The test matters if a second box was made while this one lived: AboutBox then points to the
  // newer one and must not be cleared.
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::FormCreate(const std::string& selfCheck, bool flatButtons) {
  // 1-2: what the box is about, and what the check of the program file found.
  Label1.SetCaption(std::string("Vexillor ") + ProgramVersion);
  Label2.SetCaption(selfCheck);
  // 3-5: the pointing hand over the links.
  platform::Application::Instance().SetScreenCursor(
      kHandCursor, static_cast<HCURSOR>(LoadImageA(GetModuleHandleA(nullptr), "EPAHand", IMAGE_CURSOR, 0, 0, 0)));
  // The list type is spelled out because the pointers have two types, TLrsBmp and TMyLabel, from
  // which no common type would be deduced.
  for (platform::Window* link : std::initializer_list<platform::Window*>{&LrsBmp2, &LrsBmp3, &LrsBmp4, &LrsBmp5,
                                                                         &MyLabel1}) {
    link->SetCursor(kHandCursor);
  }
  // 6: the lower row shows the same pictures.
  LrsBmp3.SetBitMap(LrsBmp2.BitMap());
  // SetBitMap copies from the handle, so the lower pictures don't depend on the upper ones
  // afterwards. It also sets the control's size to the picture's, replacing the size given at
  // construction.
  LrsBmp5.SetBitMap(LrsBmp4.BitMap());
  // 7.
  LrsBmp2.SetHint(std::string("E-mail to author ...\r\n") + kProjectMail);
  LrsBmp4.SetHint(std::string("Visit author WWW site ...\r\n") + kProjectSite);
  LrsBmp3.SetHint(std::string("E-mail to author ...\r\n") + kProjectMail);
  LrsBmp5.SetHint(std::string("Visit author WWW site ...\r\n") + kProjectSite);
  MyLabel1.SetHint(kDownloadUrl);
  // 8-10: the title, turned to read upwards, dark over light two pixels aside.
  platform::FontSpec light = Label5.Font();
  // Escapement counts tenths of a degree, so 900 is a quarter turn anticlockwise.
  light.escapement = 900;
  Label5.SetFont(light);
  platform::FontSpec dark = Label6.Font();
  dark.escapement = 900;
  Label6.SetFont(dark);
  Label5.SetCaption("\r\r\r\r\r  Vexillor");
  // With Label5 at left 8, top 8, Label6 moves to left 6, top 10, away from the 8, 52 it was
  // constructed with.
  Label6.SetTop(Label5.Top() + 2);
  Label6.SetLeft(Label5.Left() - 2);
  Label6.SetCaption(Label5.Caption());  // created later, so drawn over Label5
  // 11.
  ToolbarButton971.SetFlat(flatButtons);
}

void TAboutBox::CloseAboutBox() { Close(); }

}  // namespace vexillor::about
