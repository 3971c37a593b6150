/*
 * Keeps its own copy of a bitmap and swaps one colour for the background at each paint. The stored
 * copy is never altered by painting, so the see-through colour, background and stretch can be set
 * in any order; the setters store the value and ask for a repaint. A left press and release inside
 * the control becomes OnClick.
 */
#include "about/lrsbmp32.h"

#include <cstdint>

#include "platform/painting.h"

namespace vexillor::about {
namespace {

// Turns a COLORREF, 0x00BBGGRR, into the 0x00RRGGBB order of the pixel words: pure red 0x0000FF
// becomes 0xFF0000.
std::uint32_t WordOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

TLrsBmp::TLrsBmp(platform::Window& parent, const platform::Rect& bounds) : Control(parent) {
  CreateChild(platform::ControlClass(), "", WS_VISIBLE, 0, bounds);
  // Replaces the size in `bounds`; only its position lasts.
  SetWidth(32);
  SetHeight(32);
}

void TLrsBmp::SetBitMap(HBITMAP bitmap) {
  bitmap_ = platform::CopyBitmap(bitmap);
  SetHeight(bitmap_.Empty() ? 32 : bitmap_.Height());
  SetWidth(bitmap_.Empty() ? 32 : bitmap_.Width());
  Invalidate();
}

void TLrsBmp::SetTransparentColor(long color) {
  if (color == transparentColor_) return;
  transparentColor_ = color;
  Invalidate();
}

void TLrsBmp::SetStretch(bool stretch) {
  if (stretch == stretch_) return;
  stretch_ = stretch;
  Invalidate();
}

void TLrsBmp::SetColor(platform::Color color) {
  color_ = color;
  Invalidate();
}

void TLrsBmp::Paint(HDC dc) {
  RECT client{};
  GetClientRect(hwnd_, &client);
  if (bitmap_.Empty()) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return;
  }
  const int width = bitmap_.Width();
  const int height = bitmap_.Height();
  // What is shown: the copy, the see-through colour made the background, as
  // a brush copy would.
  platform::DibSection shown(width, height);
  if (shown.Empty()) return;
  const std::uint32_t from = WordOf(static_cast<COLORREF>(transparentColor_));
  const std::uint32_t to = WordOf(platform::ResolveColor(color_));
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* in = bitmap_.Row(y);
    std::uint32_t* out = shown.Row(y);
    for (int x = 0; x < width; ++x) {
      // Drops the top byte, which holds no colour and could otherwise spoil the comparison.
      const std::uint32_t pixel = in[x] & 0x00FFFFFF;
      // The sign test is needed: -1 cast to a COLORREF turns into 0xFFFFFF, so without it "none"
      // would replace white.
      out[x] = transparentColor_ >= 0 && pixel == from ? to : pixel;
    }
  }
  GdiFlush();
  platform::DrawBitmap(dc, shown.Handle(), width, height, stretch_ ? &client : nullptr);
}

LRESULT TLrsBmp::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT:
    case WM_PRINTCLIENT:
      platform::AnswerPaint(hwnd_, message, wParam, [this](HDC dc) { Paint(dc); });
      return 0;
    case WM_LBUTTONDOWN:
      pressed_ = true;
      // Capture brings the release here even when the pointer has left the control, so pressed_
      // gets cleared.
      SetCapture(hwnd_);
      return 0;
    case WM_LBUTTONUP: {
      const bool wasPressed = pressed_;
      pressed_ = false;
      if (GetCapture() == hwnd_) ReleaseCapture();
      // Under capture the position can be negative; the cast to short reads 0xFFFB as -5, not
      // 65531.
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      RECT client{};
      GetClientRect(hwnd_, &client);
      // Runs last, with the press and capture already ended.
      if (wasPressed && PtInRect(&client, at) && OnClick) OnClick();
      return 0;
    }
    default:
      return Control::HandleMessage(message, wParam, lParam);
  }
}

}  // namespace vexillor::about
