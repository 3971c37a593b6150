// Painting a window: a device context over a bitmap in memory, a bitmap
// copied to the screen, and the two paint requests every window answers
// alike (WM_PAINT from the system, WM_PRINTCLIENT from whoever prints it).
#pragma once

#include <windows.h>

#include <functional>

namespace vexillor::platform {

// A memory device context compatible with another, with `bitmap` selected
// into it for as long as it lives.
class MemoryDc {
 public:
  MemoryDc(HDC compatible, HGDIOBJ bitmap);
  ~MemoryDc();
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;

  HDC Dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// Copies `width` x `height` pixels of `bitmap` to the top left of `target`,
// or stretched over `stretchTo` when one is given.
void DrawBitmap(HDC target, HBITMAP bitmap, int width, int height, const RECT* stretchTo = nullptr);

// Answers WM_PAINT and WM_PRINTCLIENT by calling `paint` with the device
// context to draw on; false for every other message. With `buffered`, a
// WM_PAINT is drawn on a bitmap of the client area first and copied to the
// screen in one go, so that nothing flickers.
bool AnswerPaint(HWND hwnd, UINT message, WPARAM wParam, const std::function<void(HDC)>& paint,
                 bool buffered = false);

}  // namespace vexillor::platform
