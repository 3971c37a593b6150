// Turning a decoded picture into a logo file: composite, scale, reduce, then
// the codec's own writers, so that the bytes are those the converter saves.
#pragma once

#include <optional>
#include <string>

#include "codec/memory_stream.h"
#include "fit/picture.h"
#include "fit/quantize.h"
#include "fit/scale.h"

namespace vexillor::fit {

enum class Target { Epa1, Epa2 };
enum class OutputFormat { Epa, Bitmap };

struct FitOptions {
  Target target = Target::Epa2;
  Dither dither = Dither::None;
  Size exactSize;  // 0 x 0: the largest size of the picture's shape the target holds (within `box`)
  Size box;        // without an exact size, the most the logo may cover (0 x 0: what the target holds)
  RgbColor background = {0, 0, 0};
  // The part of the logo, from its top-left corner, that the boot screen
  // shows (0 x 0: all of it): the picture goes there, the rest is background.
  Size shown;
  // What the boot screen does with palette entries 3 and 15 (EPA 2.0); none:
  // as the most common builds do for a logo of the size made.
  std::optional<ScreenRules> rules;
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
// With a shown part smaller than the logo, the picture is fitted into that
// part as into an exact size, and the rest of the logo is background.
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
