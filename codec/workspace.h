// The process-wide image workspace: fixed buffers sized for the largest logo
// (640 x 480), the pixel grid every conversion passes through, the picture
// records of the three formats, the two file-image streams and the flags the
// commands test. Nothing here is allocated per picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/memory_stream.h"

namespace vexillor {

constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;
constexpr int kBmpRowBytes = kMaxWidth / 2;  // 320: two 4-bit pixels per byte
constexpr int kEpa2PlaneBytes = kMaxWidth / 8;  // 80: eight pixels per byte
constexpr int kEpa1MaxAcross = 17;
constexpr int kEpa1MaxDown = 9;
constexpr int kEpa1CellWidth = 8;
constexpr int kEpa1CellHeight = 14;
constexpr int kEpa1TrailerSize = 70;

struct RgbColor {
  std::uint8_t red, green, blue;
};

// The 16 standard colours; PixelGrid indices follow this order.
extern const RgbColor DefaultPalette[16];

// 14-byte BMP file header and 40-byte info header, held as fields; the byte
// layout is produced and parsed explicitly (little-endian) by the BMP module.
struct BmpFileHeader {
  std::uint16_t bfType;
  std::uint32_t bfSize;
  std::uint16_t bfReserved1;
  std::uint16_t bfReserved2;
  std::uint32_t bfOffBits;
};

struct BmpInfoHeader {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};

constexpr int kBmpFileHeaderSize = 14;
constexpr int kBmpInfoHeaderSize = 40;

// The 4-bit bitmap record. Rows are held top row first (row 0 = top),
// left pixel in the high nibble.
struct BmpImage {
  BmpFileHeader file;
  BmpInfoHeader info;
  std::uint8_t palette[16][4];  // blue, green, red, reserved
  std::uint8_t rows[kMaxHeight][kBmpRowBytes];
};

struct Epa1Image {
  std::uint8_t cellsAcross;
  std::uint8_t cellsDown;
  std::uint8_t attributes[kEpa1MaxDown][kEpa1MaxAcross];  // high nibble background, low foreground
  std::uint8_t glyphs[kEpa1MaxDown][kEpa1MaxAcross][kEpa1CellHeight];
  std::uint8_t trailer[kEpa1TrailerSize];
};

struct Epa2Image {
  std::uint8_t magic[4];  // "AWBM"
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t planes[kMaxHeight][4][kEpa2PlaneBytes];  // plane k holds bit k of each index
  std::uint8_t tag[4];  // "RGB "
  std::uint8_t palette[16][3];  // entry j: blue, green, red of grid index MapColorIndex(j), 0..63
};

// On Linux the workspace's buffers begin on a 2 MiB boundary, so that the
// system can bring them all in as one huge page (see workspace.cpp).
#if defined(__linux__)
constexpr std::size_t kBufferBlockAlignment = std::size_t{2} << 20;
#else
constexpr std::size_t kBufferBlockAlignment = 1;
#endif

// Room for the file image of the largest logo in either format: a 640 x 480
// 4-bit bitmap is 153,718 bytes with the 40-byte header (a little more with
// the longer ones), an EPA 2.0 file 153,660. A larger file moves the stream
// to memory of its own.
constexpr std::size_t kFileImageRoom = 160 * 1024;

struct ImageWorkspace {
  MemoryStream bmpStream{bmpFileImage, sizeof bmpFileImage};
  MemoryStream epaStream{epaFileImage, sizeof epaFileImage};

  bool epaUnsaved = false;
  bool bmpUnsaved = false;
  bool codecFailed = false;
  std::string epaVersion;  // "1.0", "2.0" or empty before the first EPA picture
  std::string pendingFile;
  bool hasPendingFile = false;

  alignas(kBufferBlockAlignment) std::uint8_t PixelGrid[kMaxHeight][kMaxWidth];
  RgbColor WorkingPalette[16];
  BmpImage bmpImage;
  Epa1Image epa1Image;
  Epa2Image epa2Image;
  std::uint8_t bmpFileImage[kFileImageRoom];
  std::uint8_t epaFileImage[kFileImageRoom];
};

// The one workspace of the process. Static storage, so its buffers start as zeros.
extern ImageWorkspace workspace;

// Swaps bits 0 and 2 of a 4-bit colour: EPA 1.0 colour numbers <-> grid indices.
inline std::uint8_t MapColorIndex(unsigned value) {
  return static_cast<std::uint8_t>((value & 0x0A) | ((value & 1) << 2) | ((value >> 2) & 1));
}

// Zeros the working palette and the whole pixel grid, nothing else.
void ClearPixelGrid();

// Resets the bitmap record to an empty 4-bit header in the standard colours.
void InitBmpHeader();

}  // namespace vexillor
