// Reading any common picture file: PNG, JPEG, GIF (its first frame), TGA and
// bitmaps of every depth, top-down and RLE-compressed ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fit/picture.h"

namespace vexillor::fit {

constexpr int kMaxPictureSide = 16384;
constexpr std::int64_t kMaxPicturePixels = std::int64_t{64} * 1024 * 1024;

struct DecodeLimits {
  int maxSide = kMaxPictureSide;
  std::int64_t maxPixels = kMaxPicturePixels;
};

// Decodes `size` bytes of a picture file into `out`. A picture whose header
// declares more than the limits is refused from its header, before any pixel
// is decoded. On failure returns false with `error` set to one line without
// the file's name (the caller adds it) and `out` untouched.
bool DecodePicture(const std::uint8_t* data, std::size_t size, RgbaPicture& out, std::string& error,
                   const DecodeLimits& limits = DecodeLimits());

}  // namespace vexillor::fit
