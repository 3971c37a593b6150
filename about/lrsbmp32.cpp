#include "about/lrsbmp32.h"

#include <cstdint>
#include <vector>

namespace vexillor::about {
namespace {

// The pixels of `bitmap` as 32-bit words 0x00RRGGBB, top row first.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap, int& width, int& height) {
  BITMAP info{};
  width = height = 0;
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
    return {};
  }
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof request.bmiHeader;
  request.bmiHeader.biWidth = info.bmWidth;
  request.bmiHeader.biHeight = -info.bmHeight;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &request,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != info.bmHeight) return {};
  width = info.bmWidth;
  height = info.bmHeight;
  for (auto& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

// A 32-bit top-down bitmap of the pixels.
HBITMAP BitmapOf(const std::vector<std::uint32_t>& pixels, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr && bits != nullptr) {
    std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
    GdiFlush();
  }
  return bitmap;
}

std::uint32_t WordOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

TLrsBmp::TLrsBmp(platform::Window& parent, const platform::Rect& bounds) : Control(parent) {
  CreateChild(platform::ControlClass(), "", WS_VISIBLE, 0, bounds);
  SetWidth(32);
  SetHeight(32);
}

TLrsBmp::~TLrsBmp() {
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

void TLrsBmp::SetBitMap(HBITMAP bitmap) {
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = PixelsOf(bitmap, width, height);
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  bitmap_ = pixels.empty() ? nullptr : BitmapOf(pixels, width, height);
  bitmapWidth_ = bitmap_ != nullptr ? width : 0;
  bitmapHeight_ = bitmap_ != nullptr ? height : 0;
  SetHeight(bitmapHeight_ != 0 ? bitmapHeight_ : 32);
  SetWidth(bitmapWidth_ != 0 ? bitmapWidth_ : 32);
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
  if (bitmap_ == nullptr || bitmapHeight_ <= 0) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return;
  }
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels = PixelsOf(bitmap_, width, height);
  if (transparentColor_ >= 0) {
    // The see-through colour becomes the background, as a brush copy would.
    const std::uint32_t from = WordOf(static_cast<COLORREF>(transparentColor_));
    const std::uint32_t to = WordOf(platform::ResolveColor(color_));
    for (auto& p : pixels) {
      if (p == from) p = to;
    }
  }
  HBITMAP shown = BitmapOf(pixels, width, height);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, shown);
  if (stretch_) {
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, width, height, SRCCOPY);
  } else {
    BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
  }
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(shown);
}

LRESULT TLrsBmp::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      pressed_ = true;
      SetCapture(hwnd_);
      return 0;
    case WM_LBUTTONUP: {
      const bool wasPressed = pressed_;
      pressed_ = false;
      if (GetCapture() == hwnd_) ReleaseCapture();
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      RECT client{};
      GetClientRect(hwnd_, &client);
      if (wasPressed && PtInRect(&client, at) && OnClick) OnClick();
      return 0;
    }
    default:
      return Control::HandleMessage(message, wParam, lParam);
  }
}

}  // namespace vexillor::about
