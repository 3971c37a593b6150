// Reducing an opaque picture to what the two EPA versions can hold.
#pragma once

#include "fit/picture.h"

namespace vexillor::fit {

// EPA 2.0: picks the 16 colours that draw `picture` best, every channel a
// 6-bit value (palette entries are Expand6 values), and maps each pixel to one
// of them, with Floyd-Steinberg style error diffusion when asked.
IndexedPicture QuantizeEpa2(const RgbPicture& picture, Dither dither);

// EPA 1.0: `picture` is a whole number of 8 x 14 cells. Every cell gets the
// pair of standard colours (background not bright, foreground any) that draws
// it with the least error, and its pixels are mapped to that pair, diffused
// only inside the pair when asked. Indices and palette are the PixelGrid's
// (DefaultPalette order), so every result passes the two-colour rule.
IndexedPicture FitEpa1Cells(const RgbPicture& picture, Dither dither);

}  // namespace vexillor::fit
