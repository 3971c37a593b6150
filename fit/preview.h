// What a logo looks like: the picture alone, or on the boot screen the way
// the BIOS shows it, with the cells EPA 1.0 cannot hold outlined.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/memory_stream.h"
#include "fit/picture.h"

namespace vexillor::fit {

// What the workspace holds after a file was opened as the converter opens it.
enum class LogoKind { Bitmap, Epa1, Epa2 };

// The screens the BIOS draws the logos on.
constexpr int kGraphicsScreenWidth = 640, kGraphicsScreenHeight = 480;
constexpr int kTextColumns = 80, kTextRows = 25;
constexpr int kTextCellWidth = 9, kTextCellHeight = 16;
constexpr int kTextScreenWidth = kTextColumns * kTextCellWidth;  // 720
constexpr int kTextScreenHeight = kTextRows * kTextCellHeight;   // 400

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

// The picture in the workspace in the colours it is shown in: an EPA 2.0
// picture in its own 6-bit palette, EPA 1.0 in the standard colours, a bitmap
// in its palette. With `screen`, on the boot screen: an EPA 1.0 logo at the
// top right of the 80 x 25 text screen (each 8 x 14 glyph in a 9 x 16 cell, the
// rest of the cell in its background colour), anything else centred on the
// 640 x 480 screen in the colours EPA 2.0 would store (6 bits a channel).
Rendering RenderWorkspace(LogoKind kind, bool screen);

// Outlines the cells of the workspace's picture that break EPA 1.0's
// two-colour rule; returns how many there were. A picture larger than EPA 1.0
// holds has no cells to judge: 0.
int MarkBadCells(Rendering& rendering);

// `image` as a PNG file image appended to `out`; false when encoding failed.
bool EncodePng(const RgbPicture& image, MemoryStream& out);

}  // namespace vexillor::fit
