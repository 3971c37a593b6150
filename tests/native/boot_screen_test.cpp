// What an image tells of the boot screen its BIOS draws: read from the code
// of the system BIOS, and assumed (and said to be) where the code has no
// drawing routine of a known shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bios/boot_screen.h"
#include "tests/support/award_images.h"

namespace vexillor::bios {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fit::BootScreen;
using fixtures::ImageSpec;
namespace drawing = fixtures::drawing;

bool Says(const BootScreen& screen, BootScreen::About about, bool told, const std::string& text) {
  for (const BootScreen::Finding& f : screen.findings) {
    if (f.about == about && f.told == told && f.text.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(BootScreenTest, TheCornersAndTheFullScreenPlaceComeFromTheDrawingCode) {
  using fit::FullScreenLayout;
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, Bytes>> pieces;
    int epa1Left, epa2Left;
    bool flushRight;
    FullScreenLayout layout;
    int rows;
    bool epa1Told, epa2Told, layoutTold, rowsTold;
  } cases[] = {
      {"no drawing code", {}, 480, 480, false, FullScreenLayout::Tiled, 464, false, false, false, false},
      {"EPA 1.0 at column 60", {{0x1200, drawing::Epa1Corner(0x3C)}}, 480, 480, false, FullScreenLayout::Tiled, 464,
       true, false, false, false},
      {"EPA 1.0 at column 63", {{0x1200, drawing::Epa1Corner(0x3F)}}, 504, 480, false, FullScreenLayout::Tiled, 464,
       true, false, false, false},
      {"EPA 2.0 at 480", {{0x2000, drawing::Epa2Corner(480)}}, 480, 480, false, FullScreenLayout::Tiled, 464, false,
       true, true, false},
      {"EPA 2.0 at 504, drawn to row 463", {{0x2000, drawing::Epa2Corner(504)}, {0x2400, drawing::LastRow(464)}}, 480,
       504, false, FullScreenLayout::Tiled, 464, false, true, true, true},
      {"EPA 2.0 flush right, drawn to the bottom", {{0x2000, drawing::Epa2Corner(640, true)}, {0x2400, drawing::LastRow(480)}},
       480, 480, true, FullScreenLayout::Tiled, 480, false, true, true, true},
      {"EPA 2.0 at 504, full screen centred", {{0x2000, drawing::Epa2Corner(504, false, true)}}, 480, 504, false,
       FullScreenLayout::Centred, 464, false, true, true, false},
      {"both routines", {{0x1200, drawing::Epa1Corner(0x3F)}, {0x2000, drawing::Epa2Corner(480)}}, 504, 480, false,
       FullScreenLayout::Tiled, 464, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BootScreen screen = ReadBootScreen(AwardImage{}, fixtures::SystemBiosContent(true, c.pieces));
    EXPECT_EQ(screen.epa1Left, c.epa1Left);
    EXPECT_EQ(screen.epa2Left, c.epa2Left);
    EXPECT_EQ(screen.epa2FlushRight, c.flushRight);
    EXPECT_EQ(screen.fullScreenLayout, c.layout);
    EXPECT_EQ(screen.epa2Rows, c.rows);
    EXPECT_TRUE(Says(screen, BootScreen::About::Epa1Post, c.epa1Told, "the EPA 1.0 corner at x " + std::to_string(c.epa1Left)));
    EXPECT_TRUE(Says(screen, BootScreen::About::Epa2Post, c.epa2Told, "the EPA 2.0 corner at x"));
    EXPECT_TRUE(Says(screen, BootScreen::About::FullScreen, c.layoutTold, "a full-screen logo smaller than the screen"));
    EXPECT_TRUE(Says(screen, BootScreen::About::Epa2, c.rowsTold, "rows 0-" + std::to_string(c.rows - 1)));
  }
}

TEST(BootScreenTest, TheBranchThatLoadsTheCornerMustLieJustBeforeTheLoop) {
  // The same instructions with the loop far after them (another routine's
  // loop) tell nothing: the corner is assumed.
  Bytes far = drawing::Epa2Corner(504);
  const Bytes loop = {0x03, 0x0E, 0x04, 0x00, 0x81, 0xF9, 0x80, 0x02};
  far.insert(std::search(far.begin(), far.end(), loop.begin(), loop.end()), 80, 0x90);
  const BootScreen screen = ReadBootScreen(AwardImage{}, fixtures::SystemBiosContent(true, {{0x2000, far}}));
  EXPECT_EQ(screen.epa2Left, 480);
  EXPECT_TRUE(Says(screen, BootScreen::About::Epa2Post, false, "the EPA 2.0 corner at x 480"));
}

TEST(BootScreenTest, WithoutTheSystemBiosEverythingIsAssumed) {
  const BootScreen screen = ReadBootScreen(AwardImage{}, {});
  EXPECT_EQ(screen.epa1Left, 480);
  EXPECT_EQ(screen.epa2Left, 480);
  ASSERT_FALSE(screen.findings.empty());
  for (const BootScreen::Finding& f : screen.findings) EXPECT_FALSE(f.told) << f.text;
}

TEST(BootScreenTest, OfSeveralModulesOfATypeTheLastIsShown) {
  using fixtures::LogoLike;
  ImageSpec layout = fixtures::SystemFirstImage(LogoLike(3000, 7));
  layout.chain.push_back({0x4000, "first.bmp", LogoLike(4000, 8)});
  layout.chain.push_back({0x4001, "other.bin", LogoLike(1000, 9)});
  layout.chain.push_back({0x4000, "second.bmp", LogoLike(4000, 8)});
  AwardImage image;
  std::string error;
  ASSERT_TRUE(ReadAwardImage(fixtures::AwardImageBytes(layout), image, error)) << error;
  const Module* shown = ShownModuleOfType(image, kFullScreenLogoType);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->name, "second.bmp");
  EXPECT_EQ(CountModulesOfType(image, kFullScreenLogoType), 2);
  EXPECT_EQ(ShownModuleOfType(image, kPostLogoType)->name, "AwardBmp.bmp");
  EXPECT_EQ(CountModulesOfType(image, kPostLogoType), 1);
  EXPECT_EQ(ShownModuleOfType(image, 0x4021), nullptr);
}

}  // namespace
}  // namespace vexillor::bios
