// Windows bitmaps: reading the header and rows of a 1- or 4-bit bitmap into the
// bitmap record, the acceptance rules of Open BMP, the unpacking into the pixel
// grid and the 4-bit rendering every EPA picture is shown and exported as.
#include <cstring>

#include "codec/bytes.h"
#include "codec/codec.h"
#include "codec/messages.h"
#include "codec/paths.h"
#include "codec/vector_width.h"

namespace vexillor {
namespace {

constexpr int kHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;  // 54
constexpr std::uint32_t kRenderedOffBits = kHeadersSize + 16 * 4;      // 118

void PutHeaders(const BmpImage& bmp, std::uint8_t* p) {
  bytes::Put16(p + 0, bmp.file.bfType);
  bytes::Put32(p + 2, bmp.file.bfSize);
  bytes::Put16(p + 6, bmp.file.bfReserved1);
  bytes::Put16(p + 8, bmp.file.bfReserved2);
  bytes::Put32(p + 10, bmp.file.bfOffBits);
  const BmpInfoHeader& i = bmp.info;
  bytes::Put32(p + 14, i.biSize);
  bytes::Put32(p + 18, static_cast<std::uint32_t>(i.biWidth));
  bytes::Put32(p + 22, static_cast<std::uint32_t>(i.biHeight));
  bytes::Put16(p + 26, i.biPlanes);
  bytes::Put16(p + 28, i.biBitCount);
  bytes::Put32(p + 30, i.biCompression);
  bytes::Put32(p + 34, i.biSizeImage);
  bytes::Put32(p + 38, static_cast<std::uint32_t>(i.biXPelsPerMeter));
  bytes::Put32(p + 42, static_cast<std::uint32_t>(i.biYPelsPerMeter));
  bytes::Put32(p + 46, i.biClrUsed);
  bytes::Put32(p + 50, i.biClrImportant);
}

void GetHeaders(const std::uint8_t* p, BmpImage& bmp) {
  bmp.file.bfType = bytes::Get16(p + 0);
  bmp.file.bfSize = bytes::Get32(p + 2);
  bmp.file.bfReserved1 = bytes::Get16(p + 6);
  bmp.file.bfReserved2 = bytes::Get16(p + 8);
  bmp.file.bfOffBits = bytes::Get32(p + 10);
  BmpInfoHeader& i = bmp.info;
  i.biSize = bytes::Get32(p + 14);
  i.biWidth = static_cast<std::int32_t>(bytes::Get32(p + 18));
  i.biHeight = static_cast<std::int32_t>(bytes::Get32(p + 22));
  i.biPlanes = bytes::Get16(p + 26);
  i.biBitCount = bytes::Get16(p + 28);
  i.biCompression = bytes::Get32(p + 30);
  i.biSizeImage = bytes::Get32(p + 34);
  i.biXPelsPerMeter = static_cast<std::int32_t>(bytes::Get32(p + 38));
  i.biYPelsPerMeter = static_cast<std::int32_t>(bytes::Get32(p + 42));
  i.biClrUsed = bytes::Get32(p + 46);
  i.biClrImportant = bytes::Get32(p + 50);
}

void SetDefaultBmpPalette(BmpImage& bmp) {
  for (int i = 0; i < 16; ++i) {
    bmp.palette[i][0] = DefaultPalette[i].blue;
    bmp.palette[i][1] = DefaultPalette[i].green;
    bmp.palette[i][2] = DefaultPalette[i].red;
    bmp.palette[i][3] = 0;
  }
}

// Bytes of one stored row, padded to four bytes, as a 64-bit count so that no
// declared width can overflow it.
std::uint64_t RowStride(std::int64_t width, int bitsPerPixel) {
  if (width <= 0) return 0;
  return static_cast<std::uint64_t>((width * bitsPerPixel + 31) / 32) * 4;
}

// The two row loops of the conversions. Plain byte arithmetic on pointers
// that are declared not to overlap: the compiler turns both into vector
// shifts, masks and (un)packs, which a lookup table or a word-at-a-time trick
// would prevent.

// 320 packed bytes -> 640 grid pixels, the left pixel from the high nibble.
__attribute__((always_inline)) inline void SplitRow(const std::uint8_t* __restrict in, std::uint8_t* __restrict out) {
  for (int j = 0; j < kBmpRowBytes; ++j) {
    out[2 * j] = static_cast<std::uint8_t>(in[j] >> 4);
    out[2 * j + 1] = static_cast<std::uint8_t>(in[j] & 0x0F);
  }
}

// 640 grid pixels (low nibbles) -> 320 packed bytes, the left pixel high.
__attribute__((always_inline)) inline void PackRow(const std::uint8_t* __restrict in, std::uint8_t* __restrict out) {
  for (int j = 0; j < kBmpRowBytes; ++j) {
    out[j] = static_cast<std::uint8_t>((in[2 * j] << 4) | (in[2 * j + 1] & 0x0F));
  }
}

// Every row of the record into the grid, and back; compiled once more for
// each wider vector unit.
__attribute__((always_inline)) inline void SplitAllRows() {
  for (int r = 0; r < kMaxHeight; ++r) SplitRow(workspace.bmpImage.rows[r], workspace.PixelGrid[r]);
}
__attribute__((always_inline)) inline void PackAllRows() {
  for (int r = 0; r < kMaxHeight; ++r) PackRow(workspace.PixelGrid[r], workspace.bmpImage.rows[r]);
}

VEXILLOR_TARGET_AVX2 void SplitAllRowsAvx2() { SplitAllRows(); }
VEXILLOR_TARGET_AVX512 void SplitAllRowsAvx512() { SplitAllRows(); }
VEXILLOR_TARGET_AVX2 void PackAllRowsAvx2() { PackAllRows(); }
VEXILLOR_TARGET_AVX512 void PackAllRowsAvx512() { PackAllRows(); }

}  // namespace

void ReadBmpHeader() {
  BmpImage& bmp = workspace.bmpImage;
  MemoryStream& in = workspace.bmpStream;
  in.Seek(0);
  // What a short file does not deliver keeps its earlier value.
  std::uint8_t raw[kHeadersSize];
  PutHeaders(bmp, raw);
  in.Read(raw, sizeof raw);
  GetHeaders(raw, bmp);
}

bool CheckBmpHeader(const std::string& path, CodecHost& host) {
  const BmpImage& bmp = workspace.bmpImage;
  const std::string name = FileNameOf(path);
  const std::int32_t width = bmp.info.biWidth;
  const std::int32_t height = bmp.info.biHeight;

  auto refuse = [&](const std::string& text, unsigned buttons) {
    host.ArrowCursor();
    host.ShowMessage(text, MessageKind::Error, buttons);
    host.ResetBmpSide();
    workspace.codecFailed = true;
    return false;
  };

  if (bmp.file.bfType != 0x4D42) return refuse(FormatWithName(messages::kNotBitmap, name), kButtonOk);
  if (bmp.info.biCompression != 0) return refuse(FormatWithName(messages::kCompressed, name), kButtonOk);
  if (bmp.info.biBitCount > 4) return refuse(FormatWithName(messages::kTooManyColors, name), kButtonOk);
  if (width < 136 || height < 84) return refuse(FormatWithName(messages::kTooSmall, name), kButtonOk);
  if (width > kMaxWidth || height > kMaxHeight) return refuse(messages::kTooLarge, kButtonYes);

  const bool standard = width == 136 && (height == 84 || height == 126);
  if (!standard && !host.MessagesDisabled()) {
    bool go_on = host.ShowMessage(FormatWithName(messages::kNonStandard, name), MessageKind::Warning,
                                  kButtonYes | kButtonNo) == MessageResult::Yes &&
                 host.ShowMessage(messages::kReallySure, MessageKind::Warning, kButtonYes | kButtonNo) ==
                     MessageResult::Yes;
    if (!go_on) {
      host.ArrowCursor();
      host.ResetBmpSide();
      workspace.codecFailed = true;
      return false;
    }
  }

  if (width > 136 || height > 126) {
    host.ShowMessage(messages::kBitmapNoEpa1, MessageKind::Information, kButtonYes);
    host.SetEpa1Allowed(false);
  } else {
    host.SetEpa1Allowed(true);
  }
  return true;
}

void ReadBmpRows() {
  BmpImage& bmp = workspace.bmpImage;
  MemoryStream& in = workspace.bmpStream;
  std::memset(bmp.rows, 0, sizeof bmp.rows);

  // The palette follows the info header the file declares; most tools today
  // write 108- or 124-byte headers and palettes of only the colours they use.
  const std::uint32_t infoSize = bmp.info.biSize >= 40 && bmp.info.biSize <= 124 ? bmp.info.biSize : 40;
  const std::size_t paletteStart = kBmpFileHeaderSize + infoSize;
  const bool oneBit = bmp.info.biBitCount == 1;
  const std::uint32_t maxEntries = oneBit ? 2 : 16;
  const std::uint32_t entries =
      bmp.info.biClrUsed >= 1 && bmp.info.biClrUsed <= maxEntries ? bmp.info.biClrUsed : maxEntries;
  const std::size_t paletteEnd = paletteStart + entries * 4;

  in.Seek(paletteStart);
  if (oneBit) {
    // The two colours of a one-bit file are not used: set bits become white
    // and clear bits black.
    SetDefaultBmpPalette(bmp);
  } else {
    in.Read(bmp.palette, entries * 4);
  }

  const std::uint32_t offBits = bmp.file.bfOffBits;
  in.Seek(offBits >= paletteEnd && offBits <= in.Size() ? offBits : paletteEnd);

  const int bits = oneBit ? 1 : 4;
  const std::uint64_t stride = RowStride(bmp.info.biWidth, bits);
  const std::int32_t height = bmp.info.biHeight;
  // Rows are stored bottom-up. A row beyond the record's 640 x 480 (which the
  // acceptance rules never let through) is skipped, never stored.
  const std::size_t rowCapacity = oneBit ? 80 : kBmpRowBytes;
  const std::size_t kept = stride < rowCapacity ? static_cast<std::size_t>(stride) : rowCapacity;
  for (std::int64_t r = static_cast<std::int64_t>(height) - 1; r >= 0; --r) {
    if (in.Position() >= in.Size()) break;  // nothing more to deliver
    const std::size_t rowStart = in.Position();
    if (r < kMaxHeight) {
      if (oneBit) {
        std::uint8_t line[80] = {};
        in.Read(line, kept);
        std::uint8_t* out = bmp.rows[r];
        for (int j = 0; j < kBmpRowBytes; ++j) {
          const unsigned c = line[j / 4];
          const int t = 2 * (j % 4);
          out[j] = static_cast<std::uint8_t>(((c >> (7 - t)) & 1 ? 0xF0 : 0) + ((c >> (6 - t)) & 1 ? 0x0F : 0));
        }
      } else {
        in.Read(bmp.rows[r], kept);
      }
    }
    const std::uint64_t next = rowStart + stride;
    in.Seek(next < in.Size() ? static_cast<std::size_t>(next) : in.Size());
  }
}

void BmpToPixels() {
  const BmpImage& bmp = workspace.bmpImage;
  for (int i = 0; i < 16; ++i) {
    workspace.WorkingPalette[i] = RgbColor{bmp.palette[i][2], bmp.palette[i][1], bmp.palette[i][0]};
  }
  CallWidest(SplitAllRowsAvx512, SplitAllRowsAvx2, SplitAllRows);
}

void WriteBmpFileImage(MemoryStream& out) {
  const BmpImage& bmp = workspace.bmpImage;
  std::uint8_t raw[kHeadersSize];
  PutHeaders(bmp, raw);
  out.Write(raw, sizeof raw);
  out.Write(bmp.palette, sizeof bmp.palette);
  // The current size never exceeds the record; the bounds only guard it.
  std::uint64_t stride = RowStride(bmp.info.biWidth, 4);
  if (stride > kBmpRowBytes) stride = kBmpRowBytes;
  const std::int32_t rows = bmp.info.biHeight < kMaxHeight ? bmp.info.biHeight : kMaxHeight;
  if (rows > 0) out.Reserve(out.Size() + static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows));
  for (std::int32_t r = rows - 1; r >= 0; --r) out.Write(bmp.rows[r], static_cast<std::size_t>(stride));
}

void BmpFromPixels(CodecHost& host) {
  BmpImage& bmp = workspace.bmpImage;
  std::memcpy(workspace.WorkingPalette, DefaultPalette, sizeof workspace.WorkingPalette);

  const std::int32_t width = bmp.info.biWidth;
  const std::int32_t height = bmp.info.biHeight;
  bmp.info.biSizeImage = static_cast<std::uint32_t>((static_cast<std::int64_t>(width) + 7) / 8 * 4 * height);
  bmp.file.bfOffBits = kRenderedOffBits;
  bmp.file.bfSize = kRenderedOffBits + bmp.info.biSizeImage;
  SetDefaultBmpPalette(bmp);

  CallWidest(PackAllRowsAvx512, PackAllRowsAvx2, PackAllRows);

  bmp.file.bfType = 0x4D42;
  bmp.file.bfReserved1 = 0;
  bmp.file.bfReserved2 = 0;
  bmp.info.biSize = 40;
  bmp.info.biPlanes = 1;
  bmp.info.biBitCount = 4;
  bmp.info.biCompression = 0;
  bmp.info.biXPelsPerMeter = 2835;
  bmp.info.biYPelsPerMeter = 2835;
  bmp.info.biClrUsed = 0;
  bmp.info.biClrImportant = 0;

  workspace.epaStream.Clear();
  WriteBmpFileImage(workspace.epaStream);
  workspace.epaStream.Seek(0);

  if (!host.ShowEpaRendering()) workspace.codecFailed = true;
}

bool IsLoadableBitmap(const std::uint8_t* image, std::size_t size) {
  if (size < kBmpFileHeaderSize + 12 || bytes::Get16(image) != 0x4D42) return false;
  const std::uint8_t* info = image + kBmpFileHeaderSize;
  const std::uint32_t infoSize = bytes::Get32(info);
  std::int64_t width, height;
  unsigned planes, bitCount, entrySize;
  std::uint32_t compression = 0, colorsUsed = 0;
  if (infoSize == 12) {  // the old OS/2 core header
    width = bytes::Get16(info + 4);
    height = bytes::Get16(info + 6);
    planes = bytes::Get16(info + 8);
    bitCount = bytes::Get16(info + 10);
    entrySize = 3;
  } else if (infoSize >= 40 && infoSize <= 124 && size >= kBmpFileHeaderSize + infoSize) {
    width = static_cast<std::int32_t>(bytes::Get32(info + 4));
    height = static_cast<std::int32_t>(bytes::Get32(info + 8));
    planes = bytes::Get16(info + 12);
    bitCount = bytes::Get16(info + 14);
    compression = bytes::Get32(info + 16);
    colorsUsed = bytes::Get32(info + 32);
    entrySize = 4;
  } else {
    return false;
  }
  if (width <= 0 || height == 0 || planes != 1) return false;
  if (height < 0) height = -height;
  if (width > 32767 || height > 32767) return false;
  switch (bitCount) {
    case 1: case 4: case 8: case 24:
      if (compression != 0) return false;
      break;
    case 16: case 32:
      if (compression != 0 && compression != 3) return false;
      break;
    default:
      return false;
  }
  std::uint64_t entries = 0;
  if (bitCount <= 8) {
    const std::uint64_t full = 1u << bitCount;
    if (colorsUsed > full) return false;
    entries = colorsUsed != 0 ? colorsUsed : full;
  }
  const std::uint64_t paletteEnd = kBmpFileHeaderSize + infoSize + (compression == 3 && infoSize == 40 ? 12 : 0) +
                                   entries * entrySize;
  const std::uint64_t rowsSize = RowStride(width, static_cast<int>(bitCount)) * static_cast<std::uint64_t>(height);
  const std::uint64_t offBits = bytes::Get32(image + 10);
  const std::uint64_t rowsStart = offBits >= paletteEnd && offBits + rowsSize <= size ? offBits : paletteEnd;
  return rowsStart + rowsSize <= size;
}

}  // namespace vexillor
