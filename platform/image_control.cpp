/*
 * Keeps a picture in two forms: the one handed in, and a DIB made from it that is painted and
 * drawn on. SetPicture replaces both, LineTo changes only the DIB, and both then invalidate the
 * window so that a later WM_PAINT shows the result. Painting and printing share Paint, which
 * copies the DIB to the top left and fills the rest with the background colour.
 */
#include "platform/image_control.h"

#include "platform/painting.h"

namespace vexillor::platform {
namespace {

// Owns one GDI object (pen or brush) and deletes it.
class GdiObject {
 public:
  explicit GdiObject(HGDIOBJ object) : object_(object) {}
  ~GdiObject() {
    if (object_ != nullptr) DeleteObject(object_);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ Get() const { return object_; }

 private:
  HGDIOBJ object_;
};

}  // namespace

ImageControl::ImageControl(Window& parent, const Rect& bounds) : Control(parent) {
  CreateChild(ControlClass(), "", WS_VISIBLE, 0, bounds);
}

void ImageControl::SetPicture(const Picture& picture) {
  picture_ = picture;
  shown_ = picture_.CreateDib();
  // An empty picture leaves the control at its present size.
  if (autoSize_ && !shown_.Empty()) {
    const Rect r = Bounds();
    SetBounds(r.left, r.top, shown_.Width(), shown_.Height());
  }
  Invalidate();
}

void ImageControl::ClearPicture() {
  picture_.Clear();
  shown_.Reset();
  Invalidate();
}

void ImageControl::SetBackgroundColor(Color color) {
  background_ = color;
  Invalidate();
}

void ImageControl::MoveTo(int x, int y) { penPosition_ = POINT{x, y}; }

void ImageControl::LineTo(int x, int y) {
  const POINT from = penPosition_;
  // The position advances even when there is no picture to draw on.
  penPosition_ = POINT{x, y};
  if (shown_.Empty()) return;
  {
    const MemoryDc canvas(nullptr, shown_.Handle());
    GdiObject pen(CreatePen(PS_SOLID, 1, ResolveColor(penColor_)));
    HGDIOBJ previousPen = SelectObject(canvas.Dc(), pen.Get());
    const int previousMode = SetROP2(canvas.Dc(), penMode_);
    MoveToEx(canvas.Dc(), from.x, from.y, nullptr);
    ::LineTo(canvas.Dc(), x, y);
    SetROP2(canvas.Dc(), previousMode);
    // The pen, declared after the canvas, is destroyed before it, and GDI cannot properly delete a
    // pen still selected into a device context.
    SelectObject(canvas.Dc(), previousPen);
  }
  // GDI may batch drawing calls; the flush completes the line before the DIB's bits are read
  // directly.
  GdiFlush();
  Invalidate();
}

void ImageControl::Paint(HDC dc, const RECT& area) {
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int saved = SaveDC(dc);
  if (!shown_.Empty()) {
    const MemoryDc picture(nullptr, shown_.Handle());
    BitBlt(dc, 0, 0, shown_.Width(), shown_.Height(), picture.Dc(), 0, 0, SRCCOPY);
    // Keeps the fill below off the picture, which would otherwise be painted over: a 100 x 80
    // picture in a 120 x 80 client area leaves only columns 100 to 119 to fill. RestoreDC lifts
    // the exclusion again.
    ExcludeClipRect(dc, 0, 0, shown_.Width(), shown_.Height());
  }
  GdiObject brush(CreateSolidBrush(ResolveColor(background_)));
  RECT fill = area;
  IntersectRect(&fill, &fill, &client);
  FillRect(dc, &fill, static_cast<HBRUSH>(brush.Get()));
  RestoreDC(dc, saved);
}

LRESULT ImageControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel itself, without flicker
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc, ps.rcPaint);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(hwnd_, &client);
      Paint(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (OnDoubleClick) OnDoubleClick();
      return 0;
    default:
      return Control::HandleMessage(message, wParam, lParam);
  }
}

}  // namespace vexillor::platform
