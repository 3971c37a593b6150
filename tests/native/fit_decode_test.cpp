// Reading picture files: every format and depth back as the pixels it holds,
// sizes refused from the header alone, files cut short refused as truncated,
// and no input that breaks the decoder. Every file is made here, by
// stb_image_write or byte by byte.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "fit/decode.h"

namespace vexillor::fit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Colours = std::vector<std::uint32_t>;  // 0xRRGGBBAA, rows top first

const char kEmptyFile[] = "the file is empty";
const char kNotAPicture[] = "not a picture this program reads (PNG, JPEG, GIF, TGA or BMP)";
const char kTruncated[] = "the file ends inside the picture (truncated)";
const char kDamaged[] = "the picture is damaged or of an unsupported kind (";

// ------------------------------------------------------------ decoding

struct Decoded {
  bool ok = false;
  RgbaPicture picture;
  std::string error;
};

// A picture no decoder produces: what `out` holds before a refusal and must
// still hold after it.
RgbaPicture Sentinel() {
  RgbaPicture p;
  p.width = 3;
  p.height = 1;
  p.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  return p;
}

bool SameAs(const RgbaPicture& a, const RgbaPicture& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

Decoded Decode(const Bytes& file, const DecodeLimits& limits = DecodeLimits()) {
  Decoded d;
  d.picture = Sentinel();
  d.ok = DecodePicture(file.data(), file.size(), d.picture, d.error, limits);
  if (!d.ok) {
    EXPECT_TRUE(SameAs(d.picture, Sentinel())) << "a refusal changed the output: " << d.error;
  }
  return d;
}

Colours ColoursOf(const RgbaPicture& p) {
  Colours c;
  for (std::size_t i = 0; i + 3 < p.pixels.size(); i += 4) {
    c.push_back(std::uint32_t{p.pixels[i]} << 24 | std::uint32_t{p.pixels[i + 1]} << 16 |
                std::uint32_t{p.pixels[i + 2]} << 8 | p.pixels[i + 3]);
  }
  return c;
}

void ExpectPicture(const Decoded& d, int width, int height, const Colours& colours) {
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.picture.width, width);
  EXPECT_EQ(d.picture.height, height);
  EXPECT_EQ(ColoursOf(d.picture), colours);
}

// ------------------------------------------------------------ byte layouts

void Le16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(Bytes& b, std::uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
void Be16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Be32(Bytes& b, std::uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes RgbaBytes(const Colours& colours) {
  Bytes b;
  for (std::uint32_t c : colours) Be32(b, c);
  return b;
}

// Deterministic bytes no encoder can compress much.
Bytes Noise(std::size_t count, std::uint32_t seed) {
  Bytes b(count);
  for (auto& v : b) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(seed >> 24);
  }
  return b;
}

std::size_t Find(const Bytes& file, const Bytes& what) {
  for (std::size_t i = 0; i + what.size() <= file.size(); ++i) {
    if (std::equal(what.begin(), what.end(), file.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  }
  ADD_FAILURE() << "pattern not found";
  return 0;
}

// ------------------------------------------------------------ stb_image_write

void Collect(void* context, void* data, int size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
}

Bytes WritePng(int width, int height, int channels, const Bytes& pixels) {
  Bytes out;
  EXPECT_NE(stbi_write_png_to_func(Collect, &out, width, height, channels, pixels.data(), width * channels), 0);
  return out;
}

Bytes WriteJpeg(int width, int height, int channels, const Bytes& pixels, int quality) {
  Bytes out;
  EXPECT_NE(stbi_write_jpg_to_func(Collect, &out, width, height, channels, pixels.data(), quality), 0);
  return out;
}

Bytes WriteTga(int width, int height, int channels, const Bytes& pixels, bool rle) {
  const int saved = stbi_write_tga_with_rle;
  stbi_write_tga_with_rle = rle ? 1 : 0;
  Bytes out;
  EXPECT_NE(stbi_write_tga_to_func(Collect, &out, width, height, channels, pixels.data()), 0);
  stbi_write_tga_with_rle = saved;
  return out;
}

Bytes WriteBmp(int width, int height, int channels, const Bytes& pixels) {
  Bytes out;
  EXPECT_NE(stbi_write_bmp_to_func(Collect, &out, width, height, channels, pixels.data()), 0);
  return out;
}

// ------------------------------------------------------------ bitmaps

// A 40-byte info header, or a longer one (`size`) whose further fields are zero.
Bytes InfoHeader(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression = 0,
                 std::uint32_t coloursUsed = 0, std::uint32_t size = 40) {
  Bytes b;
  Le32(b, size);
  Le32(b, static_cast<std::uint32_t>(width));
  Le32(b, static_cast<std::uint32_t>(height));
  Le16(b, 1);
  Le16(b, static_cast<std::uint32_t>(bits));
  Le32(b, compression);
  Le32(b, 0);  // image size
  Le32(b, 2835);
  Le32(b, 2835);
  Le32(b, coloursUsed);
  Le32(b, 0);
  b.resize(size, 0);
  return b;
}

// The 12-byte OS/2 header: 16-bit sizes, no compression.
Bytes Os2Header(int width, int height, int bits) {
  Bytes b;
  Le32(b, 12);
  Le16(b, static_cast<std::uint32_t>(width));
  Le16(b, static_cast<std::uint32_t>(height));
  Le16(b, 1);
  Le16(b, static_cast<std::uint32_t>(bits));
  return b;
}

// Palette entries blue, green, red (and a zero byte unless OS/2).
Bytes Palette(const Colours& colours, bool os2 = false) {
  Bytes b;
  for (std::uint32_t c : colours) {
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    b.push_back(static_cast<std::uint8_t>(c >> 16));
    b.push_back(static_cast<std::uint8_t>(c >> 24));
    if (!os2) b.push_back(0);
  }
  return b;
}

Bytes Masks(const std::vector<std::uint32_t>& masks) {
  Bytes b;
  for (std::uint32_t m : masks) Le32(b, m);
  return b;
}

// File header, info header, what follows it (masks, palette), and the
// pixels, `gap` bytes further on.
Bytes BitmapFile(const Bytes& header, const Bytes& between, const Bytes& pixels, std::size_t gap = 0) {
  const auto offset = static_cast<std::uint32_t>(14 + header.size() + between.size() + gap);
  Bytes f = {'B', 'M'};
  Le32(f, offset + static_cast<std::uint32_t>(pixels.size()));
  Le32(f, 0);
  Le32(f, offset);
  Append(f, header);
  Append(f, between);
  f.insert(f.end(), gap, 0);
  Append(f, pixels);
  return f;
}

// Sixteen colours none of which is black, for palettes whose entries must be told apart.
std::uint32_t Shade(int i) {
  return static_cast<std::uint32_t>(i * 16 + 5) << 24 | static_cast<std::uint32_t>(200 - i * 8) << 16 |
         static_cast<std::uint32_t>(i * 3 + 40) << 8 | 0xFF;
}

Colours Shades() {
  Colours c;
  for (int i = 0; i < 16; ++i) c.push_back(Shade(i));
  return c;
}

// Palette indices to colours; -1 stands for opaque black.
Colours ShadesAt(const std::vector<int>& indices) {
  Colours c;
  for (int i : indices) c.push_back(i < 0 ? 0x000000FF : Shade(i));
  return c;
}

// ------------------------------------------------------------ PNG by hand

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
  Be32(png, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  Append(body, data);
  Append(png, body);
  Be32(png, Crc32(body.data(), body.size()));
}

Bytes Ihdr(std::uint32_t width, std::uint32_t height, int depth, int colourType) {
  Bytes b;
  Be32(b, width);
  Be32(b, height);
  b.push_back(static_cast<std::uint8_t>(depth));
  b.push_back(static_cast<std::uint8_t>(colourType));
  b.push_back(0);
  b.push_back(0);
  b.push_back(0);
  return b;
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A PNG whose scanlines (each with its filter byte) are stored uncompressed.
Bytes PngFile(std::uint32_t width, std::uint32_t height, int depth, int colourType, const Bytes& scanlines,
              const Bytes& plte = {}, const Bytes& trns = {}) {
  Bytes zlib = {0x78, 0x01, 0x01};  // one final stored block
  Le16(zlib, static_cast<std::uint32_t>(scanlines.size()));
  Le16(zlib, static_cast<std::uint32_t>(~scanlines.size() & 0xFFFF));
  Append(zlib, scanlines);
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : scanlines) a = (a + v) % 65521, b = (b + a) % 65521;
  Be32(zlib, b << 16 | a);

  Bytes png = kPngSignature;
  Chunk(png, "IHDR", Ihdr(width, height, depth, colourType));
  if (!plte.empty()) Chunk(png, "PLTE", plte);
  if (!trns.empty()) Chunk(png, "tRNS", trns);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", {});
  return png;
}

// ------------------------------------------------------------ GIF by hand

struct GifFile {
  Bytes bytes;
  std::size_t firstImageData = 0;  // the first frame's LZW code size byte
  std::size_t firstImageEnd = 0;   // just past that frame's last data block
};

// LZW data for 2-bit pixels that never lets the code size grow past 3 bits:
// a clear code before every second pixel, so no code ever stands for more
// than one pixel.
Bytes Lzw(const std::vector<int>& indices) {
  Bytes out;
  std::uint32_t pending = 0;
  int bits = 0;
  const auto code = [&](int c) {
    pending |= static_cast<std::uint32_t>(c) << bits;
    bits += 3;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(pending));
      pending >>= 8;
      bits -= 8;
    }
  };
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i % 2 == 0) code(4);  // clear
    code(indices[i]);
  }
  code(5);  // end of information
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(pending));
  Bytes blocks = {2};  // minimum code size
  for (std::size_t at = 0; at < out.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, out.size() - at);
    blocks.push_back(static_cast<std::uint8_t>(n));
    blocks.insert(blocks.end(), out.begin() + static_cast<std::ptrdiff_t>(at),
                  out.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  blocks.push_back(0);
  return blocks;
}

// A GIF of whole-screen frames of 2-bit indices into a 4-colour global table,
// each frame after a control extension naming `transparent` (or none if -1).
GifFile Gif(int width, int height, const Colours& table, const std::vector<std::vector<int>>& frames,
            int transparent) {
  GifFile gif;
  Bytes& b = gif.bytes;
  b = {'G', 'I', 'F', '8', '9', 'a'};
  Le16(b, static_cast<std::uint32_t>(width));
  Le16(b, static_cast<std::uint32_t>(height));
  b.push_back(0x81);  // a global table of 4 entries
  b.push_back(0);
  b.push_back(0);
  for (std::uint32_t c : table) {
    b.push_back(static_cast<std::uint8_t>(c >> 24));
    b.push_back(static_cast<std::uint8_t>(c >> 16));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  for (std::size_t f = 0; f < frames.size(); ++f) {
    Append(b, {0x21, 0xF9, 4, static_cast<std::uint8_t>(transparent >= 0 ? 1 : 0), 0, 0,
               static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0), 0});
    b.push_back(0x2C);
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, static_cast<std::uint32_t>(width));
    Le16(b, static_cast<std::uint32_t>(height));
    b.push_back(0);
    if (f == 0) gif.firstImageData = b.size();
    Append(b, Lzw(frames[f]));
    if (f == 0) gif.firstImageEnd = b.size();
  }
  b.push_back(0x3B);
  return gif;
}

const Colours kGifTable = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};

// ------------------------------------------------------------ headers alone

Bytes BitmapHeaderOnly(std::uint32_t width, std::uint32_t height) {
  return BitmapFile(InfoHeader(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 24), {}, {});
}

Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes png = kPngSignature;
  Chunk(png, "IHDR", Ihdr(width, height, 8, 2));
  return png;
}

Bytes GifHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes b = {'G', 'I', 'F', '8', '7', 'a'};
  Le16(b, width);
  Le16(b, height);
  Append(b, {0, 0, 0});
  return b;
}

Bytes JpegHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8};
  Be16(b, height);
  Be16(b, width);
  Append(b, {3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1});
  return b;
}

Bytes TgaHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Le16(b, width);
  Le16(b, height);
  Append(b, {24, 0x20});
  return b;
}

// ============================================================ formats

TEST(DecodeFormatTest, PngWithAlphaComesBackExactly) {
  const Colours colours = {0xFF000000, 0x00FF0080, 0x0000FFFF, 0x12345678, 0x9ABCDE01, 0xFFFFFF7F};
  ExpectPicture(Decode(WritePng(3, 2, 4, RgbaBytes(colours))), 3, 2, colours);
}

// Depths and colour types the decoder turns into 8-bit RGBA.
TEST(DecodeFormatTest, PngOfEveryKindBecomesEightBitRgba) {
  struct Case {
    const char* name;
    Bytes file;
    int width;
    Colours colours;
  };
  const Bytes plte = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const std::vector<Case> cases = {
      {"16-bit RGB keeps each sample's high byte",
       PngFile(2, 1, 16, 2, {0, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF}), 2,
       {0xFF0080FF, 0x12AB00FF}},
      {"2-bit palette, tRNS giving alpha to the first two entries", PngFile(3, 1, 2, 3, {0, 0x84}, plte, {0x00, 0x80}),
       3, {0x46505AFF, 0x0A141E00, 0x28323C80}},
      {"1-bit grey", PngFile(9, 1, 1, 0, {0, 0xA5, 0x80}), 9,
       {0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF, 0x000000FF, 0x000000FF, 0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF,
        0xFFFFFFFF}},
      {"8-bit grey with alpha", PngFile(2, 1, 8, 4, {0, 10, 20, 200, 255}), 2, {0x0A0A0A14, 0xC8C8C8FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPicture(Decode(c.file), c.width, 1, c.colours);
  }
}

TEST(DecodeFormatTest, JpegIsCloseToItsSource) {
  constexpr int kWidth = 16, kHeight = 8;
  Bytes rgb;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Append(rgb, {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 32), 128});
    }
  }
  const Decoded d = Decode(WriteJpeg(kWidth, kHeight, 3, rgb, 95));
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.picture.width, kWidth);
  ASSERT_EQ(d.picture.height, kHeight);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(d.picture.pixels[4 * i + k], rgb[3 * i + k], 10) << "pixel " << i << " channel " << k;
    }
    EXPECT_EQ(d.picture.pixels[4 * i + 3], 255) << "pixel " << i;
  }
}

// An 8 x 8 progressive grey JPEG of level 128: a DC scan of one zero
// difference, then an AC scan of one end-of-band, each with a one-code
// Huffman table. A progressive scan uses only one of the two tables its
// header names: the DC scan names AC table 2 and the AC scan DC table 1,
// neither of them defined. `acTable` is the table the AC scan uses.
Bytes ProgressiveJpeg(std::uint8_t acTable) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  b.insert(b.end(), 64, 1);                                                         // quantisation: all 1
  Append(b, {0xFF, 0xC2, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});               // frame: 8 x 8, grey
  Append(b, {0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});  // DC 0
  Append(b, {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x02, 0, 0, 0x00, 0x7F});               // DC scan
  Append(b, {0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});  // AC 0
  Append(b, {0xFF, 0xDA, 0x00, 0x08, 1, 1, static_cast<std::uint8_t>(0x10 | acTable), 1, 63, 0x00, 0x7F});
  Append(b, {0xFF, 0xD9});
  return b;
}

TEST(DecodeFormatTest, ProgressiveJpegNeedsOnlyTheTablesItsScansUse) {
  ExpectPicture(Decode(ProgressiveJpeg(0)), 8, 8, Colours(64, 0x808080FF));
  EXPECT_EQ(Decode(ProgressiveJpeg(3)).error, std::string(kDamaged) + "a scan using a Huffman table never defined)");
}

// The first frame only, its transparent index as alpha 0 and every other
// pixel its table colour.
TEST(DecodeFormatTest, GifFirstFrameWithItsTransparentIndex) {
  const GifFile gif = Gif(3, 2, kGifTable, {{0, 1, 3, 2, 3, 0}, {1, 1, 1, 1, 1, 1}}, 3);
  const Decoded d = Decode(gif.bytes);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.picture.width, 3);
  ASSERT_EQ(d.picture.height, 2);
  const Colours got = ColoursOf(d.picture);
  EXPECT_EQ(got[0], kGifTable[0]);
  EXPECT_EQ(got[1], kGifTable[1]);
  EXPECT_EQ(got[2] & 0xFF, 0u);
  EXPECT_EQ(got[3], kGifTable[2]);
  EXPECT_EQ(got[4] & 0xFF, 0u);
  EXPECT_EQ(got[5], kGifTable[0]);
}

TEST(DecodeFormatTest, TgaPlainAndRunLengthComeBackExactly) {
  // Runs along the rows, so that the RLE writer makes repeat packets as well as literal ones.
  const Colours colours = {0x10203040, 0x10203040, 0x10203040, 0x11223344, 0x55667788,
                           0x99AABBCC, 0x99AABBCC, 0xDDEEFF00, 0xDDEEFF00, 0xDDEEFF00,
                           0x01020304, 0x05060708, 0x090A0B0C, 0x090A0B0C, 0x090A0B0C};
  Bytes rgba = RgbaBytes(colours), rgb;
  Colours opaque;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    Append(rgb, {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]});
    opaque.push_back(colours[i] | 0xFF);
  }
  for (bool rle : {false, true}) {
    SCOPED_TRACE(rle ? "RLE" : "plain");
    ExpectPicture(Decode(WriteTga(5, 3, 4, rgba, rle)), 5, 3, colours);
    ExpectPicture(Decode(WriteTga(5, 3, 3, rgb, rle)), 5, 3, opaque);
  }
}

// ============================================================ bitmaps

// Every depth and header with its rows, bits and palette laid out by hand.
TEST(DecodeBitmapTest, EveryDepthAndHeaderGivesItsPixels) {
  struct Case {
    const char* name;
    Bytes file;
    int width, height;
    Colours colours;
  };
  const std::uint32_t c0 = 0x0A141EFF, c1 = 0x28323CFF, c2 = 0x46505AFF;
  const std::uint32_t yellow = 0xFFFF00FF, navy = 0x000080FF, white = 0xFFFFFFFF, red = 0xFF0000FF;
  const std::vector<Case> cases = {
      {"24-bit, bottom-up, rows padded",
       BitmapFile(InfoHeader(2, 2, 24), {},
                  {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,  // bottom: blue, white
                   0, 0, 0xFF, 0, 0xFF, 0, 0, 0}),     // top: red, green
       2, 2, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF}},
      {"8-bit, top-down, three colours used, an index past them black",
       BitmapFile(InfoHeader(3, -2, 8, 0, 3), Palette({c0, c1, c2}), {2, 0, 1, 0xEE, 1, 7, 2, 0xEE}), 3, 2,
       {c2, c0, c1, c1, 0x000000FF, c2}},
      {"1-bit, ten pixels over two bytes, high bit first",
       BitmapFile(InfoHeader(10, 1, 1), Palette({yellow, navy}), {0xB2, 0x7F, 0, 0}), 10, 1,
       {navy, yellow, navy, navy, yellow, yellow, navy, yellow, yellow, navy}},
      {"4-bit, odd width, high nibble first",
       BitmapFile(InfoHeader(3, 2, 4), Palette(Shades()), {0x12, 0x3F, 0, 0, 0xF0, 0x9A, 0, 0}), 3, 2,
       ShadesAt({15, 0, 9, 1, 2, 3})},
      {"16-bit, 5-5-5, top bit unused",
       BitmapFile(InfoHeader(3, 1, 16), {}, {0x00, 0x7C, 0x10, 0x02, 0x1F, 0x80, 0, 0}), 3, 1,
       {0xFF0000FF, 0x008484FF, 0x0000FFFF}},
      {"16-bit, 5-6-5 bit fields after a 40-byte header",
       BitmapFile(InfoHeader(3, 1, 16, 3), Masks({0xF800, 0x07E0, 0x001F}), {0x00, 0xF8, 0x00, 0x04, 0x1F, 0x00, 0, 0}),
       3, 1, {0xFF0000FF, 0x008200FF, 0x0000FFFF}},
      {"32-bit, fourth bytes all zero: opaque", BitmapFile(InfoHeader(2, 1, 32), {}, {1, 2, 3, 0, 4, 5, 6, 0}), 2, 1,
       {0x030201FF, 0x060504FF}},
      {"32-bit, fourth byte used: alpha", BitmapFile(InfoHeader(2, 1, 32), {}, {1, 2, 3, 0x80, 4, 5, 6, 0}), 2, 1,
       {0x03020180, 0x06050400}},
      {"32-bit, 108-byte header with alpha mask, as stb_image_write writes",
       WriteBmp(2, 1, 4, RgbaBytes({0x11223344, 0xAABBCCFF})), 2, 1, {0x11223344, 0xAABBCCFF}},
      {"OS/2 header, 4-bit, 3-byte palette entries",
       BitmapFile(Os2Header(2, 1, 4), Palette(Shades(), true), {0xF1, 0, 0, 0}), 2, 1, ShadesAt({15, 1})},
      {"OS/2 header, 1-bit", BitmapFile(Os2Header(3, 1, 1), Palette({white, red}, true), {0x40, 0, 0, 0}), 3, 1,
       {white, red, white}},
      {"124-byte header, 8-bit", BitmapFile(InfoHeader(2, 1, 8, 0, 2, 124), Palette({c0, c1}), {1, 0, 0, 0}), 2, 1,
       {c1, c0}},
      {"24-bit, pixels some bytes after the header", BitmapFile(InfoHeader(1, 1, 24), {}, {0x30, 0x20, 0x10, 0}, 6),
       1, 1, {0x102030FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPicture(Decode(c.file), c.width, c.height, c.colours);
  }
}

// RLE8 and RLE4 with each of their escapes; indices 0..15 are Shade(i),
// so pixels the data skips show palette entry 0, not black.
TEST(DecodeBitmapTest, RunLengthBitmapsGiveTheirPixels) {
  struct Case {
    const char* name;
    int bits, width, height;
    Bytes data;
    std::vector<int> indices;  // rows top first
  };
  const std::vector<Case> cases = {
      {"RLE8: runs, an odd literal padded, end of line, delta, end of bitmap", 8, 5, 3,
       {0x02, 0x07, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02, 0x01, 0x03, 0x04, 0x00, 0x01},
       {0, 0, 4, 4, 4,  //
        0, 0, 0, 0, 0,  //
        7, 7, 1, 2, 3}},
      {"RLE8: an early end of bitmap leaves entry 0", 8, 3, 2, {0x02, 0x09, 0x00, 0x01}, {0, 0, 0, 9, 9, 0}},
      {"RLE8: an even literal is not padded; an index past the palette is black", 8, 4, 1,
       {0x00, 0x04, 0x01, 0xC8, 0x03, 0x04, 0x00, 0x01}, {1, -1, 3, 4}},
      {"RLE8: a run past the row's end stops there", 8, 4, 2, {0x06, 0x0C, 0x00, 0x00, 0x01, 0x05, 0x00, 0x01},
       {5, 0, 0, 0, 12, 12, 12, 12}},
      {"RLE4: runs alternate their nibbles; a literal of two bytes", 4, 5, 2,
       {0x05, 0x12, 0x00, 0x00, 0x00, 0x04, 0x34, 0x56, 0x00, 0x01}, {3, 4, 5, 6, 0, 1, 2, 1, 2, 1}},
      {"RLE4: a literal of three bytes padded; a delta along the row", 4, 6, 2,
       {0x00, 0x05, 0xAB, 0xCD, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x00, 0x02, 0xF1, 0x00, 0x01},
       {0, 0, 0, 15, 1, 0, 10, 11, 12, 13, 14, 0}},
      {"RLE4: three nibbles fill two bytes, not padded", 4, 3, 1, {0x00, 0x03, 0x78, 0x90, 0x00, 0x01}, {7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file =
        BitmapFile(InfoHeader(c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, 16), Palette(Shades()), c.data);
    ExpectPicture(Decode(file), c.width, c.height, ShadesAt(c.indices));
  }
}

// ============================================================ sizes

TEST(DecodeLimitTest, HeadersDeclaringTooLargeAPictureAreRefusedUnread) {
  using Maker = Bytes (*)(std::uint32_t, std::uint32_t);
  const std::vector<std::pair<const char*, Maker>> makers = {
      {"BMP", BitmapHeaderOnly}, {"PNG", PngHeaderOnly}, {"GIF", GifHeaderOnly},
      {"JPEG", JpegHeaderOnly},  {"TGA", TgaHeaderOnly},
  };
  for (const auto& [name, make] : makers) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Decode(make(20000, 10)).error,
              "the picture is 20000 x 10 pixels; at most 16384 a side and 64 megapixels are read");
    EXPECT_EQ(Decode(make(8193, 8193)).error,
              "the picture is 8193 x 8193 pixels; at most 16384 a side and 64 megapixels are read");
  }
  // Sizes no 16-bit field holds, and a top-down bitmap's negative height.
  EXPECT_EQ(Decode(PngHeaderOnly(0x7FFFFFFF, 1)).error,
            "the picture is 2147483647 x 1 pixels; at most 16384 a side and 64 megapixels are read");
  EXPECT_EQ(Decode(BitmapHeaderOnly(10, static_cast<std::uint32_t>(-20000))).error,
            "the picture is 10 x 20000 pixels; at most 16384 a side and 64 megapixels are read");
  DecodeLimits twoMega;
  twoMega.maxPixels = 2 * 1024 * 1024;
  EXPECT_EQ(Decode(BitmapHeaderOnly(2048, 1025), twoMega).error,
            "the picture is 2048 x 1025 pixels; at most 16384 a side and 2 megapixels are read");
}

// The same 40 x 25 picture in every format, under limits just met and just missed.
TEST(DecodeLimitTest, GivenLimitsAreHonouredInEveryFormat) {
  constexpr int kWidth = 40, kHeight = 25;
  const Bytes rgba = Noise(kWidth * kHeight * 4, 7);
  Bytes rgb;
  for (std::size_t i = 0; i < rgba.size(); i += 4) Append(rgb, {rgba[i], rgba[i + 1], rgba[i + 2]});
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"PNG", WritePng(kWidth, kHeight, 4, rgba)},
      {"JPEG", WriteJpeg(kWidth, kHeight, 3, rgb, 90)},
      {"GIF", Gif(kWidth, kHeight, kGifTable, {std::vector<int>(kWidth * kHeight, 2)}, -1).bytes},
      {"TGA", WriteTga(kWidth, kHeight, 4, rgba, true)},
      {"BMP", WriteBmp(kWidth, kHeight, 3, rgb)},
  };
  struct Limit {
    int maxSide;
    std::int64_t maxPixels;
    const char* error;  // nullptr: decoded
  };
  const std::vector<Limit> limits = {
      {40, 1000, nullptr},
      {39, kMaxPicturePixels, "the picture is 40 x 25 pixels; at most 39 a side and 64 megapixels are read"},
      {kMaxPictureSide, 999, "the picture is 40 x 25 pixels; at most 16384 a side and 999 pixels are read"},
  };
  for (const auto& [name, file] : files) {
    for (const Limit& limit : limits) {
      SCOPED_TRACE(std::string(name) + ", at most " + std::to_string(limit.maxSide) + " a side, " +
                   std::to_string(limit.maxPixels) + " pixels");
      DecodeLimits given;
      given.maxSide = limit.maxSide;
      given.maxPixels = limit.maxPixels;
      const Decoded d = Decode(file, given);
      if (limit.error == nullptr) {
        EXPECT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.picture.width, kWidth);
        EXPECT_EQ(d.picture.height, kHeight);
      } else {
        EXPECT_EQ(d.error, limit.error);
      }
    }
  }
}

// ============================================================ truncation

struct Fixture {
  const char* name;
  Bytes file;
  std::size_t dataBegin;  // the picture data: a file cut anywhere in
  std::size_t dataEnd;    // [dataBegin, dataEnd) is truncated
  const char* headerCut;  // what a file cut inside its header gets
};

std::vector<Fixture> TruncationFixtures() {
  std::vector<Fixture> f;
  const Bytes noise = Noise(16 * 16 * 4, 1);
  Bytes rgb;
  for (std::size_t i = 0; i < noise.size(); i += 4) Append(rgb, {noise[i], noise[i + 1], noise[i + 2]});

  const Bytes png = WritePng(16, 16, 4, noise);
  f.push_back({"PNG", png, Find(png, {'I', 'D', 'A', 'T'}) - 4, png.size(), kTruncated});

  const Bytes jpeg = WriteJpeg(16, 16, 3, rgb, 90);
  const std::size_t sos = Find(jpeg, {0xFF, 0xDA});
  f.push_back({"JPEG", jpeg, sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]), jpeg.size(), kTruncated});

  std::vector<int> indices(12 * 10);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int>(i * 7 % 4);
  const GifFile gif = Gif(12, 10, kGifTable, {indices}, -1);
  f.push_back({"GIF", gif.bytes, gif.firstImageData, gif.firstImageEnd, kTruncated});

  // A TGA has no signature: cut inside its header it is not recognised.
  const Bytes tga = WriteTga(16, 16, 3, rgb, false);
  f.push_back({"TGA", tga, 18, tga.size(), kNotAPicture});
  const Bytes tgaRle = WriteTga(16, 16, 3, rgb, true);
  f.push_back({"TGA RLE", tgaRle, 18, tgaRle.size(), kNotAPicture});

  const Bytes bmp24 = WriteBmp(4, 3, 3, Bytes(rgb.begin(), rgb.begin() + 36));
  f.push_back({"BMP 24-bit", bmp24, 54, bmp24.size(), kTruncated});

  Bytes rows8;
  for (int y = 0; y < 4; ++y) Append(rows8, {1, 2, 3, 4, 5, 0, 0, 0});
  const Bytes bmp8 = BitmapFile(InfoHeader(5, -4, 8), Palette(Shades()), rows8);
  f.push_back({"BMP 8-bit", bmp8, bmp8.size() - rows8.size(), bmp8.size() - 3, kTruncated});

  // The last row ends with the end of bitmap, not an end of line.
  const Bytes rle8Data = {0x03, 0x01, 0x00, 0x03, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x06, 0x05,
                          0x00, 0x00, 0x02, 0x06, 0x00, 0x04, 0x07, 0x08, 0x09, 0x0A, 0x00, 0x01};
  const Bytes rle8 = BitmapFile(InfoHeader(6, 3, 8, 1, 16), Palette(Shades()), rle8Data);
  f.push_back({"BMP RLE8", rle8, rle8.size() - rle8Data.size(), rle8.size(), kTruncated});

  const Bytes rle4Data = {0x03, 0x12, 0x00, 0x03, 0x45, 0x60, 0x00, 0x00, 0x06, 0x78,
                          0x00, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0x04, 0x9A, 0xBC, 0x00, 0x01};
  const Bytes rle4 = BitmapFile(InfoHeader(6, 3, 4, 2, 16), Palette(Shades()), rle4Data);
  f.push_back({"BMP RLE4", rle4, rle4.size() - rle4Data.size(), rle4.size(), kTruncated});
  return f;
}

// Each file decodes whole and with bytes after it; cut at any byte of its
// picture data it is refused as truncated, and cut inside its header too.
TEST(DecodeTruncationTest, EveryFormatCutShortIsRefused) {
  for (const Fixture& fixture : TruncationFixtures()) {
    SCOPED_TRACE(fixture.name);
    ASSERT_LT(fixture.dataBegin, fixture.dataEnd);
    ASSERT_LE(fixture.dataEnd, fixture.file.size());
    const Decoded whole = Decode(fixture.file);
    ASSERT_TRUE(whole.ok) << whole.error;

    Bytes longer = fixture.file;
    Append(longer, {0, 0xFF, 0x12, 0, 0, 0x80, 0x3B, 0});
    const Decoded extended = Decode(longer);
    ASSERT_TRUE(extended.ok) << extended.error;
    EXPECT_TRUE(SameAs(extended.picture, whole.picture));

    for (std::size_t cut = fixture.dataBegin; cut < fixture.dataEnd; ++cut) {
      const Bytes part(fixture.file.begin(), fixture.file.begin() + static_cast<std::ptrdiff_t>(cut));
      const Decoded d = Decode(part);
      EXPECT_EQ(d.error, kTruncated) << "cut at " << cut << " of " << fixture.file.size();
      if (d.ok) break;  // one report per format is enough
    }
    const Bytes header(fixture.file.begin(), fixture.file.begin() + static_cast<std::ptrdiff_t>(fixture.dataBegin / 2));
    EXPECT_EQ(Decode(header).error, fixture.headerCut);
  }
}

// stb_image's first look at a file reads a few header bytes and goes back;
// a whole file too short to fill its first buffer must not count as cut.
TEST(DecodeTruncationTest, WholeOnePixelFilesAreNotTakenForCutOnes) {
  struct Case {
    const char* name;
    Bytes file;
    std::uint32_t colour;
  };
  const std::vector<Case> cases = {
      {"PNG", WritePng(1, 1, 4, {9, 8, 7, 6}), 0x09080706},
      {"GIF", Gif(1, 1, kGifTable, {{2}}, -1).bytes, kGifTable[2]},
      {"TGA grey", WriteTga(1, 1, 1, {77}, false), 0x4D4D4DFF},
      {"TGA grey RLE", WriteTga(1, 1, 1, {77}, true), 0x4D4D4DFF},
      {"TGA RGB", WriteTga(1, 1, 3, {1, 2, 3}, false), 0x010203FF},
      {"BMP 24-bit", WriteBmp(1, 1, 3, {1, 2, 3}), 0x010203FF},
      {"BMP 32-bit", WriteBmp(1, 1, 4, {1, 2, 3, 4}), 0x01020304},
      {"BMP RLE8", BitmapFile(InfoHeader(1, 1, 8, 1, 16), Palette(Shades()), {0x01, 0x03, 0x00, 0x01}), Shade(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPicture(Decode(c.file), 1, 1, {c.colour});
  }
  const Decoded jpeg = Decode(WriteJpeg(1, 1, 3, {200, 100, 50}, 95));
  ASSERT_TRUE(jpeg.ok) << jpeg.error;
  ASSERT_EQ(jpeg.picture.pixels.size(), 4u);
  EXPECT_NEAR(jpeg.picture.pixels[0], 200, 8);
  EXPECT_NEAR(jpeg.picture.pixels[1], 100, 8);
  EXPECT_NEAR(jpeg.picture.pixels[2], 50, 8);
}

// A bitmap lacking only the padding after its last row has every pixel.
TEST(DecodeTruncationTest, BitmapWithoutItsLastPaddingIsWhole) {
  Bytes file = BitmapFile(InfoHeader(1, 2, 24), {}, {1, 2, 3, 0, 4, 5, 6, 0});
  file.pop_back();
  ExpectPicture(Decode(file), 1, 2, {0x060504FF, 0x030201FF});
  file.pop_back();
  file.pop_back();
  EXPECT_EQ(Decode(file).error, kTruncated);
}

// ============================================================ refusals

TEST(DecodeRefusalTest, EmptyForeignAndShortFiles) {
  struct Case {
    const char* name;
    Bytes file;
    const char* error;
  };
  const std::string text = "Hello, this is a text file.\n";
  const std::vector<Case> cases = {
      {"empty", {}, kEmptyFile},
      {"text", Bytes(text.begin(), text.end()), kNotAPicture},
      {"noise", Noise(300, 99), kNotAPicture},
      {"one byte", {0x89}, kNotAPicture},
      {"half a GIF signature", {'G', 'I', 'F', '8'}, kNotAPicture},
      {"a PNG signature alone", kPngSignature, kTruncated},
      {"a GIF signature alone", {'G', 'I', 'F', '8', '9', 'a'}, kTruncated},
      {"a JPEG start alone", {0xFF, 0xD8}, kTruncated},
      {"a bitmap signature alone", {'B', 'M'}, kTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.file).error, c.error);
  }
}

TEST(DecodeRefusalTest, DamagedAndUnsupportedPicturesNameTheReason) {
  struct Case {
    const char* name;
    Bytes file;
    std::string error;
  };
  Bytes badColourType = PngFile(1, 1, 8, 2, {0, 1, 2, 3});
  badColourType[8 + 8 + 9] = 7;  // IHDR colour type
  // The first Huffman table of a JPEG: its segment's length, then the table's
  // class and number, then its 16 code counts.
  const Bytes jpeg = WriteJpeg(8, 8, 3, Noise(8 * 8 * 3, 3), 90);
  const std::size_t dht = Find(jpeg, {0xFF, 0xC4});
  Bytes oversizedTable = jpeg;
  for (std::size_t i = 0; i < 16; ++i) oversizedTable[dht + 5 + i] = 17;  // 272 codes
  std::size_t firstTableCodes = 0;
  for (std::size_t i = 0; i < 16; ++i) firstTableCodes += jpeg[dht + 5 + i];
  Bytes undefinedTable = jpeg;
  undefinedTable[dht + 4 + 17 + firstTableCodes] = 0x00;  // the second table, AC 0, made DC 0: AC 0 undefined
  Bytes shortTableSegment = jpeg;
  --shortTableSegment[dht + 3];  // stb_image fails on it without a reason of its own
  // stb_image names an unknown critical chunk by its type's bytes, a line feed here.
  Bytes unknownChunk = kPngSignature;
  Chunk(unknownChunk, "IHDR", Ihdr(1, 1, 8, 0));
  Chunk(unknownChunk, "Q\n\x01Z", {1, 2});
  Chunk(unknownChunk, "IEND", {});
  const std::vector<Case> cases = {
      {"PNG of colour type 7", badColourType, std::string(kDamaged) + "bad ctype)"},
      {"PNG with an unknown critical chunk", unknownChunk, std::string(kDamaged) + "Q??Z PNG chunk not known)"},
      {"JPEG with a Huffman table of 272 codes", oversizedTable,
       std::string(kDamaged) + "a Huffman table of more than 256 codes)"},
      {"JPEG scanning with a Huffman table it never defines", undefinedTable,
       std::string(kDamaged) + "a scan using a Huffman table never defined)"},
      {"JPEG whose Huffman table segment is a byte short", shortTableSegment,
       std::string(kDamaged) + "inconsistent data)"},
      {"bitmap holding a JPEG", BitmapFile(InfoHeader(1, 1, 24, 4), {}, {0xFF, 0xD8, 0xFF, 0xD9}),
       std::string(kDamaged) + "a bitmap holding a JPEG or PNG picture)"},
      {"bitmap of 7 bits", BitmapFile(InfoHeader(1, 1, 7), {}, {0, 0, 0, 0}),
       std::string(kDamaged) + "a bitmap of 7 bits a pixel)"},
      {"RLE8 bitmap of 4 bits", BitmapFile(InfoHeader(1, 1, 4, 1), Palette(Shades()), {0, 1}),
       std::string(kDamaged) + "a bitmap of 4 bits a pixel)"},
      {"bitmap header of 20 bytes", BitmapFile(InfoHeader(1, 1, 24, 0, 0, 20), {}, {0, 0, 0, 0}),
       std::string(kDamaged) + "a bitmap header of 20 bytes)"},
      {"bitmap of no width", BitmapFile(InfoHeader(0, 1, 24), {}, {}),
       std::string(kDamaged) + "a bitmap of 0 x 1 pixels)"},
      {"bitmap whose pixels start in its header", [] {
         Bytes b = BitmapFile(InfoHeader(1, 1, 24), {}, {1, 2, 3, 0});
         b[10] = 20;
         return b;
       }(),
       std::string(kDamaged) + "a bitmap whose pixels start inside its header)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.file).error, c.error);
  }
}

// stb_image fails on some files without giving a reason: a GIF that ends
// before any image, a PNG whose compressed data uses the reserved block type.
// The reason left by an earlier failure must not stand in for one.
TEST(DecodeRefusalTest, FailuresWithoutAReasonAreNotExplainedByAnEarlierOne) {
  Bytes badColourType = PngFile(1, 1, 8, 2, {0, 1, 2, 3});
  badColourType[8 + 8 + 9] = 7;
  Bytes gif = GifHeaderOnly(2, 2);
  gif.push_back(0x3B);
  Bytes reservedBlock = PngFile(1, 1, 8, 2, {0, 1, 2, 3});
  reservedBlock[Find(reservedBlock, {'I', 'D', 'A', 'T'}) + 6] = 0x07;  // final block, type 3
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {gif, std::string(kDamaged) + "the file holds no image)"},
      {reservedBlock, std::string(kDamaged) + "inconsistent data)"},
  };
  for (const auto& [file, error] : cases) {
    ASSERT_EQ(Decode(badColourType).error, std::string(kDamaged) + "bad ctype)");
    EXPECT_EQ(Decode(file).error, error);
  }
}

// ============================================================ robustness

// What every call must give: a picture of width * height pixels, or one of
// the error lines with `out` untouched (Decode checks that).
void ExpectKeepsTheContract(const Bytes& file) {
  static const std::regex kTooLarge(
      "the picture is [0-9]+ x [0-9]+ pixels; at most [0-9]+ a side and [0-9]+ (mega)?pixels are read");
  const Decoded d = Decode(file);
  if (d.ok) {
    EXPECT_GT(d.picture.width, 0);
    EXPECT_GT(d.picture.height, 0);
    EXPECT_EQ(d.picture.pixels.size(), static_cast<std::size_t>(d.picture.width) * d.picture.height * 4);
    return;
  }
  const std::string& e = d.error;
  const bool known = e == kEmptyFile || e == kNotAPicture || e == kTruncated ||
                     (e.rfind(kDamaged, 0) == 0 && e.back() == ')') || std::regex_match(e, kTooLarge);
  EXPECT_TRUE(known && e.find('\n') == std::string::npos) << e;
}

// Every byte of small files of each format set to values that upset
// counts, sizes, offsets and escapes; run under AddressSanitizer, any read
// or write out of bounds fails the test.
TEST(DecodeRobustnessTest, MutatedFilesNeverBreakTheDecoder) {
  std::vector<std::pair<const char*, Bytes>> files;
  for (const Fixture& f : TruncationFixtures()) {
    if (f.file.size() < 400) files.emplace_back(f.name, f.file);
  }
  const Bytes small = Noise(4 * 3 * 4, 5);
  files.emplace_back("PNG", WritePng(4, 3, 4, small));
  files.emplace_back("JPEG", WriteJpeg(4, 3, 4, small, 50));
  files.emplace_back("TGA", WriteTga(4, 3, 4, small, false));
  files.emplace_back("TGA RLE", WriteTga(4, 3, 4, Bytes(4 * 3 * 4, 9), true));
  files.emplace_back("OS/2 4-bit",
                     BitmapFile(Os2Header(3, 2, 4), Palette(Shades(), true), {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0}));
  files.emplace_back("16-bit bit fields", BitmapFile(InfoHeader(2, 2, 16, 3), Masks({0xF800, 0x07E0, 0x001F}),
                                                       {1, 2, 3, 4, 5, 6, 7, 8}));
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    for (std::size_t at = 0; at < file.size(); ++at) {
      for (std::uint8_t value : {0x00, 0x01, 0x02, 0x03, 0x7F, 0x80, 0xFF}) {
        Bytes mutated = file;
        mutated[at] = value;
        ExpectKeepsTheContract(mutated);
      }
      ExpectKeepsTheContract(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at)));
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vexillor::fit
