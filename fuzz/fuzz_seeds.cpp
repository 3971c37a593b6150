// Writes the seed corpora of the fuzz targets: a handful of valid and nearly
// valid EPA 2.0, EPA 1.0 and bitmap file images, built byte by byte from the
// file layouts (not through the codec, so a codec fault cannot shape them).
//
//   fuzz_seeds DIR    creates DIR/epa2, DIR/epa1 and DIR/bmp and fills them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
  const auto epa2 = root / "epa2", epa1 = root / "epa1", bmp = root / "bmp";
  std::error_code error;
  for (const auto& dir : {epa2, epa1, bmp}) {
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

  if (failed) return 1;
  std::printf("fuzz_seeds: %d files in %s\n", written, root.string().c_str());
  return 0;
}
