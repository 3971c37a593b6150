// Labels, check boxes, radio buttons, group boxes, bevels and the gauge on
// real windows: their state through the Win32 messages and their look by the
// pixels on screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/form.h"
#include "tests/windows/pump.h"

namespace vexillor::platform {
namespace {

using vexillor::testing::Pump;

// Colours hold red in the lowest byte, so 0x00FFFF is full red plus full green. That is why the
// pixel checks compare kYellow with RGB(255, 255, 0) and kGreen with RGB(0, 0xC0, 0).
constexpr Color kYellow = 0x00FFFF;
constexpr Color kGreen = 0x00C000;

// A secondary form, shown, for the controls under test.
std::unique_ptr<Form> MakeForm(const std::string& className, int width = 400, int height = 300) {
  Form::Options options;
  options.className = className;
  options.caption = "Controls " + className;
  options.clientWidth = width;
  options.clientHeight = height;
  auto form = std::make_unique<Form>(options);
  // SWP_NOSIZE makes the two zeros for the size be ignored, so only the position and the place at
  // the top of the z-order change. The captures read real screen pixels, so the form has to be
  // shown, in front and painted before a test looks at it.
  SetWindowPos(form->Handle(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
  form->Show();
  form->Activate();
  Pump();
  return form;
}

// Lets every window of the form paint, then waits for the queue to empty.
void Repainted(const Form& form) {
  Pump();
  // RDW_UPDATENOW paints the form and its children before the call returns. This forces a full
  // repaint, so a test that uses it proves what is drawn but not that a setter asked for the
  // drawing.
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
}

// Lets only what the program invalidated itself paint.
void Settled() {
  // Nothing is invalidated here, unlike in Repainted. A control that does not invalidate itself
  // after a setter keeps its old pixels, and the counts that follow fail.
  Pump();
  Pump();
}

// Each channel is compared on its own and the limit is inclusive: with the default 24, a red of
// 231 is near 255 and 230 is not. A tolerance of 0 demands the exact colour. The channel bytes
// widen to int before the subtraction, so a negative difference is handled by abs.
bool Near(COLORREF a, COLORREF b, int tolerance = 24) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The pixels of a form's client area as they are on screen.
class Capture {
 public:
  // The pixels are copied once, at construction. Later painting does not reach an existing
  // Capture, so tests take a new one after each change.
  explicit Capture(const Window& window) {
    RECT client{};
    GetClientRect(window.Handle(), &client);
    width_ = client.right;
    height_ = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    // A negative height asks for a top-down bitmap, with row 0 at the top. With a positive height
    // the rows would be stored bottom first and At would read the picture upside down.
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so each row is exactly width_ words. The index
    // arithmetic in At depends on this.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(window.Handle());
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
    // GDI may batch drawing calls. The flush makes sure the BitBlt has reached the bitmap's memory
    // before that memory is read directly.
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    // The memory behind `bits` belongs to the bitmap and goes away with DeleteObject, so the
    // pixels must be copied out before the cleanup below.
    pixels_.assign(words, words + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    // The old bitmap goes back into the DC first, because a bitmap should not be deleted while it
    // is still selected.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window.Handle(), screen);
  }

  COLORREF At(int x, int y) const {
    // There is no range check: x and y must lie inside the captured client area. Count clamps its
    // area first, while callers of At and Extent have to keep to the client area themselves.
    const std::uint32_t word = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    // A bitmap word holds red in bits 16 to 23 and blue in the lowest byte, the reverse of a
    // COLORREF. A yellow pixel, 0x00FFFF00, comes out as RGB(255, 255, 0), which is the value
    // 0x0000FFFF.
    return RGB((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
  }

  // Pixels of `area` (client coordinates of the captured window) near `color`.
  int Count(const RECT& area, COLORREF color, int tolerance = 24) const {
    int count = 0;
    // The area is cut to the captured pixels, so one that reaches past the client area is allowed,
    // and an empty or wholly outside one gives 0. Right and bottom are exclusive, as usual for a
    // RECT.
    for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, height_); ++y) {
      for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, width_); ++x) {
        if (Near(At(x, y), color, tolerance)) ++count;
      }
    }
    return count;
  }

  // The smallest rectangle holding every pixel of `area` near `color`.
  RECT Extent(const RECT& area, COLORREF color) const {
    // The box starts inside out, with left at the area's right edge and right at its left edge, so
    // that the first match sets all four sides. If nothing matches it stays inverted, and callers
    // detect that by left not being less than right.
    RECT box{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        if (!Near(At(x, y), color)) continue;
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        // The extra 1 keeps right and bottom exclusive: a single match at x = 5 gives left 5 and
        // right 6, a width of 1.
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
    return box;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

RECT AreaOf(const Window& control) {
  // Bounds are relative to the control's parent, so the result is in form coordinates only for a
  // direct child of the form. Controls in a group box need AreaIn.
  const Rect r = control.Bounds();
  return RECT{r.left, r.top, r.left + r.width, r.top + r.height};
}

// The area of a control inside a group box, in the form's client coordinates.
RECT AreaIn(const Window& box, const Window& control) {
  RECT inner = AreaOf(control);
  // For a box at (150, 10) and a control at (8, 16) sized 120 by 17, the area becomes 158 to 278
  // across and 26 to 43 down. The box itself must be a direct child of the form, since only one
  // level is added.
  OffsetRect(&inner, box.Left(), box.Top());
  return inner;
}

// The escapement is in tenths of a degree, so 900 is a quarter turn and makes the text run
// upwards. The default of 0 gives level text.
FontSpec Font(const std::string& face, int height, bool bold, Color color, int escapement = 0) {
  FontSpec font;
  font.face = face;
  font.height = height;
  font.bold = bold;
  font.color = color;
  font.escapement = escapement;
  return font;
}

// ---------------------------------------------------------------------------
// Windows, texts, bounds and the enabled state

TEST(Controls, AreChildWindowsWithTheirCaptionsBoundsAndEnabledState) {
  auto form = MakeForm("TControlsWindows");
  GroupBox box(*form, Rect{4, 4, 300, 200}, " Options ");
  Label label(box, Rect{7, 92, 42, 14}, "Loaded :");
  // A label sizes itself to its text while auto-size is on, so the rectangle given to the
  // constructor may not last. Auto-size is switched off first and the bounds set again, so that
  // the table below can expect exactly 42 by 14.
  label.SetAutoSize(false);
  label.SetBounds(7, 92, 42, 14);
  CheckBox check(box, Rect{8, 16, 106, 17}, "Sho&w grid lines");
  RadioButton radio(box, Rect{13, 40, 37, 17}, "&1.0");
  Gauge gauge(*form, Rect{0, 270, 400, 22});
  Bevel bevel(*form, Rect{310, 4, 80, 60}, BevelShape::Frame, BevelStyle::Raised);

  struct Case {
    Window* control;
    HWND parent;
    Rect bounds;
    const char* caption;
  };
  // Bounds are in the coordinates of the listed parent, and captions keep their ampersands,
  // because the window text holds the accelerator mark as written.
  const Case cases[] = {
      {&box, form->Handle(), {4, 4, 300, 200}, " Options "},
      {&label, box.Handle(), {7, 92, 42, 14}, "Loaded :"},
      {&check, box.Handle(), {8, 16, 106, 17}, "Sho&w grid lines"},
      {&radio, box.Handle(), {13, 40, 37, 17}, "&1.0"},
      {&gauge, form->Handle(), {0, 270, 400, 22}, ""},
      {&bevel, form->Handle(), {310, 4, 80, 60}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const HWND hwnd = c.control->Handle();
    EXPECT_EQ(GetParent(hwnd), c.parent);
    const Rect r = c.control->Bounds();
    EXPECT_EQ(r.left, c.bounds.left);
    EXPECT_EQ(r.top, c.bounds.top);
    EXPECT_EQ(r.width, c.bounds.width);
    EXPECT_EQ(r.height, c.bounds.height);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // The gauge and the bevel both have an empty caption on the same parent, so a search by title
    // could not tell them apart. The lookup is made only for captions that identify one window.
    if (*c.caption != '\0') {
      EXPECT_EQ(FindWindowExA(c.parent, nullptr, nullptr, c.caption), hwnd);
    }
    c.control->SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    c.control->SetEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(hwnd));
  }

  // A child's bounds are relative to its group box.
  RECT boxOnScreen{}, labelOnScreen{};
  // Comparing two screen rectangles checks where the windows really are, independently of what
  // Bounds reports.
  GetWindowRect(box.Handle(), &boxOnScreen);
  GetWindowRect(label.Handle(), &labelOnScreen);
  EXPECT_EQ(labelOnScreen.left - boxOnScreen.left, 7);
  EXPECT_EQ(labelOnScreen.top - boxOnScreen.top, 92);

  // Standard buttons, so accessibility tools and tests can drive them.
  char className[32] = {};
  GetClassNameA(check.Handle(), className, sizeof className);
  EXPECT_STREQ(className, "Button");
  // The mask isolates the button type from the other style bits. With the auto types the system
  // itself changes the check state on a click, which the BM_CLICK tests rely on.
  EXPECT_EQ(GetWindowLongPtrA(check.Handle(), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  EXPECT_EQ(GetWindowLongPtrA(radio.Handle(), GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
  // This extended style lets dialog keyboard navigation step into the children of the box instead
  // of treating it as a single stop.
  EXPECT_TRUE(GetWindowLongPtrA(box.Handle(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);

  label.SetCaption("Loaded :picture.bmp");
  EXPECT_EQ(label.Caption(), "Loaded :picture.bmp");
  label.SetHint("Full path to file: C:\\picture.bmp");
  EXPECT_EQ(label.Hint(), "Full path to file: C:\\picture.bmp");
}

// ---------------------------------------------------------------------------
// Check boxes

TEST(CheckBox, HandlerRunsOnEveryChangeOfStateButNotForTheSameState) {
  auto form = MakeForm("TCheckBoxClicks");
  GroupBox box(*form, Rect{4, 4, 250, 80}, " Options ");
  CheckBox check(box, Rect{8, 16, 106, 17}, "Sa&ve settings");
  std::vector<bool> seen;  // the state the handler saw each time it ran
  check.OnClick = [&] { seen.push_back(check.Checked()); };

  check.SetChecked(true);
  EXPECT_EQ(seen, (std::vector<bool>{true})) << "a change by code runs the handler";
  check.SetChecked(true);
  EXPECT_EQ(seen.size(), 1u) << "the same state again runs nothing";
  EXPECT_EQ(SendMessageA(check.Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);

  // BM_CLICK acts as a mouse press and release. A button notifies its parent window, here the
  // group box and not the form, so the handler runs only if the notification is passed on from
  // there.
  SendMessageA(check.Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(check.Checked());
  EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "a click inside a group box reaches the box's handler";

  check.SetChecked(false);
  EXPECT_EQ(seen.size(), 2u);
  // Setting the state by raw message changes what Checked returns but runs no handler: a run would
  // have added a second true to `seen`. The SetChecked(false) that follows counts as a real
  // change, so it adds the third entry.
  SendMessageA(check.Handle(), BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(check.Checked());
  check.SetChecked(false);
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false}));
}

TEST(CheckBox, MouseUpReportsTheButtonReleasedOverIt) {
  auto form = MakeForm("TCheckBoxMouseUp");
  CheckBox check(*form, Rect{8, 16, 106, 17}, "Disable dialo&gs");
  std::vector<std::string> events;
  check.OnClick = [&] { events.push_back(check.Checked() ? "click:on" : "click:off"); };
  check.OnMouseUp = [&](MouseButton button) {
    // Each event records the button's number and the state at that moment, which lets one
    // comparison check the order of handlers, the button and the state together.
    events.push_back("up" + std::to_string(static_cast<int>(button)) + (check.Checked() ? ":on" : ":off"));
  };

  struct Case {
    UINT message;
    const char* expected;
  };
  // The releases are sent without a press before them and are still reported. The expected texts
  // also fix the numbering: 1 is the right button and 2 the middle one, while the left click
  // further down gives 0.
  const Case releases[] = {{WM_RBUTTONUP, "up1:off"}, {WM_MBUTTONUP, "up2:off"}};
  for (const Case& c : releases) {
    events.clear();
    SendMessageA(check.Handle(), c.message, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(events, (std::vector<std::string>{c.expected}));
    events.clear();
    // The box is 106 pixels wide, so x = 500 is well outside it, although the message is still
    // delivered to its window.
    SendMessageA(check.Handle(), c.message, 0, MAKELPARAM(500, 5));
    EXPECT_TRUE(events.empty()) << "released outside the box";
  }

  // A left click toggles first; the mouse-up handler sees the new state.
  events.clear();
  SendMessageA(check.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"click:on", "up0:on"}));
  // The right button over a checked box reports again without changing it.
  events.clear();
  SendMessageA(check.Handle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(events, (std::vector<std::string>{"up1:on"}));
  // The keyboard accelerator toggles without any mouse-up.
  events.clear();
  // The accelerator is the letter after the ampersand, the g in "dialo&gs", and it matches the
  // capital 'G'. A letter that does not match returns false and leaves no event, as the single
  // entry expected below confirms.
  EXPECT_FALSE(check.PressAccelerator('X'));
  EXPECT_TRUE(check.PressAccelerator('G'));
  EXPECT_EQ(events, (std::vector<std::string>{"click:off"}));
  EXPECT_EQ(GetFocus(), check.Handle());
}

TEST(CheckBox, CaptionInItsFontColourOnWhatItSitsOn) {
  auto form = MakeForm("TCheckBoxColours");
  GroupBox box(*form, Rect{150, 10, 200, 80}, " Options ");
  box.SetBackgroundColor(kYellow);
  CheckBox onForm(*form, Rect{8, 16, 120, 17}, "Dock &windows");
  CheckBox inBox(box, Rect{8, 16, 120, 17}, "Dock &windows");
  struct Case {
    CheckBox* check;
    RECT area;
    COLORREF back;
  };
  // The same caption is tried on the form and in a yellow group box, so the expected background
  // differs while the text colour stays the same.
  const Case cases[] = {
      {&onForm, AreaOf(onForm), GetSysColor(COLOR_BTNFACE)},
      {&inBox, AreaIn(box, inBox), RGB(255, 255, 0)},
  };
  for (const Case& c : cases) {
    c.check->SetFont(Font("Arial", -13, true, kClRed));
    Repainted(*form);
    Capture shot(*form);
    // The first 16 pixels hold the check square, which is drawn in its own colours. Leaving them
    // out means that only the caption and its background are counted.
    const RECT text{c.area.left + 16, c.area.top, c.area.right, c.area.bottom};
    EXPECT_GT(shot.Count(text, RGB(255, 0, 0), 8), 20);
    EXPECT_GT(shot.Count(text, c.back, 0), 200);
    // The wide tolerance of 60 also catches dark grey, so a caption drawn in the default black
    // would be found even where its edges are smoothed.
    EXPECT_EQ(shot.Count(text, RGB(0, 0, 0), 60), 0);
  }
}

// ---------------------------------------------------------------------------
// Radio buttons

TEST(RadioButton, OneCheckedPerGroupBoxAndHandlerOnlyWhenItBecomesChecked) {
  auto form = MakeForm("TRadioGroups");
  GroupBox first(*form, Rect{10, 10, 150, 60}, " EPA-Logo version ");
  GroupBox second(*form, Rect{170, 10, 150, 60}, " Other ");
  RadioButton a1(first, Rect{13, 17, 50, 17}, "&1.0");
  RadioButton a2(first, Rect{73, 17, 50, 17}, "&2.0");
  RadioButton b1(second, Rect{13, 17, 50, 17}, "&3.0");
  RadioButton b2(second, Rect{73, 17, 50, 17}, "&4.0");
  std::vector<std::string> clicks;
  a1.OnClick = [&] { clicks.push_back("a1"); };
  a2.OnClick = [&] { clicks.push_back("a2"); };
  b1.OnClick = [&] { clicks.push_back("b1"); };
  b2.OnClick = [&] { clicks.push_back("b2"); };

  a2.SetChecked(true);
  b1.SetChecked(true);
  EXPECT_EQ(clicks, (std::vector<std::string>{"a2", "b1"}));

  // Checking a1 unchecks a2 as a side effect, and a2's handler must stay silent: only "a1" is
  // added to the list. The group is the parent window, so b1 in the second box is untouched.
  SendMessageA(a1.Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(a1.Checked());
  EXPECT_FALSE(a2.Checked());
  EXPECT_TRUE(b1.Checked()) << "the other group box keeps its choice";
  EXPECT_FALSE(b2.Checked());
  SendMessageA(a1.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, (std::vector<std::string>{"a2", "b1", "a1"})) << "clicking the checked one changes nothing";

  a2.SetChecked(true);
  EXPECT_FALSE(a1.Checked());
  EXPECT_TRUE(a2.Checked());
  // Unchecking by code leaves the first group with no choice at all, and a1 does not become
  // checked in its place.
  a2.SetChecked(false);
  EXPECT_FALSE(a2.Checked());
  EXPECT_EQ(clicks, (std::vector<std::string>{"a2", "b1", "a1", "a2"})) << "unchecking runs nothing";

  EXPECT_TRUE(b2.PressAccelerator('4'));
  EXPECT_TRUE(b2.Checked());
  EXPECT_FALSE(b1.Checked());
  EXPECT_EQ(clicks.back(), "b2");

  a1.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(a1.Handle()));
  EXPECT_FALSE(a1.Enabled());
}

// ---------------------------------------------------------------------------
// Labels

TEST(Label, AutoSizeFitsTheTextLineByLine) {
  auto form = MakeForm("TLabelAutoSize");
  Label label(*form, Rect{7, 36, 10, 10}, "Height :");
  // The font is set before anything is measured, because `measure` uses whatever font the label
  // holds at that moment. The 10 by 10 size from the constructor is replaced by the size of the
  // text, while the position stays.
  label.SetFont(Font("Arial", -11, false, kClBlack));

  // The width of one line, measured on its own with the label's font.
  auto measure = [&](const std::string& text) {
    HDC dc = GetDC(label.Handle());
    HGDIOBJ old = SelectObject(dc, label.FontHandleOrNull());
    SIZE size{};
    // This call takes no notice of line breaks, so it is given one line at a time. The tests
    // multiply its height by the number of lines and use the widest line for the width.
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(label.Handle(), dc);
    return size;
  };
  const SIZE line = measure("Height :");
  EXPECT_EQ(label.Width(), line.cx);
  EXPECT_EQ(label.Height(), line.cy);
  EXPECT_EQ(label.Left(), 7);
  EXPECT_EQ(label.Top(), 36);

  const std::string longer = "Height : 480 pixels";
  label.SetCaption(longer);
  EXPECT_EQ(label.Width(), measure(longer).cx);
  EXPECT_GT(label.Width(), line.cx);

  struct Case {
    const char* caption;
    int lines;
    const char* widest;
  };
  // "\r\n" counts as one break, and a lone "\r" or "\n" as one each. Five leading "\r" therefore
  // give five blank lines plus the text, six in all, and the spaces before "Vexillor" count
  // towards the width.
  const Case cases[] = {
      {"File size :\r\n2 bytes", 2, "File size :"},
      {"a\nFile size : 1602 bytes", 2, "File size : 1602 bytes"},
      {"one\rtwo\rthree", 3, "three"},
      {"\r\r\r\r\r  Vexillor", 6, "  Vexillor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    label.SetCaption(c.caption);
    EXPECT_EQ(label.Height(), c.lines * line.cy);
    EXPECT_EQ(label.Width(), measure(c.widest).cx);
  }

  label.SetCaption("Height :");
  EXPECT_EQ(label.Width(), line.cx) << "shrinks back";
  label.SetBold(true);
  EXPECT_GT(label.Width(), line.cx) << "a bold font is wider";

  // With auto-size off, the longer caption must leave the bounds at 20 by 30 even though the text
  // no longer fits.
  label.SetAutoSize(false);
  label.SetBounds(7, 36, 20, 30);
  label.SetCaption("Height : 480 pixels");
  EXPECT_EQ(label.Width(), 20);
  EXPECT_EQ(label.Height(), 30);
}

TEST(Label, DrawsItsTextInTheFontColourAndRepaintsOnFontChanges) {
  auto form = MakeForm("TLabelColours");
  Label label(*form, Rect{20, 20, 10, 10}, "Removing files ...");
  label.SetFont(Font("Arial", -16, false, kClRed));
  label.SetBackgroundColor(kYellow);
  Repainted(*form);
  RECT area = AreaOf(label);
  {
    Capture shot(*form);
    EXPECT_GT(shot.Count(area, RGB(255, 0, 0), 8), 20) << "text pixels in the font colour";
    // Asking for more pixels than the label is wide means the background must cover more than a
    // single row's worth.
    EXPECT_GT(shot.Count(area, RGB(255, 255, 0), 8), area.right - area.left) << "background colour";
    EXPECT_EQ(shot.Count(area, RGB(0, 0, 255), 60), 0);
  }

  // Only the colour changes, so the label keeps its size and `area` stays valid. Settled is used
  // so that the label has to ask for the repaint itself.
  label.SetFontColor(kClBlue);
  Settled();
  int normalInk = 0;
  {
    Capture shot(*form);
    normalInk = shot.Count(area, RGB(0, 0, 255), 8);
    EXPECT_GT(normalInk, 20) << "a new colour repaints";
    EXPECT_EQ(shot.Count(area, RGB(255, 0, 0), 60), 0);
  }

  label.SetBold(true);
  Settled();
  const RECT boldArea = AreaOf(label);
  EXPECT_GT(boldArea.right, area.right) << "auto-size follows the bold font";
  {
    Capture shot(*form);
    // Bold must add more than a fifth: with 100 normal pixels, more than 120 are needed. This
    // rules out a label that merely grew without redrawing its text in bold.
    EXPECT_GT(shot.Count(boldArea, RGB(0, 0, 255), 8), normalInk + normalInk / 5) << "bold text has more ink";
  }
  label.SetBold(false);
  Settled();
  {
    Capture shot(*form);
    // The count runs over the wider bold area and must match exactly, so any bold pixels left
    // behind to the right of the shrunken label would show up as extra ink.
    EXPECT_EQ(shot.Count(boldArea, RGB(0, 0, 255), 8), normalInk) << "and back to normal";
    EXPECT_GT(shot.Count(boldArea, GetSysColor(COLOR_BTNFACE), 0), 0) << "the form shows where the label shrank from";
  }
}

TEST(Label, ClickNeedsPressAndReleaseOverIt) {
  auto form = MakeForm("TLabelClick");
  Label link(*form, Rect{48, 138, 165, 14}, "Get lastest version of Vexillor...");
  int clicks = 0;
  link.OnClick = [&] { ++clicks; };
  struct Case {
    LPARAM downAt;
    LPARAM upAt;
    int clicks;
  };
  // The points are in the label's client coordinates, and x = 600 lies beyond its right edge. The
  // press captures the mouse so that a release outside still reaches the label, and the capture
  // must end whether or not the release counts as a click.
  const Case cases[] = {
      {MAKELPARAM(5, 5), MAKELPARAM(6, 5), 1},
      {MAKELPARAM(5, 5), MAKELPARAM(600, 5), 0},
  };
  for (const Case& c : cases) {
    clicks = 0;
    SendMessageA(link.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, c.downAt);
    EXPECT_EQ(GetCapture(), link.Handle());
    SendMessageA(link.Handle(), WM_LBUTTONUP, 0, c.upAt);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(clicks, c.clicks);
  }
  clicks = 0;
  SendMessageA(link.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(clicks, 0) << "a release without a press";
}

TEST(Label, TransparentLabelShowsTheLabelBeneathIt) {
  auto form = MakeForm("TLabelTransparent");
  Label lower(*form, Rect{20, 20, 10, 10}, "MMMMMMMM");
  lower.SetFont(Font("Arial", -20, true, kClBlack));
  lower.SetBackgroundColor(kYellow);
  Label upper(*form, Rect{30, 28, 10, 10}, "WWWWWWWW");
  upper.SetFont(Font("Arial", -20, true, kClRed));
  upper.SetTransparent(true);
  Repainted(*form);

  RECT common{};
  const RECT lowerArea = AreaOf(lower);
  const RECT upperArea = AreaOf(upper);
  // The counts below mean something only if the labels overlap, so the test stops here if they do
  // not.
  ASSERT_TRUE(IntersectRect(&common, &lowerArea, &upperArea));
  Capture shot(*form);
  EXPECT_GT(shot.Count(common, RGB(255, 255, 0), 8), 20) << "the lower label's background shows through";
  EXPECT_GT(shot.Count(common, RGB(0, 0, 0), 8), 20) << "the lower label's text shows through";
  EXPECT_GT(shot.Count(common, RGB(255, 0, 0), 8), 20) << "the upper label's own text";
  // Outside the lower label the upper one shows the form.
  RECT below{upperArea.left, lowerArea.bottom, upperArea.right, upperArea.bottom};
  EXPECT_EQ(shot.Count(below, RGB(255, 255, 0), 8), 0);
  EXPECT_GT(shot.Count(below, GetSysColor(COLOR_BTNFACE), 0), 0);

  // The lower label changing is still seen through the upper one.
  lower.SetBackgroundColor(kGreen);
  Settled();
  Capture again(*form);
  EXPECT_EQ(again.Count(common, RGB(255, 255, 0), 8), 0);
  EXPECT_GT(again.Count(common, RGB(0, 0xC0, 0), 8), 20);
  EXPECT_GT(again.Count(common, RGB(255, 0, 0), 8), 20);
}

TEST(Label, LaterTransparentLabelLiesOnTopOfAnEarlierOne) {
  auto form = MakeForm("TLabelLayers");
  const FontSpec title = Font("Times New Roman", -29, true, kClWhite);
  Label light(*form, Rect{8, 8, 10, 10}, "Vexillor");
  light.SetFont(title);
  light.SetTransparent(true);
  // Same place, text and font shape as `light`, so every letter of the later label falls exactly
  // on the earlier one. Any white or green pixel would mean that the order of drawing is wrong.
  Label dark(*form, Rect{8, 8, 10, 10}, "Vexillor");
  FontSpec darkFont = title;
  darkFont.color = kClBlack;
  dark.SetFont(darkFont);
  dark.SetTransparent(true);
  Repainted(*form);
  const RECT area = AreaOf(dark);
  {
    Capture shot(*form);
    EXPECT_GT(shot.Count(area, RGB(0, 0, 0), 8), 50);
    EXPECT_EQ(shot.Count(area, RGB(255, 255, 255), 8), 0) << "the same text exactly covered by the later label";
  }

  // Repainting the lower one alone does not draw it over the upper one.
  light.SetFontColor(kGreen);
  Settled();
  {
    Capture shot(*form);
    EXPECT_EQ(shot.Count(area, RGB(0, 0xC0, 0), 8), 0);
    EXPECT_GT(shot.Count(area, RGB(0, 0, 0), 8), 50);
  }

  // Shifted 2 pixels left and down, the light layer shows as an edge.
  light.SetFontColor(kClWhite);
  // The dark label moves from (8, 8) to (6, 10) and keeps its size. Each label now sticks out 2
  // pixels past the other, so the count below covers the union of both areas.
  dark.SetBounds(6, 10, dark.Width(), dark.Height());
  Settled();
  RECT both{};
  const RECT lightArea = AreaOf(light);
  const RECT darkArea = AreaOf(dark);
  UnionRect(&both, &lightArea, &darkArea);
  Capture shot(*form);
  EXPECT_GT(shot.Count(both, RGB(0, 0, 0), 8), 50);
  EXPECT_GT(shot.Count(both, RGB(255, 255, 255), 8), 20);
}

TEST(Label, TurnedFontDrawsTextUpwardsInATallNarrowLabel) {
  auto form = MakeForm("TLabelTurned", 300, 260);
  struct Case {
    const char* caption;
  };
  // Blank lines before turned text do not push it out of the label.
  const Case cases[] = {{"MMMM......"}, {"\r\r\r\r\rMMMM......"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The label lives for one pass of the loop and is destroyed at its end, so the next caption
    // starts on an empty form.
    Label label(*form, Rect{8, 8, 32, 32}, c.caption);
    label.SetFont(Font("Times New Roman", -29, true, kClBlack, 900));
    Repainted(*form);
    EXPECT_EQ(label.Left(), 8);
    EXPECT_EQ(label.Top(), 8);
    EXPECT_GT(label.Height(), 3 * label.Width());

    const RECT area = AreaOf(label);
    Capture shot(*form);
    const RECT ink = shot.Extent(area, RGB(0, 0, 0));
    // Extent returns an inverted box when it finds no black, and the height and width comparisons
    // that follow would then be meaningless.
    ASSERT_LT(ink.left, ink.right) << "no text drawn";
    EXPECT_GT(ink.bottom - ink.top, 3 * (ink.right - ink.left)) << "the text runs up and down";
    EXPECT_GT(ink.bottom - ink.top, label.Height() * 3 / 4) << "and fills the label's length";
    // Read from bottom to top: the dense letters at the bottom, the dots at the top.
    const LONG quarter = (area.bottom - area.top) / 4;
    const int bottomInk = shot.Count(RECT{area.left, area.bottom - quarter, area.right, area.bottom}, RGB(0, 0, 0), 8);
    const int topInk = shot.Count(RECT{area.left, area.top, area.right, area.top + quarter}, RGB(0, 0, 0), 8);
    // The M's carry far more ink than the dots. Text turned the other way would put them in the
    // top quarter and fail here.
    EXPECT_GT(bottomInk, 2 * topInk);
  }
}

// ---------------------------------------------------------------------------
// Group boxes

TEST(GroupBox, DrawsAnEtchedFrameAndItsCaptionInItsOwnFont) {
  auto form = MakeForm("TGroupBoxLook");
  GroupBox captioned(*form, Rect{10, 10, 200, 80}, " Options ");
  captioned.SetFont(Font("Arial", -11, true, kClTeal));
  GroupBox divider(*form, Rect{10, 120, 300, 7}, "");
  // The divider gets the teal font although it has no caption, so that the later count of zero
  // teal pixels shows that nothing is drawn for an empty caption.
  divider.SetFont(Font("Arial", -11, true, kClTeal));
  Label inside(captioned, Rect{8, 30, 10, 10}, "inside");
  inside.SetFont(Font("Arial", -11, false, kClRed));
  Repainted(*form);

  const COLORREF teal = ResolveColor(kClTeal);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  Capture shot(*form);
  const RECT box = AreaOf(captioned);
  const RECT captionBand{box.left, box.top, box.left + 100, box.top + 14};
  EXPECT_GT(shot.Count(captionBand, teal, 8), 20) << "caption in the box's font colour";
  EXPECT_EQ(shot.Count(RECT{box.left, box.top + 16, box.right, box.bottom}, teal, 8), 0);
  EXPECT_GT(shot.Count(AreaIn(captioned, inside), RGB(255, 0, 0), 8), 5) << "a child paints inside the box";
  // The etched frame: shadow then light, the top line behind the caption.
  const int midY = box.top + 40;
  // The box spans x = 10 to 210, so the frame puts shadow in columns 10 and 208 and light in
  // columns 11 and 209. The darker line comes first on both sides, which gives the etched look.
  EXPECT_EQ(shot.At(box.left, midY), shadow);
  EXPECT_EQ(shot.At(box.left + 1, midY), light);
  EXPECT_EQ(shot.At(box.right - 1, midY), light);
  EXPECT_EQ(shot.At(box.right - 2, midY), shadow);
  // The point 150 pixels in is to the right of the short caption, where the line is not
  // interrupted by text. The row at the very top is above the line and still shows the form.
  EXPECT_EQ(shot.At(box.left + 150, box.top + 5), shadow) << "top line at half the caption's height";
  EXPECT_EQ(shot.At(box.left + 150, box.top), GetSysColor(COLOR_BTNFACE));

  // Without a caption: a frame only, here a thin divider.
  const RECT line = AreaOf(divider);
  EXPECT_EQ(shot.Count(line, teal, 8), 0);
  // With no caption, the frame starts at the very top row instead of being moved down by half a
  // text height.
  EXPECT_EQ(shot.At(line.left + 150, line.top), shadow);
  EXPECT_EQ(shot.At(line.left + 150, line.bottom - 1), light);

  captioned.SetFontColor(kClRed);
  Settled();
  Capture again(*form);
  EXPECT_EQ(again.Count(captionBand, teal, 8), 0);
  EXPECT_GT(again.Count(captionBand, RGB(255, 0, 0), 8), 20);
}

// ---------------------------------------------------------------------------
// Bevels

TEST(Bevel, EdgesLitByStyleAndTheInsideBelongsToWhatItFrames) {
  auto form = MakeForm("TBevelLook");
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  struct Case {
    BevelShape shape;
    BevelStyle style;
    COLORREF topLeft;
    COLORREF bottomRight;
  };
  const Case cases[] = {
      {BevelShape::Frame, BevelStyle::Raised, light, shadow},
      {BevelShape::Frame, BevelStyle::Lowered, shadow, light},
      {BevelShape::TopLine, BevelStyle::Raised, light, shadow},
      {BevelShape::TopLine, BevelStyle::Lowered, shadow, light},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shape) * 2 + static_cast<int>(c.style));
    Bevel bevel(*form, Rect{20, 20, 144, 134}, c.shape, c.style);
    // The label lies 4 pixels inside the bevel on every side, so a strip of the form stays visible
    // between the two. The sides of the bevel can be read there without touching the yellow.
    Label picture(*form, Rect{24, 24, 136, 126}, "");
    picture.SetAutoSize(false);
    picture.SetBounds(24, 24, 136, 126);
    picture.SetBackgroundColor(kYellow);
    Repainted(*form);
    Capture shot(*form);
    const RECT r = AreaOf(bevel);
    const int midX = (r.left + r.right) / 2;
    const int midY = (r.top + r.bottom) / 2;
    if (c.shape == BevelShape::Frame) {
      EXPECT_EQ(shot.At(r.left, midY), c.topLeft);
      EXPECT_EQ(shot.At(midX, r.top), c.topLeft);
      EXPECT_EQ(shot.At(r.right - 1, midY), c.bottomRight);
      EXPECT_EQ(shot.At(midX, r.bottom - 1), c.bottomRight);
    } else {
      // The line is two rows thick: the first row has the top-left colour and the second the
      // bottom-right one.
      EXPECT_EQ(shot.At(midX, r.top), c.topLeft);
      EXPECT_EQ(shot.At(midX, r.top + 1), c.bottomRight);
      EXPECT_EQ(shot.At(r.left, midY), GetSysColor(COLOR_BTNFACE)) << "a line has no sides";
    }
    EXPECT_EQ(shot.At(midX, midY), ResolveColor(kYellow)) << "the framed control shows";
    POINT centre{midX, midY};
    // WindowFromPoint expects screen coordinates, while the middle was worked out in the form's
    // client area.
    ClientToScreen(form->Handle(), &centre);
    EXPECT_EQ(WindowFromPoint(centre), picture.Handle()) << "and gets the mouse";
    // The bevel's window is only where its lines are.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, which is why an empty one is
    // created first. The copy belongs to the test and is deleted below. ERROR would mean that the
    // bevel has no region set.
    ASSERT_NE(GetWindowRgn(bevel.Handle(), region), ERROR);
    EXPECT_TRUE(PtInRegion(region, 0, 0));
    // Region points count from the bevel's own corner, and the bevel is 144 by 134. At x = 72, row
    // 1 is inside and row 2 is not, so the edge is two pixels thick. Column 143 is the right edge,
    // which only a frame has.
    EXPECT_TRUE(PtInRegion(region, 72, 1));
    EXPECT_FALSE(PtInRegion(region, 72, 67));
    EXPECT_FALSE(PtInRegion(region, 72, 2));
    EXPECT_EQ(PtInRegion(region, 143, 67) != FALSE, c.shape == BevelShape::Frame);
    DeleteObject(region);
  }
}

// ---------------------------------------------------------------------------
// The gauge

TEST(Gauge, BarFillsFromTheLeftInProportionToTheProgress) {
  auto form = MakeForm("TGaugeLook", 430, 141);
  Gauge gauge(*form, Rect{0, 119, 430, 22});
  EXPECT_EQ(gauge.Progress(), 0);
  const COLORREF blue = ResolveColor(kClBlue);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const int inside = 430 - 4;  // within the two-pixel sunken frame
  const int row = 119 + 11;

  const int steps[] = {0, 19, 50, 95, 100};
  for (int progress : steps) {
    SCOPED_TRACE(progress);
    gauge.SetProgress(progress);
    Settled();
    Capture shot(*form);
    int blueRun = 0;
    while (blueRun < 430 && shot.At(2 + blueRun, row) == blue) ++blueRun;
    // The division rounds down: at 19 percent, 426 * 19 / 100 gives 80 pixels. The comparison
    // allows one pixel either way, so the gauge may round differently.
    const int expected = inside * progress / 100;
    EXPECT_NEAR(blueRun, expected, 1);
    // At 100 percent the column checked below would be 2 + 426 + 1 = 429, which is the frame and
    // not the unfilled part.
    if (progress < 100) {
      EXPECT_EQ(shot.At(2 + expected + 1, row), window) << "the rest is the window colour";
    }
    // The blue in the whole gauge must equal the measured run times the 18 rows inside the frame,
    // 1440 for a run of 80. A gap, a ragged edge or blue elsewhere would break the equality.
    EXPECT_EQ(shot.Count(RECT{0, 119, 430, 141}, blue, 0), blueRun * (22 - 4)) << "one solid bar";
    EXPECT_EQ(shot.At(0, row), GetSysColor(COLOR_BTNSHADOW)) << "sunken frame";
    EXPECT_EQ(shot.At(429, row), GetSysColor(COLOR_BTNHIGHLIGHT));
  }

  // Progress is kept within 0 to 100: values beyond either end are stored as the nearest limit.
  gauge.SetProgress(150);
  EXPECT_EQ(gauge.Progress(), 100);
  gauge.SetProgress(-5);
  EXPECT_EQ(gauge.Progress(), 0);
}

}  // namespace
}  // namespace vexillor::platform
