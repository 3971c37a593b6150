#include "platform/controls.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/painting.h"

namespace vexillor::platform {
namespace {

// Selects an object into a device context for one scope.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() { SelectObject(dc_, previous_); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Saves the state of a device context (origin, clipping) for one scope.
class SavedDc {
 public:
  explicit SavedDc(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
  ~SavedDc() { RestoreDC(dc_, saved_); }
  SavedDc(const SavedDc&) = delete;
  SavedDc& operator=(const SavedDc&) = delete;

 private:
  HDC dc_;
  int saved_;
};

// A window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The colour a control sits on: a group box's own colour, else the face
// colour of the program's forms.
Color ParentBackground(const Window& parent) {
  if (const auto* box = dynamic_cast<const GroupBox*>(&parent)) return box->BackgroundColor();
  return kClBtnFace;
}

// The font a painted control writes with.
HFONT FontOf(const Window& window) {
  HFONT font = window.FontHandleOrNull();
  return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

COLORREF TextColorOf(const Window& window) {
  return window.Enabled() ? ResolveColor(window.Font().color) : GetSysColor(COLOR_GRAYTEXT);
}

void Fill(HDC dc, const RECT& area, Color color) {
  ColorBrush brush;
  FillRect(dc, &area, brush.Get(color));
}

void FillColorRef(HDC dc, int left, int top, int width, int height, COLORREF color) {
  if (width <= 0 || height <= 0) return;
  RECT area{left, top, left + width, top + height};
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// Splits a caption into lines at "\r\n", "\n" and "\r".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

}  // namespace

// ---------------------------------------------------------------------------
// ColorBrush

HBRUSH ColorBrush::Get(Color color) {
  if (brush_ != nullptr && color == color_) return brush_;
  Reset();
  if (color & 0x80000000u) {
    brush_ = GetSysColorBrush(static_cast<int>(color & 0xFF));
    owned_ = false;
  } else {
    brush_ = CreateSolidBrush(ResolveColor(color));
    owned_ = true;
  }
  color_ = color;
  return brush_;
}

void ColorBrush::Reset() {
  if (brush_ != nullptr && owned_) DeleteObject(brush_);
  brush_ = nullptr;
  owned_ = false;
}

// ---------------------------------------------------------------------------
// Label

// Where each line of the caption goes: the reference point (top-left of the
// line's text, turned with the font) and the size of the whole text.
struct Label::Layout {
  std::vector<std::string> lines;
  std::vector<POINT> origins;
  SIZE extent{0, 0};
};

Label::Label(Window& parent, const Rect& bounds, const std::string& caption)
    : Control(parent), background_(ParentBackground(parent)) {
  SetFont(parent.Font());
  CreateChild(ControlClass(), caption, WS_VISIBLE | WS_CLIPSIBLINGS, 0, bounds);
  // Later labels lie above earlier ones, as the dark title over the light one.
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  FitToText();
}

void Label::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  FitToText();
}

void Label::SetTransparent(bool transparent) {
  if (transparent_ == transparent) return;
  transparent_ = transparent;
  Repaint();
}

void Label::SetBackgroundColor(Color color) {
  if (background_ == color) return;
  background_ = color;
  Repaint();
}

void Label::SetFontColor(Color color) {
  FontSpec font = Font();
  font.color = color;
  SetFont(font);
}

void Label::SetBold(bool bold) {
  FontSpec font = Font();
  font.bold = bold;
  SetFont(font);
}

HFONT Label::CurrentFont() const { return FontOf(*this); }

Label::Layout Label::MakeLayout(HDC dc) const {
  Layout layout;
  const std::string caption = Caption();
  // An empty caption still measures as one blank, so the label never vanishes.
  layout.lines = SplitLines(caption.empty() ? std::string(" ") : caption);
  const int escapement = Font().escapement % 3600;

  // Turned text is measured along its own baseline with an upright copy of
  // the font, which every system measures the same way.
  FontHandle upright;
  HFONT measureFont = CurrentFont();
  if (escapement != 0 && FontHandleOrNull() != nullptr) {
    FontSpec uprightFont = Font();
    uprightFont.escapement = 0;
    upright = FontHandle(uprightFont.ToLogFont());
    measureFont = upright.Get();
  }
  std::vector<int> widths;
  int lineHeight = 0;
  {
    SelectedObject selected(dc, measureFont);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    lineHeight = metrics.tmHeight;
    for (const std::string& line : layout.lines) {
      RECT r{0, 0, 0, 0};
      DrawTextA(dc, line.c_str(), static_cast<int>(line.size()), &r,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
      widths.push_back(r.right - r.left);
    }
  }
  const int count = static_cast<int>(layout.lines.size());

  if (escapement == 0) {
    for (int i = 0; i < count; ++i) layout.origins.push_back(POINT{0, i * lineHeight});
    layout.extent.cx = *std::max_element(widths.begin(), widths.end());
    layout.extent.cy = count * lineHeight;
    return layout;
  }

  // The lines are laid out one below the other in the text's own frame and
  // turned counter-clockwise by the escapement; the text is then moved so
  // that the box its lines cover starts at the label's top-left corner. Empty
  // lines cover nothing, so blank lines before turned text do not push it
  // out of the label.
  const double angle = escapement * 3.14159265358979323846 / 1800.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  auto turnX = [&](double x, double y) { return x * c + y * s; };
  auto turnY = [&](double x, double y) { return -x * s + y * c; };
  const bool anyText = std::any_of(widths.begin(), widths.end(), [](int w) { return w > 0; });
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (anyText && widths[static_cast<std::size_t>(i)] == 0) continue;
    const double w = widths[static_cast<std::size_t>(i)];
    const double top = static_cast<double>(i) * lineHeight;
    const double corners[4][2] = {{0, top}, {w, top}, {0, top + lineHeight}, {w, top + lineHeight}};
    for (const auto& corner : corners) {
      const double x = turnX(corner[0], corner[1]);
      const double y = turnY(corner[0], corner[1]);
      if (first) {
        minX = maxX = x;
        minY = maxY = y;
        first = false;
      }
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  for (int i = 0; i < count; ++i) {
    const double top = static_cast<double>(i) * lineHeight;
    layout.origins.push_back(POINT{static_cast<LONG>(std::lround(turnX(0, top) - minX)),
                                   static_cast<LONG>(std::lround(turnY(0, top) - minY))});
  }
  layout.extent.cx = static_cast<LONG>(std::lround(maxX - minX));
  layout.extent.cy = static_cast<LONG>(std::lround(maxY - minY));
  return layout;
}

SIZE Label::TextExtent() const {
  // Measured on a memory DC like the screen: the same metrics as the
  // window's own DC, without asking the system for the window's (under Wine
  // a round trip to its server, for each of the labels as they are made).
  HDC dc = CreateCompatibleDC(nullptr);
  Layout layout = MakeLayout(dc);
  DeleteDC(dc);
  return layout.extent;
}

void Label::FitToText() {
  if (!autoSize_ || hwnd_ == nullptr) return;
  const SIZE size = TextExtent();
  RECT client{};
  GetClientRect(hwnd_, &client);
  if (client.right == size.cx && client.bottom == size.cy) return;
  Repaint();  // what showed the old size
  SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Label::FontChanged() {
  if (hwnd_ == nullptr) return;
  FitToText();
  Repaint();
}

void Label::Repaint() {
  // Not on the screen: it is drawn whole when it shows.
  if (hwnd_ == nullptr || !IsWindowVisible(hwnd_)) return;
  InvalidateRect(hwnd_, nullptr, FALSE);
  const RECT mine = RectInParent(hwnd_);
  for (HWND above = GetWindow(hwnd_, GW_HWNDPREV); above != nullptr; above = GetWindow(above, GW_HWNDPREV)) {
    const auto* label = dynamic_cast<const Label*>(FromHandle(above));
    if (label == nullptr || !label->transparent_) continue;
    RECT theirs = RectInParent(above);
    RECT common{};
    if (IntersectRect(&common, &mine, &theirs)) InvalidateRect(above, nullptr, FALSE);
  }
}

void Label::PaintBeneath(HDC dc) const {
  const RECT mine = RectInParent(hwnd_);
  {
    SavedDc saved(dc);
    OffsetViewportOrgEx(dc, -mine.left, -mine.top, nullptr);
    HWND parent = GetParent(hwnd_);
    SendMessageA(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SendMessageA(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  }
  std::vector<HWND> below;
  for (HWND sibling = GetWindow(hwnd_, GW_HWNDNEXT); sibling != nullptr; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    below.push_back(sibling);
  }
  for (auto it = below.rbegin(); it != below.rend(); ++it) {
    HWND sibling = *it;
    if (!IsWindowVisible(sibling)) continue;
    const RECT theirs = RectInParent(sibling);
    RECT common{};
    if (!IntersectRect(&common, &mine, &theirs)) continue;
    SavedDc saved(dc);
    OffsetViewportOrgEx(dc, theirs.left - mine.left, theirs.top - mine.top, nullptr);
    IntersectClipRect(dc, 0, 0, theirs.right - theirs.left, theirs.bottom - theirs.top);
    if (const auto* label = dynamic_cast<const Label*>(FromHandle(sibling))) {
      label->PaintContent(dc);
    } else {
      SendMessageA(sibling, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    }
  }
}

void Label::PaintContent(HDC dc) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  if (!transparent_) Fill(dc, client, background_);
  SelectedObject font(dc, CurrentFont());
  const Layout layout = MakeLayout(dc);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, TextColorOf(*this));
  const UINT align = SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const std::string& line = layout.lines[i];
    TextOutA(dc, layout.origins[i].x, layout.origins[i].y, line.c_str(), static_cast<int>(line.size()));
  }
  SetTextAlign(dc, align);
}

void Label::PaintComposite(HDC dc) const {
  if (transparent_) PaintBeneath(dc);
  PaintContent(dc);
}

LRESULT Label::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      AnswerPaint(hwnd_, message, wParam, [this](HDC dc) { PaintComposite(dc); }, true);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painting covers everything
    case WM_SETTEXT: {
      const LRESULT result = DefaultHandling(message, wParam, lParam);
      FitToText();
      Repaint();
      return result;
    }
    case WM_ENABLE:
      Repaint();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      pressed_ = true;
      SetCapture(hwnd_);
      return 0;
    case WM_LBUTTONUP: {
      const bool wasPressed = pressed_;
      pressed_ = false;
      if (GetCapture() == hwnd_) ReleaseCapture();
      RECT client{};
      GetClientRect(hwnd_, &client);
      const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (wasPressed && PtInRect(&client, point) && OnClick) OnClick();
      return 0;
    }
    case WM_CAPTURECHANGED:
      pressed_ = false;
      return 0;
    default:
      return DefaultHandling(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

ButtonControl::ButtonControl(Window& parent, const Rect& bounds, const std::string& caption, DWORD buttonStyle)
    : Control(parent) {
  SetFont(parent.Font());
  CreateChild("BUTTON", caption, WS_VISIBLE | WS_TABSTOP | buttonStyle, 0, bounds);
}

void ButtonControl::RunClick() {
  if (OnClick) OnClick();
}

bool ButtonControl::Reflected(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return false;
      Clicked();
      result = 0;
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // The caption in the font colour on the colour of what the box sits on.
      HDC dc = reinterpret_cast<HDC>(wParam);
      const Color back = ParentBackground(Parent());
      SetTextColor(dc, ResolveColor(Font().color));
      SetBkColor(dc, ResolveColor(back));
      result = reinterpret_cast<LRESULT>(background_.Get(back));
      return true;
    }
    default:
      return false;
  }
}

LRESULT ButtonControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // The button handles the release first (a left click toggles and
      // notifies), so the handler sees the new state.
      const LRESULT result = DefaultHandling(message, wParam, lParam);
      if (hwnd_ != nullptr && OnMouseUp) {
        RECT client{};
        GetClientRect(hwnd_, &client);
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(&client, point)) {
          OnMouseUp(message == WM_LBUTTONUP   ? MouseButton::Left
                    : message == WM_RBUTTONUP ? MouseButton::Right
                                              : MouseButton::Middle);
        }
      }
      return result;
    }
    default:
      return DefaultHandling(message, wParam, lParam);
  }
}

CheckBox::CheckBox(Window& parent, const Rect& bounds, const std::string& caption)
    : ButtonControl(parent, bounds, caption, BS_AUTOCHECKBOX) {}

void CheckBox::SetChecked(bool checked) {
  if (Checked() == checked) return;
  SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  RunClick();
}

bool CheckBox::PressAccelerator(char letter) {
  if (letter == 0 || AcceleratorOf(Caption()) != letter) return false;
  SetFocus(hwnd_);
  SetChecked(!Checked());
  return true;
}

RadioButton::RadioButton(Window& parent, const Rect& bounds, const std::string& caption)
    : ButtonControl(parent, bounds, caption, BS_AUTORADIOBUTTON) {}

void RadioButton::SetChecked(bool checked) {
  if (Checked() == checked) return;
  SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  becameChecked_ = false;
  if (!checked) return;
  UncheckSiblings();
  RunClick();
}

void RadioButton::UncheckSiblings() {
  // Only one radio button of a parent is checked, whatever groups the dialog
  // manager would see.
  for (HWND sibling = GetWindow(GetParent(hwnd_), GW_CHILD); sibling != nullptr;
       sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    auto* radio = dynamic_cast<RadioButton*>(FromHandle(sibling));
    if (radio != nullptr && radio != this && radio->Checked()) SendMessageA(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void RadioButton::Clicked() {
  if (Checked()) UncheckSiblings();
  if (!becameChecked_) return;
  becameChecked_ = false;
  RunClick();
}

LRESULT RadioButton::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == BM_SETCHECK) {
    // A click checks the button through this message before it notifies; the
    // notification runs the handler only when the button was not checked.
    const bool was = Checked();
    const LRESULT result = DefaultHandling(message, wParam, lParam);
    becameChecked_ = !was && wParam == BST_CHECKED;
    return result;
  }
  return ButtonControl::HandleMessage(message, wParam, lParam);
}

bool RadioButton::PressAccelerator(char letter) {
  if (letter == 0 || AcceleratorOf(Caption()) != letter) return false;
  SetFocus(hwnd_);
  SetChecked(true);
  return true;
}

// ---------------------------------------------------------------------------
// GroupBox

GroupBox::GroupBox(Window& parent, const Rect& bounds, const std::string& caption)
    : Control(parent), background_(ParentBackground(parent)) {
  SetFont(parent.Font());
  CreateChild(ControlClass(), caption, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, bounds);
}

void GroupBox::SetBackgroundColor(Color color) {
  if (background_ == color) return;
  background_ = color;
  RepaintAll();
}

void GroupBox::SetFontColor(Color color) {
  FontSpec font = Font();
  font.color = color;
  SetFont(font);
}

void GroupBox::SetBold(bool bold) {
  FontSpec font = Font();
  font.bold = bold;
  SetFont(font);
}

void GroupBox::FontChanged() { RepaintAll(); }

void GroupBox::RepaintAll() {
  // The children too: a transparent one shows the box through itself.
  if (hwnd_ != nullptr && IsWindowVisible(hwnd_)) {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
}

void GroupBox::Paint(HDC dc) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  Fill(dc, client, background_);
  SelectedObject font(dc, FontOf(*this));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const std::string caption = Caption();
  // The frame's top line runs through the middle of the caption; a box
  // without a caption is all frame.
  RECT frame = client;
  if (!caption.empty()) frame.top = std::max<LONG>(0, metrics.tmHeight / 2 - 1);
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (caption.empty()) return;
  RECT text{8, 0, 8, metrics.tmHeight};
  DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  Fill(dc, text, background_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, TextColorOf(*this));
  DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
}

LRESULT GroupBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      AnswerPaint(hwnd_, message, wParam, [this](HDC dc) { Paint(dc); }, true);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT: {
      const LRESULT result = DefaultHandling(message, wParam, lParam);
      RepaintAll();
      return result;
    }
    case WM_ENABLE:
      RepaintAll();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return DefaultHandling(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// Bevel

Bevel::Bevel(Window& parent, const Rect& bounds, BevelShape shape, BevelStyle style)
    : Control(parent), shape_(shape), style_(style) {
  // Transparent to the hint window's search and painted after its siblings.
  CreateChild(ControlClass(), "", WS_VISIBLE, WS_EX_TRANSPARENT, bounds);
  UpdateRegion();
}

void Bevel::SetShape(BevelShape shape) {
  if (shape_ == shape) return;
  shape_ = shape;
  UpdateRegion();
  Invalidate();
}

void Bevel::SetStyle(BevelStyle style) {
  if (style_ == style) return;
  style_ = style;
  Invalidate();
}

void Bevel::UpdateRegion() {
  if (hwnd_ == nullptr) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int w = client.right;
  const int h = client.bottom;
  // The window is only where its lines are: inside a frame lies whatever the
  // frame surrounds, and the mouse goes there.
  HRGN region = nullptr;
  if (shape_ == BevelShape::TopLine) {
    region = CreateRectRgn(0, 0, w, std::min(h, 2));
  } else {
    region = CreateRectRgn(0, 0, w, h);
    if (w > 4 && h > 4) {
      HRGN inside = CreateRectRgn(2, 2, w - 2, h - 2);
      CombineRgn(region, region, inside, RGN_DIFF);
      DeleteObject(inside);
    }
  }
  SetWindowRgn(hwnd_, region, TRUE);  // the window owns the region now
}

void Bevel::Paint(HDC dc) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int w = client.right;
  const int h = client.bottom;
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
  // Raised: light from the top-left, shadow to the bottom-right.
  const COLORREF lead = style_ == BevelStyle::Raised ? light : dark;
  const COLORREF trail = style_ == BevelStyle::Raised ? dark : light;
  if (shape_ == BevelShape::TopLine) {
    FillColorRef(dc, 0, 0, w, 1, lead);
    FillColorRef(dc, 0, 1, w, 1, trail);
    return;
  }
  // Outer ring, then an inner ring in the opposite colours.
  FillColorRef(dc, 0, 0, w - 1, 1, lead);
  FillColorRef(dc, 0, 0, 1, h - 1, lead);
  FillColorRef(dc, 0, h - 1, w, 1, trail);
  FillColorRef(dc, w - 1, 0, 1, h, trail);
  FillColorRef(dc, 1, 1, w - 3, 1, trail);
  FillColorRef(dc, 1, 1, 1, h - 3, trail);
  FillColorRef(dc, 1, h - 2, w - 2, 1, lead);
  FillColorRef(dc, w - 2, 1, 1, h - 2, lead);
}

LRESULT Bevel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_SIZE:
      UpdateRegion();
      return DefaultHandling(message, wParam, lParam);
    case WM_PAINT:
    case WM_PRINTCLIENT:
      AnswerPaint(hwnd_, message, wParam, [this](HDC dc) { Paint(dc); });
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefaultHandling(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// Gauge

Gauge::Gauge(Window& parent, const Rect& bounds) : Control(parent) {
  CreateChild(ControlClass(), "", WS_VISIBLE, 0, bounds);
}

void Gauge::SetProgress(int progress) {
  progress = std::clamp(progress, 0, kMaximum);
  if (progress == progress_) return;
  progress_ = progress;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void Gauge::SetBarColor(Color color) {
  if (bar_ == color) return;
  bar_ = color;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void Gauge::Paint(HDC dc) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  RECT inner = client;
  InflateRect(&inner, -2, -2);
  const LONG width = std::max<LONG>(0, inner.right - inner.left);
  RECT bar = inner;
  bar.right = inner.left + width * progress_ / kMaximum;
  if (bar.right > bar.left) Fill(dc, bar, bar_);
  DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
}

LRESULT Gauge::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      AnswerPaint(hwnd_, message, wParam, [this](HDC dc) { Paint(dc); }, true);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefaultHandling(message, wParam, lParam);
  }
}

}  // namespace vexillor::platform
