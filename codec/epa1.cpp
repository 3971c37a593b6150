// EPA 1.0: a picture of 8 x 14 character cells, one attribute byte (background
// in the high nibble, foreground in the low one, EPA colour numbers) and a
// 14-byte glyph per cell, followed by a fixed 70-byte trailer.
#include <cstring>

#include "codec/bit_matrix.h"
#include "codec/codec.h"
#include "codec/messages.h"
#include "codec/paths.h"
#include "codec/vector_width.h"

namespace vexillor {

const std::uint8_t Epa1Trailer[kEpa1TrailerSize] = {
    0x07, 0x1F, 0x1F, 0x3F, 0x3F, 0x7F, 0x7F, 0x7F, 0x3F, 0x3F, 0x1F, 0x1F, 0x07, 0x00,
    0x80, 0xE0, 0xE0, 0xF0, 0xF0, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0, 0xE0, 0x80, 0x00,
    0x00, 0x0E, 0x1D, 0x3D, 0x7B, 0xFB, 0x07, 0x07, 0x0F, 0x0F, 0x1E, 0x18, 0x20, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xC7, 0x03, 0x03, 0x03, 0x01, 0x00,
    0x00, 0xE0, 0xE0, 0xE0, 0xC0, 0xC0, 0xC0, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00,
};

// Levels 0, 85, 170 and 255 as the EGA draws them; colour 6 is brown, not
// dark yellow.
const RgbColor EgaPalette[16] = {
    {0, 0, 0},      {0, 0, 170},     {0, 170, 0},     {0, 170, 170},   {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},  {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

namespace {

// The record never holds more cells than its tables; the bounds only guard them.
int CellsAcross() {
  return workspace.epa1Image.cellsAcross < kEpa1MaxAcross ? workspace.epa1Image.cellsAcross : kEpa1MaxAcross;
}
int CellsDown() {
  return workspace.epa1Image.cellsDown < kEpa1MaxDown ? workspace.epa1Image.cellsDown : kEpa1MaxDown;
}

// The two header bytes from the start of the EPA stream: cells across, down.
void ReadCellCounts() {
  workspace.codecFailed = false;
  workspace.epaStream.Seek(0);
  workspace.epaStream.Read(&workspace.epa1Image.cellsAcross, 1);
  workspace.epaStream.Read(&workspace.epa1Image.cellsDown, 1);
}

// The attribute rows, then the glyph rows, of as many cells as the record's
// header says, from where the EPA stream stands.
void ReadCellTables() {
  Epa1Image& epa = workspace.epa1Image;
  const int across = CellsAcross();
  for (int r = 0; r < CellsDown(); ++r) workspace.epaStream.Read(epa.attributes[r], across);
  for (int r = 0; r < CellsDown(); ++r) {
    workspace.epaStream.Read(epa.glyphs[r], static_cast<std::size_t>(across) * kEpa1CellHeight);
  }
}

// Eight pixels of a cell row are one 64-bit word, pixel x in byte x.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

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

// Packing reads a whole row of cells at once: each of its 14 pixel rows is
// 136 contiguous bytes of the grid, the 17 cells side by side, so every step
// runs along whole rows and vectorises; only the final choices are per cell.
// The pixel scan covers kCells >= 17 cells (the grid is 640 wide) and the
// per-cell step kLanes >= kCells, as many as make their loops whole vectors
// of the width they are compiled for; the cells beyond 17 are computed and
// ignored (lanes beyond kCells work on zeros).
template <int kCells, int kLanes>
struct CellRowScan {
  static constexpr int kBytes = kCells * kEpa1CellWidth;
  static constexpr int kLaneBytes = kLanes * kEpa1CellWidth;
  // Byte x of a cell is pixel column x.
  alignas(64) std::uint8_t first[kLaneBytes];   // the cell's top-left pixel (its first colour)
  alignas(64) std::uint8_t any[kLaneBytes];     // OR of the column's differences from it
  alignas(64) std::uint8_t same[kLaneBytes];    // AND of its non-zero differences (0x0F for none)
  alignas(64) std::uint8_t top[kLaneBytes];     // bit y: pixel row y (0..7) is not the first colour
  alignas(64) std::uint8_t bottom[kLaneBytes];  // bit y - 8: the same for pixel rows 8..13
};

// The 14 pixel rows into the scan, byte column by byte column (the compiler
// unrolls the rows and runs the columns as vectors, the running values held
// in registers). A difference is the pixel xor the first colour; a cell
// keeps the two-colour rule exactly when all its non-zero differences are
// one value, that is when their OR equals their AND.
template <int kCells, int kLanes>
__attribute__((always_inline)) inline void ScanCellRow(int r, CellRowScan<kCells, kLanes>& scan) {
  constexpr int kBytes = CellRowScan<kCells, kLanes>::kBytes;
  const std::uint8_t(*rows)[kMaxWidth] = &workspace.PixelGrid[r * kEpa1CellHeight];
  for (int c = 0; c < kCells; ++c) {
    std::uint64_t first;
    std::memcpy(&first, rows[0] + c * kEpa1CellWidth, 8);
    first = (first & 0x0F) * kEveryByte;
    std::memcpy(scan.first + c * kEpa1CellWidth, &first, 8);
  }
  for (int i = 0; i < kBytes; ++i) {
    const std::uint8_t first = scan.first[i];
    std::uint8_t any = 0, same = 0x0F, top = 0, bottom = 0;
    for (int y = 0; y < kEpa1CellHeight; ++y) {
      const std::uint8_t difference = static_cast<std::uint8_t>((rows[y][i] & 0x0F) ^ first);
      const std::uint8_t zero = difference == 0 ? 0xFF : 0x00;
      any = static_cast<std::uint8_t>(any | difference);
      same = static_cast<std::uint8_t>(same & (difference | (zero & 0x0F)));
      const std::uint8_t differs = static_cast<std::uint8_t>(~zero & (1u << (y & 7)));
      if (y < 8) {
        top = static_cast<std::uint8_t>(top | differs);
      } else {
        bottom = static_cast<std::uint8_t>(bottom | differs);
      }
    }
    scan.any[i] = any;
    scan.same[i] = same;
    scan.top[i] = top;
    scan.bottom[i] = bottom;
  }
}

enum class CellFault : std::uint8_t { kNone, kMoreThanTwoColors, kTwoBrightColors };

// A packed row of cells, before it is stored: the 14 glyph bytes of each cell
// one after the other as the record holds them, the attributes, the faults.
template <int kLanes>
struct PackedCellRow {
  std::uint8_t glyphs[kLanes * kEpa1CellHeight];
  std::uint64_t attribute[kLanes];
  std::uint64_t fault[kLanes];  // a CellFault
};

// Per cell: its colours from the scan, the attribute and the glyph. The
// higher colour number is the foreground, the other one (or black) the
// background; glyph bits mark the foreground, so where the first colour is
// the foreground the bits of the differing pixels are inverted. Bit y of byte
// x becomes bit 7 - x of byte y (the glyph order) through a byte swap and the
// 8 x 8 transpose.
template <int kCells, int kLanes>
__attribute__((always_inline)) inline void PackCellRow(const CellRowScan<kCells, kLanes>& scan,
                                                       PackedCellRow<kLanes>& out) {
  std::uint64_t glyphTop[kLanes], glyphBottom[kLanes];
  for (int c = 0; c < kLanes; ++c) {
    std::uint64_t first, any, same, top, bottom;
    std::memcpy(&first, scan.first + c * kEpa1CellWidth, 8);  // whole words: no strided byte loads
    std::memcpy(&any, scan.any + c * kEpa1CellWidth, 8);
    std::memcpy(&same, scan.same + c * kEpa1CellWidth, 8);
    std::memcpy(&top, scan.top + c * kEpa1CellWidth, 8);
    std::memcpy(&bottom, scan.bottom + c * kEpa1CellWidth, 8);
    any |= any >> 32, any |= any >> 16, any |= any >> 8;
    same &= same >> 32, same &= same >> 16, same &= same >> 8;
    first &= 0x0F, any &= 0x0F, same &= 0x0F;
    // Signed: small values, and the compare vector units have.
    const auto mapped = [](std::uint64_t grid) { return std::int64_t{MapColorIndex(static_cast<unsigned>(grid))}; };
    const std::int64_t mappedFirst = mapped(first);
    const std::int64_t mappedSecond = mapped(first ^ any);  // = first's for one colour
    const bool oneColor = any == 0;
    const std::int64_t foreground = mappedFirst > mappedSecond ? mappedFirst : mappedSecond;
    const std::int64_t background = oneColor ? 0 : (mappedFirst > mappedSecond ? mappedSecond : mappedFirst);
    const bool more = !oneColor && any != same;
    out.fault[c] = static_cast<std::uint64_t>(more ? CellFault::kMoreThanTwoColors
                                              : background >= 8 ? CellFault::kTwoBrightColors
                                                                : CellFault::kNone);
    out.attribute[c] = static_cast<std::uint64_t>(background * 16 + foreground);
    const std::uint64_t invert = foreground == mappedFirst ? ~std::uint64_t{0} : 0;
    glyphTop[c] = TransposeBits8x8(__builtin_bswap64(top)) ^ invert;
    glyphBottom[c] = TransposeBits8x8(__builtin_bswap64(bottom)) ^ (invert & 0x0000FFFFFFFFFFFFull);
  }
  // Bytes 6..13 of a cell first (bytes 6 and 7 zero), then 0..7 over them.
  for (int c = 0; c < kLanes; ++c) {
    const std::uint64_t bottom = glyphBottom[c] << 16;
    std::memcpy(out.glyphs + c * kEpa1CellHeight + 6, &bottom, 8);
    std::memcpy(out.glyphs + c * kEpa1CellHeight, &glyphTop[c], 8);
  }
}

// Every cell of the record's size, a row of cells at a time, into attributes
// and glyphs (glyph bits are added to what the record holds); stops at the
// first cell that breaks the two-colour rule and names it, the cells before
// it stored.
template <int kCells, int kLanes>
__attribute__((always_inline)) inline CellFault PackCells(Epa1Image& epa, int& column, int& row) {
  static_assert(kCells >= kEpa1MaxAcross && kLanes >= kCells, "the scan covers every cell of a row");
  using Scan = CellRowScan<kCells, kLanes>;
  Scan scan;
  PackedCellRow<kLanes> packed;
  for (auto* lanes : {scan.first, scan.any, scan.same, scan.top, scan.bottom}) {
    std::memset(lanes + Scan::kBytes, 0, Scan::kLaneBytes - Scan::kBytes);
  }
  const int across = CellsAcross();
  const int down = CellsDown();
  for (int r = 0; r < down; ++r) {
    ScanCellRow(r, scan);
    PackCellRow(scan, packed);
    int stored = 0;
    while (stored < across && packed.fault[stored] == static_cast<std::uint64_t>(CellFault::kNone)) ++stored;
    for (int c = 0; c < stored; ++c) epa.attributes[r][c] = static_cast<std::uint8_t>(packed.attribute[c]);
    auto* glyphs = reinterpret_cast<std::uint8_t*>(&epa.glyphs[r]);
    for (int i = 0; i < stored * kEpa1CellHeight; ++i) glyphs[i] = static_cast<std::uint8_t>(glyphs[i] | packed.glyphs[i]);
    if (stored < across) {
      column = stored, row = r;
      return static_cast<CellFault>(packed.fault[stored]);
    }
  }
  return CellFault::kNone;
}

VEXILLOR_TARGET_AVX2 CellFault PackCellsAvx2(Epa1Image& epa, int& column, int& row) {
  return PackCells<18, 20>(epa, column, row);
}
VEXILLOR_TARGET_AVX512 CellFault PackCellsAvx512(Epa1Image& epa, int& column, int& row) {
  return PackCells<20, 24>(epa, column, row);
}
CellFault PackCellsBaseline(Epa1Image& epa, int& column, int& row) { return PackCells<18, 18>(epa, column, row); }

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
  ReadCellCounts();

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

  ReadCellTables();
}

std::size_t Epa1CellsEnd(unsigned across, unsigned down) {
  return 2 + std::size_t{across} * down * (1 + kEpa1CellHeight);
}

std::size_t ShortEpa1CellBytes(const std::uint8_t* bytes, std::size_t count) {
  if (count < 2 || bytes[0] != kEpa1MaxAcross || bytes[1] < 1 || bytes[1] >= 6) return 0;
  const std::size_t cells = Epa1CellsEnd(bytes[0], bytes[1]);
  return count >= cells && count < EpaMinFileSize ? cells : 0;
}

void ReadShortEpa1FromStream() {
  ReadCellCounts();
  ReadCellTables();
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
  CellFault fault = CellFault::kNone;
  CallWidest([&] { fault = PackCellsAvx512(epa, column, row); }, [&] { fault = PackCellsAvx2(epa, column, row); },
             [&] { fault = PackCellsBaseline(epa, column, row); });
  switch (fault) {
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
