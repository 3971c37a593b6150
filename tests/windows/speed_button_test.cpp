// The speed button on real windows: clicks by mouse, BM_CLICK and Alt+letter,
// the focus it leaves alone, and what it draws (frames, glyph, caption).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/speed_button.h"
#include "tests/windows/pump.h"

namespace vexillor::platform {
namespace {

using vexillor::testing::Pump;
using vexillor::testing::PumpUntil;
using vexillor::testing::TestPointer;

// Pixels are compared with these values exactly, so Count and Box skip blended shades such as
// smoothed text edges.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);

class ButtonForm : public Form {
 public:
  // The size comes from the options and the constructor fixes just the place. At 100, 100 the form
  // stays clear of screen point (5, 5), where the frame test parks the pointer when the button
  // must not be hot.
  ButtonForm() : Form(MakeOptions()) { SetBounds(100, 100, Width(), Height()); }

 private:
  static Options MakeOptions() {
    Options options;
    options.className = "TSpeedButtonTestForm";
    options.caption = "Speed buttons";
    options.clientWidth = 400;
    options.clientHeight = 240;
    return options;
  }
};

// A 32-bit picture filled by a function of the pixel position.
HBITMAP MakeBitmap(int width, int height, COLORREF (*color)(int x, int y, int width, int height)) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so row 0 in memory is the top row and y * width +
  // x finds a pixel. At 32 bits the rows need no padding.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const COLORREF c = color(x, y, width, height);
      // A COLORREF keeps red in its low byte, while the bitmap keeps blue there, so the channels
      // swap: kRed, 0x000000FF, is stored as 0x00FF0000.
      pixels[y * width + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  }
  // The caller owns the bitmap and must delete it. The tests do so right after SetGlyph.
  return bitmap;
}

// 12 x 10: a green border (the bottom-left colour, so transparent), a red
// body, and one blue pixel in the top-left corner that must stay visible.
COLORREF GlyphPixel(int x, int y, int width, int height) {
  // The corner is tested first, because the border rule below would also match it and paint it
  // green. In the 12 x 10 picture the red body covers x 2 to 9 and y 2 to 7, which gives the 8 * 6
  // pixels the tests count.
  if (x == 0 && y == 0) return kBlue;
  if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2) return kGreen;
  return kRed;
}

// Two images side by side: red on the left, blue on the right.
COLORREF TwoImagesPixel(int x, int y, int width, int height) {
  // Each half needs its own bottom-left pixel in green. In a 24 x 8 picture those are (0, 7) and
  // (12, 7), and the rest of each half is solid red or blue.
  if (y == height - 1 && (x == 0 || x == width / 2)) return kGreen;
  return x < width / 2 ? kRed : kBlue;
}

// A copy of what a window draws in its client area.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;

  // There is no range check: x and y must lie inside the captured area, and pixels must hold width
  // * height entries, row by row from the top.
  COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  int Count(COLORREF color) const {
    int n = 0;
    for (COLORREF c : pixels) n += c == color;
    return n;
  }
  // The box around every pixel of `color`, or an empty box.
  RECT Box(COLORREF color) const {
    // The box starts inside out, so the first match sets all four sides. With no match right and
    // bottom stay -1, which callers test with ASSERT_GE(..., 0). Unlike the usual RECT, right and
    // bottom are inclusive: a single pixel at (3, 4) gives {3, 4, 3, 4}, so right - left is one
    // less than the width.
    RECT box{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (At(x, y) != color) continue;
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x);
        box.bottom = std::max<LONG>(box.bottom, y);
      }
    }
    return box;
  }
};

// Has the window draw itself into a memory bitmap and copies the pixels out. Nothing is read from
// the screen, so windows lying on top of the button do not show up in the result.
Capture Grab(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  Capture capture;
  capture.width = client.right;
  capture.height = client.bottom;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = capture.width;
  // Top-down again, so that the index i runs in the same order as Capture::At expects.
  info.bmiHeader.biHeight = -capture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The client-only flag puts the client area's corner at (0, 0), which makes capture coordinates
  // equal to the client coordinates used for mouse messages.
  PrintWindow(hwnd, dc, PW_CLIENTONLY);
  // GDI may batch drawing calls. They must be finished before the bitmap's memory is read
  // directly, or the copy could miss the last of them.
  GdiFlush();
  const auto* raw = static_cast<const std::uint32_t*>(bits);
  for (int i = 0; i < capture.width * capture.height; ++i) {
    const std::uint32_t p = raw[i];
    // Undoes the channel swap made in MakeBitmap. The masks also drop the unused top byte, which
    // would otherwise spoil exact comparisons.
    capture.pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  }
  // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
  // first. The bits vanish with the bitmap, which is why the pixels were copied before this point.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return capture;
}

// Posts a mouse message with client coordinates of hwnd. It is handled when the queue is next
// pumped, so callers pump before they check anything. Negative values survive the packing as
// signed 16-bit halves, as with y = -4 for a release above the button. A release carries no
// MK_LBUTTON, since the button is up by then.
void PostMouse(HWND hwnd, UINT message, int x, int y) {
  PostMessageA(hwnd, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

// Gives each test a fresh, shown and activated form with one 67 x 45 button at (20, 20), and
// counts its clicks. Much of the arithmetic in the tests rests on that size.
class SpeedButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<ButtonForm>();
    button = std::make_unique<SpeedButton>(*form, Rect{20, 20, 67, 45}, "&Open BMP");
    button->OnClick = [this] { ++clicks; };
    form->Show();
    form->Activate();
    Pump();
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to use the
    // pointer when this check fails.
    ASSERT_TRUE(mouse.Kept());
  }
  void TearDown() override {
    // The button was built on the form, so it goes first. The last Pump handles messages still
    // queued, so that they do not run into the next test.
    button.reset();
    form.reset();
    Pump();
  }

  std::unique_ptr<ButtonForm> form;
  std::unique_ptr<SpeedButton> button;
  int clicks = 0;
  TestPointer mouse;  // the real pointer: the test moves it, nothing else does
};

TEST_F(SpeedButtonTest, WindowTextIsTheCaptionSoAutomationFindsIt) {
  EXPECT_EQ(button->Caption(), "&Open BMP");
  // The null class name matches any class, so the search among the form's children goes by window
  // text alone, with the ampersand included.
  EXPECT_EQ(FindWindowExA(form->Handle(), nullptr, nullptr, "&Open BMP"), button->Handle());
  button->SetCaption("Save B&MP");
  char text[32] = {};
  GetWindowTextA(button->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "Save B&MP");
}

TEST_F(SpeedButtonTest, PostedMouseClicksClickOnlyWhenReleasedOverTheButton) {
  struct Step {
    UINT message;
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int clicks;
  };
  // The button is 67 x 45, so x = 90, x = 100 and y = -4 are outside and (30, 20) is inside.
  // Windows reports the second press of a double click as WM_LBUTTONDBLCLK in place of a second
  // WM_LBUTTONDOWN. It has to count as a press too, or the last case would give one click and not
  // two.
  const std::vector<Case> cases = {
      {"down and up inside", {{WM_LBUTTONDOWN, 10, 10}, {WM_LBUTTONUP, 12, 11}}, 1},
      {"released outside", {{WM_LBUTTONDOWN, 10, 10}, {WM_LBUTTONUP, 90, 10}}, 0},
      {"released above", {{WM_LBUTTONDOWN, 10, 10}, {WM_LBUTTONUP, 10, -4}}, 0},
      {"dragged out and back",
       {{WM_LBUTTONDOWN, 10, 10}, {WM_MOUSEMOVE, 100, 10}, {WM_MOUSEMOVE, 30, 20}, {WM_LBUTTONUP, 30, 20}},
       1},
      {"up without down", {{WM_LBUTTONUP, 10, 10}}, 0},
      {"double click", {{WM_LBUTTONDOWN, 5, 5}, {WM_LBUTTONUP, 5, 5}, {WM_LBUTTONDBLCLK, 5, 5}, {WM_LBUTTONUP, 5, 5}},
       2},
  };
  for (const Case& c : cases) {
    // The counter belongs to the fixture and is shared by all the cases, so each one starts it
    // from zero.
    clicks = 0;
    for (const Step& s : c.steps) PostMouse(button->Handle(), s.message, s.x, s.y);
    Pump();
    EXPECT_EQ(clicks, c.clicks) << c.name;
    EXPECT_FALSE(button->Down()) << c.name;
    EXPECT_NE(GetCapture(), button->Handle()) << c.name;
  }
}

TEST_F(SpeedButtonTest, HeldDownItCapturesTheMouseAndShowsPressedUntilDraggedOff) {
  PostMouse(button->Handle(), WM_LBUTTONDOWN, 10, 10);
  Pump();
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(GetCapture(), button->Handle());
  PostMouse(button->Handle(), WM_MOUSEMOVE, 200, 10);
  Pump();
  EXPECT_FALSE(button->Down());
  // Pressed look and capture are separate states: dragging off clears the first but must keep the
  // second. With a real mouse, capture is what brings later moves and the release to the button
  // once the pointer has left it.
  EXPECT_EQ(GetCapture(), button->Handle());
  PostMouse(button->Handle(), WM_LBUTTONUP, 200, 10);
  Pump();
  EXPECT_EQ(clicks, 0);
}

TEST_F(SpeedButtonTest, BmClickAndClickWorkOnlyWhileEnabled) {
  for (bool enabled : {true, false}) {
    clicks = 0;
    button->SetEnabled(enabled);
    EXPECT_EQ(IsWindowEnabled(button->Handle()) != FALSE, enabled);
    // Three routes are tried, BM_CLICK, Click() and a posted press and release, hence 3 clicks or
    // 0. Posting matters for the disabled case: Windows withholds real mouse input from a disabled
    // window, but a posted message still reaches it.
    SendMessageA(button->Handle(), BM_CLICK, 0, 0);
    button->Click();
    PostMouse(button->Handle(), WM_LBUTTONDOWN, 10, 10);
    PostMouse(button->Handle(), WM_LBUTTONUP, 10, 10);
    Pump();
    EXPECT_EQ(clicks, enabled ? 3 : 0) << "enabled " << enabled;
  }
}

TEST_F(SpeedButtonTest, AltLetterThroughTheMessageLoopPressesTheMarkedButton) {
  // The three captions mark O, M and b, all different, so each letter can reach one button at
  // most. Both extra buttons are locals and are gone before TearDown destroys the form.
  SpeedButton save(*form, Rect{100, 20, 67, 45}, "Save B&MP");
  SpeedButton hidden(*form, Rect{200, 20, 129, 35}, "&b");
  std::string pressed;
  button->OnClick = [&] { pressed += "O"; };
  save.OnClick = [&] { pressed += "M"; };
  hidden.OnClick = [&] { pressed += "b"; };
  form->Activate();
  Pump();
  ASSERT_EQ(GetActiveWindow(), form->Handle());
  // The keys go to the form, not to a button, so the message loop has to find the match. Case does
  // not matter: 'm' finds "B&MP" and 'B' finds "&b". No caption marks 'x', so it adds nothing and
  // the result is "MOb".
  for (char key : {'m', 'O', 'B', 'x'}) PostMessageA(form->Handle(), WM_SYSCHAR, static_cast<WPARAM>(key), 0);
  Pump();
  EXPECT_EQ(pressed, "MOb");
  save.SetEnabled(false);
  PostMessageA(form->Handle(), WM_SYSCHAR, 'm', 0);
  Pump();
  EXPECT_EQ(pressed, "MOb") << "a disabled button ignores its accelerator";
  EXPECT_FALSE(save.PressAccelerator('M'));
  // P occurs in "&Open BMP" but is not the marked letter, so it must not match.
  EXPECT_FALSE(button->PressAccelerator('P'));
}

TEST_F(SpeedButtonTest, ClickingLeavesTheKeyboardFocusWhereItWas) {
  // The edit control is there to hold the focus. Without a focused window beside the button, a
  // button that took the focus could not be told from one that leaves it alone.
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 200, 100, 100, 22, form->Handle(),
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  SetFocus(edit);
  Pump();
  ASSERT_EQ(GetFocus(), edit);
  PostMouse(button->Handle(), WM_LBUTTONDOWN, 10, 10);
  PostMouse(button->Handle(), WM_LBUTTONUP, 10, 10);
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(GetFocus(), edit);
  SendMessageA(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_FALSE(GetWindowLongPtrA(button->Handle(), GWL_STYLE) & WS_TABSTOP);

  // A real click of the mouse, through the system's input queue.
  RECT r;
  GetWindowRect(button->Handle(), &r);
  // The middle of the button in screen coordinates. The input events below carry no position of
  // their own, so they land wherever the pointer is.
  mouse.MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
  // SendInput returns before the messages arrive, so one Pump might come too early and the test
  // waits instead. The target is 3 because the posted click and BM_CLICK have already counted two.
  EXPECT_TRUE(PumpUntil([&] { return clicks == 3; }));
  EXPECT_EQ(GetFocus(), edit);
  DestroyWindow(edit);
}

// Flat, hot and pressed decide the frame: which colours the top-left and the
// bottom-right edges show.
TEST_F(SpeedButtonTest, FrameFollowsFlatHotAndPressed) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
  // If the system colours were equal, a missing frame would look the same as a drawn one and the
  // cases below would prove nothing.
  ASSERT_NE(light, face);
  ASSERT_NE(shadow, face);
  enum Edge { Face, Light, Shadow };
  struct Case {
    bool flat, hot, pressed;
    Edge topLeft, bottomRight;
  };
  // Being hot matters just for a flat button, which goes from no frame to a raised one. Pressing
  // swaps the light and shadow sides, whether the button is flat or not.
  const Case cases[] = {
      {false, false, false, Light, Shadow}, {false, true, false, Light, Shadow}, {true, false, false, Face, Face},
      {true, true, false, Light, Shadow},   {true, true, true, Shadow, Light},   {false, true, true, Shadow, Light},
  };
  auto matches = [&](COLORREF c, Edge e) {
    switch (e) {
      case Face: return c == face;
      case Light: return c == light;
      // Either of the two darker system colours counts as shadow, so the test does not fix which
      // of them forms the outermost line.
      case Shadow: return c == shadow || c == dark;
    }
    return false;
  };
  RECT r;
  GetWindowRect(button->Handle(), &r);
  for (const Case& c : cases) {
    const std::string name = std::string(c.flat ? "flat" : "raised") + (c.hot ? " hot" : "") + (c.pressed ? " pressed" : "");
    button->SetFlat(c.flat);
    EXPECT_EQ(button->Flat(), c.flat);
    // Hot: the pointer really is over the button; not hot: it is elsewhere.
    mouse.MoveTo(c.hot ? r.left + 30 : 5, c.hot ? r.top + 20 : 5);
    // Sent directly, so the button has handled a move over itself before the state is checked,
    // without waiting for the system to report the pointer's new place.
    if (c.hot) SendMessageA(button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 20));
    Pump();
    if (!c.hot) {
      // The button learns that the pointer has left some time after the move, so this waits for
      // the state to change.
      ASSERT_TRUE(PumpUntil([&] { return !button->Hot(); })) << name;
    }
    ASSERT_EQ(button->Hot(), c.hot) << name;
    if (c.pressed) PostMouse(button->Handle(), WM_LBUTTONDOWN, 30, 20);
    Pump();
    const Capture shot = Grab(button->Handle());
    const int w = shot.width, h = shot.height;
    // Each edge is sampled at its middle, away from the corners where the light and shadow sides
    // meet.
    EXPECT_TRUE(matches(shot.At(w / 2, 0), c.topLeft)) << name << " top";
    EXPECT_TRUE(matches(shot.At(0, h / 2), c.topLeft)) << name << " left";
    EXPECT_TRUE(matches(shot.At(w / 2, h - 1), c.bottomRight)) << name << " bottom";
    EXPECT_TRUE(matches(shot.At(w - 1, h / 2), c.bottomRight)) << name << " right";
    if (c.pressed) {
      // Released far outside the button, so the press ends without a click. That is why clicks is
      // still 0 after all the cases, and the next case starts with the button up.
      PostMouse(button->Handle(), WM_LBUTTONUP, 500, 500);
      Pump();
    }
  }
  EXPECT_EQ(clicks, 0);
}

TEST_F(SpeedButtonTest, GlyphDropsItsBottomLeftColourAndShiftsWhenPressed) {
  HBITMAP picture = MakeBitmap(12, 10, GlyphPixel);
  button->SetCaption("");
  button->SetGlyph(picture);
  DeleteObject(picture);  // the button keeps its own copy
  ASSERT_NE(button->Glyph(), nullptr);
  // A flat button that is not hot draws no frame, leaving the glyph alone on the face colour.
  button->SetFlat(true);
  const Capture up = Grab(button->Handle());
  EXPECT_EQ(up.Count(kGreen), 0) << "the bottom-left colour is transparent";
  EXPECT_EQ(up.Count(kBlue), 1) << "other border colours are not";
  EXPECT_EQ(up.Count(kRed), 8 * 6);
  // Centred: the picture (12 x 10 with its transparent border) in 67 x 45.
  const RECT red = up.Box(kRed);
  // The red body starts two pixels inside the picture, so taking off 2 gives the picture's own
  // corner: (67 - 12) / 2 = 27 across and (45 - 10) / 2 = 17 down, rounded down. Red therefore
  // starts at (29, 19).
  EXPECT_EQ(red.left - 2, (67 - 12) / 2);
  EXPECT_EQ(red.top - 2, (45 - 10) / 2);

  PostMouse(button->Handle(), WM_LBUTTONDOWN, 30, 20);
  Pump();
  const RECT pressed = Grab(button->Handle()).Box(kRed);
  EXPECT_EQ(pressed.left, red.left + 1);
  EXPECT_EQ(pressed.top, red.top + 1);
  PostMouse(button->Handle(), WM_LBUTTONUP, 30, 20);
  Pump();

  // Another button takes the picture from this one.
  SpeedButton other(*form, Rect{100, 20, 67, 45}, "");
  other.SetGlyph(button->Glyph());
  // Different handles show that the second button made its own copy, so neither depends on how
  // long the other lives.
  EXPECT_NE(other.Glyph(), button->Glyph());
  EXPECT_EQ(Grab(other.Handle()).Count(kRed), 8 * 6);
}

TEST_F(SpeedButtonTest, GlyphAndCaptionAreCentredAsOneGroupWithTheSpacingBetween) {
  HBITMAP picture = MakeBitmap(12, 10, GlyphPixel);
  button->SetGlyph(picture);
  DeleteObject(picture);
  button->SetBounds(20, 20, 95, 31);
  button->SetFlat(true);  // no dark frame among the caption's black pixels
  FontSpec font;
  font.color = kClBlack;
  button->SetFont(font);
  button->SetCaption("&OK");
  button->SetSpacing(0);
  // The two captures differ in spacing alone. Ten more pixels widen the whole group by ten, and
  // centring shares that out as five on each side.
  const Capture narrow = Grab(button->Handle());
  button->SetSpacing(10);
  EXPECT_EQ(button->Spacing(), 10);
  const Capture wide = Grab(button->Handle());
  const RECT glyph0 = narrow.Box(kRed), glyph10 = wide.Box(kRed);
  const RECT text0 = narrow.Box(RGB(0, 0, 0)), text10 = wide.Box(RGB(0, 0, 0));
  ASSERT_GE(text0.right, 0) << "the caption is drawn";
  // Ten more pixels between them move the glyph left by five and the text right by five.
  EXPECT_EQ(glyph0.left - glyph10.left, 5);
  EXPECT_EQ(text10.left - text0.left, 5);
  // glyph10.right is the last red column. The picture's two transparent border columns follow it,
  // then the ten of spacing, so the text must start beyond right + 10.
  EXPECT_GT(text10.left, glyph10.right + 10);
  // The group sits in the middle: as much room left of the glyph as right of the text.
  EXPECT_LE(std::abs((glyph10.left - 2) - (wide.width - 1 - text10.right)), 3);
}

TEST_F(SpeedButtonTest, CaptionThatDoesNotFitWrapsInsideTheButtonWhenAskedTo) {
  FontSpec font;
  // The fixture's button has no glyph here, so the caption is the one thing drawn in red and
  // Box(kRed) measures the text alone.
  font.color = kClRed;
  font.height = -11;
  button->SetFont(font);
  button->SetCaption("Push to &Uninstall");
  button->SetWordWrap(true);
  // Wide enough for one line, which gives the height to compare with. The next call narrows the
  // button to 73 and keeps its height, so a taller text box can come from wrapping alone.
  button->SetBounds(20, 20, 200, 105);
  const RECT oneLine = Grab(button->Handle()).Box(kRed);
  button->SetBounds(20, 20, 73, 105);
  const Capture narrow = Grab(button->Handle());
  const RECT wrapped = narrow.Box(kRed);
  ASSERT_GE(oneLine.bottom, 0);
  ASSERT_GE(wrapped.bottom, 0);
  EXPECT_GT(wrapped.bottom - wrapped.top, 2 * (oneLine.bottom - oneLine.top)) << "three lines, not one";
  // Two columns stay free on each side. At a width of 73, red may reach from column 2 to column
  // 70.
  EXPECT_GE(wrapped.left, 2);
  EXPECT_LE(wrapped.right, narrow.width - 3);
  // Without word wrap the caption keeps to one line, however narrow the button.
  button->SetWordWrap(false);
  const RECT single = Grab(button->Handle()).Box(kRed);
  ASSERT_GE(single.bottom, 0);
  EXPECT_EQ(single.bottom - single.top, oneLine.bottom - oneLine.top);
}

TEST_F(SpeedButtonTest, DisabledButtonIsGreyedAndEmbossed) {
  HBITMAP picture = MakeBitmap(12, 10, GlyphPixel);
  button->SetGlyph(picture);
  DeleteObject(picture);
  button->SetFlat(true);
  FontSpec font;
  font.color = kClBlack;
  button->SetFont(font);
  const Capture enabled = Grab(button->Handle());
  // Red and black must show while the button is enabled, or finding none of them afterwards would
  // say nothing about greying.
  ASSERT_GT(enabled.Count(kRed), 0);
  ASSERT_GT(enabled.Count(RGB(0, 0, 0)), 0);
  button->SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(button->Handle()));
  const Capture disabled = Grab(button->Handle());
  EXPECT_EQ(disabled.Count(kRed), 0);
  EXPECT_EQ(disabled.Count(kBlue), 0);
  EXPECT_EQ(disabled.Count(RGB(0, 0, 0)), 0);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  // Inside the frame, the picture and the caption now show in shadow with a light edge.
  int shadowInside = 0, lightInside = 0;
  // The outer two pixels are skipped because a frame uses the same shadow and light colours and
  // would add to both counts.
  for (int y = 2; y < disabled.height - 2; ++y) {
    for (int x = 2; x < disabled.width - 2; ++x) {
      shadowInside += disabled.At(x, y) == shadow;
      lightInside += disabled.At(x, y) == light;
    }
  }
  // The bound is the area of the glyph's red body, 48 pixels. The caption may add more shadow
  // pixels, so this is a minimum and not an exact count.
  EXPECT_GE(shadowInside, 8 * 6);
  EXPECT_GT(lightInside, 0);
}

TEST_F(SpeedButtonTest, SecondImageOfThePictureShowsWhenDisabled) {
  HBITMAP picture = MakeBitmap(24, 8, TwoImagesPixel);
  button->SetCaption("");
  button->SetGlyph(picture);
  DeleteObject(picture);
  // Splits the 24 pixel picture into two images of 12. The enabled button shows the left, red one
  // and the disabled button the right, blue one, so each capture must lack the other's colour.
  button->SetNumGlyphs(2);
  const Capture enabled = Grab(button->Handle());
  EXPECT_GT(enabled.Count(kRed), 0);
  EXPECT_EQ(enabled.Count(kBlue), 0);
  button->SetEnabled(false);
  const Capture disabled = Grab(button->Handle());
  EXPECT_EQ(disabled.Count(kRed), 0);
  EXPECT_GT(disabled.Count(kBlue), 0);
}

// The conversion buttons hide their caption: one letter at height -1 in the
// face colour. Nothing but the picture may show; the same caption in a
// visible font must show, or the check proves nothing.
TEST_F(SpeedButtonTest, HiddenCaptionLeavesOnlyThePictureVisible) {
  struct Case {
    Color color;
    int height;
    bool onlyPicture;
  };
  // The third case shows that the tiny height does not hide the letter by itself: in black it
  // still leaves a mark, so the face colour is what hides it.
  const Case cases[] = {{kClBtnFace, -1, true}, {kClBlack, -11, false}, {kClBlack, -1, false}};
  HBITMAP picture = MakeBitmap(12, 10, GlyphPixel);
  SpeedButton convert(*form, Rect{11, 80, 129, 35}, "&b");
  convert.SetGlyph(picture);
  DeleteObject(picture);
  convert.SetSpacing(0);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (bool flat : {true, false}) {
    for (const Case& c : cases) {
      FontSpec font;
      font.height = c.height;
      font.color = c.color;
      convert.SetFont(font);
      convert.SetFlat(flat);
      const Capture shot = Grab(convert.Handle());
      int other = 0;
      for (int y = 2; y < shot.height - 2; ++y) {
        for (int x = 2; x < shot.width - 2; ++x) {
          const COLORREF p = shot.At(x, y);
          // Counts pixels that are neither background nor picture. The frame is left out by the
          // two-pixel margin, so the same check serves the flat and the raised button.
          other += p != face && p != kRed && p != kBlue;
        }
      }
      EXPECT_EQ(other == 0, c.onlyPicture) << "height " << c.height << (flat ? " flat" : " raised");
      // The full 48 red pixels in every case mean that the caption does not paint over the glyph,
      // even with the spacing at 0.
      EXPECT_EQ(shot.Count(kRed), 8 * 6);
    }
  }
  std::string pressed;
  convert.OnClick = [&] { pressed += "b"; };
  // A caption that cannot be seen still supplies the accelerator, and the capital B matches "&b".
  EXPECT_TRUE(convert.PressAccelerator('B'));
  EXPECT_EQ(pressed, "b");
}

TEST_F(SpeedButtonTest, FlatButtonLosesItsFrameWhenThePointerLeaves) {
  button->SetFlat(true);
  RECT r;
  GetWindowRect(button->Handle(), &r);
  mouse.MoveTo(r.left + 10, r.top + 10);
  SendMessageA(button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  Pump();
  EXPECT_TRUE(button->Hot());
  // Column 0 at row 20 is on the left edge, well away from the corners. It is light while the hot
  // frame is drawn and has the face colour once the frame is gone.
  EXPECT_EQ(Grab(button->Handle()).At(0, 20), GetSysColor(COLOR_BTNHIGHLIGHT));
  // This point is off the button but still over the form, so the button must notice the pointer
  // leaving even when it stays inside the same form.
  mouse.MoveTo(r.right + 100, r.bottom + 60);
  EXPECT_TRUE(PumpUntil([&] { return !button->Hot(); }));
  EXPECT_EQ(Grab(button->Handle()).At(0, 20), GetSysColor(COLOR_BTNFACE));
}

}  // namespace
}  // namespace vexillor::platform
