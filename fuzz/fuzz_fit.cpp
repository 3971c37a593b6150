// Fuzz target for fit: the input is a picture file (any format the decoder
// knows), decoded under small limits and fitted to the target its last byte
// chooses, then written through the codec; the results must keep the rules
// of the formats.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "codec/conversions.h"
#include "fit/boot_screen.h"
#include "fit/decode.h"
#include "fit/fit.h"
#include "fuzz/fuzz_common.h"

using namespace vexillor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshWorkspace();
  // Small pictures only: the fuzzer is after the decoder's and the fitter's
  // paths, not their speed on big ones.
  fit::DecodeLimits limits;
  limits.maxSide = 1024;
  limits.maxPixels = 64 * 1024;
  fit::RgbaPicture picture;
  std::string error;
  if (!fit::DecodePicture(data, size, picture, error, limits)) {
    fuzzing::Require(!error.empty() && error.find('\n') == std::string::npos, "a refusal without a one-line reason");
    fuzzing::Require(picture.pixels.empty(), "a refused picture left pixels behind");
    return 0;
  }
  fuzzing::Require(picture.width >= 1 && picture.height >= 1 && picture.width <= limits.maxSide &&
                       picture.height <= limits.maxSide &&
                       static_cast<std::int64_t>(picture.width) * picture.height <= limits.maxPixels,
                   "a decoded picture outside the limits");
  fuzzing::Require(picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height * 4,
                   "decoded pixels do not match the size");

  // The file's last byte chooses the target, the dither and the background
  // (trailing bytes after a complete picture change nothing else).
  const std::uint8_t choice = size > 0 ? data[size - 1] : 0;
  fit::FitOptions options;
  options.target = (choice & 1) ? fit::Target::Epa1 : fit::Target::Epa2;
  options.dither = (choice & 2) ? fit::Dither::Diffusion : fit::Dither::None;
  options.background = DefaultPalette[(choice >> 2) & 15];
  if (choice & 0x40) options.exactSize = options.target == fit::Target::Epa1 ? fit::Size{136, 84} : fit::Size{150, 90};

  const fit::IndexedPicture fitted = fit::FitPicture(picture, options);
  fuzzing::Require(fitted.width >= 136 && fitted.height >= 84 && fitted.width <= kMaxWidth &&
                       fitted.height <= kMaxHeight,
                   "a fitted picture outside 136 x 84 .. 640 x 480");
  fuzzing::Require(fitted.indices.size() == static_cast<std::size_t>(fitted.width) * fitted.height,
                   "fitted indices do not match the size");
  for (std::uint8_t index : fitted.indices) fuzzing::Require(index < 16, "a fitted index above 15");

  MemoryStream out;
  fuzzing::Require(fit::WriteFitted(fitted, options.target, fit::OutputFormat::Epa, out, error),
                   "the codec refused a fitted picture");
  if (options.target == fit::Target::Epa1) {
    fuzzing::Require(fitted.width == 136 && fitted.height % 14 == 0 && fitted.height >= 84 && fitted.height <= 126,
                     "an EPA 1.0 logo of a size the converter doubts");
    fuzzing::Require(FindEpa1CellProblems().empty(), "an EPA 1.0 fit breaks the two-colour rule");
    fuzzing::Require(out.Size() == 2 + 136 / 8 * (fitted.height / 14) * 15 + 70u, "EPA 1.0 file of the wrong size");
  } else {
    for (const RgbColor& c : fitted.palette) {
      fuzzing::Require(fit::Expand6(c.red >> 2) == c.red && fit::Expand6(c.green >> 2) == c.green &&
                           fit::Expand6(c.blue >> 2) == c.blue,
                       "an EPA 2.0 palette entry beyond six bits");
    }
    // The planes written give the fitted indices back.
    ClearPixelGrid();
    Epa2ToPixels();
    for (int y = 0; y < fitted.height; ++y) {
      fuzzing::Require(std::memcmp(workspace.PixelGrid[y], &fitted.indices[static_cast<std::size_t>(y) * fitted.width],
                                   static_cast<std::size_t>(fitted.width)) == 0,
                       "the EPA 2.0 planes do not unpack to the fitted picture");
    }
    // Every colour the logo uses is the one its boot screen shows for it.
    RgbColor shown[16];
    Epa2ShownColors(shown);
    fit::ApplyScreenColors(fit::SlotForSize(fitted.width, fitted.height), fit::BootScreen{}, shown);
    bool used[16] = {};
    for (std::uint8_t index : fitted.indices) used[index] = true;
    for (int i = 0; i < 16; ++i) {
      const RgbColor& want = fitted.palette[i];
      fuzzing::Require(!used[i] || (shown[i].red >> 2 == want.red >> 2 && shown[i].green >> 2 == want.green >> 2 &&
                                    shown[i].blue >> 2 == want.blue >> 2),
                       "a fitted colour the boot screen shows otherwise");
    }
  }
  return 0;
}
