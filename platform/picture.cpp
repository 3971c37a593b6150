/*
 * Keeps a bitmap file image as three byte blocks and turns it into 32-bit pixels for GDI. Loading
 * goes from LoadFromStream to LoadFromBytes, where IsLoadableBitmap must accept the data before
 * LayoutOf computes where its parts lie. SaveToStream puts the blocks back together behind a new
 * file header, while CreateDib rebuilds a header from them and lets SetDIBits convert the rows.
 * DibSection owns the resulting bitmap handle, and its pixel pointer is valid only as long as that
 * bitmap exists.
 */
#include "platform/picture.h"

#include <cstring>

#include "codec/bytes.h"
#include "codec/codec.h"
#include "codec/file_output.h"

namespace vexillor::platform {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kBitFields = 3;

// Where the parts of an accepted bitmap file image lie. The rules are those
// of IsLoadableBitmap, which has already said yes: the palette follows the
// info header (plus the three masks of a bit-field bitmap with a 40-byte
// header), and the rows start at bfOffBits when that is past the palette and
// leaves room for them, else right after the palette.
struct Layout {
  std::size_t infoSize = 0;
  std::size_t paletteBytes = 0;
  std::size_t rowsStart = 0;
  std::size_t rowsSize = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative for top-down rows
  int bitCount = 0;
};

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes. The 64-bit width keeps the product from overflowing.
std::size_t RowBytes(std::int64_t width, int bitCount) {
  return static_cast<std::size_t>((width * bitCount + 31) / 32) * 4;
}

Layout LayoutOf(const std::uint8_t* image, std::size_t size) {
  Layout layout;
  const std::uint8_t* info = image + kFileHeaderSize;
  layout.infoSize = bytes::Get32(info);
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  std::size_t entrySize = 4;
  // A core header has 16-bit sizes, three-byte palette entries and neither a compression nor a
  // colour count field, so those two stay 0 and the palette is taken as full.
  if (layout.infoSize == kCoreHeaderSize) {
    layout.width = bytes::Get16(info + 4);
    layout.height = bytes::Get16(info + 6);
    layout.bitCount = bytes::Get16(info + 10);
    entrySize = 3;
  } else {
    layout.width = static_cast<std::int32_t>(bytes::Get32(info + 4));
    layout.height = static_cast<std::int32_t>(bytes::Get32(info + 8));
    layout.bitCount = bytes::Get16(info + 14);
    compression = bytes::Get32(info + 16);
    colorsUsed = bytes::Get32(info + 32);
  }
  std::size_t entries = 0;
  // A colour count of 0 means the full palette: 4 bits give 16 entries, or 64 bytes at four bytes
  // each. Above 8 bits no colour table is counted.
  if (layout.bitCount <= 8) entries = colorsUsed != 0 ? colorsUsed : (std::size_t{1} << layout.bitCount);
  layout.paletteBytes = entries * entrySize;
  if (compression == kBitFields && layout.infoSize == 40) layout.paletteBytes += 12;
  // Widened before the negation, because the lowest 32-bit value has no positive counterpart.
  const std::int64_t rows = layout.height < 0 ? -static_cast<std::int64_t>(layout.height) : layout.height;
  layout.rowsSize = RowBytes(layout.width, layout.bitCount) * static_cast<std::size_t>(rows);
  const std::size_t paletteEnd = kFileHeaderSize + layout.infoSize + layout.paletteBytes;
  const std::size_t offBits = bytes::Get32(image + 10);
  // The order of the tests matters: size - offBits would wrap if offBits were past the end. With a
  // 40-byte header, no palette and 32 bytes of rows, paletteEnd is 54; an offset of 54 in an
  // 86-byte image just fits, while an offset of 0 falls back to 54.
  layout.rowsStart = offBits >= paletteEnd && offBits <= size && layout.rowsSize <= size - offBits ? offBits : paletteEnd;
  return layout;
}

// The picture as a plain 40-byte-header BITMAPINFO that every GDI call takes:
// core palettes widened to four bytes, bit masks moved behind the header.
struct DisplayInfo {
  BITMAPINFOHEADER header;
  // Must follow the header directly, since the struct is passed as a BITMAPINFO. 256 entries
  // suffice for 8 bits; a bit-field picture puts its three masks in the first 12 bytes instead.
  RGBQUAD colors[256];
};

// A screen-compatible device context for SetDIBits, released when done.
class ScreenContext {
 public:
  ScreenContext() : dc_(GetDC(nullptr)) {}
  ~ScreenContext() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  ScreenContext(const ScreenContext&) = delete;
  ScreenContext& operator=(const ScreenContext&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// The description of a 32-bit top-down (row 0 first) picture.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // The minus sign is what makes the rows top-down; DibSection::Row relies on it to find row y at
  // y * width.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

DibSection::DibSection(int width, int height) {
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info = TopDown32(width, height);
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap_ == nullptr || bits == nullptr) {
    // Deletes a bitmap that came without a pixel pointer. The sizes are set only after success, so
    // a failed section reports 0 x 0.
    Reset();
    return;
  }
  bits_ = static_cast<std::uint32_t*>(bits);
  width_ = width;
  height_ = height;
}

DibSection::DibSection(DibSection&& other) noexcept
    : bitmap_(other.bitmap_), bits_(other.bits_), width_(other.width_), height_(other.height_) {
  // The source must let go of the handle, or both destructors would delete the same bitmap.
  other.bitmap_ = nullptr;
  other.bits_ = nullptr;
  other.width_ = other.height_ = 0;
}

DibSection& DibSection::operator=(DibSection&& other) noexcept {
  // Without this test, assigning a section to itself would delete the bitmap it is about to take
  // over.
  if (this != &other) {
    Reset();
    bitmap_ = other.bitmap_;
    bits_ = other.bits_;
    width_ = other.width_;
    height_ = other.height_;
    other.bitmap_ = nullptr;
    other.bits_ = nullptr;
    other.width_ = other.height_ = 0;
  }
  return *this;
}

DibSection CopyBitmap(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
    return {};
  }
  DibSection copy(info.bmWidth, info.bmHeight);
  if (copy.Empty()) return copy;
  // Asking for 32 bits makes GetDIBits convert from whatever depth the source has.
  BITMAPINFO request = TopDown32(info.bmWidth, info.bmHeight);
  ScreenContext screen;
  const int rows =
      GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(info.bmHeight), copy.Row(0), &request, DIB_RGB_COLORS);
  // A partial read is dropped whole, and the destructor of `copy` frees the section.
  if (rows != info.bmHeight) return {};
  for (int y = 0; y < copy.Height(); ++y) {
    std::uint32_t* row = copy.Row(y);
    // The top byte carries no colour and may hold anything; clearing it lets pixels be compared as
    // whole words. 0xFF112233 becomes 0x00112233.
    for (int x = 0; x < copy.Width(); ++x) row[x] &= 0x00FFFFFF;
  }
  return copy;
}

COLORREF DibSection::Pixel(int x, int y) const {
  if (bitmap_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  // GDI may still have drawing queued, which must reach the memory before it is read directly.
  GdiFlush();
  const std::uint32_t word = Row(y)[x];
  // Swaps red and blue: the word 0x00112233 becomes the COLORREF 0x00332211.
  return RGB((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
}

// Forgets the handle without deleting it, so the destructor leaves the caller's bitmap alone.
HBITMAP DibSection::Release() {
  HBITMAP bitmap = bitmap_;
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
  return bitmap;
}

void DibSection::Reset() {
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

bool Picture::LoadFromStream(const vexillor::MemoryStream& stream) {
  // Also keeps the unsigned subtraction below from wrapping when the position is past the end.
  if (stream.Position() >= stream.Size()) return false;
  return LoadFromBytes(stream.Data() + stream.Position(), stream.Size() - stream.Position());
}

bool Picture::LoadFromBytes(const std::uint8_t* image, std::size_t size) {
  // All checks come before the first member changes, which is how a refused image leaves the
  // current picture intact.
  if (image == nullptr || !IsLoadableBitmap(image, size)) return false;
  const Layout layout = LayoutOf(image, size);
  const std::uint8_t* info = image + kFileHeaderSize;
  info_.assign(info, info + layout.infoSize);
  palette_.assign(info + layout.infoSize, info + layout.infoSize + layout.paletteBytes);
  // Only the computed row bytes are kept. A gap before the rows or extra data after them is
  // dropped, so SaveToStream has to work out a new offset.
  rows_.assign(image + layout.rowsStart, image + layout.rowsStart + layout.rowsSize);
  width_ = layout.width;
  height_ = layout.height < 0 ? -layout.height : layout.height;
  bitCount_ = layout.bitCount;
  return true;
}

void Picture::Clear() {
  info_.clear();
  palette_.clear();
  rows_.clear();
  width_ = height_ = bitCount_ = 0;
}

void Picture::SaveToStream(vexillor::MemoryStream& stream) const {
  if (Empty()) return;
  // For an 8-bit picture with a 40-byte header and 256 colours this is 14 + 40 + 1024 = 1078. The
  // header bytes not set below stay zero from the initialiser.
  const std::size_t offBits = kFileHeaderSize + info_.size() + palette_.size();
  std::uint8_t header[kFileHeaderSize] = {'B', 'M'};
  bytes::Put32(header + 2, static_cast<std::uint32_t>(offBits + rows_.size()));
  bytes::Put32(header + 10, static_cast<std::uint32_t>(offBits));
  stream.Write(header, sizeof header);
  stream.Write(info_.data(), info_.size());
  if (!palette_.empty()) stream.Write(palette_.data(), palette_.size());
  if (!rows_.empty()) stream.Write(rows_.data(), rows_.size());
}

bool Picture::SaveToFile(const std::string& path, std::string& error) const {
  if (Empty()) {
    error = "Cannot write file " + path + ": there is no picture";
    return false;
  }
  // The whole image is built in memory first, so the file is handled by a single
  // WriteFileReplacing call.
  vexillor::MemoryStream image;
  SaveToStream(image);
  return WriteFileReplacing(path, image, error);
}

DibSection Picture::CreateDib() const {
  if (Empty()) return DibSection();
  DisplayInfo display{};
  BITMAPINFOHEADER& header = display.header;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bitCount_);
  header.biSizeImage = static_cast<DWORD>(rows_.size());
  header.biCompression = BI_RGB;
  const bool core = info_.size() == kCoreHeaderSize;
  if (core) {
    header.biWidth = width_;
    header.biHeight = height_;
  } else {
    // Read again from the stored header because height_ has lost its sign, and SetDIBits needs the
    // sign to tell top-down rows from bottom-up ones.
    header.biWidth = static_cast<LONG>(bytes::Get32(info_.data() + 4));
    header.biHeight = static_cast<LONG>(bytes::Get32(info_.data() + 8));
    header.biCompression = bytes::Get32(info_.data() + 16);
  }
  if (bitCount_ <= 8) {
    const std::size_t entrySize = core ? 3 : 4;
    // The entry count follows from the stored bytes: a 768-byte core palette holds 256 entries of
    // three bytes.
    const std::size_t entries = palette_.size() / entrySize;
    for (std::size_t i = 0; i < entries && i < 256; ++i) {
      const std::uint8_t* entry = palette_.data() + i * entrySize;
      display.colors[i] = RGBQUAD{entry[0], entry[1], entry[2], 0};
    }
    header.biClrUsed = static_cast<DWORD>(entries);
  } else if (header.biCompression == kBitFields) {
    // The red, green and blue masks: behind a 40-byte header, inside a longer one.
    std::uint8_t masks[12] = {};
    // LayoutOf counted these 12 bytes as part of the palette, so LoadFromBytes stored them in
    // palette_.
    if (info_.size() == 40) {
      std::memcpy(masks, palette_.data(), sizeof masks);
    } else {
      // A longer header has its masks from byte 40 on. One of 108 bytes has 68 left, so all 12 are
      // copied; one with fewer than 12 left leaves the remaining mask bytes zero.
      const std::size_t inHeader = info_.size() - 40 < sizeof masks ? info_.size() - 40 : sizeof masks;
      std::memcpy(masks, info_.data() + 40, inHeader);
    }
    std::memcpy(display.colors, masks, sizeof masks);
  }

  DibSection dib(width_, height_);
  if (dib.Empty()) return dib;
  ScreenContext screen;
  const int lines = SetDIBits(screen.Get(), dib.Handle(), 0, static_cast<UINT>(height_), rows_.data(),
                              reinterpret_cast<const BITMAPINFO*>(&display), DIB_RGB_COLORS);
  // Zero lines means the conversion failed; the caller then gets an empty section, not a black
  // one.
  if (lines == 0) dib.Reset();
  return dib;
}

}  // namespace vexillor::platform
