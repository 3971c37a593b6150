// Scaling, padding, writing a fitted picture through the codec, and the
// preview renderings, in-process.
#include <gtest/gtest.h>

#include <algorithm>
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

// The picture alone or on the default boot screen, from the slot given.
Rendering Render(LogoKind kind, bool screen, LogoSlot slot = LogoSlot::Post) {
  // Both branches use a default-built screen. Tests that vary the build call RenderBootScreen or
  // RenderLogo themselves with a BootScreen they have changed.
  return screen ? RenderBootScreen(kind, slot, BootScreen{}) : RenderLogo(kind, slot, BootScreen{});
}

// Pixels are stored row by row, four bytes each, with no padding at the end of a row. The callback
// returns ints that are cut to a byte, so it must stay within 0..255: 260 would be stored as 4.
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
  // Three bytes per pixel, rows without padding: (480, 16) in a 640-wide picture starts at byte
  // (16 * 640 + 480) * 3 = 32160. The coordinates are not checked, so callers must stay inside the
  // picture. The channels come back as ints, which compare with plain numbers and print as
  // numbers.
  const std::uint8_t* q = &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 3];
  return {q[0], q[1], q[2]};
}

// Stands in for the converter's user interface while the codec runs. Each message is recorded and
// answered Yes at once, so a question from the codec cannot hold up a test. The reset calls do
// nothing, which leaves clearing the workspace to the tests.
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
  // The side that needs the stronger reduction sets the scale: 1920x1080 in 640x480 takes 1/3 and
  // gives 640x360, while 1080x1920 takes 1/4 and gives 270x480. For 20000x3 the height comes to
  // about 0.1, which plain rounding would turn into an empty picture, so one row is the least
  // allowed.
  for (const Case& c : cases) {
    const Size got = FitWithin(c.picture, c.box);
    EXPECT_EQ(got.width, c.expected.width) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(got.height, c.expected.height) << c.picture.width << "x" << c.picture.height;
  }
}

TEST(FitScaleTest, AtItsOwnSizeOpaquePixelsStayExactAndTransparencyTakesTheBackground) {
  const RgbaPicture in = MakeRgba(5, 3, [](int x, int y) -> std::array<int, 4> {
    // The hidden colour is deliberately not zero: if alpha were ignored, 200, 100, 50 would show
    // up in place of the blue background.
    if (x == 0) return {200, 100, 50, 0};     // fully transparent
    if (x == 1) return {255, 255, 255, 128};  // half over the background
    return {x * 50, y * 80, 7, 255};
  });
  const RgbPicture out = CompositeAndScale(in, RgbColor{0, 0, 255}, Size{5, 3});
  ASSERT_EQ(out.width, 5);
  ASSERT_EQ(out.height, 3);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(RgbAt(out, 0, y), (std::array<int, 3>{0, 0, 255}));
    // Opaque pixels must match exactly, so the way into linear light and back may not shift a
    // value by even one step.
    for (int x = 2; x < 5; ++x) EXPECT_EQ(RgbAt(out, x, y), (std::array<int, 3>{x * 50, y * 80, 7}));
    // Half white over blue, blended in linear light: about 188 on red and green, not 128.
    const auto half = RgbAt(out, 1, y);
    // Alpha 128 of 255 lets through about 0.502 of white's light, which encodes to about 188. The
    // tolerance leaves room for rounding. Blue is 255 in both layers, so blending cannot change it
    // and it is compared exactly.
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
  // The reduction is 4 to 1 both ways, so a target pixel stands for 4 x 4 source pixels, eight of
  // them white, wherever it lies on the board.
  const RgbPicture grey = CompositeAndScale(checker, RgbColor{0, 0, 0}, Size{100, 75});
  // The samples stay at least two pixels away from every edge, and the odd steps of 7 and 9 make
  // them fall on both even and odd rows and columns.
  for (int y = 2; y < 73; y += 7) {
    for (int x = 2; x < 98; x += 9) EXPECT_NEAR(RgbAt(grey, x, y)[0], 188, 3) << x << "," << y;
  }
  // A flat colour stays that colour to the edges, whatever the reduction.
  const RgbaPicture flat = MakeRgba(333, 97, [](int, int) -> std::array<int, 4> { return {12, 130, 240, 255}; });
  // The sizes cover an uneven ratio (333 to 100), very strong reduction, a single pixel for the
  // whole picture, and one axis left alone while the other shrinks. The comparison is exact, so
  // the weights of the source pixels must add up to one at the borders as well.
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
  // At 10 to 1 the colour boundary, source column 150, falls at target column 15. Columns 5 and 25
  // are ten away from it, so a filter wider than one target pixel still sees a single colour
  // there, and a mirrored result would swap the two.
  const RgbPicture small = CompositeAndScale(halves, RgbColor{0, 0, 0}, Size{30, 1});
  EXPECT_EQ(RgbAt(small, 5, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(RgbAt(small, 25, 0), (std::array<int, 3>{0, 0, 255}));
}

TEST(FitPrepareTest, TargetSizesAndPadding) {
  struct Case {
    Target target;
    // `exact` left as {} is 0x0 and lets the target choose its size; `expected` is the whole
    // output and `scaled` the part the picture covers. For EPA 1.0, cells are 14 rows high:
    // 1920x1080 shrinks to 136x77, which needs 6 cells or 84 rows, and 100 rows need 8 cells or
    // 112.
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
    // Red and green share no channel, so a pixel that mixes picture and padding equals neither
    // colour and fails the check in the loop below.
    options.background = RgbColor{0, 255, 0};
    const RgbPicture out = PrepareForTarget(in, options);
    ASSERT_EQ(out.width, c.expected.width) << c.picture.width << "x" << c.picture.height;
    ASSERT_EQ(out.height, c.expected.height) << c.picture.width << "x" << c.picture.height;
    // The minimums start just outside the picture. If no red is found they stay there, and the
    // position checks fail along with the count.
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
    // The division rounds down, so an odd spare row or column goes below or to the right: 77 rows
    // in 84 leave 3 above and 4 below.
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
    // CheckExactSize answers with text, and empty text means the size is accepted. The EPA 1.0
    // cases take 136 across and whole 14-row cells from 6 to 9 down, so 98 passes while 90
    // (between 84 and 98), 70 (5 cells) and 140 (10 cells) do not. The EPA 2.0 cases probe one
    // pixel beyond each limit of 136x84 and 640x480.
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
  // The six-bit values stay in range (red 0..60, green 63..48, blue 5..50) and differ from entry
  // to entry in every channel, so a wrong index or swapped channels show up. Entry 3 is 12, 60,
  // 14. Entry 0 is 0, 63, 5, a strong green, which lets tests tell it from a screen that is merely
  // black.
  for (int i = 0; i < 16; ++i) p.palette[i] = RgbColor{Expand6(i * 4), Expand6(63 - i), Expand6(i * 3 + 5)};
  return p;
}

TEST(FitWriteTest, EpaTwoReadsBackAsThePictureAndItsPalette) {
  // The width 203 is 25 * 8 + 3, so the rows end in an incomplete group of eight pixels. The step
  // of 5 shares no factor with 16, so every 16 neighbouring pixels in a row use all the indices.
  const IndexedPicture picture = Indexed(203, 77, [](int x, int y) { return (x * 5 + y * 3) % 16; });
  MemoryStream out;
  std::string error;
  ASSERT_TRUE(WriteFitted(picture, Target::Epa2, OutputFormat::Epa, out, error)) << error;

  HostThatSaysYes host;
  // The codec works in one shared workspace that outlives a single test. The order matters: hand
  // over the stream, clear the EPA 2.0 side, read, and look at codecFailed before unpacking
  // anything.
  workspace.epaStream.Assign(out.Data(), out.Size());
  ClearEpa2();
  ReadEpa2FromStream("x.epa", host);
  ASSERT_FALSE(workspace.codecFailed);
  // Emptied before unpacking, so that the pixels compared below come from this file and not from
  // an earlier test.
  ClearPixelGrid();
  Epa2ToPixels();
  ASSERT_EQ(workspace.epa2Image.width, 203);
  ASSERT_EQ(workspace.epa2Image.height, 77);
  for (int y = 0; y < 77; ++y)
    for (int x = 0; x < 203; ++x) ASSERT_EQ(workspace.PixelGrid[y][x], picture.indices[y * 203 + x]);
  // Each index shows its own colour, to the six bits the palette keeps.
  RgbColor shown[16];
  Epa2ShownColors(shown);
  for (int i = 0; i < 16; ++i) {
    // The lowest two bits are shifted away because the file keeps six per channel. Index 2, for
    // example, must give 8, 61 and 11.
    EXPECT_EQ(shown[i].red >> 2, i * 4) << i;
    EXPECT_EQ(shown[i].green >> 2, 63 - i) << i;
    EXPECT_EQ(shown[i].blue >> 2, i * 3 + 5) << i;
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
  // These steps hand their results on through the workspace, so they must run in this order:
  // header defaults, stream, header read, header check, packing. WriteEpaFile is given only the
  // output stream and writes what the packing left behind.
  InitBmpHeader();
  workspace.bmpStream.Assign(bitmap.Data(), bitmap.Size());
  ReadBmpHeader();
  ASSERT_TRUE(CheckBmpHeader("x.bmp", host));
  ASSERT_EQ(workspace.bmpImage.info.biBitCount, 4);
  ASSERT_TRUE(PackBitmapAsEpa("2.0", host));
  MemoryStream again;
  WriteEpaFile(again);
  // Comparing whole files covers the header and palette as well as the pixels, so a difference
  // anywhere between the two routes fails.
  EXPECT_EQ(again.Bytes(), epa.Bytes());
}

TEST(FitWriteTest, EpaOneFromTheCellFitterIsAcceptedByTheCodec) {
  // Noise in every cell: the fitter must bring each one within the rule.
  RgbPicture noisy;
  noisy.width = 136;
  noisy.height = 98;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 136 * 98 * 3; ++i) {
    // A fixed seed gives the same noise on every run. The unsigned product wraps at 32 bits by
    // definition, and the top byte is taken because the low bits of such a generator repeat after
    // short periods.
    seed = seed * 1664525u + 1013904223u;
    noisy.pixels.push_back(static_cast<std::uint8_t>(seed >> 24));
  }
  for (Dither dither : {Dither::None, Dither::Diffusion}) {
    const IndexedPicture fitted = FitEpa1Cells(noisy, dither);
    MemoryStream out;
    std::string error;
    ASSERT_TRUE(WriteFitted(fitted, Target::Epa1, OutputFormat::Epa, out, error)) << error;
    // 98 rows make 7 rows of cells. Each of the 17 * 7 cells takes 15 bytes, one attribute and 14
    // glyph rows, which gives 2 + 1785 + 70 = 1857. The two leading bytes are the cell counts
    // checked next.
    ASSERT_EQ(out.Size(), 2 + 17 * 7 * 15 + 70u);
    EXPECT_EQ(out.Data()[0], 17);
    EXPECT_EQ(out.Data()[1], 7);
    // The check takes no argument, so it looks at the codec's shared state and not at `out`. It
    // has to follow its own write directly, before the next round replaces that state.
    EXPECT_TRUE(FindEpa1CellProblems().empty());
  }
}

// Opens an EPA 1.0 file image into the workspace as the converter does.
void OpenEpa1(const fixtures::Bytes& file) {
  HostThatSaysYes host;
  workspace.epaStream.Assign(file.data(), file.size());
  ClearEpa1();
  ReadEpa1FromStream("x.epa", host);
  // A fatal assertion can be used only in a function returning void, and it leaves just that
  // function, so the caller carries on with the failure recorded.
  ASSERT_FALSE(workspace.codecFailed);
  ClearPixelGrid();
  Epa1ToPixels();
}

// Gives a palette colour the same form as RgbAt, so that the two can be compared directly.
std::array<int, 3> Rgb(RgbColor c) { return {c.red, c.green, c.blue}; }

TEST(FitPreviewTest, EpaOneSitsAtTheTopRightOfTheEgaScreenInEgaColours) {
  // Cell (c, r): background EPA colour (c + r) % 8, plus 8 (the blink bit,
  // which the BIOS never shows bright) in row 5; foreground 8 + (c + r) % 8;
  // the glyph's top row lit, the rest background.
  fixtures::Epa1Spec layout;
  layout.across = 17;
  layout.down = 6;
  // The background goes in the high four bits and the foreground in the low four. Row 5, column 1
  // gives 6 + 8 = 14 for both, so the byte is 0xEE, yet the background must be drawn as colour 6
  // and only the foreground as 14.
  layout.attribute = [](int r, int c) {
    return static_cast<std::uint8_t>((((c + r) % 8 + (r == 5 ? 8 : 0)) << 4) | (8 + (c + r) % 8));
  };
  layout.glyph = [](int, int, int y) { return static_cast<std::uint8_t>(y == 0 ? 0xFF : 0x00); };
  OpenEpa1(fixtures::Epa1File(layout));
  // The EGA's own levels: bright red is 255, 85, 85; colour 6 is brown.
  const std::array<std::array<int, 3>, 16> ega = {{{0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},
                                                   {170, 0, 0},   {170, 0, 170},   {170, 85, 0},   {170, 170, 170},
                                                   {85, 85, 85},  {85, 85, 255},   {85, 255, 85},  {85, 255, 255},
                                                   {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}}};

  for (bool screen : {true, false}) {
    SCOPED_TRACE(screen ? "screen" : "plain");
    const Rendering r = Render(LogoKind::Epa1, screen);
    // On the screen the logo starts one 14-pixel text row down and covers x 480 to 615 and y 14 to
    // 97, leaving 24 pixels, three text columns, free at the right. The probes around it further
    // down sit just outside these limits.
    const int left = screen ? 480 : 0, top = screen ? 14 : 0;
    ASSERT_EQ(r.image.width, screen ? 640 : 136);
    ASSERT_EQ(r.image.height, screen ? 350 : 84);
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 17; ++column) {
        const int x = left + column * 8, y = top + row * 14, k = (column + row) % 8;
        EXPECT_EQ(RgbAt(r.image, x, y), ega[8 + k]) << column << "," << row;
        EXPECT_EQ(RgbAt(r.image, x + 7, y), ega[8 + k]);
        // The second and the last row of the glyph are unlit and show the background. In row 5
        // this is where the blink bit would wrongly turn colour k into 8 + k.
        EXPECT_EQ(RgbAt(r.image, x, y + 1), ega[k]);
        EXPECT_EQ(RgbAt(r.image, x + 7, y + 13), ega[k]);
      }
    }
    if (screen) {
      // No gaps between cells, the screen black around the logo.
      for (auto [x, y] : {std::pair{479, 14}, {616, 14}, {480, 13}, {615, 98}, {0, 0}, {639, 349}}) {
        EXPECT_EQ(RgbAt(r.image, x, y), ega[0]) << x << "," << y;
      }
    }
  }
}

TEST(FitPreviewTest, EpaTwoShowsWhereAndHowItsScreenShowsIt) {
  // Left half index 3, right half index 9, the bottom-right pixel 15.
  struct Case {
    int width, height;
    bool post;
  } cases[] = {{136, 126, true}, {100, 60, true}, {640, 464, false}, {640, 480, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const IndexedPicture picture = Indexed(c.width, c.height, [&](int x, int y) {
      return x == c.width - 1 && y == c.height - 1 ? 15 : x < c.width / 2 ? 3 : 9;
    });
    MemoryStream out;
    std::string error;
    ASSERT_TRUE(WriteFitted(picture, Target::Epa2, OutputFormat::Epa, out, error));
    const auto shown = [&](int i) {
      const RgbColor& p = picture.palette[i];
      // Spreads the six bits over 0..255, rounding down: index 3, stored as 12, 60, 14, is shown
      // as 48, 242, 56. This can differ slightly from the eight-bit palette values, so those are
      // not compared directly.
      return std::array<int, 3>{(p.red >> 2) * 255 / 63, (p.green >> 2) * 255 / 63, (p.blue >> 2) * 255 / 63};
    };
    const std::array<int, 3> white{255, 255, 255};
    // The POST screen keeps index 15 white; the full screen shows index 3 in
    // index 1's colour.
    const std::array<int, 3> three = c.post ? shown(3) : shown(1);
    const std::array<int, 3> fifteen = c.post ? white : shown(15);

    // The slot follows from the size, and the `post` flag of each case states which one is
    // expected: the two small logos go to the POST screen, the two 640-wide ones to the full
    // screen.
    const Rendering plain = Render(LogoKind::Epa2, false, SlotForSize(c.width, c.height));
    ASSERT_EQ(plain.image.width, c.width);
    ASSERT_EQ(plain.image.height, c.height);
    EXPECT_EQ(RgbAt(plain.image, 0, 0), three);
    EXPECT_EQ(RgbAt(plain.image, c.width - 1, 0), shown(9));
    EXPECT_EQ(RgbAt(plain.image, c.width - 1, c.height - 1), fifteen);

    const Rendering screen = Render(LogoKind::Epa2, true, SlotForSize(c.width, c.height));
    ASSERT_EQ(screen.image.width, 640);
    ASSERT_EQ(screen.image.height, 480);
    const int left = c.post ? 480 : 0, top = c.post ? 16 : 0;
    const int shownRows = c.post ? c.height : std::min(c.height, 464);
    EXPECT_EQ(RgbAt(screen.image, left, top), three);
    // The default full screen draws 464 rows. A logo of 480 rows loses its last 16, and with them
    // the single pixel of index 15, so the last visible corner is (639, 463) in the right half,
    // index 9.
    EXPECT_EQ(RgbAt(screen.image, left + c.width - 1, top + shownRows - 1), c.height == shownRows ? fifteen : shown(9));
    // Around the logo, and on the full screen's bottom 16 rows: colour 0.
    for (auto [x, y] : {std::pair{left + c.width, top}, {0, 479}, {639, 479}, {left, top + shownRows}}) {
      // The guard skips probes that a 640-wide logo pushes off the screen, since RgbAt does not
      // check its coordinates.
      if (x < 640 && y < 480) EXPECT_EQ(RgbAt(screen.image, x, y), shown(0)) << x << "," << y;
    }
    if (c.post) {
      EXPECT_EQ(RgbAt(screen.image, 479, 16), shown(0));
      EXPECT_EQ(RgbAt(screen.image, 480, 15), shown(0));
    }
  }
}

TEST(FitPreviewTest, EachBuildsScreenPlacesCutsAndColoursTheLogo) {
  // Index 9 with index 2 at the top-left corner, 12 at the bottom-right, and
  // one pixel each of index 3 (VGA colour 6) and 15 in the first row.
  struct Case {
    const char* name;
    int width, height;
    LogoSlot slot;
    std::function<void(BootScreen&)> build;
    int left, top;  // the first copy
    // The visible size of the first copy. At 504 a 160-wide logo keeps 640 - 504 = 136 columns. At
    // 16 down, 464 drawn rows leave 448, and 480 leave 464.
    int shownWidth, shownHeight;
    // Copies that show at least in part. A 320x200 logo fits twice across and starts at rows 0,
    // 200 and 400, which makes 6, the lowest ones cut at row 464. A 300-wide one starts at 0, 300
    // and 600, which makes 3, the last showing 40 columns.
    int copies;
  } cases[] = {
      {"POST at 504, cut by the right edge", 160, 140, LogoSlot::Post, [](BootScreen& s) { s.epa2Left = 504; }, 504, 16,
       136, 140, 1},
      {"POST at 480, a full-screen-sized logo cut", 640, 480, LogoSlot::Post, [](BootScreen&) {}, 480, 16, 160, 448, 1},
      {"POST at 480 on a build drawing all rows", 640, 480, LogoSlot::Post,
       [](BootScreen& s) { s.epa2Rows = 480; }, 480, 16, 160, 464, 1},
      {"POST flush right", 100, 60, LogoSlot::Post, [](BootScreen& s) { s.epa2FlushRight = true; }, 540, 16, 100, 60, 1},
      {"full screen, rows 464-479 left", 640, 480, LogoSlot::FullScreen, [](BootScreen&) {}, 0, 0, 640, 464, 1},
      {"full screen, its own rows", 640, 480, LogoSlot::FullScreen, [](BootScreen& s) { s.epa2Rows = 480; }, 0, 0,
       640, 480, 1},
      {"full screen centred", 320, 200, LogoSlot::FullScreen,
       [](BootScreen& s) { s.fullScreenLayout = FullScreenLayout::Centred; }, 160, 132, 320, 200, 1},
      {"full screen repeated", 320, 200, LogoSlot::FullScreen, [](BootScreen&) {}, 0, 0, 320, 200, 6},
      {"full screen repeated, cut at the right", 300, 464, LogoSlot::FullScreen, [](BootScreen&) {}, 0, 0, 300, 464, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexedPicture picture = Indexed(c.width, c.height, [&](int x, int y) {
      // The corner pixels differ from their neighbours, so a logo shifted by one pixel or mirrored
      // does not match. Indices 3 and 15 are there because a build may show them in other colours.
      if (x == 0 && y == 0) return 2;
      if (x == c.width - 1 && y == c.height - 1) return 12;
      return y == 0 && x == 1 ? 3 : y == 0 && x == 2 ? 15 : 9;
    });
    MemoryStream out;
    std::string error;
    ASSERT_TRUE(WriteFitted(picture, Target::Epa2, OutputFormat::Epa, out, error));
    BootScreen screen;
    c.build(screen);
    const ShownPart part = ShownOnScreen(false, c.width, c.height, c.slot, screen);
    EXPECT_EQ(part.width, c.shownWidth);
    EXPECT_EQ(part.height, c.shownHeight);
    EXPECT_EQ(part.copies, c.copies);
    const Rendering r = RenderBootScreen(LogoKind::Epa2, c.slot, screen);
    // Drawn with the same build, so any recolouring is the same in both pictures and the
    // comparison below depends on placement and cutting alone.
    const Rendering alone = RenderLogo(LogoKind::Epa2, c.slot, screen);
    ASSERT_EQ(r.image.width, 640);
    ASSERT_EQ(r.image.height, 480);
    // Every pixel of each copy that shows is the picture's; around them,
    // and below the rows the build draws on, the screen is colour 0.
    const RgbColor& zero = picture.palette[0];
    const std::array<int, 3> ground{(zero.red >> 2) * 255 / 63, (zero.green >> 2) * 255 / 63,
                                    (zero.blue >> 2) * 255 / 63};
    const Placement at = PlaceLogo(false, c.width, c.height, c.slot, screen);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // The copy a pixel belongs to: the last one drawn over it.
        int lx = -1, ly = -1;
        // Later copies overwrite the result of earlier ones, just as they do on the screen. If no
        // copy covers the pixel, lx stays -1 and the background is expected.
        for (const auto& [left, top] : at.copies) {
          if (x >= left && y >= top && x < left + c.width && y < top + c.height) lx = x - left, ly = y - top;
        }
        // A copy may reach beyond the area the build draws on. Row 470 of a full-size logo on a
        // 464-row screen lies within the copy but must still show the background.
        const bool inside = lx >= 0 && x < at.clipWidth && y < at.clipHeight;
        if (inside) {
          ASSERT_EQ(RgbAt(r.image, x, y), RgbAt(alone.image, lx, ly)) << x << "," << y;
        } else {
          ASSERT_EQ(RgbAt(r.image, x, y), ground) << x << "," << y;
        }
      }
    }
    // If a corner had the background colour, the loop above could not tell a missing corner from a
    // drawn one.
    EXPECT_NE(RgbAt(alone.image, 0, 0), ground);
    EXPECT_NE(RgbAt(alone.image, c.width - 1, c.height - 1), ground);
  }
}

TEST(FitPreviewTest, ColoursSixAndFifteenFollowTheBuild) {
  // Three upright bands: index 3 up to column 39, index 15 up to 79, index 1 for the rest. The
  // probes at 0, 50 and 100 each fall into one of them.
  const IndexedPicture picture = Indexed(136, 84, [](int x, int) { return x < 40 ? 3 : x < 80 ? 15 : 1; });
  MemoryStream out;
  std::string error;
  ASSERT_TRUE(WriteFitted(picture, Target::Epa2, OutputFormat::Epa, out, error));
  const auto dac = [&](int i) {
    const RgbColor& p = picture.palette[i];
    return std::array<int, 3>{(p.red >> 2) * 255 / 63, (p.green >> 2) * 255 / 63, (p.blue >> 2) * 255 / 63};
  };
  const std::array<int, 3> white{255, 255, 255};
  struct Case {
    ColourSix six;
    bool white;
  } cases[] = {{ColourSix::ShowsEntryFour, true}, {ColourSix::ShowsItsOwn, false}, {ColourSix::ShowsEntryFour, false},
               {ColourSix::ShowsItsOwn, true}};
  for (const Case& c : cases) {
    for (LogoSlot slot : {LogoSlot::Post, LogoSlot::FullScreen}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.six)) + " " + std::to_string(c.white) + " " +
                   std::to_string(static_cast<int>(slot)));
      BootScreen screen;
      // Both slots get the same setting, so one expectation serves whichever slot is drawn.
      screen.postSix = screen.fullScreenSix = c.six;
      screen.postWhite = screen.fullScreenWhite = c.white;
      const Rendering r = RenderLogo(LogoKind::Epa2, slot, screen);
      // The setting counts in VGA colours while `dac` takes palette indices: colour 6 is index 3,
      // and the entry four it can borrow is index 1 here.
      EXPECT_EQ(RgbAt(r.image, 0, 0), c.six == ColourSix::ShowsEntryFour ? dac(1) : dac(3));
      // Entry 15 is 242, 194, 202 in this palette, far enough from white to tell the two settings
      // apart.
      EXPECT_EQ(RgbAt(r.image, 50, 0), c.white ? white : dac(15));
      EXPECT_EQ(RgbAt(r.image, 100, 0), dac(1));
      // Without a palette block none of it applies.
      const Rendering standard = RenderLogo(LogoKind::Epa2, slot, WithStandardColours(screen));
      EXPECT_EQ(RgbAt(standard.image, 0, 0), dac(3));
      EXPECT_EQ(RgbAt(standard.image, 50, 0), dac(15));
    }
  }
}

TEST(FitPreviewTest, AScreenThatNeverDrawsTheSlotShowsNoLogo) {
  const IndexedPicture picture = Indexed(136, 84, [](int, int) { return 9; });
  MemoryStream out;
  std::string error;
  ASSERT_TRUE(WriteFitted(picture, Target::Epa2, OutputFormat::Epa, out, error));
  BootScreen screen;
  // Only the POST slot is switched off. The full-screen slot of the same build must still draw.
  screen.epa2Post = Drawn::No;
  const Rendering none = RenderBootScreen(LogoKind::Epa2, LogoSlot::Post, screen);
  const Rendering full = RenderBootScreen(LogoKind::Epa2, LogoSlot::FullScreen, screen);
  // (480, 16) is where the logo's first pixel would be, and (0, 0) is plain background on the POST
  // screen. On the full screen (0, 0) belongs to the logo, while row 479 lies below the 464 rows
  // drawn and shows the background.
  EXPECT_EQ(RgbAt(none.image, 480, 16), RgbAt(none.image, 0, 0));
  EXPECT_NE(RgbAt(full.image, 0, 0), RgbAt(full.image, 0, 479));
}

TEST(FitPreviewTest, ABitmapOnTheScreenIsTheEpaTwoLogoItBecomes) {
  // A bitmap's own colours in the plain preview, the six-bit DAC colours of
  // the logo it converts to on the screen.
  ClearPixelGrid();
  for (int i = 0; i < 16; ++i) {
    // Red ends in the bits 11 for every entry, which six-bit colour cannot keep: entry 1 has 19,
    // stored as 4 and shown as 16. The plain preview must therefore differ from the screen, and a
    // mix-up of the two is noticed.
    workspace.WorkingPalette[i] = RgbColor{static_cast<std::uint8_t>(i * 16 + 3), static_cast<std::uint8_t>(255 - i * 7),
                                           static_cast<std::uint8_t>(i * 11)};
  }
  // No file is opened here, so the size that reading a bitmap would supply is set by hand,
  // together with the palette and pixels.
  workspace.bmpImage.info.biWidth = 136;
  workspace.bmpImage.info.biHeight = 84;
  for (int x = 0; x < 136; ++x) workspace.PixelGrid[0][x] = static_cast<std::uint8_t>(x % 16);
  // Both bitmap renderings are taken before this test converts the picture to EPA 2.0, so the
  // comparison at the end sets two separate routes against each other.
  const Rendering plain = Render(LogoKind::Bitmap, false);
  const Rendering screen = Render(LogoKind::Bitmap, true);

  // The same picture through the codec, as convert writes it.
  ClearEpa2();
  Epa2FromPixels();
  const Rendering epa = Render(LogoKind::Epa2, true);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(RgbAt(plain.image, x, 0), Rgb(workspace.WorkingPalette[x])) << x;
    EXPECT_EQ(RgbAt(screen.image, 480 + x, 16), RgbAt(epa.image, 480 + x, 16)) << x;
  }
  EXPECT_EQ(screen.image.pixels, epa.image.pixels);
}

TEST(FitPreviewTest, MarkingOutlinesExactlyTheBadCells) {
  // Black with a white dot per cell; three cells get a third colour, one gets
  // red on white (two bright colours).
  ClearPixelGrid();
  std::memcpy(workspace.WorkingPalette, DefaultPalette, sizeof workspace.WorkingPalette);
  workspace.bmpImage.info.biWidth = 136;
  workspace.bmpImage.info.biHeight = 84;
  // Black and white alone satisfy the cell rule, so every cell starts out good and only the
  // changes below make bad ones.
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 17; ++c) workspace.PixelGrid[r * 14 + 5][c * 8 + 3] = 15;
  const std::vector<std::pair<int, int>> bad = {{0, 0}, {16, 5}, {7, 2}, {9, 4}};  // column, row
  // The extra pixel sits at (6, 9) inside the cell, away from the border and from the white dot,
  // so the cell really holds three colours. For column 16, row 5 that is x = 134, y = 79.
  for (int k = 0; k < 3; ++k) workspace.PixelGrid[bad[k].second * 14 + 9][bad[k].first * 8 + 6] = 2;
  // The whole cell is repainted, the white dot included, so it holds exactly two colours and fails
  // only because neither of them can be a dark background.
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) workspace.PixelGrid[4 * 14 + y][9 * 8 + x] = (x + y) % 2 ? 15 : 9;

  for (bool screen : {false, true}) {
    Rendering r = Render(LogoKind::Bitmap, screen);
    // Marking draws into the rendering itself, so each round starts from a fresh one. The count
    // must be 4 with and without the screen around the logo.
    EXPECT_EQ(MarkBadCells(r), 4);
    const std::array<int, 3> mark{kMarkColor.red, kMarkColor.green, kMarkColor.blue};
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 17; ++column) {
        const bool isBad = std::find(bad.begin(), bad.end(), std::pair{column, row}) != bad.end();
        // The rendering tells where its cells begin, so the same loop works for the logo alone and
        // for its place on the screen.
        const int left = r.cells.left + column * 8, top = r.cells.top + row * 14;
        // All four corners and an edge middle carry the mark, the inside does not.
        for (auto [x, y] : {std::pair{left, top}, {left + 7, top}, {left, top + 13}, {left + 7, top + 13},
                            {left + 4, top}}) {
          // Equality with isBad checks both directions: bad cells carry the mark and good ones do
          // not. The outline has to stay within its own 8x14 pixels, since a line one pixel too
          // far out would colour a corner of the good cell next to it.
          EXPECT_EQ(RgbAt(r.image, x, y) == mark, isBad) << column << "," << row << " screen " << screen;
        }
        EXPECT_NE(RgbAt(r.image, left + 3, top + 5), mark);
      }
    }
  }
}

}  // namespace
}  // namespace vexillor::fit
