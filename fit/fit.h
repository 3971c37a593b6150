// Turning a decoded picture into a logo file: composite, scale, reduce, then
// the codec's own writers, so that the bytes are those the converter saves.
#pragma once

#include <string>

#include "codec/memory_stream.h"
#include "fit/picture.h"
#include "fit/scale.h"

namespace vexillor::fit {

enum class Target { Epa1, Epa2 };
enum class OutputFormat { Epa, Bitmap };

struct FitOptions {
  Target target = Target::Epa2;
  Dither dither = Dither::None;
  Size exactSize;  // 0 x 0: the largest size of the picture's shape the target holds
  RgbColor background = {0, 0, 0};
};

// The sizes an EPA 1.0 logo can have: 17 cells across, 6 to 9 down.
constexpr int kEpa1LogoWidth = 136;
constexpr int kEpa1MinHeight = 84;
constexpr int kEpa1MaxHeight = 126;
// The smallest picture the converter takes (a bitmap of 136 x 84; smaller
// EPA files are too short for it to open).
constexpr int kMinLogoWidth = 136;
constexpr int kMinLogoHeight = 84;

// "" when `size` is one the target can hold, else why not (one line).
std::string CheckExactSize(Target target, Size size);

// The opaque picture at the size the target gets: composited, scaled to fit
// (EPA 2.0 within 640 x 480 and padded to at least 136 x 84; EPA 1.0 within
// 136 x 126, then padded to whole cells, 136 across and at least 84 down), or
// scaled into and centred on the exact size. The padding is the background.
RgbPicture PrepareForTarget(const RgbaPicture& picture, const FitOptions& options);

// PrepareForTarget, then the colour reduction of the target.
IndexedPicture FitPicture(const RgbaPicture& picture, const FitOptions& options);

// The file image of a fitted picture: EPA in the target's version through the
// codec (which also leaves the picture in the workspace, as the converter
// would hold it), or a 4-bit bitmap whose palette is the picture's own.
// Returns false with `error` set when the codec refuses the picture.
bool WriteFitted(const IndexedPicture& picture, Target target, OutputFormat format, MemoryStream& out,
                 std::string& error);

}  // namespace vexillor::fit
