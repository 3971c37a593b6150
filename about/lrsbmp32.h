// TLrsBmp (module lrsbmp32): a small control that shows a bitmap with one
// colour made see-through: pixels of that colour take the control's
// background colour. The About box's link pictures are made of it.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/control.h"
#include "platform/picture.h"

namespace vexillor::about {

class TLrsBmp : public platform::Control {
 public:
  TLrsBmp(platform::Window& parent, const platform::Rect& bounds);

  // Takes a copy of `bitmap` and the control takes its size (an empty one
  // leaves 32 x 32).
  void SetBitMap(HBITMAP bitmap);
  HBITMAP BitMap() const { return bitmap_.Handle(); }

  // The colour shown as background ($00BBGGRR); -1 for none.
  void SetTransparentColor(long color);
  long TransparentColor() const { return transparentColor_; }

  // Stretches the bitmap over the whole control instead of taking its size.
  void SetStretch(bool stretch);
  bool Stretch() const { return stretch_; }

  // The background that the see-through colour shows (the parent's face).
  void SetColor(platform::Color color);

  std::function<void()> OnClick;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc);

  platform::DibSection bitmap_;  // the control's own copy; empty while it has none
  long transparentColor_ = -1;
  bool stretch_ = false;
  platform::Color color_ = platform::kClBtnFace;
  bool pressed_ = false;
};

}  // namespace vexillor::about
