// Reading picture files into 8-bit RGBA.
//
// PNG, JPEG, GIF and TGA are decoded by stb_image. Bitmaps are decoded here:
// stb_image refuses RLE bitmaps, misplaces the palette of OS/2 ones and
// refuses any gap between the header and the pixels, and a bitmap is simple
// enough to read whole.
//
// Every picture's size is read from its header and checked against the
// limits before a pixel is decoded. stb_image reads through callbacks that
// note any attempt to read past the end of the file: decoding from memory, it
// takes missing bytes as zeros and can return a picture with a black bottom.
// The chunks of a PNG file and the segments of a JPEG one are walked before
// stb_image sees them, which finds most cut files early and keeps from
// stb_image (2.27) the Huffman tables it would overrun.

#include "fit/decode.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace vexillor::fit {

// Defined in stb_impl.cpp, beside stb_image's failure reason: clears it, so
// that a failure stb_image gives no reason for is not explained by an older one.
void ForgetStbFailure();

namespace {

const char kEmptyFile[] = "the file is empty";
const char kNotAPicture[] = "not a picture this program reads (PNG, JPEG, GIF, TGA or BMP)";
const char kTruncated[] = "the file ends inside the picture (truncated)";

std::string Damaged(const std::string& reason) {
  return "the picture is damaged or of an unsupported kind (" + reason + ")";
}

std::string TooLarge(std::int64_t width, std::int64_t height, const DecodeLimits& limits) {
  constexpr std::int64_t kMega = std::int64_t{1024} * 1024;
  const std::string pixels = limits.maxPixels > 0 && limits.maxPixels % kMega == 0
                                 ? std::to_string(limits.maxPixels / kMega) + " megapixels"
                                 : std::to_string(limits.maxPixels) + " pixels";
  return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels; at most " + std::to_string(limits.maxSide) + " a side and " + pixels + " are read";
}

// Sides are at most 2^32 - 1: checking them first keeps the product in range.
bool WithinLimits(std::int64_t width, std::int64_t height, const DecodeLimits& limits) {
  return width <= limits.maxSide && height <= limits.maxSide && width * height <= limits.maxPixels;
}

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }
std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }

// Room for width * height RGBA pixels, or false if the address space has none.
bool FitsInMemory(std::int64_t width, std::int64_t height) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  return bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
}

// The size a header declares, when it could be read.
struct Declared {
  bool known = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// ---------------------------------------------------------------- stb_image

// The file as stb_image reads it. stb_image keeps a 128-byte buffer of its
// own: the very first read fills it, and every later read into it refills it
// and may come back short near the end of the file without harm; the file is
// overrun only when such a read finds no byte left. Reads into any other
// place (whole rows, palettes, PNG chunks) want every byte they ask for.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
  const char* ownBuffer = nullptr;
  bool overran = false;
};

int ReadSource(void* user, char* out, int count) {
  Source& source = *static_cast<Source*>(user);
  if (source.ownBuffer == nullptr) source.ownBuffer = out;
  if (count <= 0) return 0;
  const std::size_t wanted = static_cast<std::size_t>(count);
  const std::size_t given = std::min(wanted, source.size - source.position);
  if (given == 0 || (given < wanted && out != source.ownBuffer)) source.overran = true;
  if (given > 0) std::memcpy(out, source.data + source.position, given);
  source.position += given;
  return static_cast<int>(given);
}

void SkipSource(void* user, int count) {
  Source& source = *static_cast<Source*>(user);
  if (count < 0) {
    // stb_image never steps back through the callbacks; honour it anyway.
    const std::size_t back = static_cast<std::size_t>(-static_cast<std::int64_t>(count));
    source.position -= std::min(back, source.position);
    return;
  }
  const std::size_t left = source.size - source.position;
  if (static_cast<std::size_t>(count) > left) {
    source.overran = true;
    source.position = source.size;
  } else {
    source.position += static_cast<std::size_t>(count);
  }
}

int SourceAtEnd(void* user) {
  const Source& source = *static_cast<const Source*>(user);
  return source.position >= source.size ? 1 : 0;
}

const stbi_io_callbacks kSourceCallbacks = {ReadSource, SkipSource, SourceAtEnd};

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

enum class Format { Png, Jpeg, Gif, Bitmap, Other };

// Why stb_image refused a file of `format`. Its look at the file's
// signature for each format it tries in turn leaves a reason behind ("bad png
// sig", "no SOI") that a later failure without a reason of its own does not
// replace; a GIF's header clears the reason, and a GIF holding no image
// fails without one.
// The reason for an unknown PNG chunk holds the chunk's type as the file
// has it: any byte but printable ASCII becomes '?', keeping the error one line.
std::string StbFailure(Format format) {
  const char* reason = stbi_failure_reason();
  const bool none = reason == nullptr || *reason == '\0' ||
                    (format != Format::Png && std::strcmp(reason, "bad png sig") == 0) ||
                    (format != Format::Jpeg && std::strcmp(reason, "no SOI") == 0);
  if (none) return format == Format::Gif ? "the file holds no image" : "inconsistent data";
  std::string text = reason;
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}

bool DecodeWithStb(const std::uint8_t* data, std::size_t size, Format format, RgbaPicture& out,
                   std::string& error, const DecodeLimits& limits) {
  Source source{data, size};
  int width = 0, height = 0, channels = 0;
  ForgetStbFailure();
  std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_callbacks(&kSourceCallbacks, &source, &width, &height, &channels, 4));
  if (source.overran) {
    error = kTruncated;
    return false;
  }
  if (!pixels) {
    error = Damaged(StbFailure(format));
    return false;
  }
  if (width <= 0 || height <= 0) {
    error = Damaged("a picture without pixels");
    return false;
  }
  // The header said as much already; this only guards against a decoder that
  // found a different size than the header read before it.
  if (!WithinLimits(width, height, limits)) {
    error = TooLarge(width, height, limits);
    return false;
  }
  RgbaPicture picture;
  picture.width = width;
  picture.height = height;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  picture.pixels.assign(pixels.get(), pixels.get() + bytes);
  out = std::move(picture);
  return true;
}

// ---------------------------------------------------------------- headers

// Walks the chunks of a PNG file: the size from its IHDR, and whether the
// chunks up to IEND are all inside the file. Walking them first also keeps
// stb_image from reserving room for an IDAT longer than the file.
void ReadPngHeader(const std::uint8_t* data, std::size_t size, Declared& declared, bool& complete) {
  complete = false;
  std::uint64_t position = 8;  // past the signature
  while (position + 8 <= size) {
    const std::uint64_t length = Be32(data + position);
    const std::uint8_t* type = data + position + 4;
    if (!declared.known && std::memcmp(type, "IHDR", 4) == 0 && length >= 8 && position + 16 <= size) {
      declared.known = true;
      declared.width = Be32(data + position + 8);
      declared.height = Be32(data + position + 12);
    }
    const std::uint64_t next = position + 12 + length;  // length, type, data, CRC
    if (next > size) return;
    if (std::memcmp(type, "IEND", 4) == 0) {
      complete = true;
      return;
    }
    position = next;
  }
}

enum class JpegWalk { Complete, Truncated, OversizedHuffmanTable, UndefinedHuffmanTable, Unreadable };

// The Huffman tables a JPEG file has defined so far: DC and AC, 0 to 3.
struct HuffmanTables {
  bool defined[2][4] = {};
};

// stb_image reads the tables of a DHT segment for as long as the segment's
// length has bytes left, taking each table's 16 code counts on trust: counts
// summing past 256 make it write past the end of its tables. Reads the
// counts from where stb_image would (beyond the segment if need be; it takes
// bytes past the file's end as zeros), notes the tables defined, and tells
// whether they all fit.
bool ReadHuffmanTables(const std::uint8_t* data, std::size_t size, std::size_t position, std::int64_t left,
                       HuffmanTables& tables) {
  const auto byte = [&](std::size_t at) -> unsigned { return at < size ? data[at] : 0; };
  while (left > 0) {
    const unsigned kind = byte(position);
    if ((kind >> 4) > 1 || (kind & 15) > 3) return true;  // stb_image refuses this table before reading it
    unsigned count = 0;
    for (std::size_t i = 1; i <= 16; ++i) count += byte(position + i);
    if (count > 256) return false;
    tables.defined[kind >> 4][kind & 15] = true;
    position += 17 + count;
    left -= 17 + static_cast<std::int64_t>(count);
  }
  return true;
}

// stb_image does not clear its Huffman tables: a scan decoded with one the
// file never defined reads whatever the memory held and indexes past the
// table's end. Tells whether the scan header (`length` bytes after the
// marker, its own two included) uses only defined tables. Baseline scans use
// both tables of each component; progressive ones the DC table in a first DC
// scan, none in a DC refinement, the AC table in an AC scan.
bool ScanTablesDefined(const std::uint8_t* scan, std::size_t length, bool progressive,
                       const HuffmanTables& tables) {
  if (length < 3) return true;  // stb_image refuses the scan header itself
  const std::size_t components = scan[2];
  if (length < 6 + 2 * components) return true;
  const std::uint8_t* selectors = scan + 3;
  const unsigned spectralStart = selectors[2 * components];
  const unsigned approximationHigh = selectors[2 * components + 2] >> 4;
  const bool dc = !progressive || (spectralStart == 0 && approximationHigh == 0);
  const bool ac = !progressive || spectralStart > 0;
  for (std::size_t i = 0; i < components; ++i) {
    const unsigned dcTable = selectors[2 * i + 1] >> 4, acTable = selectors[2 * i + 1] & 15;
    if (dcTable > 3 || acTable > 3) return true;  // refused by stb_image
    if ((dc && !tables.defined[0][dcTable]) || (ac && !tables.defined[1][acTable])) return false;
  }
  return true;
}

// Walks the segments of a JPEG file as stb_image meets them: the size from
// the first frame header of a kind it decodes, every Huffman table and scan
// header checked, the entropy-coded data after each scan header stepped over
// to the next marker (restart markers and stuffed 0xFF bytes belong to the
// data), up to the end-of-image marker. Stray bytes between segments are
// stepped over, as stb_image does before the frame header. Unreadable: a
// segment stb_image refuses from its length alone.
JpegWalk WalkJpeg(const std::uint8_t* data, std::size_t size, Declared& declared) {
  HuffmanTables tables;
  bool progressive = false;
  std::size_t position = 1;
  while (position < size && data[position] == 0xFF) ++position;
  ++position;  // the start-of-image marker
  for (;;) {
    while (position < size && data[position] != 0xFF) ++position;
    while (position < size && data[position] == 0xFF) ++position;
    if (position >= size) return JpegWalk::Truncated;
    const std::uint8_t marker = data[position++];
    if (marker == 0xD9) return JpegWalk::Complete;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (size - position < 2) return JpegWalk::Truncated;
    const std::size_t length = Be16(data + position);
    if (length < 2) return JpegWalk::Unreadable;
    if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && !declared.known && length >= 7 &&
        size - position >= 7) {  // the frames stb_image decodes: precision, height, width
      declared.known = true;
      declared.height = Be16(data + position + 3);
      declared.width = Be16(data + position + 5);
      progressive = marker == 0xC2;
    }
    if (marker == 0xC4 &&
        !ReadHuffmanTables(data, size, position + 2, static_cast<std::int64_t>(length) - 2, tables)) {
      return JpegWalk::OversizedHuffmanTable;
    }
    if (size - position < length) return JpegWalk::Truncated;
    if (marker == 0xDA && !ScanTablesDefined(data + position, length, progressive, tables)) {
      return JpegWalk::UndefinedHuffmanTable;
    }
    position += length;
    if (marker != 0xDA) continue;
    for (;;) {  // entropy-coded data
      while (position < size && data[position] != 0xFF) ++position;
      std::size_t next = position + 1;
      while (next < size && data[next] == 0xFF) ++next;
      if (next >= size) return JpegWalk::Truncated;
      if (data[next] != 0x00 && (data[next] < 0xD0 || data[next] > 0xD7)) break;
      position = next + 1;
    }
  }
}

// ---------------------------------------------------------------- bitmaps

enum BitmapCompression : std::uint32_t {
  kBiRgb = 0,
  kBiRle8 = 1,
  kBiRle4 = 2,
  kBiBitfields = 3,
  kBiJpeg = 4,
  kBiPng = 5,
  kBiAlphaBitfields = 6,
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// One colour channel of a 16- or 32-bit pixel: its bits, spread over 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t top = 0;  // the channel's largest value

  explicit Channel(std::uint32_t bits) : mask(bits) {
    if (mask == 0) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    top = mask >> shift;
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    const std::uint64_t value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
  }
};

struct Bitmap {
  const std::uint8_t* data;
  std::size_t size;
  std::int64_t width;
  std::int64_t height;
  bool topDown;
  int bitCount;
  std::uint32_t compression;
  std::uint64_t pixelOffset;
  Rgba palette[256];
  std::uint32_t masks[4];  // red, green, blue, alpha of 16- and 32-bit pixels

  // The picture's row for the file's `fileRow`-th row of pixels.
  std::int64_t Row(std::int64_t fileRow) const { return topDown ? fileRow : height - 1 - fileRow; }
};

void Put(std::vector<std::uint8_t>& pixels, std::size_t at, Rgba colour) {
  pixels[at] = colour.red;
  pixels[at + 1] = colour.green;
  pixels[at + 2] = colour.blue;
  pixels[at + 3] = colour.alpha;
}

// Rows of 1, 2, 4, 8, 16, 24 or 32 bits a pixel, each padded to 4 bytes.
std::uint64_t BitmapStride(const Bitmap& bitmap) {
  return (static_cast<std::uint64_t>(bitmap.width) * static_cast<std::uint64_t>(bitmap.bitCount) + 31) / 32 * 4;
}

// Whether the file holds every row; the last row's padding may be missing.
bool BitmapRowsComplete(const Bitmap& bitmap) {
  const std::uint64_t lastRow =
      (static_cast<std::uint64_t>(bitmap.width) * static_cast<std::uint64_t>(bitmap.bitCount) + 7) / 8;
  const std::uint64_t needed = BitmapStride(bitmap) * static_cast<std::uint64_t>(bitmap.height - 1) + lastRow;
  return bitmap.pixelOffset <= bitmap.size && needed <= bitmap.size - bitmap.pixelOffset;
}

void DecodeBitmapRows(const Bitmap& bitmap, std::vector<std::uint8_t>& pixels) {
  const std::uint64_t stride = BitmapStride(bitmap);
  const Channel red(bitmap.masks[0]), green(bitmap.masks[1]), blue(bitmap.masks[2]), alpha(bitmap.masks[3]);
  const std::size_t width = static_cast<std::size_t>(bitmap.width);
  const unsigned indexMask = (1u << std::min(bitmap.bitCount, 8)) - 1;
  bool anyAlpha = false;
  for (std::int64_t fileRow = 0; fileRow < bitmap.height; ++fileRow) {
    const std::uint8_t* row = bitmap.data + bitmap.pixelOffset + static_cast<std::uint64_t>(fileRow) * stride;
    std::size_t at = static_cast<std::size_t>(bitmap.Row(fileRow)) * width * 4;
    for (std::size_t x = 0; x < width; ++x, at += 4) {
      Rgba colour;
      switch (bitmap.bitCount) {
        case 24:
          colour.blue = row[3 * x];
          colour.green = row[3 * x + 1];
          colour.red = row[3 * x + 2];
          break;
        case 16:
        case 32: {
          const std::uint32_t value = bitmap.bitCount == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
          colour.red = red(value);
          colour.green = green(value);
          colour.blue = blue(value);
          if (alpha.mask != 0) {
            colour.alpha = alpha(value);
            anyAlpha = anyAlpha || colour.alpha != 0;
          }
          break;
        }
        default: {  // 1, 2, 4 or 8 bits: palette indices, leftmost pixel in the high bits
          const std::size_t bit = x * static_cast<std::size_t>(bitmap.bitCount);
          const int shift = 8 - bitmap.bitCount - static_cast<int>(bit % 8);
          colour = bitmap.palette[(row[bit / 8] >> shift) & indexMask];
        }
      }
      Put(pixels, at, colour);
    }
  }
  // A fourth byte that is zero everywhere is padding rather than alpha
  // (writers of plain 32-bit bitmaps leave it so): the picture is opaque.
  if (alpha.mask != 0 && !anyAlpha) {
    for (std::size_t at = 3; at < pixels.size(); at += 4) pixels[at] = 255;
  }
}

// RLE8 and RLE4: pairs of (count, value). A count above zero repeats the
// value (RLE4: its two nibbles in turn); a zero count is an escape: 0 ends the
// line, 1 ends the bitmap, 2 moves right and up by the next two bytes, and 3 or
// more gives that many literal pixels, padded to a whole number of 16-bit
// words. Pixels the data never reaches keep the palette's first colour, as
// Windows draws them. Data that ends before the bitmap's end is truncated
// (false) unless every row has been reached. Without `pixels`, only reads the
// data through: a file that is cut short is refused before room is made for
// its pixels.
bool DecodeBitmapRle(const Bitmap& bitmap, std::vector<std::uint8_t>* pixels) {
  const bool rle8 = bitmap.compression == kBiRle8;
  const std::uint8_t* data = bitmap.data;
  const std::size_t size = bitmap.size;
  if (bitmap.pixelOffset > size) return false;
  if (pixels != nullptr) {
    for (std::size_t at = 0; at < pixels->size(); at += 4) Put(*pixels, at, bitmap.palette[0]);
  }

  std::size_t position = static_cast<std::size_t>(bitmap.pixelOffset);
  std::int64_t x = 0, y = 0;  // y counts rows in file order
  const auto put = [&](unsigned index) {
    if (pixels != nullptr && x < bitmap.width) {
      const std::size_t at = (static_cast<std::size_t>(bitmap.Row(y)) * static_cast<std::size_t>(bitmap.width) +
                              static_cast<std::size_t>(x)) * 4;
      Put(*pixels, at, bitmap.palette[index & 0xFF]);
    }
    ++x;
  };
  bool finished = false;
  while (!finished && y < bitmap.height) {
    if (size - position < 2) break;
    const unsigned count = data[position];
    const unsigned value = data[position + 1];
    position += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count && x < bitmap.width; ++i) {
        put(rle8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
      }
      continue;
    }
    switch (value) {
      case 0:
        x = 0;
        ++y;
        break;
      case 1:
        finished = true;
        break;
      case 2:
        if (size - position < 2) return false;
        x += data[position];
        y += data[position + 1];
        position += 2;
        break;
      default: {
        const std::size_t bytes = rle8 ? value : (value + 1) / 2;
        if (size - position < bytes) return false;
        for (unsigned i = 0; i < value && x < bitmap.width; ++i) {
          const std::uint8_t byte = data[position + (rle8 ? i : i / 2)];
          put(rle8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 15));
        }
        position += std::min(bytes + bytes % 2, size - position);
      }
    }
  }
  return finished || y >= bitmap.height;
}

bool DecodeBitmap(const std::uint8_t* data, std::size_t size, RgbaPicture& out, std::string& error,
                  const DecodeLimits& limits) {
  constexpr std::size_t kFileHeader = 14;
  if (size < kFileHeader + 4) {
    error = kTruncated;
    return false;
  }
  const std::uint32_t headerSize = Le32(data + 14);
  const bool os2 = headerSize == 12;  // OS/2 1.x: 16-bit sizes, no compression, 3-byte palette entries
  if (!os2 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
      headerSize != 108 && headerSize != 124) {
    error = Damaged("a bitmap header of " + std::to_string(headerSize) + " bytes");
    return false;
  }

  // The size first: a picture too large is refused even when its file holds
  // nothing more than the header.
  if (size < (os2 ? 22u : 26u)) {
    error = kTruncated;
    return false;
  }
  const std::int64_t width =
      os2 ? std::int64_t{Le16(data + 18)} : std::int64_t{static_cast<std::int32_t>(Le32(data + 18))};
  const std::int64_t signedHeight =
      os2 ? std::int64_t{Le16(data + 20)} : std::int64_t{static_cast<std::int32_t>(Le32(data + 22))};
  const std::int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
  if (width <= 0 || height == 0) {
    error = Damaged("a bitmap of " + std::to_string(width) + " x " + std::to_string(signedHeight) + " pixels");
    return false;
  }
  if (!WithinLimits(width, height, limits)) {
    error = TooLarge(width, height, limits);
    return false;
  }
  if (size < kFileHeader + headerSize) {
    error = kTruncated;
    return false;
  }

  Bitmap bitmap{};
  bitmap.data = data;
  bitmap.size = size;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.topDown = signedHeight < 0;
  bitmap.bitCount = static_cast<int>(os2 ? Le16(data + 24) : Le16(data + 28));
  bitmap.compression = os2 ? kBiRgb : Le32(data + 30);
  bitmap.pixelOffset = Le32(data + 10);
  const int bits = bitmap.bitCount;
  const std::uint32_t compression = bitmap.compression;

  const auto unsupportedDepth = [&] {
    error = Damaged("a bitmap of " + std::to_string(bits) + " bits a pixel");
    return false;
  };
  if (headerSize == 64 && (compression == kBiBitfields || compression == kBiJpeg)) {
    // OS/2 2.x gives these values to Huffman and RLE24 coding.
    error = Damaged("an OS/2 bitmap of compression " + std::to_string(compression));
    return false;
  }
  switch (compression) {
    case kBiRgb:
      if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return unsupportedDepth();
      }
      break;
    case kBiRle8:
    case kBiRle4:
      if (bits != (compression == kBiRle8 ? 8 : 4)) return unsupportedDepth();
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (bits != 16 && bits != 32) return unsupportedDepth();
      break;
    case kBiJpeg:
    case kBiPng:
      error = Damaged("a bitmap holding a JPEG or PNG picture");
      return false;
    default:
      error = Damaged("a bitmap of compression " + std::to_string(compression));
      return false;
  }

  // Colour masks: in the header from version 2 (52 bytes) on, after a 40-byte one.
  std::uint64_t headerEnd = kFileHeader + headerSize;
  std::uint32_t* masks = bitmap.masks;
  if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
    const std::size_t maskCount = compression == kBiAlphaBitfields || headerSize >= 56 ? 4 : 3;
    if (headerSize == 40) {
      headerEnd += 4 * maskCount;
      if (size < headerEnd) {
        error = kTruncated;
        return false;
      }
    }
    for (std::size_t i = 0; i < 4; ++i) masks[i] = i < maskCount ? Le32(data + 54 + 4 * i) : 0;
  } else if (bits == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
  } else if (bits == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000;
  } else {
    masks[0] = masks[1] = masks[2] = masks[3] = 0;
  }

  if (bitmap.pixelOffset < headerEnd) {
    error = Damaged("a bitmap whose pixels start inside its header");
    return false;
  }

  // The palette: the count the header gives (all that the depth allows when
  // it gives none), as much of it as fits before the pixels. Indices past it
  // are black.
  if (bits <= 8) {
    const std::uint64_t entrySize = os2 ? 3 : 4;
    const std::uint32_t colorsUsed = os2 ? 0 : Le32(data + 46);
    std::uint64_t count = 1u << bits;
    if (colorsUsed != 0 && colorsUsed < count) count = colorsUsed;
    count = std::min(count, (bitmap.pixelOffset - headerEnd) / entrySize);
    if (headerEnd + count * entrySize > size) {
      error = kTruncated;
      return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t* entry = data + headerEnd + i * entrySize;
      bitmap.palette[i].blue = entry[0];
      bitmap.palette[i].green = entry[1];
      bitmap.palette[i].red = entry[2];
    }
  }

  if (!FitsInMemory(width, height)) {
    error = Damaged("too large for this computer's memory");
    return false;
  }
  const bool rle = compression == kBiRle8 || compression == kBiRle4;
  if (rle ? !DecodeBitmapRle(bitmap, nullptr) : !BitmapRowsComplete(bitmap)) {
    error = kTruncated;
    return false;
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  if (rle) {
    DecodeBitmapRle(bitmap, &pixels);
  } else {
    DecodeBitmapRows(bitmap, pixels);
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels = std::move(pixels);
  return true;
}

// ---------------------------------------------------------------- formats

Format Recognise(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return Format::Png;
  if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) return Format::Gif;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Format::Bitmap;
  if (data[0] == 0xFF) {  // stb_image allows fill bytes before the start-of-image marker
    std::size_t i = 1;
    while (i < size && data[i] == 0xFF) ++i;
    if (i < size && data[i] == 0xD8) return Format::Jpeg;
  }
  return Format::Other;  // a TGA, which has no signature, or no picture
}

bool Decode(const std::uint8_t* data, std::size_t size, RgbaPicture& out, std::string& error,
            const DecodeLimits& limits) {
  if (size == 0) {
    error = kEmptyFile;
    return false;
  }
  const Format format = Recognise(data, size);
  if (format == Format::Bitmap) return DecodeBitmap(data, size, out, error, limits);

  Declared declared;
  bool truncated = false;
  JpegWalk jpeg = JpegWalk::Complete;
  switch (format) {
    case Format::Png: {
      bool complete = false;
      ReadPngHeader(data, size, declared, complete);
      truncated = !complete;
      break;
    }
    case Format::Jpeg:
      jpeg = WalkJpeg(data, size, declared);
      truncated = jpeg == JpegWalk::Truncated;
      break;
    case Format::Gif:
      if (size < 10) {
        truncated = true;
      } else {
        declared = {true, Le16(data + 6), Le16(data + 8)};  // the logical screen, which stb_image returns
      }
      break;
    default: {
      // Only stb_image's own test tells a TGA header from other bytes.
      Source source{data, size};
      int width = 0, height = 0, channels = 0;
      if (!stbi_info_from_callbacks(&kSourceCallbacks, &source, &width, &height, &channels)) {
        error = kNotAPicture;
        return false;
      }
      declared = {true, width, height};
      truncated = source.overran;
    }
  }
  if (declared.known && !WithinLimits(declared.width, declared.height, limits)) {
    error = TooLarge(declared.width, declared.height, limits);
    return false;
  }
  if (truncated) {
    error = kTruncated;
    return false;
  }
  if (jpeg == JpegWalk::OversizedHuffmanTable) {
    error = Damaged("a Huffman table of more than 256 codes");
    return false;
  }
  if (jpeg == JpegWalk::UndefinedHuffmanTable) {
    error = Damaged("a scan using a Huffman table never defined");
    return false;
  }
  // A size left unknown means a header stb_image refuses before any pixel.
  return DecodeWithStb(data, size, format, out, error, limits);
}

}  // namespace

bool DecodePicture(const std::uint8_t* data, std::size_t size, RgbaPicture& out, std::string& error,
                   const DecodeLimits& limits) {
  RgbaPicture picture;
  std::string reason;
  bool decoded = false;
  try {
    decoded = Decode(data, size, picture, reason, limits);
  } catch (const std::bad_alloc&) {
    reason = Damaged("too large for this computer's memory");
  }
  if (!decoded) {
    error = reason;
    return false;
  }
  out = std::move(picture);
  return true;
}

}  // namespace vexillor::fit
