/*
 * Draws through memory device contexts and wraps a paint callback in the steps its message needs.
 * WM_PAINT runs between BeginPaint and EndPaint, directly or by way of a bitmap; WM_PRINTCLIENT
 * draws straight on the device context passed in wParam, even when buffering is asked for.
 */
#include "platform/painting.h"

#include <algorithm>

namespace vexillor::platform {

MemoryDc::MemoryDc(HDC compatible, HGDIOBJ bitmap) : dc_(CreateCompatibleDC(compatible)) {
  if (dc_ != nullptr && bitmap != nullptr) previous_ = SelectObject(dc_, bitmap);
}

MemoryDc::~MemoryDc() {
  // The caller still owns its bitmap and can delete it only once it is no longer selected here.
  if (previous_ != nullptr) SelectObject(dc_, previous_);
  if (dc_ != nullptr) DeleteDC(dc_);
}

void DrawBitmap(HDC target, HBITMAP bitmap, int width, int height, const RECT* stretchTo) {
  const MemoryDc source(target, bitmap);
  if (stretchTo != nullptr) {
    SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, stretchTo->left, stretchTo->top, stretchTo->right - stretchTo->left,
               stretchTo->bottom - stretchTo->top, source.Dc(), 0, 0, width, height, SRCCOPY);
  } else {
    BitBlt(target, 0, 0, width, height, source.Dc(), 0, 0, SRCCOPY);
  }
}

bool AnswerPaint(HWND hwnd, UINT message, WPARAM wParam, const std::function<void(HDC)>& paint, bool buffered) {
  if (message == WM_PRINTCLIENT) {
    paint(reinterpret_cast<HDC>(wParam));
    return true;
  }
  if (message != WM_PAINT) return false;
  PAINTSTRUCT ps{};
  HDC target = BeginPaint(hwnd, &ps);
  if (!buffered) {
    paint(target);
  } else {
    RECT client{};
    GetClientRect(hwnd, &client);
    // An empty client area still gets a 1 x 1 bitmap.
    const int width = std::max<LONG>(client.right, 1), height = std::max<LONG>(client.bottom, 1);
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    {
      // The inner block ends this context, releasing the bitmap, before DeleteObject runs.
      const MemoryDc memory(target, bitmap);
      paint(memory.Dc());
      BitBlt(target, 0, 0, width, height, memory.Dc(), 0, 0, SRCCOPY);
    }
    DeleteObject(bitmap);
  }
  EndPaint(hwnd, &ps);
  return true;
}

}  // namespace vexillor::platform
