// The About box: shown modally by the About button and freed by OK, its
// controls and texts, the OK button following the Flat buttons option, the
// link pictures with their see-through colours, the link label's hover look,
// the hand cursor and the links handed to the shell.
#include <cstdint>
#include <vector>

#include "about/about.h"
#include "platform/shell.h"
#include "tests/window/app_fixture.h"

namespace vexillor::testing {
namespace {

using about::TAboutBox;
using about::TLrsBmp;

// What a control paints, as 0x00RRGGBB words, top row first.
std::vector<std::uint32_t> Painted(HWND hwnd, int& width, int& height) {
  RECT r{};
  // A client rectangle starts at 0,0, so its right and bottom edges are the width and height
  // themselves.
  GetClientRect(hwnd, &r);
  width = r.right;
  height = r.bottom;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // The negative height asks for a top-down bitmap: the word at y * width + x is the pixel x, y
  // counted from the top left corner.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel fills one whole word and rows need no padding, which is what lets the copy
  // below take width * height words in one run.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The control paints into the memory bitmap within this call, so the result does not depend on
  // the window being uncovered on the screen.
  SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // GDI may batch its drawing. The bits are read directly below, not through GDI, so the batch has
  // to be flushed first or pixels could be missing.
  GdiFlush();
  std::vector<std::uint32_t> pixels(static_cast<std::uint32_t*>(bits),
                                    static_cast<std::uint32_t*>(bits) + static_cast<std::size_t>(width) * height);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  // GDI leaves no dependable value in the top byte of a 32-bit pixel. Clearing it lets whole words
  // be compared with Word() and with plain constants.
  for (auto& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

// A COLORREF holds red in its lowest byte, a bitmap word holds it in the third. RGB(255, 0, 0) is
// 0x0000FF as a COLORREF and becomes 0xFF0000 here.
std::uint32_t Word(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

int Count(const std::vector<std::uint32_t>& pixels, std::uint32_t word) {
  int n = 0;
  for (std::uint32_t p : pixels) n += p == word;
  return n;
}

class About : public RefusingAppFixture {
 protected:
  void SetUp() override {
    RefusingAppFixture::SetUp();
    Start();
  }
  // Builds the box directly, without the modal loop, so a test can look at it from straight-line
  // code. The text given here ends up in Label2; the way through the About button gets its text
  // from the self-check script of the fixture instead.
  std::unique_ptr<TAboutBox> Box(bool flat = true) {
    return std::make_unique<TAboutBox>(main->Handle(), "Program file checked: sound", flat);
  }
};

// Presses OK in the About box once it is up (from inside its modal loop).
struct Inside {
  // Static because a timer procedure receives no pointer of the caller's: this is how a test hands
  // its checks to Tick.
  static inline std::function<void()> action;
  // Runs on each tick until the box exists and is visible, then stops the timer before the action
  // so that the action runs once. A timer set without a window gets a new id from Windows,
  // whatever id was asked for, so it is stopped by the id passed in here.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    if (about::AboutBox == nullptr || !about::AboutBox->Visible()) return;
    KillTimer(nullptr, id);
    if (action) action();
  }
};

TEST_F(About, TheAboutButtonShowsAFreshBoxModallyAndOkFreesIt) {
  // The second round also shows that a box can be made again after the first one was freed, and
  // that it takes the changed option.
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat buttons" : "raised buttons");
    main->FlatButtons.SetChecked(flat);
    bool seen = false;
    // The references to locals stay good while the action runs, because the click sent below does
    // not return before the box has closed.
    Inside::action = [&] {
      TAboutBox& box = *about::AboutBox;
      seen = true;
      EXPECT_EQ(box.ToolbarButton971.Flat(), flat);
      EXPECT_FALSE(IsWindowEnabled(main->Handle())) << "modal over the main window";
      EXPECT_EQ(GetWindow(box.Handle(), GW_OWNER), main->Handle());
      EXPECT_EQ(box.Label2.Caption(), "Program file not checked (it carries no checksum)");
      // Posted, not sent: the click is handled by the modal loop after this callback has returned,
      // so the box is not closed and freed while the action still uses it.
      PostMessageA(box.ToolbarButton971.Handle(), BM_CLICK, 0, 0);
    };
    // The timer has to be running before the click, since the click blocks inside the modal loop
    // and nothing after it would get a chance to press OK.
    SetTimer(nullptr, 0, 50, &Inside::Tick);
    SendMessageA(main->ToolButton3.Handle(), BM_CLICK, 0, 0);
    // Without this, an action that did not run would leave its expectations unchecked and
    // unnoticed.
    EXPECT_TRUE(seen);
    EXPECT_EQ(about::AboutBox, nullptr) << "freed when it closed";
    EXPECT_EQ(FindWindowA("TAboutBox", nullptr), nullptr);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  }
  // The stored action still refers to locals of the loop that are gone by now.
  Inside::action = nullptr;
}

TEST_F(About, ControlsAndTextsAsDesigned) {
  auto box = Box();
  EXPECT_EQ(FindWindowA("TAboutBox", "About ..."), box->Handle());
  EXPECT_EQ(box->ClientWidth(), 319);
  EXPECT_EQ(box->ClientHeight(), 208);
  EXPECT_FALSE(GetWindowLongPtrA(box->Handle(), GWL_STYLE) & WS_SYSMENU);
  // The two halves are rounded separately, which matters for odd widths: with a screen of 1024 and
  // a box of 325 this gives 512 - 162 = 350, while (1024 - 325) / 2 would give 349.
  EXPECT_EQ(box->Left(), GetSystemMetrics(SM_CXSCREEN) / 2 - box->Width() / 2);
  EXPECT_EQ(box->Font().face, "MS Sans Serif");

  struct Expected {
    const platform::Window* control;
    int left, top, width, height;  // 0: the label's own size, grown or shrunk to its text
  };
  const std::vector<Expected> bounds = {
      {&box->Label3, 48, 108, 0, 0},           {&box->Label7, 48, 84, 0, 0},
      {&box->Label5, 8, 8, 0, 0},              {&box->Label6, 6, 10, 0, 0},
      {&box->LrsBmp2, 272, 81, 17, 17},        {&box->LrsBmp4, 292, 82, 16, 16},
      {&box->LrsBmp3, 272, 105, 17, 17},       {&box->LrsBmp5, 292, 105, 16, 16},
      {&box->ToolbarButton971, 218, 173, 95, 31}, {&box->MyLabel1, 48, 138, 0, 0},
      {&box->GroupBox1, 44, 8, 267, 57},       {box->Image1, 7, 11, 32, 32},
      {&box->Label1, 48, 11, 0, 0},            {&box->Label2, 48, 41, 0, 0},
      {&box->GroupBox2, 2, 160, 311, 7},
  };
  for (const Expected& e : bounds) {
    const platform::Rect r = e.control->Bounds();
    SCOPED_TRACE(e.control->Caption());
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    if (e.width != 0) {
      EXPECT_EQ(r.width, e.width);
    }
    if (e.height != 0) {
      EXPECT_EQ(r.height, e.height);
    }
  }
  EXPECT_EQ(box->Label1.Caption(), "Vexillor 1.50");
  EXPECT_EQ(box->Label1.Font().height, -12);
  EXPECT_TRUE(box->Label1.Font().bold);
  EXPECT_EQ(box->Label2.Caption(), "Program file checked: sound");
  EXPECT_EQ(box->Label3.Font().color, 0xA00000u);
  EXPECT_EQ(box->Label7.Font().color, 0xA00000u);
  EXPECT_EQ(box->ToolbarButton971.Caption(), "&OK");
  EXPECT_EQ(box->ToolbarButton971.Spacing(), 5);
  EXPECT_NE(box->ToolbarButton971.Glyph(), nullptr);
  EXPECT_EQ(box->MyLabel1.Caption(), "Get lastest version of Vexillor...");
  EXPECT_EQ(box->MyLabel1.Font().color, platform::kClBlack);
  // The title: turned to read upwards, white under window-text two pixels aside.
  for (platform::Label* title : {&box->Label5, &box->Label6}) {
    EXPECT_EQ(title->Caption(), "\r\r\r\r\r  Vexillor");
    // Escapement counts tenths of a degree, so 900 is a quarter turn counterclockwise.
    EXPECT_EQ(title->Font().escapement, 900);
    EXPECT_EQ(title->Font().face, "Times New Roman");
    EXPECT_EQ(title->Font().height, -29);
    EXPECT_TRUE(title->Font().bold);
  }
  EXPECT_EQ(box->Label5.Font().color, platform::kClWhite);
  EXPECT_EQ(box->Label6.Font().color, platform::kClWindowText);
  // Hints and the hand over the links.
  EXPECT_EQ(box->LrsBmp2.Hint(), "E-mail to author ...\r\nvexillor@example.org");
  EXPECT_EQ(box->LrsBmp3.Hint(), box->LrsBmp2.Hint());
  EXPECT_EQ(box->LrsBmp4.Hint(), "Visit author WWW site ...\r\nvexillor.example.org");
  EXPECT_EQ(box->LrsBmp5.Hint(), box->LrsBmp4.Hint());
  EXPECT_EQ(box->MyLabel1.Hint(), about::kDownloadUrl);
  const HCURSOR hand = platform::Application::Instance().ScreenCursor(about::kHandCursor);
  EXPECT_NE(hand, LoadCursorA(nullptr, IDC_ARROW)) << "cursor 5 is the program's own hand";
  for (const platform::Window* link : std::vector<const platform::Window*>{
           &box->LrsBmp2, &box->LrsBmp3, &box->LrsBmp4, &box->LrsBmp5, &box->MyLabel1}) {
    EXPECT_EQ(link->Cursor(), about::kHandCursor);
    EXPECT_TRUE(link->ShowHint());
  }
}

TEST_F(About, SeeThroughColoursShowTheBackground) {
  auto box = Box();
  const std::uint32_t face = Word(GetSysColor(COLOR_BTNFACE));
  struct Case {
    TLrsBmp* picture;
    std::uint32_t seeThrough;
  };
  for (const Case& c : {Case{&box->LrsBmp2, 0xFF00FF}, Case{&box->LrsBmp3, 0xFF00FF}, Case{&box->LrsBmp4, 0xFFFFFF},
                        Case{&box->LrsBmp5, 0xFFFFFF}}) {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = Painted(c.picture->Handle(), width, height);
    // Zero see-through pixels would also be counted in an empty result, so that is ruled out
    // first.
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(Count(pixels, c.seeThrough), 0) << "no see-through colour left";
    // For a 17 x 17 picture the bound is 289 / 5 = 57, so at least 58 pixels must have the button
    // face colour.
    EXPECT_GT(Count(pixels, face), width * height / 5) << "the background shows around the picture";
    EXPECT_GT(Count(pixels, 0x000000) + Count(pixels, 0x002060), 10) << "the picture's outline";
  }
}

TEST_F(About, AnEmptyPictureIsThirtyTwoSquareAndWhite) {
  auto box = Box();
  // Made 17 x 17 so that the 32 x 32 checked below can come from SetBitMap alone. Being declared
  // after the box, it is destroyed before its parent.
  TLrsBmp empty(*box, platform::Rect{0, 0, 17, 17});
  empty.SetBitMap(nullptr);
  EXPECT_EQ(empty.Width(), 32);
  EXPECT_EQ(empty.Height(), 32);
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = Painted(empty.Handle(), width, height);
  EXPECT_EQ(Count(pixels, 0xFFFFFF), 32 * 32);
}

TEST_F(About, TheLinkLabelTurnsRedAndUnderlinedUnderThePointer) {
  auto box = Box();
  HWND label = box->MyLabel1.Handle();
  SendMessageA(label, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(box->MyLabel1.Font().color, platform::kClRed);
  EXPECT_TRUE(box->MyLabel1.Font().underline);
  SendMessageA(label, WM_MOUSELEAVE, 0, 0);
  // Leaving gives the window-text colour, not the kClBlack the label has when the box is created.
  EXPECT_EQ(box->MyLabel1.Font().color, platform::kClWindowText);
  EXPECT_FALSE(box->MyLabel1.Font().underline);
}

TEST_F(About, LinksGoToTheShell) {
  auto box = Box();
  std::vector<std::string> opened;
  // Takes the place of the real shell, so no browser or mail program starts, and records what
  // would have been opened in order.
  platform::SetOpenDocumentScript([&](HWND owner, const std::string& file) {
    EXPECT_EQ(owner, box->Handle());
    opened.push_back(file);
  });
  for (const platform::Window* link : std::vector<const platform::Window*>{
           &box->LrsBmp2, &box->LrsBmp4, &box->LrsBmp3, &box->LrsBmp5, &box->MyLabel1}) {
    SendMessageA(link->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(link->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  }
  // Removed before the locals it refers to go out of scope.
  platform::SetOpenDocumentScript(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{about::kProjectMailTo, about::kProjectSiteUrl, about::kProjectMailTo,
                                              about::kProjectSiteUrl, about::kDownloadUrl}));
}

}  // namespace
}  // namespace vexillor::testing
