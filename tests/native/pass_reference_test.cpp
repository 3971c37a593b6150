// The codec's full-grid passes are written for speed (lanes, lookup tables,
// multiply-and-shift bit gathering). Here each is compared, on random
// pictures of every size class, with the straightforward version of what it
// must do, written pixel by pixel from the formats' layouts and kept here as
// the reference. The whole record or grid is compared, not only the picture,
// so that bytes the pass must leave alone are checked too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/messages.h"
#include "codec/vector_width.h"
#include "tests/support/script_host.h"

namespace vexillor {
namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 8); }

 private:
  std::uint64_t state_;
};

// Sizes of every class: the smallest and largest, widths on and off the
// eight-pixel and two-pixel boundaries, one row, one column.
struct Size {
  int width, height;
};
const Size kSizes[] = {{640, 480}, {136, 84}, {136, 126}, {1, 1},   {7, 3},    {8, 1},   {9, 480},
                       {639, 479}, {640, 1},  {1, 480},   {321, 200}, {100, 90}, {633, 17}, {256, 256}};

// Fills the whole grid with indices 0..15 (or, with `anyByte`, any byte: the
// passes must use only the low four bits where the formats say so).
void RandomGrid(Random& random, bool anyByte) {
  for (auto& row : workspace.PixelGrid)
    for (auto& pixel : row) pixel = anyByte ? random.Byte() : random.Byte() & 15;
}

template <typename T>
void RandomBytes(Random& random, T& object) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(&object);
  for (std::size_t i = 0; i < sizeof object; ++i) bytes[i] = random.Byte();
}

// ---- The straightforward versions.

void ReferenceEpa2ToPixels(const Epa2Image& epa, std::uint8_t (*grid)[kMaxWidth]) {
  for (int y = 0; y < kMaxHeight; ++y) {
    for (int x = 0; x < kMaxWidth; ++x) {
      int index = 0;
      for (int k = 0; k < 4; ++k) index |= ((epa.planes[y][k][x / 8] >> (7 - x % 8)) & 1) << k;
      grid[y][x] = static_cast<std::uint8_t>(index);
    }
  }
}

void ReferenceEpa2FromPixels(const std::uint8_t (*grid)[kMaxWidth], Epa2Image& epa) {
  for (int y = 0; y < kMaxHeight; ++y) {
    for (int k = 0; k < 4; ++k) {
      for (int b = 0; b < kEpa2PlaneBytes; ++b) {
        int byte = 0;
        for (int j = 0; j < 8; ++j) byte |= ((grid[y][8 * b + j] >> k) & 1) << (7 - j);
        epa.planes[y][k][b] = static_cast<std::uint8_t>(byte);
      }
    }
  }
}

void ReferenceSplitRows(const BmpImage& bmp, std::uint8_t (*grid)[kMaxWidth]) {
  for (int y = 0; y < kMaxHeight; ++y) {
    for (int x = 0; x < kMaxWidth; ++x) {
      const std::uint8_t byte = bmp.rows[y][x / 2];
      grid[y][x] = static_cast<std::uint8_t>(x % 2 == 0 ? byte >> 4 : byte & 15);
    }
  }
}

void ReferencePackRows(const std::uint8_t (*grid)[kMaxWidth], BmpImage& bmp) {
  for (int y = 0; y < kMaxHeight; ++y) {
    for (int j = 0; j < kBmpRowBytes; ++j) {
      bmp.rows[y][j] = static_cast<std::uint8_t>(((grid[y][2 * j] & 15) << 4) | (grid[y][2 * j + 1] & 15));
    }
  }
}

// Every copy of the passes the processor can run: the test runs once per
// width, lowering the width the passes use.
class PassReferenceTest : public ::testing::TestWithParam<VectorWidth> {
 protected:
  void SetUp() override {
    if (static_cast<int>(GetParam()) > static_cast<int>(DetectVectorWidth())) {
      GTEST_SKIP() << "this processor has no such vector unit";
    }
    saved_ = ChosenVectorWidth();
    ChosenVectorWidth() = GetParam();
  }
  void TearDown() override { ChosenVectorWidth() = saved_; }

 private:
  VectorWidth saved_ = VectorWidth::Baseline;
};

INSTANTIATE_TEST_SUITE_P(EveryWidth, PassReferenceTest,
                         ::testing::Values(VectorWidth::Baseline, VectorWidth::Avx2, VectorWidth::Avx512),
                         [](const ::testing::TestParamInfo<VectorWidth>& info) {
                           return info.param == VectorWidth::Baseline ? std::string("Baseline")
                                  : info.param == VectorWidth::Avx2  ? std::string("Avx2")
                                                                     : std::string("Avx512");
                         });

struct Grid {
  std::uint8_t pixels[kMaxHeight][kMaxWidth];
};

TEST_P(PassReferenceTest, Epa2UnpackingMatchesTheStraightforwardVersion) {
  Random random(1);
  auto expected = std::make_unique<Grid>();
  auto& expectedPixels = expected->pixels;
  for (const Size& size : kSizes) {
    RandomBytes(random, workspace.epa2Image.planes);
    workspace.epa2Image.width = static_cast<std::uint16_t>(size.width);
    workspace.epa2Image.height = static_cast<std::uint16_t>(size.height);
    RandomGrid(random, true);
    ReferenceEpa2ToPixels(workspace.epa2Image, expectedPixels);
    Epa2ToPixels();
    ASSERT_EQ(std::memcmp(workspace.PixelGrid, expectedPixels, sizeof expectedPixels), 0) << size.width << "x" << size.height;
    EXPECT_EQ(workspace.bmpImage.info.biWidth, size.width);
    EXPECT_EQ(workspace.bmpImage.info.biHeight, size.height);
  }
}

TEST_P(PassReferenceTest, Epa2PackingMatchesTheStraightforwardVersion) {
  Random random(2);
  auto expected = std::make_unique<Epa2Image>();
  for (const Size& size : kSizes) {
    for (bool anyByte : {false, true}) {
      RandomGrid(random, anyByte);
      RandomBytes(random, workspace.epa2Image);
      RandomBytes(random, workspace.WorkingPalette);
      workspace.bmpImage.info.biWidth = size.width;
      workspace.bmpImage.info.biHeight = size.height;
      *expected = workspace.epa2Image;
      ReferenceEpa2FromPixels(workspace.PixelGrid, *expected);
      expected->width = static_cast<std::uint16_t>(size.width);
      expected->height = static_cast<std::uint16_t>(size.height);
      for (int j = 0; j < 16; ++j) {  // blue first, for VGA colour j
        const RgbColor& colour = workspace.WorkingPalette[MapColorIndex(static_cast<unsigned>(j))];
        expected->palette[j][0] = colour.blue >> 2;
        expected->palette[j][1] = colour.green >> 2;
        expected->palette[j][2] = colour.red >> 2;
      }
      Epa2FromPixels();
      ASSERT_EQ(std::memcmp(&workspace.epa2Image, expected.get(), sizeof(Epa2Image)), 0)
          << size.width << "x" << size.height << (anyByte ? " any bytes" : "");
    }
  }
}

TEST_P(PassReferenceTest, BitmapSplittingMatchesTheStraightforwardVersion) {
  Random random(3);
  auto expected = std::make_unique<Grid>();
  auto& expectedPixels = expected->pixels;
  for (const Size& size : kSizes) {
    RandomBytes(random, workspace.bmpImage.rows);
    RandomBytes(random, workspace.bmpImage.palette);
    workspace.bmpImage.info.biWidth = size.width;
    workspace.bmpImage.info.biHeight = size.height;
    RandomGrid(random, true);
    ReferenceSplitRows(workspace.bmpImage, expectedPixels);
    BmpToPixels();
    ASSERT_EQ(std::memcmp(workspace.PixelGrid, expectedPixels, sizeof expectedPixels), 0) << size.width << "x" << size.height;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(workspace.WorkingPalette[i].red, workspace.bmpImage.palette[i][2]);
      EXPECT_EQ(workspace.WorkingPalette[i].green, workspace.bmpImage.palette[i][1]);
      EXPECT_EQ(workspace.WorkingPalette[i].blue, workspace.bmpImage.palette[i][0]);
    }
  }
}

// The rendering's file image, laid out byte by byte: headers, the standard
// palette, the rows bottom-up, each padded to four bytes with the packed
// bytes that stand there (the record's rows are whole).
std::vector<std::uint8_t> ReferenceRendering(const BmpImage& packed, int width, int height) {
  std::vector<std::uint8_t> out;
  auto put = [&out](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  const std::uint32_t stride = static_cast<std::uint32_t>((width + 7) / 8 * 4);
  put(0x4D42, 2);
  put(118 + stride * static_cast<std::uint32_t>(height), 4);
  put(0, 4);
  put(118, 4);
  put(40, 4);
  put(static_cast<std::uint64_t>(width), 4);
  put(static_cast<std::uint64_t>(height), 4);
  put(1, 2);
  put(4, 2);
  put(0, 4);
  put(stride * static_cast<std::uint32_t>(height), 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (const RgbColor& c : DefaultPalette) {
    for (int v : {c.blue, c.green, c.red, std::uint8_t{0}}) put(static_cast<std::uint64_t>(v), 1);
  }
  for (int r = height - 1; r >= 0; --r) out.insert(out.end(), packed.rows[r], packed.rows[r] + stride);
  return out;
}

TEST_P(PassReferenceTest, RenderingMatchesTheStraightforwardVersion) {
  Random random(4);
  auto packed = std::make_unique<BmpImage>();
  for (const Size& size : kSizes) {
    for (bool anyByte : {false, true}) {
      RandomGrid(random, anyByte);
      RandomBytes(random, workspace.bmpImage.rows);
      InitBmpHeader();
      workspace.bmpImage.info.biWidth = size.width;
      workspace.bmpImage.info.biHeight = size.height;
      ReferencePackRows(workspace.PixelGrid, *packed);
      testing::ScriptHost host;
      BmpFromPixels(host);
      const std::vector<std::uint8_t> expected = ReferenceRendering(*packed, size.width, size.height);
      ASSERT_EQ(workspace.epaStream.Bytes(), expected) << size.width << "x" << size.height;
      ASSERT_EQ(std::memcmp(workspace.bmpImage.rows, packed->rows, sizeof packed->rows), 0);
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(std::memcmp(&workspace.WorkingPalette[i], &DefaultPalette[i], sizeof(RgbColor)), 0);
      }
    }
  }
}

// EPA 1.0 from the grid, cell by cell as the two-colour rule reads: the
// colour numbers a cell uses; the highest is the foreground, the other (or
// black) the background; a glyph bit for each foreground pixel. At the first
// cell that breaks the rule it stops, as the codec does, and returns the
// message the codec shows; empty when every cell keeps the rule.
std::string ReferenceEpa1FromPixels(int width, int height, Epa1Image& epa) {
  epa.cellsAcross = static_cast<std::uint8_t>((width + 7) / 8);
  epa.cellsDown = static_cast<std::uint8_t>((height + 13) / 14);
  for (int r = 0; r < epa.cellsDown; ++r) {
    for (int c = 0; c < epa.cellsAcross; ++c) {
      bool used[16] = {};
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x) used[MapColorIndex(workspace.PixelGrid[14 * r + y][8 * c + x])] = true;
      int count = 0, foreground = -1, background = 0;
      for (int n = 15; n >= 0; --n) {
        if (!used[n]) continue;
        ++count;
        if (foreground < 0) {
          foreground = n;
        } else {
          background = n;
        }
      }
      if (count > 2 || background >= 8) {
        return std::string(count > 2 ? messages::kMoreThanTwoColors : messages::kTwoBrightColors) +
               std::to_string(c) + "," + std::to_string(r) + messages::kBlockTail;
      }
      epa.attributes[r][c] = static_cast<std::uint8_t>(background * 16 + foreground);
      for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 8; ++x) {
          if (MapColorIndex(workspace.PixelGrid[14 * r + y][8 * c + x]) == foreground) {
            epa.glyphs[r][c][y] = static_cast<std::uint8_t>(epa.glyphs[r][c][y] | (0x80 >> x));
          }
        }
      }
    }
  }
  return "";
}

TEST_P(PassReferenceTest, Epa1CellsMatchTheStraightforwardVersion) {
  Random random(5);
  const Size sizes[] = {{136, 126}, {136, 84}, {136, 98}, {1, 1}, {8, 14}, {9, 15}, {135, 125}, {64, 70}};
  for (const Size& size : sizes) {
    for (int round = 0; round < 7; ++round) {
      // Two colours per cell, a dark one and any one, so every cell keeps the
      // rule; round 3 breaks one random cell with a third colour, round 4
      // with two bright colours, round 5 both in two cells; round 6 starts
      // from a record full of other glyph bits and attributes, which the
      // packing adds to (glyphs) and overwrites (attributes).
      ClearPixelGrid();
      for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 17; ++c) {
          const std::uint8_t dark = random.Byte() & 7, other = random.Byte() & 15;
          for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 8; ++x) workspace.PixelGrid[14 * r + y][8 * c + x] = random.Byte() & 1 ? other : dark;
        }
      }
      const int cellsDown = (size.height + 13) / 14, cellsAcross = (size.width + 7) / 8;
      auto plant = [&](bool third) {
        const int r = static_cast<int>(random.Next() % cellsDown);
        const int c = static_cast<int>(random.Next() % cellsAcross);
        const int y = static_cast<int>(random.Next() % 14), x = static_cast<int>(random.Next() % 6);
        workspace.PixelGrid[14 * r + y][8 * c + x] = third ? 1 : 9;
        workspace.PixelGrid[14 * r + y][8 * c + x + 1] = third ? 2 : 12;
        if (third) workspace.PixelGrid[14 * r + y][8 * c + x + 2] = 4;
        for (int yy = 0; yy < 14 && !third; ++yy)
          for (int xx = 0; xx < 8; ++xx)
            if ((xx != x && xx != x + 1) || yy != y) workspace.PixelGrid[14 * r + yy][8 * c + xx] = 9;
      };
      if (round == 3 || round == 5) plant(true);
      if (round == 4 || round == 5) plant(false);
      workspace.bmpImage.info.biWidth = size.width;
      workspace.bmpImage.info.biHeight = size.height;
      ClearEpa1();
      if (round == 6) {
        RandomBytes(random, workspace.epa1Image.attributes);
        RandomBytes(random, workspace.epa1Image.glyphs);
      }
      Epa1Image expected = workspace.epa1Image;
      const std::string message = ReferenceEpa1FromPixels(size.width, size.height, expected);
      testing::ScriptHost host;
      Epa1FromPixels(host);
      const std::string where = std::to_string(size.width) + "x" + std::to_string(size.height) + " round " +
                                std::to_string(round);
      ASSERT_EQ(workspace.codecFailed, !message.empty()) << where;
      if (!message.empty()) {
        ASSERT_EQ(host.shown.size(), 1u) << where;
        EXPECT_EQ(host.shown[0].text, message) << where;
      }
      // Failing or not, the record holds exactly the cells before the first
      // failing one (the header fields aside, which a failure leaves set).
      EXPECT_EQ(std::memcmp(workspace.epa1Image.attributes, expected.attributes, sizeof expected.attributes), 0)
          << where;
      EXPECT_EQ(std::memcmp(workspace.epa1Image.glyphs, expected.glyphs, sizeof expected.glyphs), 0) << where;
      EXPECT_EQ(std::memcmp(workspace.epa1Image.trailer, expected.trailer, sizeof expected.trailer), 0) << where;
      if (message.empty()) {
        ASSERT_EQ(std::memcmp(&workspace.epa1Image, &expected, sizeof expected), 0) << where;
      }
    }
  }
}

TEST_P(PassReferenceTest, Epa1UnpackingMatchesTheStraightforwardVersion) {
  Random random(6);
  auto expected = std::make_unique<Grid>();
  auto& expectedPixels = expected->pixels;
  const Size cells[] = {{17, 9}, {17, 6}, {1, 1}, {16, 8}, {3, 9}};
  for (const Size& size : cells) {
    RandomBytes(random, workspace.epa1Image.attributes);
    RandomBytes(random, workspace.epa1Image.glyphs);
    workspace.epa1Image.cellsAcross = static_cast<std::uint8_t>(size.width);
    workspace.epa1Image.cellsDown = static_cast<std::uint8_t>(size.height);
    RandomGrid(random, true);
    std::memcpy(expectedPixels, workspace.PixelGrid, sizeof expectedPixels);
    for (int r = 0; r < size.height; ++r) {
      for (int c = 0; c < size.width; ++c) {
        const std::uint8_t attribute = workspace.epa1Image.attributes[r][c];
        for (int y = 0; y < 14; ++y) {
          for (int x = 0; x < 8; ++x) {
            const bool lit = (workspace.epa1Image.glyphs[r][c][y] >> (7 - x)) & 1;
            expectedPixels[14 * r + y][8 * c + x] = MapColorIndex(lit ? attribute & 15 : attribute >> 4);
          }
        }
      }
    }
    Epa1ToPixels();
    ASSERT_EQ(std::memcmp(workspace.PixelGrid, expectedPixels, sizeof expectedPixels), 0)
        << size.width << "x" << size.height << " cells";
    EXPECT_EQ(workspace.bmpImage.info.biWidth, 8 * size.width);
    EXPECT_EQ(workspace.bmpImage.info.biHeight, 14 * size.height);
    EXPECT_EQ(std::memcmp(workspace.WorkingPalette, DefaultPalette, sizeof workspace.WorkingPalette), 0);
  }
}

}  // namespace
}  // namespace vexillor
