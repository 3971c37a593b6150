// The boot screens of Award BIOSes as they were seen drawing logos (booted on
// emulated boards): where a logo goes, what screen it goes on, and the colours
// that screen does not take from the logo. Builds differ, so a screen is a
// small description; `bios/` reads one from an image, and the defaults below
// are the screen most builds draw, used when there is no image to ask.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "codec/workspace.h"

namespace vexillor::fit {

// The two places a logo module goes to: the POST screen's corner (module
// type 4002) or the whole screen before the POST (module type 4000).
enum class LogoSlot { Post, FullScreen };

// EPA 1.0: an EGA graphics screen of 640 x 350 in the 16 EGA colours, the
// logo's 8 x 14 cells side by side at the POST corner, on the second line of
// 14 pixels (the first line stays empty above the BIOS's own text). An EPA
// 1.0 logo goes to that corner from either slot.
constexpr int kEgaScreenWidth = 640, kEgaScreenHeight = 350;
constexpr int kEpa1LogoTop = 14;

// EPA 2.0: a 640 x 480 screen of 16 colours whose palette is the logo's.
constexpr int kGraphicsScreenWidth = 640, kGraphicsScreenHeight = 480;
constexpr int kEpa2PostLogoTop = 16;

// The corner's x: most builds put the logo's left edge at 480, some at 504
// (flush with a 136-pixel logo's right edge), some EPA 2.0 code at 640 less
// the logo's width. A logo of any size stays at the corner and is cut by the
// screen's edges. EPA 1.0 and EPA 2.0 are drawn by routines of their own,
// which need not agree.
constexpr int kPostLogoLeft = 480;

// The largest logo EPA 1.0 holds and the vendors' POST logos have: where
// nothing else says which slot a logo is for, a larger one is taken for a
// full-screen logo by its size alone.
constexpr int kPostLogoMaxWidth = 136, kPostLogoMaxHeight = 126;

// EPA 2.0 logos are drawn on the first 464 rows only on most builds, rows
// 464-479 being left in colour 0 for the BIOS's message line; some builds draw
// all 480. A full-screen logo smaller than the screen is repeated across and
// down it from the top-left corner on most builds; some draw it once in the
// middle of the 640 x 464 above the message line.
constexpr int kLogoRowsOfMostBuilds = 464;
enum class FullScreenLayout { Tiled, Centred };

// Two colours of a logo's screen may not be the palette's. VGA colour 15,
// grid index 15, is white on builds that write white into it for their own
// bright text, whatever the logo's palette says. VGA colour 6, grid index 3,
// shows on builds that load the palette with the DAC in 16-colour pages the
// colour of VGA colour 4, grid index 1 (the standard attribute table sends
// colour 6 to DAC register 0x14); others show its own. Both belong to the
// build, not to the slot; without an image the POST screen is taken to keep
// white and show colour 6, the full screen the other way round, as they were
// first measured. A logo without a palette block keeps the VGA's own colours,
// which these rules do not touch.
constexpr int kPostLogoWhiteIndex = 15;
constexpr RgbColor kPostLogoWhite = {255, 255, 255};
constexpr int kFullScreenBorrowingIndex = 3;
constexpr int kFullScreenLentIndex = 1;
enum class ColourSix { ShowsEntryFour, ShowsItsOwn };

// Whether a BIOS draws the logo of a slot at all.
enum class Drawn { Yes, No, Unknown };

// What one BIOS build draws, as far as its image tells; every field has the
// value most builds measured have, so a default BootScreen is the screen
// assumed when there is no image.
struct BootScreen {
  int epa1Left = kPostLogoLeft;
  int epa2Left = kPostLogoLeft;
  bool epa2FlushRight = false;  // the EPA 2.0 corner's x is 640 less the logo's width
  FullScreenLayout fullScreenLayout = FullScreenLayout::Tiled;
  int epa2Rows = kLogoRowsOfMostBuilds;  // rows an EPA 2.0 logo may cover, from the top
  std::string messageLine;               // what the BIOS writes below a full-screen logo, where the image tells
  ColourSix postSix = ColourSix::ShowsItsOwn, fullScreenSix = ColourSix::ShowsEntryFour;
  bool postWhite = true, fullScreenWhite = false;  // colour 15 white whatever the palette
  // Whether the BIOS draws each logo (an EPA 1.0 or EPA 2.0 one at the POST
  // corner; the full-screen one, which is always EPA 2.0), and why not.
  Drawn epa1Post = Drawn::Unknown, epa2Post = Drawn::Unknown, fullScreen = Drawn::Unknown;
  std::string epa1PostWhy, epa2PostWhy, fullScreenWhy;

  // Whether a logo of this version in this slot is drawn; `why` gets the
  // reason when it is not.
  Drawn DrawnFor(bool epa1, LogoSlot slot, std::string* why = nullptr) const {
    if (slot == LogoSlot::FullScreen && epa1) {
      if (why != nullptr) *why = "a full-screen logo is drawn only from an EPA 2.0 file";
      return Drawn::No;
    }
    const Drawn drawn = slot == LogoSlot::FullScreen ? fullScreen : epa1 ? epa1Post : epa2Post;
    if (why != nullptr) *why = slot == LogoSlot::FullScreen ? fullScreenWhy : epa1 ? epa1PostWhy : epa2PostWhy;
    return drawn;
  }

  // What the image told and what had to be assumed, one line each, for the
  // person to read beside the picture, by what it is about.
  enum class About { Epa1Post, Epa2Post, FullScreen, Epa2, Everything };
  struct Finding {
    About about;
    bool told;  // else assumed
    std::string text;
  };
  std::vector<Finding> findings;

  void Told(About about, std::string text) { findings.push_back({about, true, std::move(text)}); }
  void Assumed(About about, std::string text) { findings.push_back({about, false, std::move(text)}); }
};

// What a finding is about, for a logo of this version in this slot.
inline BootScreen::About AboutLogo(bool epa1, LogoSlot slot) {
  if (epa1) return BootScreen::About::Epa1Post;
  return slot == LogoSlot::Post ? BootScreen::About::Epa2Post : BootScreen::About::FullScreen;
}

// The screen a `width` x `height` logo of `slot` is drawn on and where: its
// size, the top-left corner of each copy of the logo (one, but for a tiled
// full-screen logo), and the part of the screen the copies are cut to.
struct Placement {
  int screenWidth = 0, screenHeight = 0;
  std::vector<std::pair<int, int>> copies;  // left, top
  int clipWidth = 0, clipHeight = 0;
};

inline Placement PlaceLogo(bool epa1, int width, int height, LogoSlot slot, const BootScreen& screen) {
  Placement at;
  if (epa1) {
    at.screenWidth = at.clipWidth = kEgaScreenWidth;
    at.screenHeight = at.clipHeight = kEgaScreenHeight;
    at.copies = {{screen.epa1Left, kEpa1LogoTop}};
    return at;
  }
  at.screenWidth = at.clipWidth = kGraphicsScreenWidth;
  at.screenHeight = kGraphicsScreenHeight;
  at.clipHeight = screen.epa2Rows;
  if (slot == LogoSlot::Post) {
    at.copies = {{screen.epa2FlushRight ? kGraphicsScreenWidth - width : screen.epa2Left, kEpa2PostLogoTop}};
  } else if (screen.fullScreenLayout == FullScreenLayout::Centred) {
    at.copies = {{width < kGraphicsScreenWidth ? (kGraphicsScreenWidth - width) / 2 : 0,
                  height < kLogoRowsOfMostBuilds ? (kLogoRowsOfMostBuilds - height) / 2 : 0}};
  } else if (width > 0 && height > 0) {
    for (int top = 0; top < screen.epa2Rows; top += height) {
      for (int left = 0; left < kGraphicsScreenWidth; left += width) at.copies.push_back({left, top});
    }
  }
  return at;
}

// The slot a logo of this size is taken for when nothing else says.
inline LogoSlot SlotForSize(int width, int height) {
  return width <= kPostLogoMaxWidth && height <= kPostLogoMaxHeight ? LogoSlot::Post : LogoSlot::FullScreen;
}

// `colors` (the colour of each grid index as the palette gives it) made into
// what the screen of `slot` shows for each grid index.
inline void ApplyScreenColors(LogoSlot slot, const BootScreen& screen, RgbColor (&colors)[16]) {
  const bool post = slot == LogoSlot::Post;
  if (post ? screen.postWhite : screen.fullScreenWhite) colors[kPostLogoWhiteIndex] = kPostLogoWhite;
  if ((post ? screen.postSix : screen.fullScreenSix) == ColourSix::ShowsEntryFour) {
    colors[kFullScreenBorrowingIndex] = colors[kFullScreenLentIndex];
  }
}

// `screen` for a logo without a palette block: the VGA's own colours show.
inline BootScreen WithStandardColours(BootScreen screen) {
  screen.postSix = screen.fullScreenSix = ColourSix::ShowsItsOwn;
  screen.postWhite = screen.fullScreenWhite = false;
  return screen;
}

}  // namespace vexillor::fit
