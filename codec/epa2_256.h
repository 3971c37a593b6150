// EPA 2.0 logos of 256 colours, as later firmware holds them, and the 8-bit
// Windows bitmaps that carry them: "AWBM", width and height, one byte a
// pixel with rows top down, then "RGB " and 256 entries of three 6-bit levels
// (red, green, blue). The bitmap's palette holds each entry as the VGA DAC
// shows it, so that its levels come back exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexillor {

// The largest 256-colour logo this program makes or reads: the largest seen.
constexpr int kMax256Width = 800;
constexpr int kMax256Height = 600;

struct Epa2Logo256 {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;   // width * height palette indices, rows top down
  std::uint8_t levels[256][3] = {};   // red, green, blue, 0..63 each
};

// The logo a file holds when it is one (IsEpa2With256Colours); false else.
bool ReadEpa2Logo256(const std::uint8_t* bytes, std::size_t count, Epa2Logo256& logo);

std::vector<std::uint8_t> WriteEpa2Logo256(const Epa2Logo256& logo);

// Whether a file is a bitmap of 8 bits a pixel (its headers say so).
bool IsBitmap8(const std::uint8_t* bytes, std::size_t count);

// An 8-bit bitmap: uncompressed, rows bottom up, 256 palette entries, each
// level a 6-bit one as the VGA DAC shows it (VgaDacLevel).
std::vector<std::uint8_t> WriteBitmap8(const Epa2Logo256& logo);

// An 8-bit bitmap as a 256-colour logo: uncompressed, rows bottom up or top
// down, up to 800 x 600, a palette of up to 256 entries (the rest black),
// each 8-bit level taken to 6 bits as Level6 does. False with one line in `why` when it is not such a
// bitmap or a pixel names an entry the palette does not have.
bool ReadBitmap8(const std::uint8_t* bytes, std::size_t count, Epa2Logo256& logo, std::string& why);

// The 6-bit level of an 8-bit one: its six high bits, as the codec takes an
// EPA 2.0 palette from a bitmap's, so that a 16-colour logo shows the same
// in 256 colours. A level VgaDacLevel shows comes back exactly.
std::uint8_t Level6(std::uint8_t value8);

}  // namespace vexillor
