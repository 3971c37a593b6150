#include "bios/builtin_logo.h"

#include <algorithm>

namespace vexillor::bios {
namespace {

constexpr std::size_t kSegment = 0x10000;  // the E000 segment the code reads the block from
constexpr int kAny = -1;

// Where `pattern` (kAny matching any byte) first occurs in `code` from
// `from` on, or code.size().
std::size_t Find(const std::vector<std::uint8_t>& code, const std::vector<int>& pattern, std::size_t from = 0) {
  if (code.size() < pattern.size()) return code.size();
  for (std::size_t at = from; at + pattern.size() <= code.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < pattern.size() && same; ++k) {
      same = pattern[k] == kAny || code[at + k] == static_cast<std::uint8_t>(pattern[k]);
    }
    if (same) return at;
  }
  return code.size();
}

// The routine that writes one cell of the logo (int 10h AH=09h, one
// character): its attribute the first band's, or the second's on the last
// text row (cmp dh,6) ...
const std::vector<int> kLastRowWriter = {0xB4, 0x09, 0xB9, 0x01, 0x00, 0xB3, kAny, 0x90, 0x90,
                                         0x80, 0xFE, 0x06, 0x75, 0x04, 0xB3, kAny, 0x90, 0x90};
constexpr std::size_t kLastRowFirst = 6, kLastRowSecond = 15;
// ... or the second's on the text rows named by the nibbles of the byte
// after the height (mov cl,cs:[block+3], compared with dh low and high).
const std::vector<int> kNibbleWriter = {0xB4, 0x09, 0xB3, kAny, 0x90, 0x90, 0x2E, 0x8A, 0x0E, kAny, kAny, 0x8A,
                                        0xE9, 0x80, 0xE1, 0x0F, 0xC0, 0xED, 0x04, 0x3A, 0xF1, 0x74, 0x08, 0x3A,
                                        0xF5, 0x74, 0x04, 0xB3, kAny, 0x90, 0x90};
constexpr std::size_t kNibbleSecond = 3, kNibbleRowsAt = 9, kNibbleFirst = 28;

std::vector<int> LeaSi(std::size_t offset) {
  return {0x8D, 0x36, static_cast<int>(offset & 0xFF), static_cast<int>((offset >> 8) & 0xFF)};
}

// The loop that writes the 17 x 6 cells (text row 1 on, characters from
// 80h): column COL, 17 a row, each by a call to the cell writer.
const std::vector<int> kCellLoop = {0xB2, kAny, 0xB9, 0x11, 0x00, 0x51, 0xE8, kAny, kAny};
constexpr std::size_t kCellLoopColumn = 1, kCellLoopCall = 6;

// The cell writer is found from the loop that calls it; its first bytes
// (the cursor placed with int 10h AH=02h, variant A also skipping two
// characters) come before one of the two shapes above. Where the loop calls
// a board's own code first, which calls on to the writer, the one writer of
// the code is taken.
void FindCellWriter(const std::vector<std::uint8_t>& code, BuiltinLogo& logo) {
  const std::size_t loop = Find(code, kCellLoop);
  if (loop == code.size()) return;
  const std::size_t target =
      (loop + kCellLoopCall + 3 + (code[loop + kCellLoopCall + 1] | (code[loop + kCellLoopCall + 2] << 8))) & 0xFFFF;
  if (target >= code.size()) return;
  logo.cellLoop = loop;
  logo.column = code[loop + kCellLoopColumn];
  std::size_t from = target;
  std::vector<std::uint8_t> writer(code.begin() + static_cast<std::ptrdiff_t>(target),
                                   code.begin() + static_cast<std::ptrdiff_t>(std::min(code.size(), target + 0x40)));
  if (Find(writer, kNibbleWriter) == writer.size() && Find(writer, kLastRowWriter) == writer.size()) {
    from = 0;
    writer = code;
  }
  const std::size_t nibbles = Find(writer, kNibbleWriter);
  const std::size_t lastRow = Find(writer, kLastRowWriter);
  if (from == 0 && (Find(writer, kNibbleWriter, nibbles + 1) < writer.size() ||
                    Find(writer, kLastRowWriter, lastRow + 1) < writer.size())) {
    return;  // more than one: which is the logo's cannot be told
  }
  if (logo.rowNibbles && nibbles < writer.size() &&
      (writer[nibbles + kNibbleRowsAt] | (writer[nibbles + kNibbleRowsAt + 1] << 8)) == ((logo.block + 3) & 0xFFFF)) {
    logo.cellWriter = from == 0 ? nibbles : target + nibbles;
    logo.firstAttributeAt = logo.cellWriter + kNibbleFirst;
    logo.secondAttributeAt = logo.cellWriter + kNibbleSecond;
  } else if (!logo.rowNibbles && lastRow < writer.size()) {
    logo.cellWriter = from == 0 ? lastRow : target + lastRow;
    logo.firstAttributeAt = logo.cellWriter + kLastRowFirst;
    logo.secondAttributeAt = logo.cellWriter + kLastRowSecond;
  } else {
    return;
  }
  logo.firstAttribute = code[logo.firstAttributeAt];
  logo.secondAttribute = code[logo.secondAttributeAt];
}

// The small Award logo's glyphs follow the block; the code copies them into
// the first five character glyphs: lea si,[glyphs]; mov bl,5; mov cx,HEIGHT.
void FindSmallGlyphs(const std::vector<std::uint8_t>& code, BuiltinLogo& logo) {
  const std::size_t glyphs = logo.block + 4 + logo.codeSize;
  std::vector<int> loader = LeaSi(glyphs);
  loader.insert(loader.end(), {0xB3, kSmallLogoGlyphs, 0xB9, kAny, 0x00});
  const std::size_t at = Find(code, loader);
  if (at == code.size()) return;
  const int height = code[at + 7];
  if ((height != 13 && height != 14) || glyphs + std::size_t{kSmallLogoGlyphs} * height > code.size()) return;
  logo.smallGlyphs = glyphs;
  logo.smallGlyphHeight = height;
}

}  // namespace

bool BuiltinLogo::SecondBand(int row) const {
  if (!rowNibbles) return row == kBuiltinCellRows - 1;
  const int textRow = row + 1;
  return textRow == (secondRows & 0x0F) || textRow == (secondRows >> 4);
}

bool UnpackBuiltinRows(const std::uint8_t* data, std::size_t available, std::size_t size,
                       std::vector<std::uint8_t>& rows, std::size_t& used) {
  rows.clear();
  std::size_t at = 0;
  while (rows.size() < size) {
    if (at >= available) return false;
    const std::uint8_t byte = data[at++];
    if (byte != 0) {
      rows.push_back(byte);
      continue;
    }
    if (at >= available) return false;
    const std::size_t run = data[at++];
    if (rows.size() + run > size) return false;
    rows.insert(rows.end(), run, 0);
  }
  used = at;
  return true;
}

std::vector<std::uint8_t> PackBuiltinRows(const std::vector<std::uint8_t>& rows) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < rows.size();) {
    if (rows[i] != 0) {
      out.push_back(rows[i++]);
      continue;
    }
    std::size_t run = 0;
    while (i < rows.size() && rows[i] == 0 && run < 255) {
      ++run;
      ++i;
    }
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(run));
  }
  return out;
}

bool FindBuiltinLogo(const std::vector<std::uint8_t>& code, BuiltinLogo& logo) {
  const std::size_t segment = std::min(code.size(), kSegment);
  for (std::size_t at = Find(code, {0x8D, 0x36, kAny, kAny}); at < code.size();
       at = Find(code, {0x8D, 0x36, kAny, kAny}, at + 1)) {
    const std::size_t block = code[at + 2] | (code[at + 3] << 8);
    if (block + 4 > segment || code[block] != kBuiltinLogoWidth || code[block + 1] != 0 ||
        code[block + 2] != kBuiltinLogoHeight) {
      continue;
    }
    BuiltinLogo found;
    found.block = block;
    found.reference = at;
    found.rowNibbles = code[block + 3] != 0;
    found.secondRows = code[block + 3];
    if (!UnpackBuiltinRows(&code[block + 4], segment - block - 4, kBuiltinPictureBytes, found.rows, found.codeSize)) {
      continue;
    }
    FindCellWriter(code, found);
    FindSmallGlyphs(code, found);
    logo = found;
    return true;
  }
  return false;
}

std::vector<std::uint8_t> BuiltinLogoAsEpa1(const std::vector<std::uint8_t>& code, const BuiltinLogo& logo) {
  std::vector<std::uint8_t> file = {kBuiltinRowBytes, kBuiltinCellRows};
  for (int row = 0; row < kBuiltinCellRows; ++row) file.insert(file.end(), kBuiltinRowBytes, logo.Attribute(row));
  for (int row = 0; row < kBuiltinCellRows; ++row) {
    for (int column = 0; column < kBuiltinRowBytes; ++column) {
      for (int y = 0; y < 14; ++y) {
        file.push_back(logo.rows[static_cast<std::size_t>(row * 14 + y) * kBuiltinRowBytes + column]);
      }
    }
  }
  for (int glyph = 0; glyph < kSmallLogoGlyphs; ++glyph) {
    for (int y = 0; y < 14; ++y) {
      const bool held = logo.smallGlyphs != 0 && y < logo.smallGlyphHeight;
      file.push_back(held ? code[logo.smallGlyphs + static_cast<std::size_t>(glyph * logo.smallGlyphHeight + y)] : 0);
    }
  }
  return file;
}

std::string AttributeName(std::uint8_t attribute) {
  static const char* const kNames[16] = {"black", "blue",       "green",       "cyan",       "red",      "magenta",
                                         "brown", "light grey", "dark grey",   "light blue", "light green",
                                         "light cyan", "light red", "light magenta", "yellow", "white"};
  return std::string(kNames[attribute & 0x0F]) + " on " + kNames[(attribute >> 4) & 0x07] +
         ((attribute & 0x80) ? " (blinking)" : "");
}

}  // namespace vexillor::bios
