// The boot screens of Award BIOSes as they were seen drawing logos (booted on
// emulated boards): where a logo goes, what screen it goes on, and the colours
// that screen does not take from the logo.
#pragma once

#include "codec/workspace.h"

namespace vexillor::fit {

// EPA 1.0: an EGA graphics screen of 640 x 350 in the 16 EGA colours, the
// logo's 8 x 14 cells side by side at the top right, from x 480 on the second
// line of 14 pixels (the first line stays empty above the BIOS's own text).
constexpr int kEgaScreenWidth = 640, kEgaScreenHeight = 350;
constexpr int kEpa1LogoLeft = 480, kEpa1LogoTop = 14;

// EPA 2.0: a 640 x 480 screen of 16 colours whose palette is the logo's.
constexpr int kGraphicsScreenWidth = 640, kGraphicsScreenHeight = 480;

// A logo of at most 136 x 126 pixels is the POST screen's logo, at x 480, y 16
// beside the BIOS's text, which is drawn in the logo's palette too (colour 0
// is the background). A larger picture is a full-screen logo at 0, 0; the
// bottom 16 rows are the BIOS's message line, in colour 0.
constexpr int kPostLogoMaxWidth = 136, kPostLogoMaxHeight = 126;
constexpr int kPostLogoLeft = 480, kPostLogoTop = 16;
constexpr int kFullScreenLogoRows = 464;

enum class Epa2Screen { PostLogo, FullScreen };

inline Epa2Screen Epa2ScreenFor(int width, int height) {
  return width <= kPostLogoMaxWidth && height <= kPostLogoMaxHeight ? Epa2Screen::PostLogo : Epa2Screen::FullScreen;
}

// The POST screen keeps VGA colour 15, grid index 15, white for its own bright
// text, whatever the logo's palette says. The full-screen logo shows VGA
// colour 6, grid index 3, in the colour of VGA colour 4, grid index 1. So each
// screen has one grid index whose colour the palette cannot choose.
constexpr int kPostLogoWhiteIndex = 15;
constexpr RgbColor kPostLogoWhite = {255, 255, 255};
constexpr int kFullScreenBorrowingIndex = 3;
constexpr int kFullScreenLentIndex = 1;

// `colors` (the colour of each grid index as the palette gives it) made into
// what `screen` shows for each grid index.
inline void ApplyScreenColors(Epa2Screen screen, RgbColor (&colors)[16]) {
  if (screen == Epa2Screen::PostLogo) {
    colors[kPostLogoWhiteIndex] = kPostLogoWhite;
  } else {
    colors[kFullScreenBorrowingIndex] = colors[kFullScreenLentIndex];
  }
}

}  // namespace vexillor::fit
