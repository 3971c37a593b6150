// EPA 1.0: a picture of 8 x 14 character cells, one attribute byte (background
// in the high nibble, foreground in the low one, EPA colour numbers) and a
// 14-byte glyph per cell, followed by a fixed 70-byte trailer.
#include <cstring>

#include "codec/codec.h"
#include "codec/messages.h"

namespace vexillor {

const std::uint8_t Epa1Trailer[kEpa1TrailerSize] = {
    0x07, 0x1F, 0x1F, 0x3F, 0x3F, 0x7F, 0x7F, 0x7F, 0x3F, 0x3F, 0x1F, 0x1F, 0x07, 0x00,
    0x80, 0xE0, 0xE0, 0xF0, 0xF0, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0, 0xE0, 0x80, 0x00,
    0x00, 0x0E, 0x1D, 0x3D, 0x7B, 0xFB, 0x07, 0x07, 0x0F, 0x0F, 0x1E, 0x18, 0x20, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xC7, 0x03, 0x03, 0x03, 0x01, 0x00,
    0x00, 0xE0, 0xE0, 0xE0, 0xC0, 0xC0, 0xC0, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00,
};

namespace {

// The record never holds more cells than its tables; the bounds only guard them.
int CellsAcross() {
  return workspace.epa1Image.cellsAcross < kEpa1MaxAcross ? workspace.epa1Image.cellsAcross : kEpa1MaxAcross;
}
int CellsDown() {
  return workspace.epa1Image.cellsDown < kEpa1MaxDown ? workspace.epa1Image.cellsDown : kEpa1MaxDown;
}

void ReportBlock(const char* prefix, int column, int row, CodecHost& host) {
  std::string text = prefix + std::to_string(column) + "," + std::to_string(row) + messages::kBlockTail;
  host.ShowMessage(text, MessageKind::Error, kButtonOk);
  host.ResetEpaSide();
  workspace.codecFailed = true;
}

}  // namespace

void ClearEpa1() {
  Epa1Image& epa = workspace.epa1Image;
  epa.cellsAcross = 0;
  epa.cellsDown = 0;
  std::memset(epa.attributes, 0, sizeof epa.attributes);
  std::memset(epa.glyphs, 0, sizeof epa.glyphs);
  std::memcpy(epa.trailer, Epa1Trailer, sizeof epa.trailer);
}

void ReadEpa1(const std::string& path, CodecHost& host) {
  workspace.epaStream.Clear();
  workspace.codecFailed = false;
  if (!workspace.epaStream.LoadFromFile(path)) {
    host.ShowMessage(FormatWithName(messages::kReadError, FileNameOf(path)), MessageKind::Error, kButtonOk);
    host.ResetEpaSide();
    workspace.codecFailed = true;
    return;
  }
  ReadEpa1FromStream(path, host);
}

void ReadEpa1FromStream(const std::string& path, CodecHost& host) {
  Epa1Image& epa = workspace.epa1Image;
  MemoryStream& in = workspace.epaStream;
  workspace.codecFailed = false;
  in.Seek(0);
  in.Read(&epa.cellsAcross, 1);
  in.Read(&epa.cellsDown, 1);

  // Only 17 cells across and 6 to 9 down make a picture from 136 x 84 up to
  // the 136 x 126 the tables hold.
  bool plausible = epa.cellsAcross == kEpa1MaxAcross && epa.cellsDown >= 6 && epa.cellsDown <= kEpa1MaxDown;
  if (!plausible) {
    MessageResult answer = host.ShowMessage(FormatWithName(messages::kEpa1Implausible, FileNameOf(path)),
                                            MessageKind::Error, kButtonYes | kButtonNo);
    if (answer != MessageResult::Yes) {
      host.ResetEpaSide();
      workspace.codecFailed = true;
      return;
    }
    epa.cellsAcross = kEpa1MaxAcross;
    epa.cellsDown = kEpa1MaxDown;
    in.Seek(2);
  }

  const int across = epa.cellsAcross;
  const int down = epa.cellsDown;
  for (int r = 0; r < down; ++r) in.Read(epa.attributes[r], across);
  for (int r = 0; r < down; ++r) in.Read(epa.glyphs[r], static_cast<std::size_t>(across) * kEpa1CellHeight);
}

void WriteEpa1(MemoryStream& out) {
  const Epa1Image& epa = workspace.epa1Image;
  const int across = CellsAcross();
  const int down = CellsDown();
  const std::uint8_t size[2] = {static_cast<std::uint8_t>(across), static_cast<std::uint8_t>(down)};
  out.Write(size, 2);
  for (int r = 0; r < down; ++r) out.Write(epa.attributes[r], across);
  for (int r = 0; r < down; ++r) out.Write(epa.glyphs[r], static_cast<std::size_t>(across) * kEpa1CellHeight);
  out.Write(epa.trailer, sizeof epa.trailer);
}

void Epa1ToPixels() {
  const Epa1Image& epa = workspace.epa1Image;
  workspace.bmpImage.info.biHeight = epa.cellsDown * kEpa1CellHeight;
  workspace.bmpImage.info.biWidth = epa.cellsAcross * kEpa1CellWidth;
  const int across = CellsAcross();
  const int down = CellsDown();
  for (int r = 0; r < down; ++r) {
    for (int c = 0; c < across; ++c) {
      const std::uint8_t attribute = epa.attributes[r][c];
      const std::uint8_t foreground = MapColorIndex(attribute & 0x0F);
      const std::uint8_t background = MapColorIndex(attribute >> 4);
      for (int y = 0; y < kEpa1CellHeight; ++y) {
        const std::uint8_t glyph = epa.glyphs[r][c][y];
        std::uint8_t* out = &workspace.PixelGrid[r * kEpa1CellHeight + y][c * kEpa1CellWidth];
        for (int x = 0; x < kEpa1CellWidth; ++x) out[x] = (glyph & (0x80 >> x)) ? foreground : background;
      }
    }
  }
  std::memcpy(workspace.WorkingPalette, DefaultPalette, sizeof workspace.WorkingPalette);
}

void Epa1FromPixels(CodecHost& host) {
  Epa1Image& epa = workspace.epa1Image;
  workspace.codecFailed = false;
  const std::int32_t width = workspace.bmpImage.info.biWidth;
  const std::int32_t height = workspace.bmpImage.info.biHeight;
  // The commands never convert a picture the tables cannot hold; should one
  // arrive all the same it is refused rather than cut.
  if (width <= 0 || height <= 0 || width > kEpa1MaxAcross * kEpa1CellWidth ||
      height > kEpa1MaxDown * kEpa1CellHeight) {
    host.ShowMessage(messages::kCantConvertToEpa1, MessageKind::Information, kButtonOk);
    host.ResetEpaSide();
    workspace.codecFailed = true;
    return;
  }
  epa.cellsDown = static_cast<std::uint8_t>((height + kEpa1CellHeight - 1) / kEpa1CellHeight);
  epa.cellsAcross = static_cast<std::uint8_t>((width + kEpa1CellWidth - 1) / kEpa1CellWidth);

  for (int r = 0; r < epa.cellsDown; ++r) {
    for (int c = 0; c < epa.cellsAcross; ++c) {
      // Which EPA colour numbers the cell's 112 pixels use, one bit each.
      unsigned used = 0;
      for (int y = 0; y < kEpa1CellHeight; ++y) {
        const std::uint8_t* in = &workspace.PixelGrid[r * kEpa1CellHeight + y][c * kEpa1CellWidth];
        for (int x = 0; x < kEpa1CellWidth; ++x) used |= 1u << MapColorIndex(in[x]);
      }
      if (__builtin_popcount(used) > 2) {
        ReportBlock(messages::kMoreThanTwoColors, c, r, host);
        return;
      }
      // The higher number is the foreground, the other one (or black) the background.
      const int foreground = 31 - __builtin_clz(used);
      const unsigned rest = used & ~(1u << foreground);
      const int background = rest != 0 ? 31 - __builtin_clz(rest) : 0;
      if (background >= 8) {
        ReportBlock(messages::kTwoBrightColors, c, r, host);
        return;
      }
      epa.attributes[r][c] = static_cast<std::uint8_t>(background * 16 + foreground);
      for (int y = 0; y < kEpa1CellHeight; ++y) {
        const std::uint8_t* in = &workspace.PixelGrid[r * kEpa1CellHeight + y][c * kEpa1CellWidth];
        std::uint8_t bits = 0;
        for (int x = 0; x < kEpa1CellWidth; ++x) {
          if (MapColorIndex(in[x]) == foreground) bits |= static_cast<std::uint8_t>(0x80 >> x);
        }
        epa.glyphs[r][c][y] |= bits;
      }
    }
  }
  workspace.codecFailed = false;
}

std::vector<Epa1CellProblem> FindEpa1CellProblems() {
  std::vector<Epa1CellProblem> problems;
  const std::int32_t width = workspace.bmpImage.info.biWidth;
  const std::int32_t height = workspace.bmpImage.info.biHeight;
  if (width <= 0 || height <= 0 || width > kEpa1MaxAcross * kEpa1CellWidth ||
      height > kEpa1MaxDown * kEpa1CellHeight) {
    return problems;
  }
  const int down = (height + kEpa1CellHeight - 1) / kEpa1CellHeight;
  const int across = (width + kEpa1CellWidth - 1) / kEpa1CellWidth;
  for (int r = 0; r < down; ++r) {
    for (int c = 0; c < across; ++c) {
      // The same test as Epa1FromPixels, on EPA colour numbers.
      unsigned used = 0;
      for (int y = 0; y < kEpa1CellHeight; ++y) {
        const std::uint8_t* in = &workspace.PixelGrid[r * kEpa1CellHeight + y][c * kEpa1CellWidth];
        for (int x = 0; x < kEpa1CellWidth; ++x) used |= 1u << MapColorIndex(in[x]);
      }
      const int count = __builtin_popcount(used);
      const int foreground = 31 - __builtin_clz(used);
      const unsigned rest = used & ~(1u << foreground);
      const bool twoBright = count == 2 && rest != 0 && 31 - __builtin_clz(rest) >= 8;
      if (count <= 2 && !twoBright) continue;
      Epa1CellProblem problem;
      problem.column = c;
      problem.row = r;
      problem.moreThanTwoColors = count > 2;
      for (int grid = 0; grid < 16; ++grid) {
        if (used & (1u << MapColorIndex(static_cast<std::uint8_t>(grid)))) problem.colors.push_back(grid);
      }
      problems.push_back(problem);
    }
  }
  return problems;
}

}  // namespace vexillor
