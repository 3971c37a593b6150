#include "platform/speed_button.h"

#include "platform/painting.h"
#include "platform/picture.h"

#include <windowsx.h>

#include <algorithm>

namespace vexillor::platform {
namespace {

// Room kept free of content along each edge, for the frame.
constexpr int kMargin = 2;

// While the mouse is over the button, a timer also looks where the pointer
// is: the system's leave notice is lost when another window of the thread
// starts tracking the mouse in turn (the parent, for instance).
constexpr UINT_PTR kHotTimer = 1;
constexpr UINT kHotInterval = 100;

// The whole button is drawn into a 32-bit section in memory whose pixels the
// program can touch directly, then copied to the screen in one go, so it
// never flickers.
class BackBuffer {
 public:
  BackBuffer(HDC compatible, int width, int height) : section_(width, height), dc_(compatible, section_.Handle()) {}

  bool Ok() const { return !section_.Empty() && dc_.Dc() != nullptr; }
  HDC Dc() const { return dc_.Dc(); }
  // Sets one pixel (0x00RRGGBB); points outside are ignored.
  void Put(int x, int y, std::uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < section_.Width() && y < section_.Height()) section_.Row(y)[x] = rgb;
  }

 private:
  DibSection section_;
  MemoryDc dc_;
};

// A COLORREF (0x00BBGGRR) as a DIB pixel (0x00RRGGBB).
std::uint32_t PixelOf(COLORREF color) {
  return (static_cast<std::uint32_t>(GetRValue(color)) << 16) | (static_cast<std::uint32_t>(GetGValue(color)) << 8) |
         GetBValue(color);
}

// Fills a band of the frame in a system colour.
void Band(HDC dc, int left, int top, int right, int bottom, int sysColor) {
  RECT r{left, top, right, bottom};
  FillRect(dc, &r, GetSysColorBrush(sysColor));
}

// A frame one pixel wide: `topLeft` along the top and left edges, `bottomRight`
// along the bottom and right edges, inset by `inset` pixels.
void Frame(HDC dc, int width, int height, int inset, int topLeft, int bottomRight) {
  const int l = inset, t = inset, r = width - inset, b = height - inset;
  if (r - l < 2 || b - t < 2) return;
  Band(dc, l, t, r - 1, t + 1, topLeft);
  Band(dc, l, t, l + 1, b - 1, topLeft);
  Band(dc, l, b - 1, r, b, bottomRight);
  Band(dc, r - 1, t, r, b, bottomRight);
}

// A glyph pixel that stays light in the disabled (embossed) picture.
bool IsLight(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) >= 0xE0 && ((rgb >> 8) & 0xFF) >= 0xE0 && (rgb & 0xFF) >= 0xE0;
}

}  // namespace

SpeedButton::OwnedBitmap& SpeedButton::OwnedBitmap::operator=(OwnedBitmap&& other) noexcept {
  if (this != &other) {
    Reset();
    bitmap_ = other.bitmap_;
    other.bitmap_ = nullptr;
  }
  return *this;
}

void SpeedButton::OwnedBitmap::Reset() {
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  bitmap_ = nullptr;
}

SpeedButton::SpeedButton(Window& parent, const Rect& bounds, const std::string& caption) : Control(parent) {
  CreateChild(ControlClass(), caption, WS_VISIBLE | WS_CLIPSIBLINGS, 0, bounds);
}

void SpeedButton::SetGlyph(HBITMAP bitmap) {
  // The button's own copy, handed out by Glyph(), and its pixels for painting.
  DibSection copy = CopyBitmap(bitmap);
  const int width = copy.Width(), height = copy.Height();
  std::vector<std::uint32_t> pixels;
  if (!copy.Empty()) pixels.assign(copy.Row(0), copy.Row(0) + static_cast<std::size_t>(width) * height);
  glyph_ = OwnedBitmap(copy.Release());
  pixels_ = std::move(pixels);
  glyphWidth_ = width;
  glyphHeight_ = height;
  Invalidate();
}

void SpeedButton::SetNumGlyphs(int count) {
  numGlyphs_ = std::clamp(count, 1, 3);
  Invalidate();
}

void SpeedButton::SetSpacing(int pixels) {
  spacing_ = pixels;
  Invalidate();
}

void SpeedButton::SetWordWrap(bool wrap) {
  wordWrap_ = wrap;
  Invalidate();
}

void SpeedButton::SetLayout(GlyphLayout layout) {
  layout_ = layout;
  Invalidate();
}

void SpeedButton::SetFlat(bool flat) {
  flat_ = flat;
  Invalidate();
}

void SpeedButton::Click() {
  if (hwnd_ == nullptr || !Enabled()) return;
  if (OnClick) OnClick();
}

bool SpeedButton::PressAccelerator(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const char mine = AcceleratorOf(Caption());
  if (mine == 0 || mine != letter || !Enabled() || !Visible()) return false;
  Guarded([this] { Click(); });
  return true;
}

HFONT SpeedButton::TextFont() const {
  if (FontHandleOrNull() != nullptr) return FontHandleOrNull();
  if (givenFont_ != nullptr) return givenFont_;
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void SpeedButton::MouseDown() {
  if (!Enabled()) return;
  // Capture only: the keyboard focus stays where it was.
  tracking_ = true;
  down_ = true;
  SetCapture(hwnd_);
  Invalidate();
}

void SpeedButton::MouseMove(POINT client) {
  if (!hot_) {
    hot_ = true;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
    TrackMouseEvent(&track);
    SetTimer(hwnd_, kHotTimer, kHotInterval, nullptr);
    if (flat_) Invalidate();
  }
  if (tracking_) {
    RECT r;
    GetClientRect(hwnd_, &r);
    const bool inside = PtInRect(&r, client) != FALSE;
    if (inside != down_) {
      down_ = inside;
      Invalidate();
    }
  }
}

void SpeedButton::MouseUp(POINT client) {
  if (!tracking_) return;
  tracking_ = false;
  down_ = false;
  if (GetCapture() == hwnd_) ReleaseCapture();
  Invalidate();
  RECT r;
  GetClientRect(hwnd_, &r);
  // Released outside the button: no click. The handler may free the button,
  // so nothing of it is touched afterwards.
  if (PtInRect(&r, client) && Enabled()) {
    UpdateWindow(hwnd_);
    Click();
  }
}

void SpeedButton::MouseLeft() {
  KillTimer(hwnd_, kHotTimer);
  if (!hot_) return;
  hot_ = false;
  if (flat_) Invalidate();
}

void SpeedButton::CancelPress() {
  if (!tracking_ && !down_) return;
  tracking_ = false;
  down_ = false;
  Invalidate();
}

LRESULT SpeedButton::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown();
      return 0;
    case WM_MOUSEMOVE:
      MouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      MouseUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != hwnd_) CancelPress();
      return 0;
    case WM_MOUSELEAVE:
      MouseLeft();
      return 0;
    case WM_TIMER:
      if (wParam != kHotTimer) break;
      {
        POINT p;
        GetCursorPos(&p);
        if (WindowFromPoint(p) != hwnd_) MouseLeft();
      }
      return 0;
    case WM_ENABLE:
      if (wParam == FALSE) {
        if (GetCapture() == hwnd_) ReleaseCapture();
        CancelPress();
      }
      Invalidate();
      return 0;
    case BM_CLICK:
      Click();
      return 0;
    case WM_SETFONT:
      givenFont_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam) != 0) Invalidate();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(TextFont());
    case WM_SETTEXT: {
      LRESULT result = DefaultHandling(message, wParam, lParam);
      Invalidate();
      return result;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      AnswerPaint(hwnd_, message, wParam, [this](HDC dc) { Paint(dc); });
      return 0;
    default:
      break;
  }
  return Control::HandleMessage(message, wParam, lParam);
}

void SpeedButton::Paint(HDC target) {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return;
  BackBuffer buffer(target, width, height);
  if (!buffer.Ok()) return;
  HDC dc = buffer.Dc();

  const bool enabled = Enabled();
  const bool pressed = enabled && down_;
  const bool hot = enabled && hot_;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));

  // The frame.
  if (pressed) {
    if (flat_) {
      Frame(dc, width, height, 0, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    } else {
      Frame(dc, width, height, 0, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT);
      Frame(dc, width, height, 1, COLOR_BTNSHADOW, COLOR_BTNFACE);
    }
  } else if (!flat_) {
    Frame(dc, width, height, 0, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
    Frame(dc, width, height, 1, COLOR_BTNFACE, COLOR_BTNSHADOW);
  } else if (hot) {
    Frame(dc, width, height, 0, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  }

  // Which image of the picture strip, and its size.
  const int imageWidth = glyphWidth_ / numGlyphs_;
  const int imageHeight = imageWidth > 0 ? glyphHeight_ : 0;
  int image = 0;
  if (!enabled && numGlyphs_ >= 2) image = 1;
  if (pressed && numGlyphs_ >= 3) image = 2;

  // Measure the caption in the room the glyph leaves.
  const std::string caption = Caption();
  HGDIOBJ oldFont = SelectObject(dc, TextFont());
  const UINT textFormat = wordWrap_ ? DT_WORDBREAK | DT_CENTER : DT_SINGLELINE | DT_CENTER | DT_NOCLIP;
  const int gap = (imageWidth > 0 && !caption.empty()) ? spacing_ : 0;
  int room = width - 2 * kMargin;
  if (layout_ == GlyphLayout::Left) room -= imageWidth + gap;
  RECT textRect{0, 0, std::max(room, 1), 0};
  if (!caption.empty()) DrawTextA(dc, caption.c_str(), -1, &textRect, textFormat | DT_CALCRECT);
  const int textWidth = caption.empty() ? 0 : textRect.right;
  const int textHeight = caption.empty() ? 0 : textRect.bottom;

  // Glyph and caption are centred as one group; pressing shifts both.
  const int shift = pressed ? 1 : 0;
  int glyphX, glyphY, textX, textY;
  if (layout_ == GlyphLayout::Left) {
    const int groupWidth = imageWidth + gap + textWidth;
    glyphX = (width - groupWidth) / 2;
    glyphY = (height - imageHeight) / 2;
    textX = glyphX + imageWidth + gap;
    textY = (height - textHeight) / 2;
  } else {
    const int groupHeight = imageHeight + gap + textHeight;
    glyphX = (width - imageWidth) / 2;
    glyphY = (height - groupHeight) / 2;
    textX = (width - textWidth) / 2;
    textY = glyphY + imageHeight + gap;
  }
  glyphX += shift;
  glyphY += shift;
  textX += shift;
  textY += shift;

  if (!caption.empty()) {
    SetBkMode(dc, TRANSPARENT);
    RECT r{textX, textY, textX + textWidth, textY + textHeight};
    const COLORREF color = ResolveColor(Font().color);
    if (enabled) {
      SetTextColor(dc, color);
      DrawTextA(dc, caption.c_str(), -1, &r, textFormat);
    } else if (color != face) {
      // Embossed; a caption drawn in the face colour stays invisible.
      RECT light = r;
      OffsetRect(&light, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      DrawTextA(dc, caption.c_str(), -1, &light, textFormat);
      SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
      DrawTextA(dc, caption.c_str(), -1, &r, textFormat);
    }
  }
  SelectObject(dc, oldFont);
  GdiFlush();

  // The glyph, its bottom-left colour left out.
  if (imageWidth > 0) {
    const std::uint32_t transparent = pixels_[static_cast<std::size_t>(glyphHeight_ - 1) * glyphWidth_];
    const bool emboss = !enabled && numGlyphs_ < 2;
    const std::uint32_t light = PixelOf(GetSysColor(COLOR_BTNHIGHLIGHT));
    const std::uint32_t dark = PixelOf(GetSysColor(COLOR_BTNSHADOW));
    for (int pass = emboss ? 0 : 1; pass < 2; ++pass) {
      const int offset = (emboss && pass == 0) ? 1 : 0;
      for (int y = 0; y < imageHeight; ++y) {
        for (int x = 0; x < imageWidth; ++x) {
          const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * glyphWidth_ + image * imageWidth + x];
          if (p == transparent) continue;
          if (!emboss) {
            buffer.Put(glyphX + x, glyphY + y, p);
          } else if (!IsLight(p)) {
            buffer.Put(glyphX + x + offset, glyphY + y + offset, pass == 0 ? light : dark);
          }
        }
      }
    }
  }

  BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
}

}  // namespace vexillor::platform
