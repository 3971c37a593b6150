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

// A finding must match in all three respects at once, so a true result proves both what was said
// and whether it was read or assumed. A false result only means that this combination is absent:
// the same text may still be there with the other value of told.
bool Says(const BootScreen& screen, BootScreen::About about, bool told, const std::string& text) {
  for (const BootScreen::Finding& f : screen.findings) {
    if (f.about == about && f.told == told && f.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// Each case plants code pieces at given offsets in a system BIOS and passes an empty AwardImage,
// so what ReadBootScreen reports comes from the code alone. The first case has no pieces and so
// pins the assumed values.
TEST(BootScreenTest, TheCornersAndTheFullScreenPlaceComeFromTheDrawingCode) {
  using fit::FullScreenLayout;
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, Bytes>> pieces;
    // In pixels, while the EPA 1.0 routine holds a text column of 8 pixels: 0x3C is 60 and gives
    // 480, 0x3F is 63 and gives 504.
    int epa1Left, epa2Left;
    // Flush right is carried by this flag and not by the left edge: the case made with 640 still
    // expects epa2Left to be 480.
    bool flushRight;
    FullScreenLayout layout;
    // A count of rows, not the last row: LastRow(464) gives 464 here and "rows 0-463" in the
    // finding.
    int rows;
    // Needed because a value read from code can equal the assumed one. "EPA 2.0 at 480" has the
    // same numbers as "no drawing code", and only these flags tell them apart.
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
    if (c.epa1Told) {
      EXPECT_TRUE(Says(screen, BootScreen::About::Epa1Post, true, "the EPA 1.0 corner at x " + std::to_string(c.epa1Left)));
    } else if (c.rowsTold) {
      // Without their routine, in code that draws EPA 2.0 logos (the loop
      // and the routine that stops at a row), EPA 1.0 logos are not drawn.
      EXPECT_EQ(screen.epa1Post, fit::Drawn::No);
      EXPECT_FALSE(Says(screen, BootScreen::About::Epa1Post, false, "corner"));
    } else {
      // With neither the EPA 1.0 routine nor the one that stops at a row, the code settles
      // nothing, so the answer stays Unknown and the corner is reported as assumed, at 480.
      EXPECT_EQ(screen.epa1Post, fit::Drawn::Unknown);
      EXPECT_TRUE(Says(screen, BootScreen::About::Epa1Post, false, "the EPA 1.0 corner at x 480"));
    }
    // The told flag is passed in from the case, so these three checks require a finding on each
    // subject whether its value was read or assumed.
    EXPECT_TRUE(Says(screen, BootScreen::About::Epa2Post, c.epa2Told, "the EPA 2.0 corner at x"));
    EXPECT_TRUE(Says(screen, BootScreen::About::FullScreen, c.layoutTold, "a full-screen logo smaller than the screen"));
    EXPECT_TRUE(Says(screen, BootScreen::About::Epa2, c.rowsTold, "rows 0-" + std::to_string(c.rows - 1)));
  }
}

TEST(BootScreenTest, TheBranchThatLoadsTheCornerMustLieJustBeforeTheLoop) {
  // The same instructions with the loop far after them (another routine's
  // loop) tell nothing: the corner is assumed.
  Bytes far = drawing::Epa2Corner(504);
  // These bytes must occur in what Epa2Corner emits. If they did not, the search would return the
  // end and the padding would land after the code, leaving the branch and the loop as close as
  // before.
  const Bytes loop = {0x03, 0x0E, 0x04, 0x00, 0x81, 0xF9, 0x80, 0x02};
  // Inserts 80 one-byte x86 no-ops in front of the loop, so only its distance from the branch
  // grows and the bytes on both sides stay the same.
  far.insert(std::search(far.begin(), far.end(), loop.begin(), loop.end()), 80, 0x90);
  const BootScreen screen = ReadBootScreen(AwardImage{}, fixtures::SystemBiosContent(true, {{0x2000, far}}));
  // The planted corner is 504, so getting 480 shows that the value in the distant code was passed
  // over.
  EXPECT_EQ(screen.epa2Left, 480);
  EXPECT_TRUE(Says(screen, BootScreen::About::Epa2Post, false, "the EPA 2.0 corner at x 480"));
}

TEST(BootScreenTest, WithoutTheSystemBiosEverythingIsAssumed) {
  const BootScreen screen = ReadBootScreen(AwardImage{}, {});
  EXPECT_EQ(screen.epa1Left, 480);
  EXPECT_EQ(screen.epa2Left, 480);
  // The loop below would pass without checking anything on an empty list, so there must be at
  // least one finding first.
  ASSERT_FALSE(screen.findings.empty());
  for (const BootScreen::Finding& f : screen.findings) EXPECT_FALSE(f.told) << f.text;
}

TEST(BootScreenTest, WhatTheCodeDoesDecidesWhetherEachLogoIsDrawn) {
  using fit::Drawn;
  // A full-screen logo of 640 by 480: after the 8-byte header come 4 * 80 * 480 = 153600 bytes, 80
  // bytes being one row of 640 pixels at one bit each. With the 52 bytes at the end it is 153660
  // bytes long.
  const Bytes full = [] {
    Bytes logo = {'A', 'W', 'B', 'M', 0x80, 0x02, 0xE0, 0x01};
    logo.resize(8 + 4 * 80 * 480 + 52, 0x11);
    return logo;
  }();
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, Bytes>> pieces;
    bool knowsEpa2, hasFullScreen;
    // These say what the BIOS would do with such a logo, not whether the image holds one: several
    // cases without a full-screen logo still expect Yes for fullScreen.
    Drawn epa1, epa2, fullScreen;
    const char* why;  // in one of the reasons given for what is not drawn
  } cases[] = {
      {"both routines, nothing else", {{0x1200, drawing::Epa1Corner(0x3C)}, {0x2000, drawing::Epa2Corner(480)}}, true,
       false, Drawn::Yes, Drawn::Yes, Drawn::Yes, ""},
      {"no AWBM", {{0x1200, drawing::Epa1Corner(0x3C)}}, false, true, Drawn::Yes, Drawn::No, Drawn::No,
       "no \"AWBM\""},
      {"full screen off in setup",
       {{0x2000, drawing::Epa2Corner(480)}, {0x2100, drawing::SetupGate(0x3000, drawing::kLoadFullScreen)}},
       true, true, Drawn::No, Drawn::Yes, Drawn::No, "\"Full Screen LOGO Show\" is off by default"},
      {"POST logo off in setup",
       {{0x2000, drawing::Epa2Corner(480)}, {0x2100, drawing::SetupGate(0x3000, drawing::kLoadPost)}},
       true, false, Drawn::No, Drawn::No, Drawn::Yes, "is off by default"},
      {"text mode after the full screen", {{0x2000, drawing::Epa2Corner(480)}, {0x2200, drawing::kTextModeAgain}}, true,
       true, Drawn::No, Drawn::No, Drawn::Yes, "goes back to text mode"},
      {"text mode, but no full-screen logo", {{0x2000, drawing::Epa2Corner(480)}, {0x2200, drawing::kTextModeAgain}},
       true, false, Drawn::No, Drawn::Yes, Drawn::Yes, ""},
      {"graphics again only on a key", {{0x2000, drawing::Epa2Corner(480)}, {0x2300, drawing::kGraphicsAgain}}, true,
       true, Drawn::No, Drawn::No, Drawn::Yes, "only when a key is pressed"},
      {"graphics again at the end of the POST",
       {{0x2000, drawing::Epa2Corner(480)}, {0x2300, drawing::kGraphicsAgain}, {0x2400, drawing::EndOfPostHook(0x2400, 0x22F8)}},
       true, true, Drawn::No, Drawn::Yes, Drawn::Yes, ""},
      {"older build, full-screen logo first",
       {{0x1200, drawing::Epa1Corner(0x3C)}, {0x2000, drawing::kFullScreenFirst}}, true, true, Drawn::No, Drawn::No,
       Drawn::Yes, "skips the POST logo"},
      {"older build, no full-screen logo", {{0x1200, drawing::Epa1Corner(0x3C)}, {0x2000, drawing::kFullScreenFirst}},
       true, false, Drawn::Yes, Drawn::No, Drawn::Yes, "draws EPA 2.0 only as a full-screen logo"},
      {"a vendor splash, then text mode",
       {{0x2000, drawing::Epa2Corner(480)}, {0x2200, drawing::kTextModeAgain}, {0x2500, drawing::kLogoRoutine},
        {0x2600, drawing::kSplashGate}, {0x2700, drawing::SplashOrLogo(0x2700, 0x2600, 0x2500)}},
       true, false, Drawn::No, Drawn::No, Drawn::Yes, "splash screen"},
  };
  // Not const, because the pieces shared by all cases are appended to each case in place.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setup item is in every case, switched off. It matters only where a SetupGate tests it at
    // 0x3000: "both routines, nothing else" has the item too and still draws everything.
    for (auto& piece : drawing::SetupItem(0x3000, 0x3100, "Full Screen LOGO Show", false)) c.pieces.push_back(piece);
    c.pieces.push_back({0x2800, drawing::LastRow(464)});  // the routine every EPA 2.0 build draws a copy with
    ImageSpec layout;
    // The system BIOS has to be first in the chain, since it is unpacked below as chain[0].
    layout.chain = {{0x5000, "original.tmp", fixtures::SystemBiosContent(c.knowsEpa2, c.pieces)},
                    {0x4002, "AwardBmp.bmp", fixtures::LogoLike(3000, 1)}};
    if (c.hasFullScreen) layout.chain.push_back({0x4000, "LOGO.BMP", full});
    AwardImage image;
    std::string error;
    // Stops here on failure, because the next step indexes the chain that this call fills.
    ASSERT_TRUE(ReadAwardImage(fixtures::AwardImageBytes(layout), image, error)) << error;
    Bytes code;
    ASSERT_TRUE(UnpackModule(image, image.chain[0], code, error)) << error;
    const BootScreen screen = ReadBootScreen(image, code);
    EXPECT_EQ(screen.epa1Post, c.epa1);
    EXPECT_EQ(screen.epa2Post, c.epa2);
    EXPECT_EQ(screen.fullScreen, c.fullScreen);
    // The reason may belong to any of the three logos, so they are searched together. The
    // separator keeps a match from spanning two of them.
    const std::string all = screen.epa1PostWhy + "|" + screen.epa2PostWhy + "|" + screen.fullScreenWhy;
    EXPECT_NE(all.find(c.why), std::string::npos) << all;
    // An EPA 1.0 file is never a full-screen logo.
    std::string reason;
    // Holds in every case, including those where fullScreen itself is Yes, because the kind of
    // file is ruled out whatever the code does.
    EXPECT_EQ(screen.DrawnFor(true, fit::LogoSlot::FullScreen, &reason), Drawn::No);
    EXPECT_NE(reason.find("only from an EPA 2.0 file"), std::string::npos);
  }
}

TEST(BootScreenTest, OfSeveralModulesOfATypeTheLastIsShown) {
  using fixtures::LogoLike;
  ImageSpec layout = fixtures::SystemFirstImage(LogoLike(3000, 7));
  layout.chain.push_back({0x4000, "first.bmp", LogoLike(4000, 8)});
  // A module of a neighbouring type between the two full-screen logos: it must neither be counted
  // with them nor end the search for the last one.
  layout.chain.push_back({0x4001, "other.bin", LogoLike(1000, 9)});
  layout.chain.push_back({0x4000, "second.bmp", LogoLike(4000, 8)});
  AwardImage image;
  std::string error;
  ASSERT_TRUE(ReadAwardImage(fixtures::AwardImageBytes(layout), image, error)) << error;
  const Module* shown = ShownModuleOfType(image, kFullScreenLogoType);
  ASSERT_NE(shown, nullptr);
  // Both full-screen modules have the same content, so the name is what shows which one was
  // picked.
  EXPECT_EQ(shown->name, "second.bmp");
  EXPECT_EQ(CountModulesOfType(image, kFullScreenLogoType), 2);
  EXPECT_EQ(ShownModuleOfType(image, kPostLogoType)->name, "AwardBmp.bmp");
  EXPECT_EQ(CountModulesOfType(image, kPostLogoType), 1);
  // A type that no module in the chain has gives a null pointer, so callers must check before
  // using the result.
  EXPECT_EQ(ShownModuleOfType(image, 0x4021), nullptr);
}

}  // namespace
}  // namespace vexillor::bios
