/*
 * Draws logos into RGB images, alone or on a simulated boot screen, and encodes such images as
 * PNG. RenderLogo and RenderBootScreen share Render, which reads the picture from the codec's
 * global `workspace` and hands EPA 1.0 to RenderEpa1; 256-colour logos are read straight from file
 * bytes instead. PlaceLogo decides the screen size, the position of each copy and the clipping,
 * for both the drawing and ShownOnScreen. MarkBadCells draws over a finished rendering and judges
 * the workspace again, so the workspace must still hold the picture that was rendered.
 */
#include "fit/preview.h"

#include <stb_image_write.h>

#include <algorithm>

#include "codec/codec.h"

namespace vexillor::fit {
namespace {

RgbPicture Blank(int width, int height, RgbColor fill) {
  RgbPicture image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = fill.red;
    image.pixels[i + 1] = fill.green;
    image.pixels[i + 2] = fill.blue;
  }
  return image;
}

// Points outside the image are dropped, so a cell or outline may run over an edge without a test
// in the caller.
void Put(RgbPicture& image, int x, int y, RgbColor c) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
  p[0] = c.red;
  p[1] = c.green;
  p[2] = c.blue;
}

// EPA 1.0 from its record, cell by cell, as the BIOS draws it.
Rendering RenderEpa1(bool onScreen, LogoSlot slot, const BootScreen& screen) {
  const Epa1Image& epa = workspace.epa1Image;
  // The counts come from the record, so they are capped before they index `attributes` and
  // `glyphs`.
  const int across = std::min<int>(epa.cellsAcross, kEpa1MaxAcross);
  const int down = std::min<int>(epa.cellsDown, kEpa1MaxDown);
  Rendering r;
  if (onScreen) {
    const Placement at = PlaceLogo(true, across * kEpa1CellWidth, down * kEpa1CellHeight, slot, screen);
    r.image = Blank(at.screenWidth, at.screenHeight, EgaPalette[0]);
    r.cells.left = at.copies[0].first;
    r.cells.top = at.copies[0].second;
  } else {
    r.image = Blank(across * kEpa1CellWidth, down * kEpa1CellHeight, EgaPalette[0]);
  }
  // A logo the BIOS does not draw gets zero rows: the screen stays blank, yet `r.cells` still says
  // where the logo would lie.
  const int drawnRows = onScreen && screen.DrawnFor(true, slot) == Drawn::No ? 0 : down;
  for (int row = 0; row < drawnRows; ++row) {
    for (int column = 0; column < across; ++column) {
      const std::uint8_t attribute = epa.attributes[row][column];
      // The low four bits pick the foreground and the next three the background: 0x9F gives
      // colours 15 and 1, the same as 0x1F.
      const RgbColor fore = EgaPalette[attribute & 15], back = EgaPalette[(attribute >> 4) & 7];
      const int left = r.cells.left + column * kEpa1CellWidth, top = r.cells.top + row * kEpa1CellHeight;
      for (int y = 0; y < kEpa1CellHeight; ++y) {
        const std::uint8_t glyph = epa.glyphs[row][column][y];
        // The highest bit is the leftmost pixel: a glyph row of 0xC0 puts the foreground at x = 0
        // and 1 and the background at the other six.
        for (int x = 0; x < kEpa1CellWidth; ++x) Put(r.image, left + x, top + y, (glyph & (0x80 >> x)) ? fore : back);
      }
    }
  }
  return r;
}

Rendering Render(LogoKind kind, bool onScreen, LogoSlot slot, const BootScreen& screen) {
  if (kind == LogoKind::Epa1) return RenderEpa1(onScreen, slot, screen);

  // Keeps the loops inside PixelGrid whatever the header says; a negative size becomes 0.
  const int width = std::clamp<int>(workspace.bmpImage.info.biWidth, 0, kMaxWidth);
  const int height = std::clamp<int>(workspace.bmpImage.info.biHeight, 0, kMaxHeight);
  RgbColor colors[16];
  if (kind == LogoKind::Epa2) {
    Epa2ShownColors(colors);
  } else {
    // A bitmap's own colours; on the screen as its EPA 2.0 logo shows them,
    // six bits a channel through the DAC.
    for (int i = 0; i < 16; ++i) {
      const RgbColor& c = workspace.WorkingPalette[i];
      colors[i] = onScreen ? RgbColor{VgaDacLevel(c.red >> 2), VgaDacLevel(c.green >> 2), VgaDacLevel(c.blue >> 2)} : c;
    }
  }
  // Must precede the drawing, since `colors` also supplies the fill of the blank image. Only a
  // bitmap shown alone skips it and keeps its own palette.
  if (kind == LogoKind::Epa2 || onScreen) ApplyScreenColors(slot, screen, colors);

  Rendering r;
  if (!onScreen) {
    r.image = Blank(width, height, colors[0]);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) Put(r.image, x, y, colors[workspace.PixelGrid[y][x] & 15]);
    }
    return r;
  }
  const Placement at = PlaceLogo(false, width, height, slot, screen);
  r.image = Blank(at.screenWidth, at.screenHeight, colors[0]);
  // With no copy to draw, the result is a whole screen of colour 0 and the cell layout stays at
  // its default corner.
  if (at.copies.empty()) return r;
  r.cells.left = at.copies[0].first;
  r.cells.top = at.copies[0].second;
  if (screen.DrawnFor(false, slot) == Drawn::No) return r;
  for (const auto& [left, top] : at.copies) {
    // Each copy cut to what the BIOS draws on.
    const int x0 = std::max(0, -left), y0 = std::max(0, -top);
    // The bounds are in picture coordinates. With left = -20, x starts at 20, which lands on
    // screen column 0; with top = 0, a height of 480 and clipHeight 464, y stops at 464. Put alone
    // would not do, as the clip area can be smaller than the image. A copy wholly outside leaves
    // an empty range.
    const int x1 = std::min(width, at.clipWidth - left), y1 = std::min(height, at.clipHeight - top);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) Put(r.image, left + x, top + y, colors[workspace.PixelGrid[y][x] & 15]);
    }
  }
  return r;
}

}  // namespace

Rendering RenderLogo(LogoKind kind, LogoSlot slot, const BootScreen& screen) { return Render(kind, false, slot, screen); }

Rendering RenderBootScreen(LogoKind kind, LogoSlot slot, const BootScreen& screen) {
  return Render(kind, true, slot, screen);
}

ShownPart ShownOnScreen(bool epa1, int width, int height, LogoSlot slot, const BootScreen& screen) {
  const Placement at = PlaceLogo(epa1, width, height, slot, screen);
  ShownPart shown;
  shown.copies = static_cast<int>(at.copies.size());
  if (at.copies.empty()) return shown;
  const auto [left, top] = at.copies[0];
  // The overlap of the first copy with the clip area: left = -20 and width 680 against clipWidth
  // 640 give min(660, 640) - 0 = 640. The outer max turns a copy lying wholly outside into 0.
  shown.width = std::max(0, std::min(left + width, at.clipWidth) - std::max(left, 0));
  shown.height = std::max(0, std::min(top + height, at.clipHeight) - std::max(top, 0));
  // Nothing is visible when either side is 0, so both are cleared; `copies` keeps its count.
  if (shown.width == 0 || shown.height == 0) shown.width = shown.height = 0;
  return shown;
}

Rendering RenderEpa2With256Colours(const std::uint8_t* bytes, std::size_t count, bool screen) {
  Rendering r;
  // Bytes that are not such a logo give an empty image, which EncodePng refuses.
  if (!IsEpa2With256Colours(bytes, count)) return r;
  const int width = bytes[4] | (bytes[5] << 8), height = bytes[6] | (bytes[7] << 8);
  const std::uint8_t* pixels = bytes + 8;
  // The palette follows the 8-byte header, one byte per pixel and 4 more bytes: for 640 x 480 it
  // starts at 8 + 307200 + 4 = 307212. The sizes are low byte first, so 0x80 0x02 reads as 640.
  const std::uint8_t* entries = pixels + static_cast<std::size_t>(width) * height + 4;
  const auto colour = [&](int index) {
    const std::uint8_t* e = entries + 3 * index;
    return RgbColor{VgaDacLevel(e[0]), VgaDacLevel(e[1]), VgaDacLevel(e[2])};
  };
  r.image = screen ? Blank(std::max(width, kGraphicsScreenWidth), std::max(height, kGraphicsScreenHeight), colour(0))
                   : Blank(width, height, colour(0));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) Put(r.image, x, y, colour(pixels[static_cast<std::size_t>(y) * width + x]));
  }
  return r;
}

int MarkBadCells(Rendering& rendering) {
  const std::vector<Epa1CellProblem> problems = FindEpa1CellProblems();
  const CellLayout& cells = rendering.cells;
  for (const Epa1CellProblem& p : problems) {
    const int left = cells.left + p.column * cells.cellWidth, top = cells.top + p.row * cells.cellHeight;
    // The far edges are inclusive, so the outline stays within its own cell: left = 8 gives right
    // = 15, and the next cell starts at 16.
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
  // The encoder takes a plain function pointer, so the lambda captures nothing and gets the stream
  // through `context`.
  auto append = [](void* context, void* data, int size) {
    static_cast<MemoryStream*>(context)->Write(data, static_cast<std::size_t>(size));
  };
  return stbi_write_png_to_func(append, &out, image.width, image.height, 3, image.pixels.data(),
                                image.width * 3) != 0;
}

}  // namespace vexillor::fit
