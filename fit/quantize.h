// Reducing an opaque picture to what the two EPA versions can hold.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fit/boot_screen.h"
#include "fit/picture.h"

namespace vexillor::fit {

// What a boot screen does with two of a 16-colour logo's palette entries
// (boot_screen.h): index 15 shown white whatever its entry, and index 3
// shown in index 1's entry. A logo for such a screen relies on neither.
struct ScreenRules {
  bool whiteFifteen = false;
  bool sixShowsFour = false;
};

// The rules of `screen` for a logo in `slot`.
ScreenRules RulesOfScreen(LogoSlot slot, const BootScreen& screen);

// EPA 2.0: picks the colours that draw `picture` best, every channel a 6-bit
// value (palette entries are Expand6 values), and maps each pixel to one of
// them, with Floyd-Steinberg style error diffusion when asked. The screen's
// rules decide the entries left: where index 15 shows white, the picture has
// 15 colours of its own and may use that white; where index 3 shows index
// 1's colour, no pixel uses index 3, which repeats index 1's colour; with
// neither, 16 of its own. Without rules, the picture's size tells the screen
// as the most common builds draw it: the POST screen's white at 15, the full
// screen's index 3 unused.
IndexedPicture QuantizeEpa2(const RgbPicture& picture, Dither dither);
IndexedPicture QuantizeEpa2(const RgbPicture& picture, Dither dither, ScreenRules rules);

// A picture of up to 256 colours, each given in the 64 levels a channel of
// the BIOS's palette (red, green, blue).
struct Indexed256 {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;                  // width * height, rows top first
  std::vector<std::array<std::uint8_t, 3>> levels;    // the entries used, at most 256
};

// EPA 2.0 of 256 colours: the same clustering as QuantizeEpa2 for up to 256
// entries, every one on the 6-bit grid, none kept for the screen. A picture
// of at most 256 colours keeps each (on the grid) undithered.
Indexed256 Quantize256(const RgbPicture& picture, Dither dither);

// EPA 1.0: `picture` is a whole number of 8 x 14 cells. Every cell gets the
// pair of grid indices (background not bright, foreground any) that draws it
// with the least error in the EGA colours the boot screen shows for them, and
// its pixels are mapped to that pair, diffused only inside the pair when
// asked. A pixel exactly in a standard colour counts as that index's EGA
// colour and keeps the index when its cell's pair holds it, so a picture in
// the standard colours that keeps the rule comes out unchanged. Indices and
// palette are the PixelGrid's (DefaultPalette order), so every result passes
// the two-colour rule.
IndexedPicture FitEpa1Cells(const RgbPicture& picture, Dither dither);

}  // namespace vexillor::fit
