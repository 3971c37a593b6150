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

// Eight pixels of a cell row are one 64-bit word, pixel x in byte x.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Bit 7 of every byte of `x` (each byte at most 0x0F) that is not zero: adding
// 0x7F carries into bit 7 exactly for the non-zero bytes, and never further.
inline std::uint64_t NonZeroBytes(std::uint64_t x) { return (x + 0x7F7F7F7F7F7F7F7Full) & kHighBits; }

// Entry g: 0xFF in byte x where glyph bit 7 - x of g is set, 0x00 elsewhere.
struct GlyphMasks {
  std::uint64_t mask[256];
  constexpr GlyphMasks() : mask() {
    for (int g = 0; g < 256; ++g) {
      for (int x = 0; x < 8; ++x) {
        if (g & (0x80 >> x)) mask[g] |= std::uint64_t{0xFF} << (8 * x);
      }
    }
  }
};
constexpr GlyphMasks kGlyphMasks;

// Bits 7 of `highBits` (one per byte) gathered into one byte, byte x landing
// on bit 7 - x: after the shift each byte holds 0 or 1, and every partial
// product of the multiply has a bit of its own, so nothing carries.
inline std::uint8_t GatherHighBits(std::uint64_t highBits) {
  return static_cast<std::uint8_t>(((highBits >> 7) * 0x8040201008040201ull) >> 56);
}

// A cell read for packing: the grid colours (low four bits) it uses, and
// for each row the pixels that are not the first colour.
struct Cell {
  unsigned first = 0;
  int second = -1;    // -1: one colour only
  bool more = false;  // three colours or more
  std::uint64_t notFirst[kEpa1CellHeight];  // bit 7 of byte x set where pixel x is not `first`
};

// Without branches per row: every pixel is xor-ed with the first colour; the
// differences, or-ed together byte by byte, make the one difference a
// two-colour cell has (several or-ed together otherwise, which then fail to
// match some pixel).
inline void ReadCell(int r, int c, Cell& cell) {
  std::uint64_t diff[kEpa1CellHeight];
  std::uint64_t first = 0, any = 0;
  for (int y = 0; y < kEpa1CellHeight; ++y) {
    std::uint64_t row;
    std::memcpy(&row, &workspace.PixelGrid[r * kEpa1CellHeight + y][c * kEpa1CellWidth], 8);
    row &= kLowNibbles;
    if (y == 0) first = (row & 0x0F) * kEveryByte;
    diff[y] = row ^ first;
    any |= diff[y];
  }
  any |= any >> 32;
  any |= any >> 16;
  any |= any >> 8;
  const std::uint64_t other = (any & 0x0F) * kEveryByte;
  std::uint64_t stray = 0;
  for (int y = 0; y < kEpa1CellHeight; ++y) {
    cell.notFirst[y] = NonZeroBytes(diff[y]);
    stray |= cell.notFirst[y] & NonZeroBytes(diff[y] ^ other);
  }
  cell.first = static_cast<unsigned>(first & 0x0F);
  cell.second = (any & 0x0F) != 0 ? static_cast<int>(cell.first ^ (any & 0x0F)) : -1;
  cell.more = stray != 0;
}

// Glyph bits mark the foreground: the first colour's pixels or the others.
inline void PutGlyph(const Cell& cell, bool firstIsForeground, std::uint8_t (&glyph)[kEpa1CellHeight]) {
  const std::uint64_t flip = firstIsForeground ? kHighBits : 0;
  for (int y = 0; y < kEpa1CellHeight; ++y) glyph[y] |= GatherHighBits(cell.notFirst[y] ^ flip);
}

enum class CellFault { kNone, kMoreThanTwoColors, kTwoBrightColors };

// Every cell of the record's size, row by row, into attributes and glyphs;
// stops at the first cell that breaks the two-colour rule and names it.
CellFault PackCells(Epa1Image& epa, int& column, int& row) {
  for (int r = 0; r < epa.cellsDown; ++r) {
    for (int c = 0; c < epa.cellsAcross; ++c) {
      Cell cell;
      ReadCell(r, c, cell);
      if (cell.more) {
        column = c, row = r;
        return CellFault::kMoreThanTwoColors;
      }
      // The higher colour number is the foreground, the other one (or black)
      // the background.
      const int first = MapColorIndex(cell.first);
      const int second = cell.second >= 0 ? MapColorIndex(static_cast<unsigned>(cell.second)) : -1;
      const int foreground = first > second ? first : second;
      const int background = second < 0 ? 0 : (first > second ? second : first);
      if (background >= 8) {
        column = c, row = r;
        return CellFault::kTwoBrightColors;
      }
      epa.attributes[r][c] = static_cast<std::uint8_t>(background * 16 + foreground);
      PutGlyph(cell, foreground == first, epa.glyphs[r][c]);
    }
  }
  return CellFault::kNone;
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
      const std::uint64_t foreground = MapColorIndex(attribute & 0x0F) * kEveryByte;
      const std::uint64_t background = MapColorIndex(attribute >> 4) * kEveryByte;
      for (int y = 0; y < kEpa1CellHeight; ++y) {
        // Glyph bit 7 - x chooses the foreground for pixel x.
        const std::uint64_t mask = kGlyphMasks.mask[epa.glyphs[r][c][y]];
        const std::uint64_t pixels = (foreground & mask) | (background & ~mask);
        std::memcpy(&workspace.PixelGrid[r * kEpa1CellHeight + y][c * kEpa1CellWidth], &pixels, 8);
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

  int column = 0, row = 0;
  switch (PackCells(epa, column, row)) {
    case CellFault::kMoreThanTwoColors:
      ReportBlock(messages::kMoreThanTwoColors, column, row, host);
      return;
    case CellFault::kTwoBrightColors:
      ReportBlock(messages::kTwoBrightColors, column, row, host);
      return;
    case CellFault::kNone:
      break;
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
