// The logo built into older system BIOSes: its run-length code both ways,
// and the block, its colours and the small Award logo found in code made
// here in the shapes of both kinds of builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bios/builtin_logo.h"
#include "tests/support/award_images.h"

namespace {

using vexillor::bios::BuiltinLogo;
using Bytes = std::vector<std::uint8_t>;

// 84 rows of 17 bytes: an outline, a diagonal and blank bands (long runs of
// 0x00 across rows, longer than one run pair holds).
Bytes Picture() {
  Bytes rows(vexillor::bios::kBuiltinPictureBytes, 0);
  for (int y = 0; y < 84; ++y) {
    if (y >= 40 && y < 70) continue;
    rows[static_cast<std::size_t>(y) * 17 + static_cast<std::size_t>(y * 16 / 84)] = static_cast<std::uint8_t>(0x80 >> (y % 8));
    if (y == 0 || y == 83) {
      for (int x = 0; x < 17; ++x) rows[static_cast<std::size_t>(y) * 17 + static_cast<std::size_t>(x)] = 0xFF;
    }
  }
  return rows;
}

TEST(BuiltinLogoTest, RunLengthCodeBothWays) {
  std::mt19937 random(4);
  Bytes noise(vexillor::bios::kBuiltinPictureBytes);
  for (std::uint8_t& b : noise) b = random() % 3 == 0 ? 0 : static_cast<std::uint8_t>(random());
  const struct {
    const char* name;
    Bytes rows;
  } cases[] = {{"drawing", Picture()}, {"blank", Bytes(vexillor::bios::kBuiltinPictureBytes, 0)}, {"noise", noise}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes code = vexillor::bios::PackBuiltinRows(c.rows);
    Bytes back;
    std::size_t used = 0;
    ASSERT_TRUE(vexillor::bios::UnpackBuiltinRows(code.data(), code.size(), c.rows.size(), back, used));
    EXPECT_EQ(back, c.rows);
    EXPECT_EQ(used, code.size());
    // Every run of 0x00 is one pair (at most 255), every other byte itself.
    for (std::size_t i = 0; i + 1 < code.size(); ++i) {
      if (code[i] == 0) {
        EXPECT_NE(code[i + 1], 0) << "an empty run at " << i;
        ++i;
      }
    }
  }
  // The blank picture: 1428 bytes of 0x00 in six pairs.
  EXPECT_EQ(vexillor::bios::PackBuiltinRows(Bytes(vexillor::bios::kBuiltinPictureBytes, 0)),
            (Bytes{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 153}));

  // Code that ends before the picture does, or a run past its end, is no logo.
  const Bytes code = vexillor::bios::PackBuiltinRows(Picture());
  Bytes rows;
  std::size_t used = 0;
  EXPECT_FALSE(vexillor::bios::UnpackBuiltinRows(code.data(), code.size() - 1, vexillor::bios::kBuiltinPictureBytes,
                                                 rows, used));
  const Bytes past = {0x00, 200};
  EXPECT_FALSE(vexillor::bios::UnpackBuiltinRows(past.data(), past.size(), 100, rows, used));
}

// Both kinds of builds: the second colour on the last cell row (the height a
// word), or on the text rows the byte after the height names (its nibbles).
TEST(BuiltinLogoTest, FoundWithItsColoursColumnAndSmallLogo) {
  const Bytes rows = Picture();
  const Bytes packed = vexillor::bios::PackBuiltinRows(rows);
  const struct {
    bool nibbles;
    int glyphHeight;
    std::uint8_t column, first, second;
  } cases[] = {{false, 13, 60, 0x0E, 0x0A}, {true, 14, 60, 0x0E, 0x0A}, {false, 14, 58, 0x1E, 0x4F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.nibbles ? "nibbles" : "last row") + ", glyphs of " + std::to_string(c.glyphHeight));
    const Bytes code = vexillor::fixtures::SystemBiosContent(
        false, vexillor::fixtures::drawing::BuiltinLogoPieces(packed, c.nibbles, c.glyphHeight, c.column, c.first,
                                                              c.second));
    BuiltinLogo logo;
    ASSERT_TRUE(vexillor::bios::FindBuiltinLogo(code, logo));
    EXPECT_EQ(logo.block, 0x1200u);
    EXPECT_EQ(logo.reference, 0x3000u);
    EXPECT_EQ(logo.rows, rows);
    EXPECT_EQ(logo.codeSize, packed.size());
    EXPECT_EQ(logo.rowNibbles, c.nibbles);
    EXPECT_EQ(logo.column, c.column);
    EXPECT_EQ(logo.firstAttribute, c.first);
    EXPECT_EQ(logo.secondAttribute, c.second);
    EXPECT_EQ(logo.smallGlyphHeight, c.glyphHeight);
    EXPECT_EQ(logo.smallGlyphs, 0x1200u + 4 + packed.size());
    for (int row = 0; row < 6; ++row) EXPECT_EQ(logo.Attribute(row), row == 5 ? c.second : c.first) << row;

    // As an EPA 1.0 logo file: 17 x 6, the bands' attributes, each cell's 14
    // rows of the picture, then the small logo's glyphs of 14 bytes.
    const Bytes file = vexillor::bios::BuiltinLogoAsEpa1(code, logo);
    ASSERT_EQ(file.size(), 2u + 102 + 102 * 14 + 70);
    EXPECT_EQ(file[0], 17);
    EXPECT_EQ(file[1], 6);
    for (int cell = 0; cell < 102; ++cell) EXPECT_EQ(file[2 + cell], cell >= 85 ? c.second : c.first) << cell;
    for (int r = 0; r < 6; ++r) {
      for (int col = 0; col < 17; ++col) {
        for (int y = 0; y < 14; ++y) {
          ASSERT_EQ(file[104 + static_cast<std::size_t>((r * 17 + col) * 14 + y)],
                    rows[static_cast<std::size_t>(r * 14 + y) * 17 + static_cast<std::size_t>(col)]);
        }
      }
    }
    for (int g = 0; g < 5; ++g) {
      for (int y = 0; y < 14; ++y) {
        const std::size_t at = 104 + 102 * 14 + static_cast<std::size_t>(g * 14 + y);
        EXPECT_EQ(file[at], y < c.glyphHeight ? 0x40 + g * c.glyphHeight + y : 0) << g << "," << y;
      }
    }
  }
}

// What is not such a logo is not taken for one.
TEST(BuiltinLogoTest, NothingElseIsTakenForIt) {
  const Bytes packed = vexillor::bios::PackBuiltinRows(Picture());
  auto pieces = vexillor::fixtures::drawing::BuiltinLogoPieces(packed, false);
  BuiltinLogo logo;
  // No lea that finds the block.
  auto noLea = pieces;
  noLea.erase(noLea.begin() + 1);
  EXPECT_FALSE(vexillor::bios::FindBuiltinLogo(vexillor::fixtures::SystemBiosContent(false, noLea), logo));
  // The block's code cut short by other bytes (0xFF would be taken as
  // picture): a run that goes past the picture.
  auto cut = pieces;
  cut[0].second.resize(4 + 10);
  cut[0].second.insert(cut[0].second.end(), {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF});
  EXPECT_FALSE(vexillor::bios::FindBuiltinLogo(vexillor::fixtures::SystemBiosContent(false, cut), logo));
  // Another size.
  auto other = pieces;
  other[0].second[2] = 70;
  EXPECT_FALSE(vexillor::bios::FindBuiltinLogo(vexillor::fixtures::SystemBiosContent(false, other), logo));
  // Without the cell writer it is still found, its colours those measured.
  auto bare = pieces;
  bare.pop_back();
  ASSERT_TRUE(vexillor::bios::FindBuiltinLogo(vexillor::fixtures::SystemBiosContent(false, bare), logo));
  EXPECT_EQ(logo.cellWriter, 0u);
  EXPECT_EQ(logo.firstAttribute, 0x0E);
  EXPECT_EQ(logo.secondAttribute, 0x0A);
}

}  // namespace
