// The codec operations. They take no picture arguments: they read and write the
// process-wide workspace, and ask or report through the host they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/host.h"
#include "codec/memory_stream.h"
#include "codec/workspace.h"

namespace vexillor {

// ---- EPA, both versions -------------------------------------------------

// Files shorter than this are refused before their contents are looked at
// (it is the size of the smallest EPA 1.0 picture, 17 x 6 cells).
constexpr std::size_t EpaMinFileSize = 1602;

// "2.0" when the first four bytes are "AWBM", otherwise "1.0". Fewer than four
// bytes count as "1.0".
std::string DetectEpaVersion(const std::uint8_t* bytes, std::size_t count);

// ---- EPA 2.0 ----------------------------------------------------------------

// Sets magic and tag, zeros size, planes and palette.
void ClearEpa2();

// Loads the file into epaStream and reads it into the EPA 2.0 record. A read
// error (or a header larger than 640 x 480) is reported, resets the EPA side and
// sets codecFailed. A short file is no error: missing bytes stay zero. A file
// that ends right after its planes gets the standard palette.
void ReadEpa2(const std::string& path, CodecHost& host);

// The reading part of ReadEpa2, on what epaStream already holds; `path` only
// names the file in messages.
void ReadEpa2FromStream(const std::string& path, CodecHost& host);

// 256-colour EPA 2.0 logos, as later firmware holds them: "AWBM", width and
// height, then one byte a pixel, rows top down, then "RGB " and 256 entries
// of red, green and blue in six bits. True when `bytes` is one: told from the
// 16-colour layout by its length (8 + width x height + 4 + 768) and its tag.
bool IsEpa2With256Colours(const std::uint8_t* bytes, std::size_t count);

// Sets the record's palette to the VGA's 16 standard colours (the EGA
// levels), the colours the BIOS draws a logo without a palette block in.
void SetStandardEpa2Palette();

// Where the planes of an EPA 2.0 file of this size end: its palette block,
// when it has one ("RGB " and 48 bytes), starts there.
std::size_t Epa2PlanesEnd(unsigned width, unsigned height);

// False for an EPA 2.0 file that ends right after its planes (no "RGB "
// block): read, it gets the standard colours.
bool Epa2FileHasPalette(const std::uint8_t* bytes, std::size_t count);

// Appends the EPA 2.0 file layout of the record to `out`.
void WriteEpa2(MemoryStream& out);

// Record -> PixelGrid; sets the current picture size.
void Epa2ToPixels();

// PixelGrid, current size and WorkingPalette -> record. Palette entry j
// holds, blue first, the colour of grid index MapColorIndex(j): the order in
// which the BIOS reads it.
void Epa2FromPixels();

// The 8-bit level a VGA DAC shows for a 6-bit value (its low six bits).
std::uint8_t VgaDacLevel(unsigned value6);

// The colour the BIOS shows for each grid index of the EPA 2.0 record's
// picture: palette entry MapColorIndex(index), read as blue, green, red,
// through the DAC. Epa2FromPixels followed by this gives back each working
// palette colour to within its two dropped low bits.
void Epa2ShownColors(RgbColor (&colors)[16]);

// ---- EPA 1.0 on the screen -----------------------------------------------------

// The 16 colours of the EGA screen the BIOS draws an EPA 1.0 logo on, by EPA
// colour number (bit 0 blue, 1 green, 2 red, 3 bright; 6 is brown).
extern const RgbColor EgaPalette[16];

// ---- EPA 1.0 ----------------------------------------------------------------

// The 70 bytes every EPA 1.0 file written by the program ends with.
extern const std::uint8_t Epa1Trailer[kEpa1TrailerSize];

// Zeros sizes, attributes and glyphs; sets the trailer.
void ClearEpa1();

// Loads the file into epaStream and reads it into the EPA 1.0 record, asking
// whether to go on when the header is implausible.
void ReadEpa1(const std::string& path, CodecHost& host);

// The reading part of ReadEpa1, on what epaStream already holds.
void ReadEpa1FromStream(const std::string& path, CodecHost& host);

// Some firmware holds EPA 1.0 logos of fewer than the six rows of cells a
// file the converter opens has (17 x 2 cells, 136 x 28, then the usual 70
// bytes). When `bytes` is such a logo, 17 cells across and 1 to 5 down with
// every cell there, the number of bytes its cells take (header included);
// else 0. Whatever follows them is not part of the picture.
std::size_t ShortEpa1CellBytes(const std::uint8_t* bytes, std::size_t count);

// Where the cells of an EPA 1.0 file of this many cells end (its two header
// bytes, the attributes and the glyphs): the 70 bytes after them start there.
std::size_t Epa1CellsEnd(unsigned across, unsigned down);

// Reads such a logo from epaStream into the EPA 1.0 record as it stands,
// without the converter's question about an implausible header.
void ReadShortEpa1FromStream();

// Appends the EPA 1.0 file layout of the record, with Epa1Trailer, to `out`.
void WriteEpa1(MemoryStream& out);

// Record -> PixelGrid; sets the current size and the standard palette.
void Epa1ToPixels();

// PixelGrid -> record under the two-colour rule; a cell that breaks it is
// reported, resets the EPA side and sets codecFailed.
void Epa1FromPixels(CodecHost& host);

// A cell of the current picture that breaks the two-colour rule of EPA 1.0:
// its column and row (as the block messages count them) and the PixelGrid
// colour indices it uses, lowest first.
struct Epa1CellProblem {
  int column = 0;
  int row = 0;
  bool moreThanTwoColors = false;  // else: two bright colours
  std::vector<int> colors;
};

// Every cell of the current picture (PixelGrid at the current size, at most
// 136 x 126) that Epa1FromPixels would refuse, row by row; nothing changes.
std::vector<Epa1CellProblem> FindEpa1CellProblems();

// ---- BMP ----------------------------------------------------------------------

// Reads the 14-byte file header and 40-byte info header from the start of
// bmpStream; the position is left right after them.
void ReadBmpHeader();

// Applies the acceptance rules to the header just read. Returns true when the
// bitmap is accepted; a refusal has shown its message and reset the BMP side.
bool CheckBmpHeader(const std::string& path, CodecHost& host);

// Reads the palette and the pixel rows that follow the headers in bmpStream,
// honouring the header size, palette length and row offset the file declares.
void ReadBmpRows();

// Bitmap record -> WorkingPalette and PixelGrid.
void BmpToPixels();

// PixelGrid and the current size -> a 4-bit bitmap in the standard colours,
// written into epaStream and shown through the host. Sets codecFailed when the
// host refuses the picture.
void BmpFromPixels(CodecHost& host);

// The file image of the bitmap record as BmpFromPixels writes it, appended to
// `out` (used by BmpFromPixels; tests and tools may call it directly).
void WriteBmpFileImage(MemoryStream& out);

// True when `image` is a bitmap file image a picture object can show: the "BM"
// signature, an info header of 12 or 40 to 124 bytes, a positive width and a
// non-zero height, 1, 4, 8, 16, 24 or 32 bits uncompressed, and the palette and
// rows all present.
bool IsLoadableBitmap(const std::uint8_t* image, std::size_t size);

}  // namespace vexillor
