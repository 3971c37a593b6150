// Putting a decoded picture on an opaque background at the size a logo needs.
#pragma once

#include "fit/picture.h"

namespace vexillor::fit {

struct Size {
  int width = 0;
  int height = 0;
};

// The largest size of the picture's shape within the box, never larger than
// the picture itself; each side at least one pixel.
Size FitWithin(Size picture, Size box);

// Composites `picture` on `background` and resamples it to `size` (a
// separable Mitchell filter in linear light, widened by the reduction so that
// every source pixel counts). At its own size nothing is resampled: opaque
// pixels keep their exact values.
RgbPicture CompositeAndScale(const RgbaPicture& picture, RgbColor background, Size size);

// `picture` centred on a canvas of `canvas` filled with `background`; the
// picture is never larger than the canvas.
RgbPicture Pad(const RgbPicture& picture, RgbColor background, Size canvas);

// The same with the picture's top-left corner at `left`, `top`; it must lie
// wholly on the canvas.
RgbPicture PadAt(const RgbPicture& picture, RgbColor background, Size canvas, int left, int top);

}  // namespace vexillor::fit
