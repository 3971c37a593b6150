// Writes the seed corpora of the fuzz targets: a handful of valid and nearly
// valid EPA 2.0, EPA 1.0 and bitmap file images, built byte by byte from the
// file layouts (not through the codec, so a codec fault cannot shape them),
// small pictures of every format fit reads (PNG, JPEG and TGA through
// stb_image_write, GIF and compressed bitmaps by hand), and -lh5- streams
// written bit by bit with every table form.
//
//   fuzz_seeds DIR    creates DIR/epa2, DIR/epa1, DIR/bmp, DIR/fit and DIR/lh5 and fills them.
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/epa2_256.h"
#include "tests/support/lh5_streams.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Picture = std::function<unsigned(int x, int y)>;  // colour index 0..15 of a pixel

void Put8(Bytes& out, unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); }
void Put16(Bytes& out, unsigned v) {
  Put8(out, v & 0xFF);
  Put8(out, (v >> 8) & 0xFF);
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutText(Bytes& out, const char* text) {
  while (*text != '\0') Put8(out, static_cast<unsigned char>(*text++));
}

// ---- EPA 2.0: "AWBM", width, height, rows of four plane rows (bits 2, 1, 0, 3),
// "RGB ", 16 x (red, green, blue) of six bits.
Bytes Epa2(int width, int height, const Picture& pixel, const char* tag = "RGB ") {
  Bytes out;
  PutText(out, "AWBM");
  Put16(out, static_cast<unsigned>(width));
  Put16(out, static_cast<unsigned>(height));
  const int planeBytes = (width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    for (int plane : {2, 1, 0, 3}) {
      for (int b = 0; b < planeBytes; ++b) {
        unsigned byte = 0;
        for (int j = 0; j < 8; ++j) {
          if ((pixel(8 * b + j, y) >> plane) & 1) byte |= 0x80u >> j;
        }
        Put8(out, byte);
      }
    }
  }
  PutText(out, tag);
  for (int i = 0; i < 16; ++i) {
    Put8(out, (i & 1) ? 63 : (i & 8) ? 32 : 0);
    Put8(out, (i & 2) ? 63 : (i & 8) ? 32 : 0);
    Put8(out, (i & 4) ? 63 : (i & 8) ? 32 : 0);
  }
  return out;
}

// ---- EPA 1.0: cells across, cells down, one attribute per cell (background in
// the high nibble), 14 glyph bytes per cell, 70 trailing bytes.
Bytes Epa1(int across, int down, const std::function<unsigned(int r, int c)>& attribute,
           const std::function<unsigned(int r, int c, int line)>& glyph) {
  Bytes out;
  Put8(out, static_cast<unsigned>(across));
  Put8(out, static_cast<unsigned>(down));
  for (int r = 0; r < down; ++r) {
    for (int c = 0; c < across; ++c) Put8(out, attribute(r, c));
  }
  for (int r = 0; r < down; ++r) {
    for (int c = 0; c < across; ++c) {
      for (int line = 0; line < 14; ++line) Put8(out, glyph(r, c, line));
    }
  }
  for (int i = 0; i < 70; ++i) Put8(out, (i * 37) & 0xFF);
  return out;
}

// ---- Bitmaps: 14-byte file header, an info header of `infoSize` bytes (the
// 40 standard bytes, the rest zero), the palette, optional filler before the
// rows, and the rows bottom-up, each padded to four bytes.
struct BmpShape {
  int width = 136;
  int height = 84;
  int bits = 4;
  std::uint32_t infoSize = 40;
  int paletteEntries = 16;      // entries actually stored
  std::uint32_t clrUsed = 0;    // the biClrUsed field
  int gap = 0;                  // filler bytes between palette and rows
  std::int64_t offBits = -1;    // the bfOffBits field; -1: where the rows start
  std::uint32_t compression = 0;
  std::int32_t heightField = 0; // the biHeight field when not 0 (e.g. negative)
};

Bytes Bmp(const BmpShape& s, const Picture& pixel) {
  const std::uint32_t stride = static_cast<std::uint32_t>((s.width * s.bits + 31) / 32) * 4;
  const std::uint32_t rowsStart = 14 + s.infoSize + 4u * static_cast<std::uint32_t>(s.paletteEntries) +
                                  static_cast<std::uint32_t>(s.gap);
  const std::uint32_t fileSize = rowsStart + stride * static_cast<std::uint32_t>(s.height);
  Bytes out;
  PutText(out, "BM");
  Put32(out, fileSize);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, s.offBits >= 0 ? static_cast<std::uint32_t>(s.offBits) : rowsStart);
  Put32(out, s.infoSize);
  Put32(out, static_cast<std::uint32_t>(s.width));
  Put32(out, static_cast<std::uint32_t>(s.heightField != 0 ? s.heightField : s.height));
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(s.bits));
  Put32(out, s.compression);
  Put32(out, stride * static_cast<std::uint32_t>(s.height));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, s.clrUsed);
  Put32(out, 0);
  out.resize(14 + s.infoSize, 0);
  for (int i = 0; i < s.paletteEntries; ++i) {  // blue, green, red, 0
    Put8(out, (i & 4) ? 0xFF : 0);
    Put8(out, (i & 2) ? 0xFF : 0);
    Put8(out, (i & 1) ? 0xFF : 0);
    Put8(out, 0);
  }
  out.resize(out.size() + static_cast<std::size_t>(s.gap), 0xA5);
  for (int y = s.height - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < s.width; ++x) {
      const unsigned index = pixel(x, y) & ((1u << s.bits) - 1);
      const int bit = x * s.bits;
      row[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(index << (8 - s.bits - bit % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// ---- Pictures.
unsigned Stripes(int x, int y) { return static_cast<unsigned>((x / 8 + y / 14) % 16); }
unsigned Diagonal(int x, int y) { return static_cast<unsigned>(((x + y) / 5) % 16); }
unsigned Checker(int x, int y) { return ((x / 4 + y / 4) & 1) != 0 ? 15u : 0u; }
// Black plus one colour per 8 x 14 cell: what EPA 1.0 can hold.
unsigned CellColours(int x, int y) {
  const int cell = x / 8 + 17 * (y / 14);
  return ((x + y) % 3 == 0) ? static_cast<unsigned>(1 + cell % 15) : 0u;
}

Bytes Truncated(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// ---- Pictures for fit: red, green, blue, alpha per pixel.
using Rgba = std::function<std::array<std::uint8_t, 4>(int x, int y)>;

std::array<std::uint8_t, 4> Photo(int x, int y) {
  return {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 6), static_cast<std::uint8_t>((x ^ y) * 8),
          static_cast<std::uint8_t>(x < 6 ? 0 : x < 10 ? 128 : 255)};
}

void AppendTo(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

std::vector<std::uint8_t> RgbaPixels(int width, int height, int channels, const Rgba& pixel) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto p = pixel(x, y);
      pixels.insert(pixels.end(), p.begin(), p.begin() + channels);
    }
  return pixels;
}

Bytes Encoded(const char* format, int width, int height, int channels, const Rgba& pixel) {
  const std::vector<std::uint8_t> pixels = RgbaPixels(width, height, channels, pixel);
  Bytes out;
  const std::string f = format;
  if (f == "png") stbi_write_png_to_func(AppendTo, &out, width, height, channels, pixels.data(), width * channels);
  if (f == "jpg") stbi_write_jpg_to_func(AppendTo, &out, width, height, channels, pixels.data(), 80);
  if (f == "tga") stbi_write_tga_to_func(AppendTo, &out, width, height, channels, pixels.data());
  if (f == "bmp") stbi_write_bmp_to_func(AppendTo, &out, width, height, channels, pixels.data());
  return out;
}

// A GIF of four colours, colour 3 transparent. Every second code is a clear
// code, so the codes stay three bits wide and no table is needed.
Bytes Gif(int width, int height, const Picture& pixel) {
  Bytes out;
  PutText(out, "GIF89a");
  Put16(out, static_cast<unsigned>(width));
  Put16(out, static_cast<unsigned>(height));
  for (unsigned v : {0x91u, 0u, 0u}) Put8(out, v);  // global table of 4 entries
  for (unsigned v : {0u, 0u, 0u, 255u, 0u, 0u, 0u, 200u, 90u, 250u, 250u, 250u}) Put8(out, v);
  for (unsigned v : {0x21u, 0xF9u, 4u, 1u, 0u, 0u, 3u, 0u}) Put8(out, v);  // transparent index 3
  Put8(out, 0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(width));
  Put16(out, static_cast<unsigned>(height));
  Put8(out, 0);
  Put8(out, 2);  // minimum code size: clear 4, end 5
  Bytes codes;
  unsigned buffer = 0, bits = 0;
  auto emit = [&](unsigned code) {
    buffer |= code << bits;
    bits += 3;
    while (bits >= 8) {
      codes.push_back(static_cast<std::uint8_t>(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  };
  for (int i = 0; i < width * height; ++i) {
    if (i % 2 == 0) emit(4);
    emit(pixel(i % width, i / width) & 3);
  }
  emit(5);
  if (bits > 0) codes.push_back(static_cast<std::uint8_t>(buffer));
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
    Put8(out, static_cast<unsigned>(n));
    out.insert(out.end(), codes.begin() + static_cast<long>(at), codes.begin() + static_cast<long>(at + n));
  }
  Put8(out, 0);
  Put8(out, 0x3B);
  return out;
}

// An RLE8 (compression 1) or RLE4 (compression 2) bitmap of 16 x 4 pixels
// using every kind of escape: runs, an absolute run, a delta, end of line and
// end of bitmap.
Bytes RleBmp(unsigned compression) {
  const unsigned bits = compression == 1 ? 8 : 4;
  Bytes data;
  if (bits == 8) {
    for (unsigned v : {4u, 1u, 0u, 3u, 2u, 3u, 1u, 0u, 9u, 2u, 0u, 0u}) Put8(data, v);  // run, absolute (padded), run, end of line
    for (unsigned v : {16u, 3u, 0u, 0u}) Put8(data, v);
    for (unsigned v : {2u, 1u, 0u, 2u, 5u, 1u, 3u, 2u, 0u, 0u}) Put8(data, v);  // delta 5 across, 1 down
  } else {
    for (unsigned v : {4u, 0x12u, 0u, 5u, 0x12u, 0x30u, 0x10u, 0u, 7u, 0x21u, 0u, 0u}) Put8(data, v);
    for (unsigned v : {16u, 0x33u, 0u, 0u}) Put8(data, v);
    for (unsigned v : {2u, 0x11u, 0u, 2u, 5u, 1u, 3u, 0x22u, 0u, 0u}) Put8(data, v);
  }
  Put8(data, 0);
  Put8(data, 1);
  Bytes out;
  const unsigned entries = 4;
  PutText(out, "BM");
  Put32(out, static_cast<std::uint32_t>(14 + 40 + 4 * entries + data.size()));
  Put32(out, 0);
  Put32(out, 14 + 40 + 4 * entries);
  Put32(out, 40);
  Put32(out, 16);
  Put32(out, 4);
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, compression);
  Put32(out, static_cast<std::uint32_t>(data.size()));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, entries);
  Put32(out, 0);
  for (unsigned v : {0u, 0u, 0u, 0u, 255u, 0u, 0u, 0u, 0u, 255u, 0u, 0u, 0u, 0u, 255u, 0u}) Put8(out, v);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// ---- -lh5- streams: four bytes of the size the data must have
// (little-endian), then the stream.
Bytes Lh5Seed(const std::vector<vexillor::fixtures::Lh5BlockSpec>& blocks, long sizeChange = 0, std::size_t cut = 0) {
  const Bytes data = vexillor::fixtures::Lh5Data(blocks);
  Bytes stream = vexillor::fixtures::Lh5Stream(blocks);
  if (cut != 0 && cut < stream.size()) stream.resize(cut);
  Bytes out;
  Put32(out, static_cast<std::uint32_t>(static_cast<long>(data.size()) + sizeChange));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

Bytes SomeText(std::size_t size) {
  static const char kText[] = "Award Modular BIOS v4.51PG, An Energy Star Ally ";
  Bytes out;
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(kText[i % (sizeof kText - 1)]));
  return out;
}

int written = 0;
bool failed = false;

void Write(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = (dir / name).string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    failed = true;
  }
  if (file != nullptr && std::fclose(file) != 0) failed = true;
  ++written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const auto epa2 = root / "epa2", epa1 = root / "epa1", bmp = root / "bmp", fit = root / "fit", lh5 = root / "lh5";
  std::error_code error;
  for (const auto& dir : {epa2, epa1, bmp, fit, lh5}) {
    std::filesystem::create_directories(dir, error);
    if (error) {
      std::fprintf(stderr, "fuzz_seeds: cannot create %s\n", dir.string().c_str());
      return 1;
    }
  }

  // EPA 2.0
  Write(epa2, "136x84.epa", Epa2(136, 84, Stripes));
  Write(epa2, "136x126.epa", Epa2(136, 126, CellColours));
  Write(epa2, "640x480.epa", Epa2(640, 480, Diagonal));
  Write(epa2, "100x90-odd-width.epa", Epa2(100, 90, Checker));
  Write(epa2, "200x100-other-tag.epa", Epa2(200, 100, Stripes, "XYZW"));
  Write(epa2, "640x480-truncated.epa", Truncated(Epa2(640, 480, Stripes), 4000));
  {
    Bytes tooWide = Epa2(8, 4, Checker);
    tooWide[4] = 641 & 0xFF;  // declare 641 x 4
    tooWide[5] = 641 >> 8;
    tooWide.resize(1602, 0);
    Write(epa2, "641-wide-header.epa", tooWide);
  }

  // EPA 1.0
  const auto darkBackground = [](int r, int c) { return static_cast<unsigned>((((r + c) % 8) << 4) | ((r * 17 + c) % 16)); };
  const auto brightBackground = [](int r, int c) { return static_cast<unsigned>(0x80 | ((r + c) % 8) << 4 | 0x0F); };
  const auto pattern = [](int r, int c, int line) { return static_cast<unsigned>((0x5A << (line % 3)) ^ (r * 31 + c)); };
  const auto solid = [](int, int, int) { return 0xFFu; };
  Write(epa1, "17x6.epa", Epa1(17, 6, darkBackground, pattern));
  Write(epa1, "17x9.epa", Epa1(17, 9, darkBackground, pattern));
  Write(epa1, "17x9-solid.epa", Epa1(17, 9, darkBackground, solid));
  Write(epa1, "17x9-bright-backgrounds.epa", Epa1(17, 9, brightBackground, pattern));
  Write(epa1, "16x9-implausible.epa", Epa1(16, 9, darkBackground, pattern));
  Write(epa1, "17x10-implausible.epa", Epa1(17, 10, darkBackground, pattern));
  Write(epa1, "17x9-truncated.epa", Truncated(Epa1(17, 9, darkBackground, pattern), 1602));

  // Bitmaps
  {
    BmpShape s;
    s.bits = 1;
    s.paletteEntries = 2;
    Write(bmp, "1bit-136x84.bmp", Bmp(s, Checker));
    s.width = 640;
    s.height = 480;
    s.infoSize = 124;
    Write(bmp, "1bit-640x480-v5.bmp", Bmp(s, Checker));
    s.width = 200;
    s.height = 100;
    s.infoSize = 40;
    s.paletteEntries = 1;
    s.clrUsed = 1;
    Write(bmp, "1bit-200x100-one-colour.bmp", Bmp(s, Diagonal));
    s.width = 136;
    s.height = 84;
    s.paletteEntries = 2;
    s.clrUsed = 0;
    s.offBits = 5000;  // beyond the end of the file
    Write(bmp, "1bit-offbits-past-end.bmp", Bmp(s, Checker));
  }
  {
    // An 8-bit bitmap of a 256-colour logo, odd-sized so that its rows are padded.
    vexillor::Epa2Logo256 logo;
    logo.width = 37;
    logo.height = 11;
    for (int i = 0; i < logo.width * logo.height; ++i) logo.pixels.push_back(static_cast<std::uint8_t>(i * 7));
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) logo.levels[i][c] = static_cast<std::uint8_t>((i + 17 * c) % 64);
    }
    Write(bmp, "8bit-37x11-256-colours.bmp", vexillor::WriteBitmap8(logo));
  }
  {
    BmpShape s;
    s.height = 126;
    Write(bmp, "4bit-136x126-cells.bmp", Bmp(s, CellColours));
    s.height = 84;
    Write(bmp, "4bit-136x84.bmp", Bmp(s, Stripes));
    s.width = 640;
    s.height = 480;
    Write(bmp, "4bit-640x480.bmp", Bmp(s, Diagonal));
    Write(bmp, "4bit-640x480-truncated.bmp", Truncated(Bmp(s, Diagonal), 70000));
    s.width = 200;
    s.height = 100;
    s.infoSize = 124;
    Write(bmp, "4bit-200x100-v5.bmp", Bmp(s, Stripes));
    s.infoSize = 108;
    s.width = 150;
    Write(bmp, "4bit-150x100-v4.bmp", Bmp(s, Diagonal));
  }
  {
    BmpShape s;
    s.paletteEntries = 4;
    s.clrUsed = 4;
    Write(bmp, "4bit-short-palette.bmp", Bmp(s, [](int x, int y) { return static_cast<unsigned>((x + y) % 4); }));
    s.paletteEntries = 16;
    s.clrUsed = 0;
    s.gap = 3;  // rows at an odd offset, 121
    Write(bmp, "4bit-odd-offbits.bmp", Bmp(s, Stripes));
    s.gap = 0;
    s.offBits = 54;  // pointing into the palette
    Write(bmp, "4bit-offbits-in-palette.bmp", Bmp(s, Stripes));
  }
  {
    BmpShape s;  // near misses of the acceptance rules
    s.width = 135;
    Write(bmp, "4bit-135x84-too-small.bmp", Bmp(s, Stripes));
    s.width = 136;
    s.heightField = -84;
    Write(bmp, "4bit-top-down.bmp", Bmp(s, Stripes));
    s.heightField = 0;
    s.compression = 2;
    Write(bmp, "4bit-rle.bmp", Bmp(s, Stripes));
    s.compression = 0;
    s.bits = 8;
    s.paletteEntries = 256;
    Write(bmp, "8bit-136x84.bmp", Bmp(s, Diagonal));
    s.bits = 4;
    s.paletteEntries = 16;
    s.width = 641;
    s.height = 480;
    Write(bmp, "4bit-641x480.bmp", Bmp(s, Stripes));
  }

  // Pictures for fit; the last byte of each chooses the target.
  Write(fit, "rgba-40x30.png", Encoded("png", 40, 30, 4, Photo));
  Write(fit, "grey-33x17.png", Encoded("png", 33, 17, 1, Photo));
  Write(fit, "rgb-48x32.jpg", Encoded("jpg", 48, 32, 3, Photo));
  Write(fit, "rgba-20x20.tga", Encoded("tga", 20, 20, 4, Photo));
  Write(fit, "rgb-31x9.bmp", Encoded("bmp", 31, 9, 3, Photo));
  Write(fit, "4-colours-23x11.gif", Gif(23, 11, Diagonal));
  Write(fit, "rle8-16x4.bmp", RleBmp(1));
  Write(fit, "rle4-16x4.bmp", RleBmp(2));
  {
    BmpShape s;
    s.bits = 8;
    s.paletteEntries = 256;
    s.width = 60;
    s.height = 20;
    s.heightField = -20;
    Write(fit, "8bit-top-down.bmp", Bmp(s, Diagonal));
  }

  // -lh5- streams
  {
    using vexillor::fixtures::Lh5AllTableForms;
    using vexillor::fixtures::Lh5OneSymbol;
    using vexillor::fixtures::Lh5RawLiterals;
    Bytes every(256);
    for (int i = 0; i < 256; ++i) every[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Write(lh5, "raw-literals.lh5", Lh5Seed({Lh5RawLiterals(every)}));
    Write(lh5, "all-table-forms.lh5", Lh5Seed({Lh5RawLiterals(SomeText(120)), Lh5AllTableForms()}));
    Write(lh5, "one-symbol-blocks.lh5",
          Lh5Seed({Lh5RawLiterals(SomeText(30)), Lh5OneSymbol(253 + 9, {5, 6, 7, 8, 5}, 3), Lh5OneSymbol('A', {0, 0})}));
    Write(lh5, "long-block.lh5", Lh5Seed({Lh5OneSymbol(' ', std::vector<int>(3000, 0)), Lh5OneSymbol(509, {1, 1, 1})}));
    Write(lh5, "size-too-small.lh5", Lh5Seed({Lh5RawLiterals(SomeText(120)), Lh5AllTableForms()}, -7));
    Write(lh5, "size-too-large.lh5", Lh5Seed({Lh5RawLiterals(SomeText(120)), Lh5AllTableForms()}, 5));
    Write(lh5, "truncated.lh5", Lh5Seed({Lh5RawLiterals(SomeText(120)), Lh5AllTableForms()}, 0, 150));
    Write(lh5, "match-before-start.lh5", Lh5Seed({Lh5OneSymbol(256, {2})}, 3));
  }

  if (failed) return 1;
  std::printf("fuzz_seeds: %d files in %s\n", written, root.string().c_str());
  return 0;
}
