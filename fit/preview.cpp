#include "fit/preview.h"

#include <stb_image_write.h>

#include <algorithm>

#include "codec/codec.h"

namespace vexillor::fit {
namespace {

RgbColor ShownColor(LogoKind kind, bool screen, int index) {
  if (kind == LogoKind::Epa2) {
    const std::uint8_t* p = workspace.epa2Image.palette[index];
    return RgbColor{Expand6(p[0] & 63), Expand6(p[1] & 63), Expand6(p[2] & 63)};
  }
  if (kind == LogoKind::Epa1) return DefaultPalette[index];
  const RgbColor& c = workspace.WorkingPalette[index];
  if (!screen) return c;
  // A bitmap reaches the screen as EPA 2.0, which keeps six bits a channel.
  return RgbColor{Expand6(c.red >> 2), Expand6(c.green >> 2), Expand6(c.blue >> 2)};
}

RgbPicture Blank(int width, int height) {
  RgbPicture image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
  return image;
}

void Put(RgbPicture& image, int x, int y, RgbColor c) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
  p[0] = c.red;
  p[1] = c.green;
  p[2] = c.blue;
}

}  // namespace

Rendering RenderWorkspace(LogoKind kind, bool screen) {
  const int width = std::clamp<int>(workspace.bmpImage.info.biWidth, 0, kMaxWidth);
  const int height = std::clamp<int>(workspace.bmpImage.info.biHeight, 0, kMaxHeight);
  RgbColor colors[16];
  for (int i = 0; i < 16; ++i) colors[i] = ShownColor(kind, screen, i);

  Rendering r;
  if (screen && kind == LogoKind::Epa1) {
    // The logo's glyphs replace characters at the right end of the top rows.
    const int across = width / kEpa1CellWidth, down = height / kEpa1CellHeight;
    r.image = Blank(kTextScreenWidth, kTextScreenHeight);
    r.cells = CellLayout{(kTextColumns - across) * kTextCellWidth, 0, kTextCellWidth, kTextCellHeight};
    for (int row = 0; row < down && row < kTextRows; ++row) {
      for (int column = 0; column < across; ++column) {
        const RgbColor back = DefaultPalette[MapColorIndex(workspace.epa1Image.attributes[row][column] >> 4)];
        const int left = r.cells.left + column * kTextCellWidth, top = row * kTextCellHeight;
        for (int y = 0; y < kTextCellHeight; ++y) {
          for (int x = 0; x < kTextCellWidth; ++x) {
            const bool glyph = x < kEpa1CellWidth && y < kEpa1CellHeight;
            const std::uint8_t index =
                glyph ? workspace.PixelGrid[row * kEpa1CellHeight + y][column * kEpa1CellWidth + x] : 0;
            Put(r.image, left + x, top + y, glyph ? colors[index & 15] : back);
          }
        }
      }
    }
    return r;
  }

  int left = 0, top = 0;
  if (screen) {
    r.image = Blank(kGraphicsScreenWidth, kGraphicsScreenHeight);
    left = (kGraphicsScreenWidth - width) / 2;
    top = (kGraphicsScreenHeight - height) / 2;
  } else {
    r.image = Blank(width, height);
  }
  r.cells = CellLayout{left, top, kEpa1CellWidth, kEpa1CellHeight};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) Put(r.image, left + x, top + y, colors[workspace.PixelGrid[y][x] & 15]);
  }
  return r;
}

int MarkBadCells(Rendering& rendering) {
  const std::vector<Epa1CellProblem> problems = FindEpa1CellProblems();
  const CellLayout& cells = rendering.cells;
  for (const Epa1CellProblem& p : problems) {
    const int left = cells.left + p.column * cells.cellWidth, top = cells.top + p.row * cells.cellHeight;
    const int right = left + cells.cellWidth - 1, bottom = top + cells.cellHeight - 1;
    for (int x = left; x <= right; ++x) {
      Put(rendering.image, x, top, kMarkColor);
      Put(rendering.image, x, bottom, kMarkColor);
    }
    for (int y = top; y <= bottom; ++y) {
      Put(rendering.image, left, y, kMarkColor);
      Put(rendering.image, right, y, kMarkColor);
    }
  }
  return static_cast<int>(problems.size());
}

bool EncodePng(const RgbPicture& image, MemoryStream& out) {
  if (image.width <= 0 || image.height <= 0) return false;
  auto append = [](void* context, void* data, int size) {
    static_cast<MemoryStream*>(context)->Write(data, static_cast<std::size_t>(size));
  };
  return stbi_write_png_to_func(append, &out, image.width, image.height, 3, image.pixels.data(),
                                image.width * 3) != 0;
}

}  // namespace vexillor::fit
