// Pictures on their way from any file to a 16-colour logo.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/workspace.h"

namespace vexillor::fit {

// A decoded picture: 8-bit red, green, blue and alpha per pixel, rows top
// first, straight (not premultiplied) alpha.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4
};

// An opaque picture: 8-bit red, green and blue per pixel, rows top first.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3
};

// A picture of palette indices 0..15, rows top first, and the 16 colours as
// they are shown (8 bits a channel).
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // width * height
  RgbColor palette[16] = {};
};

// A 6-bit EPA 2.0 palette value as the display shows it: the VGA DAC's
// full range, 0 -> 0 and 63 -> 255. Its two high bits repeat in the low ones,
// so Expand6(v) >> 2 == v and the codec writes back exactly v.
inline std::uint8_t Expand6(unsigned v6) { return static_cast<std::uint8_t>((v6 << 2) | (v6 >> 4)); }

enum class Dither { None, Diffusion };

}  // namespace vexillor::fit
