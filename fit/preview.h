// What a logo looks like: the picture alone, or on the boot screen the way
// the BIOS shows it, with the cells EPA 1.0 cannot hold outlined.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/memory_stream.h"
#include "fit/boot_screen.h"
#include "fit/picture.h"

namespace vexillor::fit {

// What the workspace holds after a file was opened as the converter opens it.
enum class LogoKind { Bitmap, Epa1, Epa2 };

// The colour cells are outlined in: an orange that none of the standard
// colours is.
constexpr RgbColor kMarkColor = {255, 128, 0};

// Where the picture's 8 x 14 cells lie in a rendering: cell (column, row)
// starts at (left + column * cellWidth, top + row * cellHeight).
struct CellLayout {
  int left = 0;
  int top = 0;
  int cellWidth = 8;
  int cellHeight = 14;
};

struct Rendering {
  RgbPicture image;
  CellLayout cells;
};

// The picture in the workspace in the colours the BIOS shows it in from
// `slot` on `screen`: EPA 1.0 in the EGA colours (a background's bright bit
// only makes the BIOS blink the glyph, so the background shows without it),
// EPA 2.0 in its palette read as the BIOS reads it, less the colour that
// slot's screen keeps or borrows (boot_screen.h), a bitmap in its own palette.
Rendering RenderLogo(LogoKind kind, LogoSlot slot, const BootScreen& screen);

// The whole boot screen with the picture where `screen` puts a logo of
// `slot` (EPA 1.0 always at the POST corner of its EGA screen), cut by the
// screen's edges; a bitmap there as the EPA 2.0 logo it converts to. A
// screen whose BIOS never draws such a logo in that slot is drawn without it.
Rendering RenderBootScreen(LogoKind kind, LogoSlot slot, const BootScreen& screen);

// How much of a `width` x `height` logo of `slot` the screen shows: the part
// of its first copy inside what the BIOS draws on (the screen, less the rows
// it keeps for its message line), and how many copies it draws.
struct ShownPart {
  int width = 0, height = 0;
  int copies = 0;
};
ShownPart ShownOnScreen(bool epa1, int width, int height, LogoSlot slot, const BootScreen& screen);

// A 256-colour EPA 2.0 logo (IsEpa2With256Colours) in its colours, each
// entry read as red, green, blue through the DAC: alone, or with `screen` at
// the top left of a screen of at least 640 x 480 in its colour 0 (no board
// measured yet draws one; that is where a full-screen logo goes).
Rendering RenderEpa2With256Colours(const std::uint8_t* bytes, std::size_t count, bool screen);

// Outlines the cells of the workspace's picture that break EPA 1.0's
// two-colour rule; returns how many there were. A picture larger than EPA 1.0
// holds has no cells to judge: 0.
int MarkBadCells(Rendering& rendering);

// `image` as a PNG file image appended to `out`; false when encoding failed.
bool EncodePng(const RgbPicture& image, MemoryStream& out);

}  // namespace vexillor::fit
