// The image control: a child window that shows its own copy of a picture at
// its top-left corner, 1:1, with a canvas to draw on that copy (the BMP
// panel's grid), a double-click event and a hint of its own.
#pragma once

#include <functional>

#include "platform/control.h"
#include "platform/picture.h"

namespace vexillor::platform {

class ImageControl : public Control {
 public:
  // Creates the control on `parent` at `bounds` (client coordinates), visible and empty.
  ImageControl(Window& parent, const Rect& bounds);

  // Takes a copy of `picture` to show; with auto-size on the control takes the
  // picture's width and height. Drawing later changes only this copy.
  void SetPicture(const Picture& picture);
  // Empties the control; its size stays.
  void ClearPicture();
  bool HasPicture() const { return !shown_.Empty(); }
  // The copy taken by SetPicture, as it was given (drawing does not reach it).
  const Picture& HeldPicture() const { return picture_; }

  // Whether SetPicture fits the control to the picture (on by default).
  void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
  bool AutoSize() const { return autoSize_; }

  // Colour painted where the picture does not reach.
  void SetBackgroundColor(Color color);
  Color BackgroundColor() const { return background_; }

  // Canvas on the shown copy, as lines are drawn on the platform: the pen's
  // colour and raster operation (R2_COPYPEN, R2_XORPEN, ...), a current
  // position, and lines that leave out their end point.
  void SetPenColor(Color color) { penColor_ = color; }
  Color PenColor() const { return penColor_; }
  void SetPenMode(int rop2) { penMode_ = rop2; }
  int PenMode() const { return penMode_; }
  // Moves the current position without drawing.
  void MoveTo(int x, int y);
  // Draws a one-pixel line from the current position to (x, y), which becomes
  // the current position, then repaints. Does nothing without a picture.
  void LineTo(int x, int y);

  // The colour of a pixel of the shown copy, CLR_INVALID outside the picture.
  COLORREF Pixel(int x, int y) const { return shown_.Pixel(x, y); }

  // Runs on a double click with the left button on the control.
  std::function<void()> OnDoubleClick;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc, const RECT& area);

  Picture picture_;
  DibSection shown_;
  bool autoSize_ = true;
  Color background_ = kClBtnFace;
  Color penColor_ = kClBlack;
  int penMode_ = R2_COPYPEN;
  POINT penPosition_{0, 0};
};

}  // namespace vexillor::platform
