// Scaling, padding, writing a fitted picture through the codec, and the
// preview renderings, in-process.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/conversions.h"
#include "fit/fit.h"
#include "fit/preview.h"
#include "fit/quantize.h"
#include "fit/scale.h"
#include "tests/support/fixtures.h"

namespace vexillor::fit {
namespace {

RgbaPicture MakeRgba(int width, int height, const std::function<std::array<int, 4>(int, int)>& pixel) {
  RgbaPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int v : pixel(x, y)) p.pixels.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return p;
}

std::array<int, 3> RgbAt(const RgbPicture& p, int x, int y) {
  const std::uint8_t* q = &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 3];
  return {q[0], q[1], q[2]};
}

class HostThatSaysYes : public CodecHost {
 public:
  MessageResult ShowMessage(const std::string& text, MessageKind, unsigned) override {
    messages.push_back(text);
    return MessageResult::Yes;
  }
  void ResetBmpSide() override {}
  void ResetEpaSide() override {}
  bool MessagesDisabled() const override { return false; }
  void SetEpa1Allowed(bool) override {}
  bool ShowEpaRendering() override { return true; }
  std::vector<std::string> messages;
};

TEST(FitScaleTest, FitWithinKeepsTheShapeAndNeverEnlarges) {
  struct Case {
    Size picture, box, expected;
  } cases[] = {
      {{1920, 1080}, {640, 480}, {640, 360}},   // wide: the width decides
      {{1080, 1920}, {640, 480}, {270, 480}},   // tall: the height decides
      {{640, 480}, {640, 480}, {640, 480}},     // fits exactly
      {{100, 50}, {640, 480}, {100, 50}},       // small pictures keep their size
      {{1920, 1080}, {136, 126}, {136, 77}},    // 76.5 rounds up
      {{20000, 3}, {640, 480}, {640, 1}},       // a sliver keeps one row
      {{3, 20000}, {136, 126}, {1, 126}},
      {{800, 600}, {640, 480}, {640, 480}},     // same shape
  };
  for (const Case& c : cases) {
    const Size got = FitWithin(c.picture, c.box);
    EXPECT_EQ(got.width, c.expected.width) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(got.height, c.expected.height) << c.picture.width << "x" << c.picture.height;
  }
}

TEST(FitScaleTest, AtItsOwnSizeOpaquePixelsStayExactAndTransparencyTakesTheBackground) {
  const RgbaPicture in = MakeRgba(5, 3, [](int x, int y) -> std::array<int, 4> {
    if (x == 0) return {200, 100, 50, 0};     // fully transparent
    if (x == 1) return {255, 255, 255, 128};  // half over the background
    return {x * 50, y * 80, 7, 255};
  });
  const RgbPicture out = CompositeAndScale(in, RgbColor{0, 0, 255}, Size{5, 3});
  ASSERT_EQ(out.width, 5);
  ASSERT_EQ(out.height, 3);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(RgbAt(out, 0, y), (std::array<int, 3>{0, 0, 255}));
    for (int x = 2; x < 5; ++x) EXPECT_EQ(RgbAt(out, x, y), (std::array<int, 3>{x * 50, y * 80, 7}));
    // Half white over blue, blended in linear light: about 188 on red and green, not 128.
    const auto half = RgbAt(out, 1, y);
    EXPECT_NEAR(half[0], 188, 2);
    EXPECT_NEAR(half[1], 188, 2);
    EXPECT_EQ(half[2], 255);
  }
}

TEST(FitScaleTest, ReductionAveragesInLinearLightAndKeepsFlatAreasFlat) {
  // A one-pixel black and white checkerboard becomes the grey of half the
  // light (188), not the 128 of averaging the encoded values.
  const RgbaPicture checker = MakeRgba(400, 300, [](int x, int y) -> std::array<int, 4> {
    const int v = (x + y) % 2 ? 255 : 0;
    return {v, v, v, 255};
  });
  const RgbPicture grey = CompositeAndScale(checker, RgbColor{0, 0, 0}, Size{100, 75});
  for (int y = 2; y < 73; y += 7) {
    for (int x = 2; x < 98; x += 9) EXPECT_NEAR(RgbAt(grey, x, y)[0], 188, 3) << x << "," << y;
  }
  // A flat colour stays that colour to the edges, whatever the reduction.
  const RgbaPicture flat = MakeRgba(333, 97, [](int, int) -> std::array<int, 4> { return {12, 130, 240, 255}; });
  for (Size size : {Size{100, 29}, Size{7, 3}, Size{1, 1}, Size{333, 40}}) {
    const RgbPicture out = CompositeAndScale(flat, RgbColor{0, 0, 0}, size);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) EXPECT_EQ(RgbAt(out, x, y), (std::array<int, 3>{12, 130, 240}));
    }
  }
  // Left half red, right half blue: the halves stay where they were.
  const RgbaPicture halves = MakeRgba(300, 10, [](int x, int) -> std::array<int, 4> {
    return x < 150 ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 0, 255, 255};
  });
  const RgbPicture small = CompositeAndScale(halves, RgbColor{0, 0, 0}, Size{30, 1});
  EXPECT_EQ(RgbAt(small, 5, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(RgbAt(small, 25, 0), (std::array<int, 3>{0, 0, 255}));
}

TEST(FitPrepareTest, TargetSizesAndPadding) {
  struct Case {
    Target target;
    Size picture, exact, expected, scaled;
  } cases[] = {
      {Target::Epa2, {1920, 1080}, {}, {640, 360}, {640, 360}},
      {Target::Epa2, {50, 40}, {}, {136, 84}, {50, 40}},    // the smallest logo the converter opens
      {Target::Epa2, {300, 20}, {}, {300, 84}, {300, 20}},
      {Target::Epa2, {1920, 1080}, {640, 480}, {640, 480}, {640, 360}},
      {Target::Epa1, {1920, 1080}, {}, {136, 84}, {136, 77}},    // 6 rows of cells, the minimum
      {Target::Epa1, {136, 120}, {}, {136, 126}, {136, 120}},   // up to whole cells
      {Target::Epa1, {100, 100}, {}, {136, 112}, {100, 100}},   // narrow: centred across
      {Target::Epa1, {1000, 1000}, {136, 84}, {136, 84}, {84, 84}},
  };
  for (const Case& c : cases) {
    // Red picture on a green background: the red area is the scaled picture.
    const RgbaPicture in =
        MakeRgba(c.picture.width, c.picture.height, [](int, int) -> std::array<int, 4> { return {255, 0, 0, 255}; });
    FitOptions options;
    options.target = c.target;
    options.exactSize = c.exact;
    options.background = RgbColor{0, 255, 0};
    const RgbPicture out = PrepareForTarget(in, options);
    ASSERT_EQ(out.width, c.expected.width) << c.picture.width << "x" << c.picture.height;
    ASSERT_EQ(out.height, c.expected.height) << c.picture.width << "x" << c.picture.height;
    int red = 0, minX = out.width, minY = out.height;
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        const auto p = RgbAt(out, x, y);
        if (p == std::array<int, 3>{255, 0, 0}) {
          ++red;
          minX = std::min(minX, x);
          minY = std::min(minY, y);
        } else {
          ASSERT_EQ(p, (std::array<int, 3>{0, 255, 0})) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(red, c.scaled.width * c.scaled.height);
    EXPECT_EQ(minX, (c.expected.width - c.scaled.width) / 2);
    EXPECT_EQ(minY, (c.expected.height - c.scaled.height) / 2);
  }
}

TEST(FitPrepareTest, ExactSizesTheTargetsCanHold) {
  struct Case {
    Target target;
    Size size;
    bool ok;
  } cases[] = {
      {Target::Epa1, {136, 84}, true},   {Target::Epa1, {136, 126}, true}, {Target::Epa1, {136, 98}, true},
      {Target::Epa1, {136, 70}, false},  {Target::Epa1, {136, 140}, false}, {Target::Epa1, {128, 84}, false},
      {Target::Epa1, {136, 90}, false},  {Target::Epa2, {640, 480}, true},  {Target::Epa2, {136, 84}, true}, {Target::Epa2, {135, 84}, false},
      {Target::Epa2, {136, 83}, false},
      {Target::Epa2, {641, 480}, false}, {Target::Epa2, {640, 481}, false}, {Target::Epa2, {0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckExactSize(c.target, c.size).empty(), c.ok) << c.size.width << "x" << c.size.height;
  }
}

// A picture of the given indices in an Expand6 palette of its own.
IndexedPicture Indexed(int width, int height, const std::function<int(int, int)>& index) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.indices.push_back(static_cast<std::uint8_t>(index(x, y)));
  for (int i = 0; i < 16; ++i) p.palette[i] = RgbColor{Expand6(i * 4), Expand6(63 - i), Expand6(i * 3 + 5)};
  return p;
}

TEST(FitWriteTest, EpaTwoReadsBackAsThePictureAndItsPalette) {
  const IndexedPicture picture = Indexed(203, 77, [](int x, int y) { return (x * 5 + y * 3) % 16; });
  MemoryStream out;
  std::string error;
  ASSERT_TRUE(WriteFitted(picture, Target::Epa2, OutputFormat::Epa, out, error)) << error;

  HostThatSaysYes host;
  workspace.epaStream.Assign(out.Data(), out.Size());
  ClearEpa2();
  ReadEpa2FromStream("x.epa", host);
  ASSERT_FALSE(workspace.codecFailed);
  ClearPixelGrid();
  Epa2ToPixels();
  ASSERT_EQ(workspace.epa2Image.width, 203);
  ASSERT_EQ(workspace.epa2Image.height, 77);
  for (int y = 0; y < 77; ++y)
    for (int x = 0; x < 203; ++x) ASSERT_EQ(workspace.PixelGrid[y][x], picture.indices[y * 203 + x]);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(workspace.epa2Image.palette[i][0], i * 4);
    EXPECT_EQ(workspace.epa2Image.palette[i][1], 63 - i);
    EXPECT_EQ(workspace.epa2Image.palette[i][2], i * 3 + 5);
  }
}

TEST(FitWriteTest, TheBitmapConvertsToTheSameEpaBytes) {
  // What the window would save from the bitmap equals what fit writes directly.
  const IndexedPicture picture = Indexed(203, 91, [](int x, int y) { return (x / 3 + y) % 16; });
  MemoryStream epa, bitmap;
  std::string error;
  ASSERT_TRUE(WriteFitted(picture, Target::Epa2, OutputFormat::Epa, epa, error));
  ASSERT_TRUE(WriteFitted(picture, Target::Epa2, OutputFormat::Bitmap, bitmap, error));

  HostThatSaysYes host;
  InitBmpHeader();
  workspace.bmpStream.Assign(bitmap.Data(), bitmap.Size());
  ReadBmpHeader();
  ASSERT_TRUE(CheckBmpHeader("x.bmp", host));
  ASSERT_EQ(workspace.bmpImage.info.biBitCount, 4);
  ASSERT_TRUE(PackBitmapAsEpa("2.0", host));
  MemoryStream again;
  WriteEpaFile(again);
  EXPECT_EQ(again.Bytes(), epa.Bytes());
}

TEST(FitWriteTest, EpaOneFromTheCellFitterIsAcceptedByTheCodec) {
  // Noise in every cell: the fitter must bring each one within the rule.
  RgbPicture noisy;
  noisy.width = 136;
  noisy.height = 98;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 136 * 98 * 3; ++i) {
    seed = seed * 1664525u + 1013904223u;
    noisy.pixels.push_back(static_cast<std::uint8_t>(seed >> 24));
  }
  for (Dither dither : {Dither::None, Dither::Diffusion}) {
    const IndexedPicture fitted = FitEpa1Cells(noisy, dither);
    MemoryStream out;
    std::string error;
    ASSERT_TRUE(WriteFitted(fitted, Target::Epa1, OutputFormat::Epa, out, error)) << error;
    ASSERT_EQ(out.Size(), 2 + 17 * 7 * 15 + 70u);
    EXPECT_EQ(out.Data()[0], 17);
    EXPECT_EQ(out.Data()[1], 7);
    EXPECT_TRUE(FindEpa1CellProblems().empty());
  }
}

// Opens an EPA 1.0 file image into the workspace as the converter does.
void OpenEpa1(const fixtures::Bytes& file) {
  HostThatSaysYes host;
  workspace.epaStream.Assign(file.data(), file.size());
  ClearEpa1();
  ReadEpa1FromStream("x.epa", host);
  ASSERT_FALSE(workspace.codecFailed);
  ClearPixelGrid();
  Epa1ToPixels();
}

TEST(FitPreviewTest, EpaOneSitsAtTheTopRightOfTheTextScreen) {
  // Cell (c, r): background EPA colour 1 (navy), foreground 12 + (c + r) % 4,
  // the glyph's top row lit, the rest background.
  fixtures::Epa1Spec layout;
  layout.across = 17;
  layout.down = 6;
  layout.attribute = [](int r, int c) { return static_cast<std::uint8_t>(0x10 | (12 + (c + r) % 4)); };
  layout.glyph = [](int, int, int y) { return static_cast<std::uint8_t>(y == 0 ? 0xFF : 0x00); };
  OpenEpa1(fixtures::Epa1File(layout));

  const Rendering r = RenderWorkspace(LogoKind::Epa1, true);
  ASSERT_EQ(r.image.width, 720);
  ASSERT_EQ(r.image.height, 400);
  const std::array<int, 3> navy{0, 0, 128}, black{0, 0, 0};
  // Left of the logo and below it: the black screen.
  EXPECT_EQ(RgbAt(r.image, 566, 0), black);
  EXPECT_EQ(RgbAt(r.image, 700, 96), black);
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 17; ++column) {
      const int left = 567 + column * 9, top = row * 16;
      const int grid = fixtures::kEpaToGrid[12 + (column + row) % 4];
      const std::array<int, 3> fg{fixtures::kStandardColours[grid][0], fixtures::kStandardColours[grid][1],
                                  fixtures::kStandardColours[grid][2]};
      EXPECT_EQ(RgbAt(r.image, left, top), fg);
      EXPECT_EQ(RgbAt(r.image, left + 7, top), fg);
      EXPECT_EQ(RgbAt(r.image, left + 8, top), navy);  // the ninth column
      EXPECT_EQ(RgbAt(r.image, left, top + 1), navy);
      EXPECT_EQ(RgbAt(r.image, left + 3, top + 15), navy);  // below the 14 glyph rows
    }
  }
  EXPECT_EQ(RgbAt(r.image, 719, 0), navy);  // the last cell ends at the right edge of the screen
}

TEST(FitPreviewTest, EpaTwoIsCentredInItsOwnPalette) {
  const IndexedPicture picture = Indexed(100, 60, [](int x, int) { return x < 50 ? 3 : 9; });
  MemoryStream out;
  std::string error;
  ASSERT_TRUE(WriteFitted(picture, Target::Epa2, OutputFormat::Epa, out, error));
  const Rendering plain = RenderWorkspace(LogoKind::Epa2, false);
  ASSERT_EQ(plain.image.width, 100);
  ASSERT_EQ(plain.image.height, 60);
  const auto colour = [&](int i) {
    return std::array<int, 3>{picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue};
  };
  EXPECT_EQ(RgbAt(plain.image, 0, 0), colour(3));
  EXPECT_EQ(RgbAt(plain.image, 99, 59), colour(9));

  const Rendering screen = RenderWorkspace(LogoKind::Epa2, true);
  ASSERT_EQ(screen.image.width, 640);
  ASSERT_EQ(screen.image.height, 480);
  EXPECT_EQ(RgbAt(screen.image, 270, 210), colour(3));  // (640 - 100) / 2, (480 - 60) / 2
  EXPECT_EQ(RgbAt(screen.image, 369, 269), colour(9));
  EXPECT_EQ(RgbAt(screen.image, 269, 210), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(RgbAt(screen.image, 270, 209), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(RgbAt(screen.image, 370, 269), (std::array<int, 3>{0, 0, 0}));
}

TEST(FitPreviewTest, MarkingOutlinesExactlyTheBadCells) {
  // Black with a white dot per cell; three cells get a third colour, one gets
  // red on white (two bright colours).
  ClearPixelGrid();
  std::memcpy(workspace.WorkingPalette, DefaultPalette, sizeof workspace.WorkingPalette);
  workspace.bmpImage.info.biWidth = 136;
  workspace.bmpImage.info.biHeight = 84;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 17; ++c) workspace.PixelGrid[r * 14 + 5][c * 8 + 3] = 15;
  const std::vector<std::pair<int, int>> bad = {{0, 0}, {16, 5}, {7, 2}, {9, 4}};  // column, row
  for (int k = 0; k < 3; ++k) workspace.PixelGrid[bad[k].second * 14 + 9][bad[k].first * 8 + 6] = 2;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) workspace.PixelGrid[4 * 14 + y][9 * 8 + x] = (x + y) % 2 ? 15 : 9;

  for (bool screen : {false, true}) {
    Rendering r = RenderWorkspace(LogoKind::Bitmap, screen);
    EXPECT_EQ(MarkBadCells(r), 4);
    const std::array<int, 3> mark{kMarkColor.red, kMarkColor.green, kMarkColor.blue};
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 17; ++column) {
        const bool isBad = std::find(bad.begin(), bad.end(), std::pair{column, row}) != bad.end();
        const int left = r.cells.left + column * 8, top = r.cells.top + row * 14;
        // All four corners and an edge middle carry the mark, the inside does not.
        for (auto [x, y] : {std::pair{left, top}, {left + 7, top}, {left, top + 13}, {left + 7, top + 13},
                            {left + 4, top}}) {
          EXPECT_EQ(RgbAt(r.image, x, y) == mark, isBad) << column << "," << row << " screen " << screen;
        }
        EXPECT_NE(RgbAt(r.image, left + 3, top + 5), mark);
      }
    }
  }
}

}  // namespace
}  // namespace vexillor::fit
