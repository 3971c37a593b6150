// 256-colour EPA 2.0 logos and their 8-bit bitmaps: exact round trips of
// every level and index, the file layouts byte for byte, and the bitmaps
// that cannot carry such a logo.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/epa2_256.h"

namespace vexillor {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Every index and, across the palette, every level of every channel.
Epa2Logo256 RandomLogo(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Epa2Logo256 logo;
  logo.width = width;
  logo.height = height;
  logo.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < logo.pixels.size(); ++i) logo.pixels[i] = static_cast<std::uint8_t>(i < 256 ? i : random());
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) logo.levels[i][c] = static_cast<std::uint8_t>((i + 21 * c) % 64);
  }
  return logo;
}

void ExpectSame(const Epa2Logo256& a, const Epa2Logo256& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  EXPECT_TRUE(a.pixels == b.pixels);
  EXPECT_EQ(std::memcmp(a.levels, b.levels, sizeof a.levels), 0);
}

TEST(Epa2Logo256, EveryLevelComesBackFromWhatTheDacShows) {
  for (unsigned v = 0; v < 64; ++v) EXPECT_EQ(Level6(VgaDacLevel(v)), v) << v;
  // Other levels: their six high bits, as the 16-colour palette takes them.
  EXPECT_EQ(Level6(255), 63);
  EXPECT_EQ(Level6(3), 0);
  EXPECT_EQ(Level6(192), 48);
}

TEST(Epa2Logo256, FileAndBitmapRoundTripsAreExact) {
  // Odd widths: the bitmap pads rows to four bytes, the EPA file does not.
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{640, 480}, {137, 5}, {1, 1}, {800, 600}, {3, 257}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const Epa2Logo256 logo = RandomLogo(width, height, static_cast<unsigned>(width * 7 + height));
    const Bytes file = WriteEpa2Logo256(logo);
    ASSERT_EQ(file.size(), 8u + static_cast<std::size_t>(width) * height + 4 + 768);
    EXPECT_TRUE(IsEpa2With256Colours(file.data(), file.size()));
    EXPECT_EQ(std::memcmp(&file[8 + static_cast<std::size_t>(width) * height], "RGB ", 4), 0);
    Epa2Logo256 back;
    ASSERT_TRUE(ReadEpa2Logo256(file.data(), file.size(), back));
    ExpectSame(back, logo);

    const Bytes bitmap = WriteBitmap8(logo);
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    ASSERT_EQ(bitmap.size(), 14u + 40 + 1024 + stride * height);
    EXPECT_EQ(Get32(bitmap, 10), 14u + 40 + 1024);
    EXPECT_EQ(bitmap[28], 8);
    EXPECT_EQ(Get32(bitmap, 30), 0u);  // uncompressed
    // Bottom up: the file's first row is the picture's last.
    EXPECT_EQ(std::memcmp(&bitmap[1078], &logo.pixels[static_cast<std::size_t>(height - 1) * width], width), 0);
    // Entry 5 as the DAC shows it, blue first.
    EXPECT_EQ(bitmap[54 + 4 * 5 + 2], VgaDacLevel(logo.levels[5][0]));
    EXPECT_EQ(bitmap[54 + 4 * 5 + 0], VgaDacLevel(logo.levels[5][2]));
    std::string why;
    ASSERT_TRUE(ReadBitmap8(bitmap.data(), bitmap.size(), back, why)) << why;
    ExpectSame(back, logo);
  }
}

TEST(Epa2Logo256, ReadsOtherBitmapsAndRefusesWhatCannotBeALogo) {
  const Epa2Logo256 logo = RandomLogo(20, 10, 3);
  const Bytes good = WriteBitmap8(logo);
  // Top down (a negative height) reads as the same picture.
  {
    Bytes topDown = WriteBitmap8(logo);
    const std::int32_t negative = -10;
    std::memcpy(&topDown[22], &negative, 4);
    for (int y = 0; y < 10; ++y) std::memcpy(&topDown[1078 + 20 * y], &logo.pixels[20 * y], 20);
    Epa2Logo256 back;
    std::string why;
    ASSERT_TRUE(ReadBitmap8(topDown.data(), topDown.size(), back, why)) << why;
    ExpectSame(back, logo);
  }
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* why;
  } cases[] = {
      {"4 bits a pixel", [](Bytes& b) { b[28] = 4; }, "not a bitmap of 8 bits a pixel"},
      {"compressed", [](Bytes& b) { b[30] = 1; }, "compressed"},
      {"801 wide", [](Bytes& b) { b[18] = 0x21; b[19] = 0x03; }, "at most 800 x 600"},
      // The most negative height: top down, and far taller than a logo.
      {"-2^31 high", [](Bytes& b) { b[22] = 0; b[23] = 0; b[24] = 0; b[25] = 0x80; }, "at most 800 x 600"},
      {"cut short", [](Bytes& b) { b.resize(b.size() - 1); }, "ends before its palette or its rows"},
      {"a 16-entry palette, a pixel of colour 200", [](Bytes& b) { b[46] = 16; b[47] = 0; b[1078] = 200; },
       "beyond its 16-entry palette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bitmap = good;
    c.spoil(bitmap);
    Epa2Logo256 back;
    std::string why;
    EXPECT_FALSE(ReadBitmap8(bitmap.data(), bitmap.size(), back, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace vexillor
