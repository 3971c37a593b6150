// Colour reduction: the colour spaces it measures in, the EPA 2.0 palette
// quantiser (6-bit entries, exact on pictures it can hold, better than a fixed
// palette on the rest, error diffusion that keeps local averages) and the
// EPA 1.0 cell fitting (two-colour rule by construction, choices made in the
// EGA colours the boot screen shows, unchanged pictures that already keep the
// rule). Every picture is made here by code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/workspace.h"
#include "fit/color.h"
#include "fit/fit.h"
#include "fit/quantize.h"

namespace vexillor::fit {
namespace {

// ------------------------------------------------------------ helpers

using PixelFunction = std::function<RgbColor(int, int)>;

RgbPicture MakePicture(int width, int height, const PixelFunction& pixel) {
  RgbPicture picture;
  picture.width = width;
  picture.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const RgbColor c = pixel(x, y);
      picture.pixels.insert(picture.pixels.end(), {c.red, c.green, c.blue});
    }
  }
  return picture;
}

RgbColor InputAt(const RgbPicture& picture, int x, int y) {
  const std::uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 3];
  return {p[0], p[1], p[2]};
}

int IndexAt(const IndexedPicture& result, int x, int y) {
  return result.indices[static_cast<std::size_t>(y) * result.width + x];
}

RgbColor ShownAt(const IndexedPicture& result, int x, int y) { return result.palette[IndexAt(result, x, y)]; }

bool Same(RgbColor a, RgbColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

std::string Describe(RgbColor c) {
  return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// A colour every channel of which the 6-bit palette holds.
RgbColor Grid(unsigned r6, unsigned g6, unsigned b6) { return {Expand6(r6), Expand6(g6), Expand6(b6)}; }

bool OnGrid(std::uint8_t v) { return Expand6(v >> 2) == v; }

// The 6-bit value whose shown 8-bit value is nearest `v` (the lower on a tie).
std::uint8_t NearestGridValue(std::uint8_t v) {
  unsigned best = 0;
  for (unsigned v6 = 1; v6 < 64; ++v6) {
    if (std::abs(Expand6(v6) - v) < std::abs(Expand6(best) - v)) best = v6;
  }
  return Expand6(best);
}

// Photo-like: smooth waves of colour over the picture with a little grain.
RgbColor PhotoLike(int x, int y, std::mt19937& random) {
  const double grain = static_cast<double>(random() % 17) - 8.0;
  return {Byte(128 + 100 * std::sin(x / 23.0 + y / 41.0) + grain),
          Byte(120 + 90 * std::sin(x / 37.0 - y / 19.0 + 1.0) + grain),
          Byte(110 + 110 * std::sin((x + y) / 53.0 + 2.0) + grain)};
}

// A hue sweep across and a lightness sweep down.
RgbColor Rainbow(int x, int y, int width, int height) {
  const double hue = 6.0 * x / width, light = static_cast<double>(y) / (height - 1);
  const double r = std::clamp(std::fabs(hue - 3.0) - 1.0, 0.0, 1.0);
  const double g = std::clamp(2.0 - std::fabs(hue - 2.0), 0.0, 1.0);
  const double b = std::clamp(2.0 - std::fabs(hue - 4.0), 0.0, 1.0);
  auto shade = [&](double c) { return Byte(255 * (light < 0.5 ? 2 * light * c : c + (2 * light - 1) * (1 - c))); };
  return {shade(r), shade(g), shade(b)};
}

// Mean OKLab distance from each input pixel to the colour shown for it.
double MeanError(const RgbPicture& picture, const IndexedPicture& result) {
  double sum = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      sum += Distance(OkLabFromSrgb(InputAt(picture, x, y)), OkLabFromSrgb(ShownAt(result, x, y)));
    }
  }
  return sum / (static_cast<double>(picture.width) * picture.height);
}

// The same with every pixel shown as the nearest (in OKLab) of `palette`.
double MeanErrorWithFixedPalette(const RgbPicture& picture, const RgbColor (&palette)[16]) {
  double sum = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const OkLab c = OkLabFromSrgb(InputAt(picture, x, y));
      double best = 1e9;
      for (const RgbColor& entry : palette) best = std::min(best, static_cast<double>(Distance(c, OkLabFromSrgb(entry))));
      sum += best;
    }
  }
  return sum / (static_cast<double>(picture.width) * picture.height);
}

// The codec's own two-colour check of the cells of `result`.
std::vector<Epa1CellProblem> CellProblems(const IndexedPicture& result) {
  ClearPixelGrid();
  for (int y = 0; y < result.height; ++y) {
    for (int x = 0; x < result.width; ++x) workspace.PixelGrid[y][x] = static_cast<std::uint8_t>(IndexAt(result, x, y));
  }
  workspace.bmpImage.info.biWidth = result.width;
  workspace.bmpImage.info.biHeight = result.height;
  return FindEpa1CellProblems();
}

// Cells (8 x 14, the last ones cut by the picture's edges) that use more
// than two indices or two of 8..15: the two-colour rule checked here, for
// pictures the codec's check (whole cells only) does not cover.
int RuleBreaks(const IndexedPicture& result) {
  int breaks = 0;
  for (int y0 = 0; y0 < result.height; y0 += kEpa1CellHeight) {
    for (int x0 = 0; x0 < result.width; x0 += kEpa1CellWidth) {
      std::set<int> used;
      for (int y = y0; y < std::min(result.height, y0 + kEpa1CellHeight); ++y) {
        for (int x = x0; x < std::min(result.width, x0 + kEpa1CellWidth); ++x) used.insert(IndexAt(result, x, y));
      }
      if (used.size() > 2 || (used.size() == 2 && *used.begin() >= 8)) ++breaks;
    }
  }
  return breaks;
}

// ------------------------------------------------------------ colour spaces

TEST(QuantizeColourSpaceTest, EveryEightBitValueSurvivesTheTripThroughLinearLight) {
  for (int v = 0; v < 256; ++v) {
    const auto byte = static_cast<std::uint8_t>(v);
    EXPECT_EQ(LinearToSrgbByte(SrgbByteToLinear(byte)), byte) << v;
    EXPECT_NEAR(SrgbByteToLinear(byte), SrgbToLinear(v / 255.0f), 1e-6f) << v;
  }
  // The curve's fixed points and its straight segment near black.
  EXPECT_EQ(SrgbToLinear(0.0f), 0.0f);
  EXPECT_NEAR(SrgbToLinear(1.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(SrgbToLinear(0.5f), 0.214041f, 1e-5f);
  EXPECT_NEAR(SrgbToLinear(0.02f), 0.02f / 12.92f, 1e-7f);
}

TEST(QuantizeColourSpaceTest, OkLabMatchesPublishedValues) {
  // Reference values published with OKLab (and in CSS Color 4).
  struct Case {
    RgbColor colour;
    float L, a, b;
  };
  const Case cases[] = {
      {{255, 255, 255}, 1.0f, 0.0f, 0.0f},
      {{0, 0, 0}, 0.0f, 0.0f, 0.0f},
      {{255, 0, 0}, 0.627955f, 0.224863f, 0.125846f},
      {{0, 255, 0}, 0.866440f, -0.233888f, 0.179498f},
      {{0, 0, 255}, 0.452014f, -0.032457f, -0.311528f},
  };
  for (const Case& c : cases) {
    const OkLab lab = OkLabFromSrgb(c.colour);
    EXPECT_NEAR(lab.L, c.L, 2e-4f) << Describe(c.colour);
    EXPECT_NEAR(lab.a, c.a, 2e-4f) << Describe(c.colour);
    EXPECT_NEAR(lab.b, c.b, 2e-4f) << Describe(c.colour);
  }
  // Lightness rises with the grey level.
  float previous = -1;
  for (int v = 0; v < 256; ++v) {
    const float L = OkLabFromSrgb(RgbColor{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                                           static_cast<std::uint8_t>(v)}).L;
    EXPECT_GT(L, previous) << v;
    previous = L;
  }
}

TEST(QuantizeColourSpaceTest, OkLabRoundTripReturnsTheColour) {
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    const RgbColor c{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random())};
    const RgbColor back = SrgbFromOkLab(OkLabFromSrgb(c));
    EXPECT_TRUE(Same(back, c)) << Describe(c) << " came back as " << Describe(back);
  }
  // Out-of-gamut OKLab values are clamped into the sRGB cube, not wrapped.
  const RgbColor bright = SrgbFromOkLab(OkLab{1.2f, 0.0f, 0.0f});
  EXPECT_TRUE(Same(bright, RgbColor{255, 255, 255})) << Describe(bright);
  const RgbColor dark = SrgbFromOkLab(OkLab{-0.2f, 0.0f, 0.0f});
  EXPECT_TRUE(Same(dark, RgbColor{0, 0, 0})) << Describe(dark);
}

// ------------------------------------------------------------ EPA 2.0

// The palette slots a logo's own colours take, in the order they are given
// out, and the one slot its boot screen decides: white at 15 on the POST
// screen (up to 136 x 126), slot 3 on the full screen, which shows slot 1's
// colour for it and so is never used.
std::vector<int> FreeSlots(const IndexedPicture& result) {
  std::vector<int> slots;
  const bool post = result.width <= 136 && result.height <= 126;
  for (int k = 0; k < 16; ++k) {
    if (k != (post ? 15 : 3)) slots.push_back(k);
  }
  return slots;
}

// Checks the slot rules above: the used free slots are the first ones, the
// unused ones black, and the screen's own slot as the screen shows it.
void ExpectScreenSlots(const IndexedPicture& result) {
  const bool post = result.width <= 136 && result.height <= 126;
  const std::set<int> used(result.indices.begin(), result.indices.end());
  const std::vector<int> free = FreeSlots(result);
  std::size_t ownUsed = 0;
  for (int k : free) ownUsed += used.count(k);
  for (std::size_t i = 0; i < free.size(); ++i) {
    if (i < ownUsed) {
      EXPECT_EQ(used.count(free[i]), 1u) << "slot " << free[i] << " skipped";
    } else {
      EXPECT_TRUE(Same(result.palette[free[i]], RgbColor{0, 0, 0})) << "unused slot " << free[i];
    }
  }
  if (post) {
    EXPECT_TRUE(Same(result.palette[15], RgbColor{255, 255, 255})) << Describe(result.palette[15]);
  } else {
    EXPECT_EQ(used.count(3), 0u);
    EXPECT_TRUE(Same(result.palette[3], result.palette[1])) << Describe(result.palette[3]);
  }
}

// Pictures the 6-bit palette can hold exactly on their screen: 15 grid
// colours, and white besides on the POST screen.
struct ExactCase {
  const char* name;
  int width, height;
  std::vector<RgbColor> colours;
};

std::vector<ExactCase> ExactCases() {
  std::vector<RgbColor> fifteen;
  std::mt19937 random(5);
  while (fifteen.size() < 15) {
    const RgbColor c = Grid(random() % 64, random() % 64, random() % 63);
    if (std::none_of(fifteen.begin(), fifteen.end(), [&](RgbColor o) { return Same(o, c); })) fifteen.push_back(c);
  }
  std::vector<RgbColor> fifteenAndWhite = fifteen;
  fifteenAndWhite.push_back(Grid(63, 63, 63));
  // Near neighbours on the grid that a coarser quantiser would merge.
  std::vector<RgbColor> neighbours;
  for (unsigned v = 30; v < 45; ++v) neighbours.push_back(Grid(v, 31, 32));
  return {
      {"fifteen scattered colours and white, POST screen", 40, 30, fifteenAndWhite},
      {"fifteen scattered colours, full screen", 150, 20, fifteen},
      {"fifteen neighbouring greens, POST screen", 33, 17, neighbours},
      {"fifteen neighbouring greens, full screen", 33, 127, neighbours},
      {"black and white", 9, 7, {Grid(0, 0, 0), Grid(63, 63, 63)}},
      {"black and white, full screen", 137, 7, {Grid(0, 0, 0), Grid(63, 63, 63)}},
      {"one colour", 5, 3, {Grid(12, 40, 63)}},
      {"one pixel", 1, 1, {Grid(1, 2, 3)}},
  };
}

TEST(QuantizeEpa2Test, PicturesTheScreenHoldsComeOutExact) {
  for (const ExactCase& c : ExactCases()) {
    std::mt19937 random(3);
    const RgbPicture picture = MakePicture(c.width, c.height, [&](int, int) { return c.colours[random() % c.colours.size()]; });
    std::set<std::uint32_t> present;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
      present.insert(picture.pixels[i] << 16 | picture.pixels[i + 1] << 8 | picture.pixels[i + 2]);
    }
    for (Dither dither : {Dither::None, Dither::Diffusion}) {
      SCOPED_TRACE(std::string(c.name) + (dither == Dither::None ? ", no dither" : ", diffusion"));
      const IndexedPicture result = QuantizeEpa2(picture, dither);
      ASSERT_EQ(result.width, c.width);
      ASSERT_EQ(result.height, c.height);
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          ASSERT_TRUE(Same(ShownAt(result, x, y), InputAt(picture, x, y)))
              << "pixel " << x << "," << y << ": " << Describe(InputAt(picture, x, y)) << " shown as "
              << Describe(ShownAt(result, x, y));
        }
      }
      // One entry per colour.
      std::set<int> used(result.indices.begin(), result.indices.end());
      EXPECT_EQ(used.size(), present.size());
      ExpectScreenSlots(result);
    }
  }
}

TEST(QuantizeEpa2Test, SixteenColoursLoseOneToTheScreen) {
  // Sixteen grid colours, none white: the POST screen keeps index 15 white
  // and the full screen cannot show index 3, so one colour has to share.
  std::vector<RgbColor> sixteen;
  for (unsigned k = 0; k < 16; ++k) sixteen.push_back(Grid(k * 4, 63 - k * 4, (k * 23) % 60));
  for (int width : {64, 200}) {
    SCOPED_TRACE(width);
    const RgbPicture picture = MakePicture(width, 32, [&](int x, int) { return sixteen[x * 16 / width]; });
    const IndexedPicture result = QuantizeEpa2(picture, Dither::None);
    const std::set<int> used(result.indices.begin(), result.indices.end());
    EXPECT_EQ(used.size(), 15u);
    ExpectScreenSlots(result);
  }
}

// A screen's own rules, whatever the picture's size: the entries it shows as
// something else are never relied on, and every other one is the picture's.
TEST(QuantizeEpa2Test, TheScreensRulesDecideTheEntriesLeft) {
  std::vector<RgbColor> sixteen;
  for (unsigned k = 0; k < 16; ++k) sixteen.push_back(Grid(k * 4, 63 - k * 4, (k * 23) % 60));
  const RgbPicture flat = MakePicture(64, 32, [&](int x, int) { return sixteen[x * 16 / 64]; });
  std::mt19937 random(5);
  const RgbPicture noisy = MakePicture(120, 60, [&](int x, int y) {
    return RgbColor{static_cast<std::uint8_t>(x + random() % 40), static_cast<std::uint8_t>(y * 2 + random() % 40),
                    static_cast<std::uint8_t>(random() % 256)};
  });
  for (bool white : {false, true}) {
    for (bool six : {false, true}) {
      for (const RgbPicture* picture : {&flat, &noisy}) {
        SCOPED_TRACE(std::string(white ? "15 white" : "15 its own") + (six ? ", 6 as 4" : ", 6 its own") +
                     (picture == &flat ? ", 16 flat colours" : ", noise"));
        const IndexedPicture result = QuantizeEpa2(*picture, Dither::None, ScreenRules{white, six});
        const std::set<int> used(result.indices.begin(), result.indices.end());
        const std::size_t own = used.size() - (white && used.count(15) ? 1 : 0);
        EXPECT_EQ(own, 16u - (white ? 1 : 0) - (six ? 1 : 0));
        if (six) {
          EXPECT_EQ(used.count(3), 0u);
          EXPECT_TRUE(Same(result.palette[3], result.palette[1]));
        }
        if (white) EXPECT_TRUE(Same(result.palette[15], RgbColor{255, 255, 255}));
        if (!white && !six && picture == &flat) {
          // Sixteen colours, sixteen entries: every pixel exactly as it was.
          for (int x = 0; x < 64; ++x) EXPECT_TRUE(Same(ShownAt(result, x, 0), InputAt(*picture, x, 0))) << x;
        }
      }
    }
  }
  // Without rules, the size tells the screen as most builds draw it.
  for (int width : {64, 200}) {
    const RgbPicture picture = MakePicture(width, 32, [&](int x, int) { return sixteen[x * 16 / width]; });
    const IndexedPicture bySize = QuantizeEpa2(picture, Dither::None);
    const IndexedPicture byRules = QuantizeEpa2(picture, Dither::None, RulesOfScreen(SlotForSize(width, 32), BootScreen{}));
    EXPECT_EQ(bySize.indices, byRules.indices);
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(Same(bySize.palette[k], byRules.palette[k])) << k;
  }
}

TEST(QuantizeEpa2Test, FewColoursOffTheGridTakeTheirNearestGridColour) {
  // Each channel is on the grid or one step from a grid value and at least
  // three from any other, so every colour has one plain nearest grid colour;
  // no colour is on the grid in all three, and their nearest colours differ.
  const std::vector<RgbColor> colours = {
      {129, 129, 129}, {254, 1, 1}, {66, 133, 200}, {1, 254, 66}, {200, 66, 254},
      {31, 31, 190},   {133, 1, 1}, {254, 254, 129}, {97, 162, 31}, {162, 97, 226},
  };
  std::mt19937 random(8);
  const RgbPicture picture = MakePicture(24, 18, [&](int, int) { return colours[random() % colours.size()]; });
  const IndexedPicture plain = QuantizeEpa2(picture, Dither::None);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const RgbColor in = InputAt(picture, x, y);
      const RgbColor want{NearestGridValue(in.red), NearestGridValue(in.green), NearestGridValue(in.blue)};
      ASSERT_TRUE(Same(ShownAt(plain, x, y), want))
          << Describe(in) << " shown as " << Describe(ShownAt(plain, x, y)) << ", not " << Describe(want);
    }
  }
  EXPECT_EQ(std::set<int>(plain.indices.begin(), plain.indices.end()).size(), colours.size());
  // Flat colours are not sprinkled with the last small step of error.
  const IndexedPicture diffused = QuantizeEpa2(picture, Dither::Diffusion);
  EXPECT_EQ(diffused.indices, plain.indices);
}

// Pictures that need a real choice of colours.
struct Fixture {
  const char* name;
  RgbPicture picture;
};

std::vector<Fixture> ManyColourFixtures() {
  std::mt19937 random(21);
  std::vector<Fixture> fixtures;
  fixtures.push_back({"photo-like", MakePicture(128, 96, [&](int x, int y) { return PhotoLike(x, y, random); })});
  fixtures.push_back({"rainbow", MakePicture(96, 72, [](int x, int y) { return Rainbow(x, y, 96, 72); })});
  fixtures.push_back({"noise", MakePicture(64, 48, [&](int, int) {
                        return RgbColor{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                        static_cast<std::uint8_t>(random())};
                      })});
  fixtures.push_back({"grey ramp", MakePicture(256, 4, [](int x, int) {
                        const auto v = static_cast<std::uint8_t>(x);
                        return RgbColor{v, v, v};
                      })});
  // Odd sizes, down to a line of pixels.
  fixtures.push_back({"one row", MakePicture(97, 1, [&](int x, int y) { return PhotoLike(x * 5, y, random); })});
  fixtures.push_back({"one column", MakePicture(1, 61, [&](int x, int y) { return PhotoLike(x, y * 5, random); })});
  fixtures.push_back({"odd size", MakePicture(7, 5, [&](int x, int y) { return PhotoLike(x * 20, y * 20, random); })});
  return fixtures;
}

TEST(QuantizeEpa2Test, ResultsAreSixBitPalettesOfUsedEntriesAndRepeatable) {
  for (const Fixture& f : ManyColourFixtures()) {
    for (Dither dither : {Dither::None, Dither::Diffusion}) {
      SCOPED_TRACE(std::string(f.name) + (dither == Dither::None ? ", no dither" : ", diffusion"));
      const IndexedPicture result = QuantizeEpa2(f.picture, dither);
      ASSERT_EQ(result.width, f.picture.width);
      ASSERT_EQ(result.height, f.picture.height);
      ASSERT_EQ(result.indices.size(), static_cast<std::size_t>(f.picture.width) * f.picture.height);
      for (const RgbColor& c : result.palette) {
        EXPECT_TRUE(OnGrid(c.red) && OnGrid(c.green) && OnGrid(c.blue)) << Describe(c);
      }
      // The free slots used in order, the screen's own slot as it shows it;
      // the used entries differ.
      const std::set<int> used(result.indices.begin(), result.indices.end());
      ASSERT_FALSE(used.empty());
      ExpectScreenSlots(result);
      for (int i : used) {
        for (int j : used) {
          if (j < i) EXPECT_FALSE(Same(result.palette[i], result.palette[j])) << i << " " << j;
        }
      }
      // A picture with more colours than entries spends every free entry.
      if (f.picture.width * f.picture.height >= 64) {
        std::size_t free = 0;
        for (int k : FreeSlots(result)) free += used.count(k);
        EXPECT_EQ(free, 15u);
      }

      // Nothing depends on time or addresses: a second run gives the same.
      if (f.name == std::string("photo-like") || f.name == std::string("noise")) {
        const IndexedPicture again = QuantizeEpa2(f.picture, dither);
        EXPECT_EQ(again.indices, result.indices);
        for (int k = 0; k < 16; ++k) EXPECT_TRUE(Same(again.palette[k], result.palette[k])) << k;
      }
    }
  }
}

double SrgbDistanceSquared(RgbColor x, RgbColor y) {
  const double dr = x.red - y.red, dg = x.green - y.green, db = x.blue - y.blue;
  return dr * dr + dg * dg + db * db;
}

TEST(QuantizeEpa2Test, UndiffusedPixelsTakeTheirNearestEntry) {
  // Whatever weight the measure of distance gives OKLab and the 8-bit values,
  // an entry nearer a pixel than its own in both cannot be nearer by it.
  for (const Fixture& f : ManyColourFixtures()) {
    SCOPED_TRACE(f.name);
    const IndexedPicture result = QuantizeEpa2(f.picture, Dither::None);
    const std::set<int> used(result.indices.begin(), result.indices.end());
    for (int y = 0; y < f.picture.height; ++y) {
      for (int x = 0; x < f.picture.width; ++x) {
        const RgbColor in = InputAt(f.picture, x, y), mine = ShownAt(result, x, y);
        const OkLab lab = OkLabFromSrgb(in);
        const float myLab = Distance(lab, OkLabFromSrgb(mine));
        const double mySrgb = SrgbDistanceSquared(in, mine);
        for (int k : used) {
          const bool nearerInBoth = Distance(lab, OkLabFromSrgb(result.palette[k])) < myLab - 1e-4f &&
                                    SrgbDistanceSquared(in, result.palette[k]) < mySrgb;
          ASSERT_FALSE(nearerInBoth) << Describe(in) << " shown as " << Describe(mine) << " though entry " << k
                                     << ", " << Describe(result.palette[k]) << ", is nearer";
        }
      }
    }
  }
}

TEST(QuantizeEpa2Test, BeatsTheStandardColours) {
  // The standard colours are what a picture gets without a palette of its
  // own. On pictures whose colours lie between them a palette chosen for the
  // picture must at least halve their error; on a rainbow and on noise over
  // the whole cube, which the standard colours (corners and middles of the
  // cube) already suit, it must still do better.
  const std::vector<Fixture> fixtures = ManyColourFixtures();
  const struct {
    const char* name;
    double ratio;
  } limits[] = {{"photo-like", 0.5}, {"grey ramp", 0.5}, {"rainbow", 0.9}, {"noise", 0.9}};
  for (const auto& limit : limits) {
    SCOPED_TRACE(limit.name);
    const auto f = std::find_if(fixtures.begin(), fixtures.end(), [&](const Fixture& x) { return x.name == std::string(limit.name); });
    ASSERT_NE(f, fixtures.end());
    const double fixed = MeanErrorWithFixedPalette(f->picture, DefaultPalette);
    const double ours = MeanError(f->picture, QuantizeEpa2(f->picture, Dither::None));
    EXPECT_LT(ours, limit.ratio * fixed) << "ours " << ours << ", standard colours " << fixed;
  }
}

// A logo made for a screen whose rules are not those its size suggests is
// shown on that screen at least as well as the logo made for the usual
// screen would be (whose pixels of index 3 or 15 that screen shows otherwise).
TEST(QuantizeEpa2Test, AScreensOwnLogoIsNeverWorseOnItThanTheUsualOne) {
  std::vector<Fixture> fixtures;
  for (Fixture& f : ManyColourFixtures()) {
    if (f.name == std::string("photo-like") || f.name == std::string("noise")) fixtures.push_back(std::move(f));
  }
  std::mt19937 random(8);
  fixtures.push_back({"full-screen photo-like",
                      MakePicture(160, 130, [&](int x, int y) { return PhotoLike(x, y, random); })});
  for (const Fixture& f : fixtures) {
    const LogoSlot slot = SlotForSize(f.picture.width, f.picture.height);
    for (bool white : {false, true}) {
      for (bool six : {false, true}) {
        BootScreen screen;
        screen.postWhite = screen.fullScreenWhite = white;
        screen.postSix = screen.fullScreenSix = six ? ColourSix::ShowsEntryFour : ColourSix::ShowsItsOwn;
        for (Dither dither : {Dither::None, Dither::Diffusion}) {
          SCOPED_TRACE(f.name + std::string(white ? ", 15 white" : "") + (six ? ", 6 as 4" : "") +
                       (dither == Dither::None ? "" : ", diffusion"));
          const IndexedPicture own = QuantizeEpa2(f.picture, dither, RulesOfScreen(slot, screen));
          IndexedPicture usual = QuantizeEpa2(f.picture, dither);
          ApplyScreenColors(slot, screen, usual.palette);  // the usual logo as this screen shows it
          EXPECT_LE(MeanError(f.picture, own), MeanError(f.picture, usual) + 1e-9);
        }
      }
    }
  }
}

TEST(QuantizeEpa2Test, DiffusionKeepsLocalAveragesOfARamp) {
  // A grey ramp with a faint tint every other column (so that it is not a
  // flat-art picture): undiffused, each column is one colour and whole runs
  // of columns share it (bands); diffused, the mean of each 8 x 8 block stays
  // close to the ramp's.
  const RgbPicture ramp = MakePicture(256, 32, [](int x, int) {
    const auto v = static_cast<std::uint8_t>(x);
    return RgbColor{v, v, static_cast<std::uint8_t>(x % 2 == 0 ? v : std::min(255, v + 1))};
  });
  auto blockError = [&](const IndexedPicture& result) {
    double sum = 0;
    int blocks = 0;
    for (int by = 0; by < ramp.height; by += 8) {
      for (int bx = 0; bx < ramp.width; bx += 8) {
        double in = 0, out = 0;
        for (int y = by; y < by + 8; ++y) {
          for (int x = bx; x < bx + 8; ++x) {
            in += InputAt(ramp, x, y).green;
            out += ShownAt(result, x, y).green;
          }
        }
        sum += std::fabs(in - out) / 64;
        ++blocks;
      }
    }
    return sum / blocks;
  };
  const IndexedPicture plain = QuantizeEpa2(ramp, Dither::None);
  const IndexedPicture diffused = QuantizeEpa2(ramp, Dither::Diffusion);
  int bands = 1;
  for (int x = 0; x < ramp.width; ++x) {
    for (int y = 1; y < ramp.height; ++y) ASSERT_EQ(IndexAt(plain, x, y), IndexAt(plain, x, 0)) << x << "," << y;
    if (x > 0 && IndexAt(plain, x, 0) != IndexAt(plain, x - 1, 0)) ++bands;
  }
  EXPECT_LE(bands, 16);
  // 16 entries over 256 levels: an undiffused block is off by about a
  // quarter of a step (16 levels) on average.
  const double plainError = blockError(plain), diffusedError = blockError(diffused);
  EXPECT_GT(plainError, 2.0);
  EXPECT_LT(diffusedError, 0.5 * plainError) << "plain " << plainError << ", diffused " << diffusedError;
  EXPECT_LT(diffusedError, 2.0);
}

TEST(QuantizeEpa2Test, EmptyPicturesGiveEmptyResults) {
  for (const RgbPicture& picture : {RgbPicture{}, MakePicture(0, 5, nullptr), MakePicture(5, 0, nullptr)}) {
    for (Dither dither : {Dither::None, Dither::Diffusion}) {
      EXPECT_TRUE(QuantizeEpa2(picture, dither).indices.empty());
      EXPECT_TRUE(FitEpa1Cells(picture, dither).indices.empty());
    }
  }
}

// ------------------------------------------------------------ EPA 1.0

// What the boot screen shows for each grid index of an EPA 1.0 logo: the EGA
// colour of its EPA colour number.
RgbColor EgaShown(int index) { return EgaPalette[MapColorIndex(static_cast<unsigned>(index))]; }

// The grid index whose colour in `colours` (by grid index) is nearest `c`
// both in OKLab and in 8-bit values, so that any measure joining the two
// finds it nearest as well; -1 when the two disagree.
int NearestInBoth(RgbColor c, const std::function<RgbColor(int)>& colours) {
  int byLab = 0, bySrgb = 0;
  for (int k = 1; k < 16; ++k) {
    if (Distance(OkLabFromSrgb(c), OkLabFromSrgb(colours(k))) < Distance(OkLabFromSrgb(c), OkLabFromSrgb(colours(byLab)))) {
      byLab = k;
    }
    if (SrgbDistanceSquared(c, colours(k)) < SrgbDistanceSquared(c, colours(bySrgb))) bySrgb = k;
  }
  return byLab == bySrgb ? byLab : -1;
}

int NearestStandard(RgbColor c) {
  return NearestInBoth(c, [](int k) { return DefaultPalette[k]; });
}
int NearestShown(RgbColor c) { return NearestInBoth(c, EgaShown); }

// A picture of whole cells drawn only in the standard colours, each cell in
// a (background, foreground) pair the rule allows and a random glyph.
struct CellPicture {
  RgbPicture picture;
  std::vector<std::uint8_t> indices;
};

CellPicture RuleKeepingPicture(int across, int down, std::uint32_t seed) {
  std::mt19937 random(seed);
  const int width = across * kEpa1CellWidth, height = down * kEpa1CellHeight;
  CellPicture out;
  out.indices.resize(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < down; ++row) {
    for (int column = 0; column < across; ++column) {
      const int background = static_cast<int>(random() % 8);
      const int kind = static_cast<int>(random() % 4);
      // Mostly two colours; some cells of one colour, bright or dark.
      const int foreground = kind == 0 ? background : (kind == 1 ? 8 + static_cast<int>(random() % 8)
                                                                  : static_cast<int>(random() % 16));
      for (int y = 0; y < kEpa1CellHeight; ++y) {
        for (int x = 0; x < kEpa1CellWidth; ++x) {
          const bool fore = kind == 1 ? true : (random() & 1) != 0;
          out.indices[static_cast<std::size_t>(row * kEpa1CellHeight + y) * width + column * kEpa1CellWidth + x] =
              static_cast<std::uint8_t>(fore ? foreground : background);
        }
      }
    }
  }
  out.picture = MakePicture(width, height, [&](int x, int y) {
    return DefaultPalette[out.indices[static_cast<std::size_t>(y) * width + x]];
  });
  return out;
}

// Every pair the rule allows, a cell each, 17 cells across: backgrounds 0..7
// with foregrounds 0..15 (the background's own colour making a cell of one
// colour), then a cell of each bright colour alone; the glyphs differ from
// cell to cell.
CellPicture EveryAllowedPair() {
  constexpr int across = 17, down = 8;
  const int width = across * kEpa1CellWidth, height = down * kEpa1CellHeight;
  CellPicture out;
  out.indices.resize(static_cast<std::size_t>(width) * height);
  for (int cell = 0; cell < across * down; ++cell) {
    const int background = cell < 128 ? cell / 16 : 8 + (cell - 128);
    const int foreground = cell < 128 ? cell % 16 : background;
    const int left = (cell % across) * kEpa1CellWidth, top = (cell / across) * kEpa1CellHeight;
    for (int y = 0; y < kEpa1CellHeight; ++y) {
      for (int x = 0; x < kEpa1CellWidth; ++x) {
        const bool fore = (x * 5 + y * 3 + cell) % 7 < 3;
        out.indices[static_cast<std::size_t>(top + y) * width + left + x] =
            static_cast<std::uint8_t>(fore ? foreground : background);
      }
    }
  }
  out.picture = MakePicture(width, height, [&](int x, int y) {
    return DefaultPalette[out.indices[static_cast<std::size_t>(y) * width + x]];
  });
  return out;
}

TEST(FitEpa1CellsTest, PicturesThatKeepTheRuleComeOutUnchanged) {
  // In the standard colours, whatever the EGA shows for them: grey 128 shows
  // as 85, between black and silver; by its 8-bit values bright blue lies
  // nearer the EGA's dark blue than its bright one.
  std::vector<std::pair<std::string, CellPicture>> pictures = {{"every allowed pair", EveryAllowedPair()}};
  const struct {
    int across, down;
  } sizes[] = {{1, 1}, {17, 9}, {3, 2}, {17, 6}};
  std::uint32_t seed = 1;
  for (const auto& size : sizes) {
    pictures.emplace_back(std::to_string(size.across) + " x " + std::to_string(size.down) + " random cells",
                          RuleKeepingPicture(size.across, size.down, seed++));
  }
  for (const auto& [name, cells] : pictures) {
    ASSERT_TRUE(CellProblems(IndexedPicture{cells.picture.width, cells.picture.height, cells.indices, {}}).empty());
    for (Dither dither : {Dither::None, Dither::Diffusion}) {
      SCOPED_TRACE(name + (dither == Dither::None ? ", no dither" : ", diffusion"));
      const IndexedPicture result = FitEpa1Cells(cells.picture, dither);
      ASSERT_EQ(result.width, cells.picture.width);
      ASSERT_EQ(result.height, cells.picture.height);
      EXPECT_EQ(result.indices, cells.indices);
      for (int k = 0; k < 16; ++k) EXPECT_TRUE(Same(result.palette[k], DefaultPalette[k])) << k;
    }
  }
}

TEST(FitEpa1CellsTest, ResultsKeepTheTwoColourRule) {
  std::mt19937 random(17);
  auto noise = [&](int, int) {
    return RgbColor{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                    static_cast<std::uint8_t>(random())};
  };
  const Fixture fixtures[] = {
      {"noise, largest picture", MakePicture(136, 126, noise)},
      {"noise, one cell", MakePicture(8, 14, noise)},
      {"photo-like", MakePicture(136, 84, [&](int x, int y) { return PhotoLike(x * 3, y * 3, random); })},
      {"rainbow", MakePicture(64, 56, [](int x, int y) { return Rainbow(x, y, 64, 56); })},
      // Bright colours only: no cell may pair two of them.
      {"bright pairs", MakePicture(48, 28, [&](int, int) { return DefaultPalette[8 + random() % 8]; })},
      // Standard colours, which keep their index where they can, among others.
      {"photo-like crossed by standard colours", MakePicture(136, 98, [&](int x, int y) {
         return x % 11 == 0 || y % 9 == 0 ? DefaultPalette[(x / 11 + y / 9) % 16] : PhotoLike(x * 3, y * 3, random);
       })},
      {"many standard colours a cell", MakePicture(136, 126, [&](int, int) { return DefaultPalette[random() % 16]; })},
  };
  for (const Fixture& f : fixtures) {
    for (Dither dither : {Dither::None, Dither::Diffusion}) {
      SCOPED_TRACE(std::string(f.name) + (dither == Dither::None ? ", no dither" : ", diffusion"));
      const IndexedPicture result = FitEpa1Cells(f.picture, dither);
      ASSERT_EQ(result.indices.size(), static_cast<std::size_t>(f.picture.width) * f.picture.height);
      for (std::uint8_t index : result.indices) ASSERT_LT(index, 16);
      for (int k = 0; k < 16; ++k) EXPECT_TRUE(Same(result.palette[k], DefaultPalette[k])) << k;
      const std::vector<Epa1CellProblem> problems = CellProblems(result);
      EXPECT_TRUE(problems.empty()) << problems.size() << " cells break the rule, the first at " << problems[0].column
                                    << "," << problems[0].row;
      // And the codec packs it into an EPA 1.0 file.
      MemoryStream file;
      std::string error;
      EXPECT_TRUE(WriteFitted(result, Target::Epa1, OutputFormat::Epa, file, error)) << error;
    }
  }
}

TEST(FitEpa1CellsTest, CellsGetTheDarkBackgroundAndBrightForegroundTheyNeed) {
  // Half of the cell (a diagonal pattern) near a dark standard colour, half
  // near a bright one, both a little off so that nothing matches exactly.
  const struct {
    RgbColor dark, bright;
    int background, foreground;
  } cases[] = {
      {{10, 5, 120}, {250, 250, 20}, 4, 11},   // navy, yellow
      {{120, 8, 8}, {245, 245, 250}, 1, 15},   // maroon, white
      {{6, 6, 6}, {10, 240, 250}, 0, 14},      // black, cyan
      {{0, 120, 130}, {250, 10, 240}, 6, 13},  // teal, magenta
      {{190, 195, 190}, {10, 250, 10}, 7, 10}, // silver, lime
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.dark) + " and " + Describe(c.bright));
    const RgbPicture picture = MakePicture(8, 14, [&](int x, int y) { return (x + y) % 3 == 0 ? c.bright : c.dark; });
    for (Dither dither : {Dither::None, Dither::Diffusion}) {
      const IndexedPicture result = FitEpa1Cells(picture, dither);
      for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 8; ++x) {
          ASSERT_EQ(IndexAt(result, x, y), (x + y) % 3 == 0 ? c.foreground : c.background) << x << "," << y;
        }
      }
    }
  }
}

TEST(FitEpa1CellsTest, CellsTakeThePairTheScreenShowsNearest) {
  // Colours that the standard colours' levels (128 and 192) would give one
  // index and the EGA colours the screen shows (85, 170, brown) another; in
  // a cell of two of them (or one) every pixel takes the index whose EGA
  // colour is nearest it. Plain, exactly that; diffused, the cell uses that
  // pair and nothing else.
  const struct {
    RgbColor a, b;  // a where (x + y) % 3 == 0, b elsewhere
    int indexA, indexB;
  } cases[] = {
      {{0, 0, 210}, {0, 0, 210}, 4, 4},          // bright blue 255 by level, the EGA's 170 blue
      {{100, 100, 40}, {100, 100, 40}, 8, 8},    // olive by level, the EGA's grey 85 (its olive is brown)
      {{200, 0, 0}, {220, 220, 220}, 1, 15},     // bright red and silver by level
      {{200, 60, 10}, {130, 150, 170}, 3, 7},    // bright red and grey by level: brown and silver
      {{90, 170, 0}, {100, 100, 40}, 2, 8},      // olive twice by level: green and grey
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.a) + " and " + Describe(c.b));
    for (const auto& [colour, index] : {std::pair<RgbColor, int>{c.a, c.indexA}, {c.b, c.indexB}}) {
      ASSERT_EQ(NearestShown(colour), index) << Describe(colour);
      const int standard = NearestStandard(colour);
      ASSERT_GE(standard, 0) << Describe(colour);
      ASSERT_NE(standard, index) << Describe(colour) << " is no case: its standard colour's index is the same";
    }
    const RgbPicture picture = MakePicture(8, 14, [&](int x, int y) { return (x + y) % 3 == 0 ? c.a : c.b; });
    const IndexedPicture plain = FitEpa1Cells(picture, Dither::None);
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 8; ++x) ASSERT_EQ(IndexAt(plain, x, y), (x + y) % 3 == 0 ? c.indexA : c.indexB) << x << "," << y;
    }
    if (c.indexA != c.indexB) {
      const IndexedPicture diffused = FitEpa1Cells(picture, Dither::Diffusion);
      EXPECT_EQ(std::set<int>(diffused.indices.begin(), diffused.indices.end()), (std::set<int>{c.indexA, c.indexB}));
    }
  }
}

TEST(FitEpa1CellsTest, StandardPixelsInTheirCellsPairKeepTheirIndex) {
  // A flat colour dotted with pixels of a standard colour: the dots count as
  // the EGA colour of their index, so each such cell's pair is the dots'
  // index and the index whose EGA colour is nearest the flat colour. Every
  // dot keeps its index; plain, the flat colour takes its own nearest index.
  // Between those cells lie black and white ones with a column of mid grey
  // beside them, which pass on half the way from black to white as error:
  // diffused, that is more than the short way between a dotted cell's two
  // colours, and still no dot may give up its index.
  const struct {
    const char* name;
    RgbColor dot;
    int dotIndex;
    RgbColor flat;
    int flatIndex;
  } cases[] = {
      {"grey 128 (shown 85) on grey 140", {128, 128, 128}, 8, {140, 140, 140}, 7},
      {"olive (shown brown) on a dark olive", {128, 128, 0}, 3, {100, 100, 40}, 8},
      {"silver (shown 170) on a light grey", {192, 192, 192}, 7, {220, 220, 220}, 15},
      {"bright blue (shown 85, 85, 255) on a blue", {0, 0, 255}, 12, {0, 0, 210}, 4},
  };
  auto dotted = [](int x) { return (x / kEpa1CellWidth) % 2 == 1; };
  auto isDot = [](int x, int y) { return x % kEpa1CellWidth == 0 || (x * 3 + y) % 5 == 0; };
  auto blackAndWhite = [](int x, int y) -> RgbColor {
    if (x % kEpa1CellWidth == kEpa1CellWidth - 1) return {110, 110, 110};
    return y % kEpa1CellHeight < 7 ? RgbColor{3, 3, 3} : RgbColor{252, 252, 252};
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Same(DefaultPalette[c.dotIndex], c.dot)) << c.name;
    ASSERT_EQ(NearestShown(c.flat), c.flatIndex) << c.name;
    const RgbPicture picture = MakePicture(32, 28, [&](int x, int y) {
      return !dotted(x) ? blackAndWhite(x, y) : (isDot(x, y) ? c.dot : c.flat);
    });
    for (Dither dither : {Dither::None, Dither::Diffusion}) {
      SCOPED_TRACE(std::string(c.name) + (dither == Dither::None ? ", no dither" : ", diffusion"));
      const IndexedPicture result = FitEpa1Cells(picture, dither);
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          const int index = IndexAt(result, x, y);
          if (!dotted(x)) continue;
          if (isDot(x, y)) {
            ASSERT_EQ(index, c.dotIndex) << x << "," << y;
          } else if (dither == Dither::None) {
            ASSERT_EQ(index, c.flatIndex) << x << "," << y;
          } else {
            ASSERT_TRUE(index == c.flatIndex || index == c.dotIndex) << index << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(FitEpa1CellsTest, StandardPixelsOutsideThePairTakeTheNearerOfItsShownColours) {
  // Black and white with two rows of grey 128 between them: black and white
  // make the pair, and the grey, shown as 85 for index 8, goes to black. By
  // its own level it is nearer white.
  const RgbColor grey{128, 128, 128};
  auto nearerInBoth = [](RgbColor c, RgbColor x, RgbColor y) {
    return Distance(OkLabFromSrgb(c), OkLabFromSrgb(x)) < Distance(OkLabFromSrgb(c), OkLabFromSrgb(y)) &&
           SrgbDistanceSquared(c, x) < SrgbDistanceSquared(c, y);
  };
  ASSERT_TRUE(nearerInBoth(grey, DefaultPalette[15], DefaultPalette[0]));
  ASSERT_TRUE(nearerInBoth(EgaShown(8), EgaShown(0), EgaShown(15)));
  const RgbPicture picture = MakePicture(8, 14, [&](int, int y) {
    return y < 6 ? DefaultPalette[0] : (y < 8 ? grey : DefaultPalette[15]);
  });
  const IndexedPicture result = FitEpa1Cells(picture, Dither::None);
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(IndexAt(result, x, y), y < 8 ? 0 : 15) << x << "," << y;
  }
}

TEST(FitEpa1CellsTest, DiffusionMixesAFlatColourBetweenTwoShownColours) {
  // Grey 140 lies between the greys the screen shows for indices 8 (85) and
  // 7 (170), nearer 170: plain, the picture is flat silver; diffused, a mix
  // of the two that the screen shows with a mean near 140. By the standard
  // colours' own levels it lies by grey 8 (128), which would make it flat
  // grey 8, shown as 85.
  const RgbColor grey{140, 140, 140};
  ASSERT_EQ(NearestStandard(grey), 8);
  ASSERT_EQ(NearestShown(grey), 7);
  const RgbPicture flat = MakePicture(32, 28, [&](int, int) { return grey; });
  const IndexedPicture plain = FitEpa1Cells(flat, Dither::None);
  for (std::uint8_t index : plain.indices) ASSERT_EQ(index, 7);

  const IndexedPicture diffused = FitEpa1Cells(flat, Dither::Diffusion);
  const std::set<int> used(diffused.indices.begin(), diffused.indices.end());
  EXPECT_EQ(used, (std::set<int>{7, 8}));
  double mean = 0;
  for (std::uint8_t index : diffused.indices) mean += EgaShown(index).red;
  mean /= static_cast<double>(diffused.indices.size());
  EXPECT_NEAR(mean, 140.0, 6.0);
  // Spread out, not in runs: every row of a cell uses both colours.
  for (int y = 0; y < flat.height; ++y) {
    for (int x0 = 0; x0 < flat.width; x0 += 8) {
      std::set<int> row;
      for (int x = x0; x < x0 + 8; ++x) row.insert(IndexAt(diffused, x, y));
      EXPECT_EQ(row.size(), 2u) << "row " << y << " of the cell at x " << x0;
    }
  }
}

TEST(FitEpa1CellsTest, CellsCutByTheEdgesAreFittedToo) {
  // Widths and heights that are not whole cells are not refused, and the
  // cells cut by the edges keep the rule in the pixels the picture covers.
  std::mt19937 random(4);
  for (const auto& size : {std::pair<int, int>{1, 1}, {13, 20}, {9, 15}}) {
    const RgbPicture picture = MakePicture(size.first, size.second, [&](int x, int y) { return PhotoLike(x * 9, y * 9, random); });
    for (Dither dither : {Dither::None, Dither::Diffusion}) {
      const IndexedPicture result = FitEpa1Cells(picture, dither);
      ASSERT_EQ(result.indices.size(), static_cast<std::size_t>(size.first) * size.second);
      EXPECT_EQ(RuleBreaks(result), 0) << size.first << " x " << size.second;
    }
  }
}

}  // namespace
}  // namespace vexillor::fit
