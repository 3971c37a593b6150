// The Energy Star logo that older Award BIOSes (4.50G to 4.51PG) carry
// inside their system BIOS instead of in a logo module. Its block holds the
// width (a word, 136), the height (84; a byte followed by a byte whose two
// nibbles name the cell rows drawn in the second colour, or a word) and the
// picture in a run-length code: pixel rows top down, 17 bytes a row, the
// leftmost pixel in the most significant bit; a byte other than 0x00 stands
// for itself, 0x00 N for N bytes of 0x00 (runs go on across rows). The glyphs
// of the small Award logo at the top left follow it. The drawing code finds
// the block with `lea si,[block]` (DS = E000, so the offset is the block's
// place in the first 64 KiB of the system BIOS), unpacks it into character
// glyphs and writes them as 17 x 6 cells from text column 60, row 1. Each
// band of cell rows has one attribute, set in the routine that writes the
// cells by `mov bl,ATTR` followed by two nops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexillor::bios {

constexpr int kBuiltinLogoWidth = 136;
constexpr int kBuiltinLogoHeight = 84;
constexpr int kBuiltinRowBytes = kBuiltinLogoWidth / 8;
constexpr std::size_t kBuiltinPictureBytes = std::size_t{kBuiltinRowBytes} * kBuiltinLogoHeight;
constexpr int kBuiltinCellRows = kBuiltinLogoHeight / 14;
constexpr int kSmallLogoGlyphs = 5;

struct BuiltinLogo {
  std::size_t block = 0;      // where the block starts in the system BIOS
  std::size_t reference = 0;  // the `lea si,[block]` that finds it
  // The height is a byte followed by the byte of cell rows in the second
  // colour (two nibbles, 1 for the first cell row); else a word, and the
  // second colour is the last cell row's.
  bool rowNibbles = false;
  std::uint8_t secondRows = 0;  // that byte, as stored
  std::size_t codeSize = 0;     // bytes of run-length code
  std::vector<std::uint8_t> rows;  // the picture: 84 rows of 17 bytes

  // The routine that writes the cells, and the two attributes it sets: the
  // first band's and the second's (0 where no routine of a known shape was
  // found; the attributes are then those measured on every such BIOS).
  std::size_t cellLoop = 0;  // the loop that writes the cells (0: not found)
  int column = 60;           // the text column of the first cell, as the loop sets it
  std::size_t cellWriter = 0;
  std::size_t firstAttributeAt = 0, secondAttributeAt = 0;
  std::uint8_t firstAttribute = 0x0E, secondAttribute = 0x0A;  // yellow on black, light green on black

  // The small Award logo's glyphs: where they start, and how many bytes a
  // glyph has (13 or 14; 0 where the code that loads them was not found).
  std::size_t smallGlyphs = 0;
  int smallGlyphHeight = 0;

  // Whether cell row `row` (0 = the first) has the second band's attribute.
  bool SecondBand(int row) const;
  // The attribute of the cells of cell row `row`.
  std::uint8_t Attribute(int row) const { return SecondBand(row) ? secondAttribute : firstAttribute; }
};

// Looks for the built-in logo in `code` (an unpacked system BIOS, or an
// uncompressed image, whose first 64 KiB are the E000 segment): a `lea si`
// to a block of 136 x 84 whose run-length code unpacks to exactly the
// picture. False when there is none.
bool FindBuiltinLogo(const std::vector<std::uint8_t>& code, BuiltinLogo& logo);

// The run-length code of `rows` (84 rows of 17 bytes): every byte other
// than 0x00 as itself, every run of 0x00 as 0x00 N (at most 255 a pair).
std::vector<std::uint8_t> PackBuiltinRows(const std::vector<std::uint8_t>& rows);

// Unpacks run-length code from `data` until `size` bytes of picture are
// made; false when the code ends first or a run goes past the picture.
// `used` receives the bytes of code read.
bool UnpackBuiltinRows(const std::uint8_t* data, std::size_t available, std::size_t size,
                       std::vector<std::uint8_t>& rows, std::size_t& used);

// The logo as an EPA 1.0 logo file: 17 x 6 cells, each with its band's
// attribute and its 14 rows of the picture, then the small Award logo's
// five glyphs of 14 bytes (a glyph of 13 ends with a 0x00 row), as the bytes
// after the cells of a logo file.
std::vector<std::uint8_t> BuiltinLogoAsEpa1(const std::vector<std::uint8_t>& code, const BuiltinLogo& logo);

// An attribute in words ("yellow on black").
std::string AttributeName(std::uint8_t attribute);

}  // namespace vexillor::bios
