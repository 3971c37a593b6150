// Builders for the file images the codec reads: EPA 2.0, EPA 1.0 and Windows
// bitmaps, laid out byte by byte from the formats themselves. They know nothing
// of the codec (standard library only), so tests can compare the codec's output
// with them and fuzzers can seed from them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace vexillor::fixtures {

using Bytes = std::vector<std::uint8_t>;

// ---- Colours -----------------------------------------------------------------

// The 16 standard colours as red, green, blue, in grid-index order.
inline constexpr std::uint8_t kStandardColours[16][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// EPA 1.0 colour number -> grid index (blue and red trade places); the table is
// its own inverse.
inline constexpr std::uint8_t kEpaToGrid[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// A BMP palette entry as stored: blue, green, red, reserved.
using BmpEntry = std::array<std::uint8_t, 4>;

// The standard colours as a BMP palette.
inline std::vector<BmpEntry> StandardBmpPalette() {
  std::vector<BmpEntry> palette;
  for (const auto& c : kStandardColours) palette.push_back({c[2], c[1], c[0], 0});
  return palette;
}

// ---- Little-endian fields --------------------------------------------------

inline void PutLe16(Bytes& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutLe32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint16_t GetLe16(const Bytes& in, std::size_t at) {
  return static_cast<std::uint16_t>(in.at(at) | (in.at(at + 1) << 8));
}

inline std::uint32_t GetLe32(const Bytes& in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | in.at(at + i);
  return v;
}

// ---- EPA 2.0 -----------------------------------------------------------------

// Plane rows of a pixel row in the order they stand in the file.
inline constexpr int kEpa2FilePlaneOrder[4] = {2, 1, 0, 3};

// The palette bytes the program writes for grid colours given as bitmap
// entries (blue, green, red): the BIOS reads entry j as blue, green, red of
// its VGA colour j, which is grid index j with blue and red trading places.
inline std::array<std::uint8_t, 48> Epa2PaletteOf(const std::vector<BmpEntry>& gridColours) {
  std::array<std::uint8_t, 48> palette{};
  for (int j = 0; j < 16; ++j) {
    const BmpEntry& c = gridColours.at(kEpaToGrid[j]);
    for (int k = 0; k < 3; ++k) palette[3 * j + k] = static_cast<std::uint8_t>(c[k] >> 2);
  }
  return palette;
}

struct Epa2Spec {
  std::uint16_t width = 136;
  std::uint16_t height = 84;
  // Colour index of column x of row y; x runs over the whole bytes of a plane
  // row, so the columns that round the width up to a byte are asked for too.
  std::function<int(int x, int y)> pixel = [](int, int) { return 0; };
  std::array<char, 4> magic = {'A', 'W', 'B', 'M'};
  std::array<char, 4> tag = {'R', 'G', 'B', ' '};
  std::array<std::uint8_t, 48> palette{};  // the 48 palette bytes as the file holds them
};

// Bytes per plane row: the width rounded up to whole bytes.
inline std::size_t Epa2PlaneRowBytes(std::uint16_t width) { return (width + 7u) / 8u; }

inline Bytes Epa2File(const Epa2Spec& layout) {
  const std::size_t b = Epa2PlaneRowBytes(layout.width);
  Bytes out(8);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(layout.magic[i]);
  PutLe16(out, 4, layout.width);
  PutLe16(out, 6, layout.height);
  for (int y = 0; y < layout.height; ++y) {
    for (int plane : kEpa2FilePlaneOrder) {
      for (std::size_t col = 0; col < b; ++col) {
        std::uint8_t byte = 0;
        for (int j = 0; j < 8; ++j) {
          const int index = layout.pixel(static_cast<int>(8 * col) + j, y);
          if ((index >> plane) & 1) byte = static_cast<std::uint8_t>(byte | (0x80 >> j));
        }
        out.push_back(byte);
      }
    }
  }
  for (char c : layout.tag) out.push_back(static_cast<std::uint8_t>(c));
  out.insert(out.end(), layout.palette.begin(), layout.palette.end());
  return out;
}

// ---- EPA 1.0 -----------------------------------------------------------------

// The five glyphs every EPA 1.0 file written by the program ends with.
inline Bytes Epa1StandardTrailer() {
  return {
      0x07, 0x1F, 0x1F, 0x3F, 0x3F, 0x7F, 0x7F, 0x7F, 0x3F, 0x3F, 0x1F, 0x1F, 0x07, 0x00,
      0x80, 0xE0, 0xE0, 0xF0, 0xF0, 0xF8, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0, 0xE0, 0x80, 0x00,
      0x00, 0x0E, 0x1D, 0x3D, 0x7B, 0xFB, 0x07, 0x07, 0x0F, 0x0F, 0x1E, 0x18, 0x20, 0x00,
      0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xC7, 0x03, 0x03, 0x03, 0x01, 0x00,
      0x00, 0xE0, 0xE0, 0xE0, 0xC0, 0xC0, 0xC0, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00,
  };
}

struct Epa1Spec {
  std::uint8_t across = 17;  // cells of 8 pixels
  std::uint8_t down = 9;     // cells of 14 pixels
  // Attribute of cell (row r, column c): background high nibble, foreground low.
  std::function<std::uint8_t(int r, int c)> attribute = [](int, int) { return std::uint8_t{0}; };
  // Line y (0 = top) of the glyph of cell (r, c); bit 7 - x is pixel column x.
  std::function<std::uint8_t(int r, int c, int y)> glyph = [](int, int, int) { return std::uint8_t{0}; };
  Bytes trailer = Epa1StandardTrailer();
};

inline Bytes Epa1File(const Epa1Spec& layout) {
  Bytes out = {layout.across, layout.down};
  for (int r = 0; r < layout.down; ++r) {
    for (int c = 0; c < layout.across; ++c) out.push_back(layout.attribute(r, c));
  }
  for (int r = 0; r < layout.down; ++r) {
    for (int c = 0; c < layout.across; ++c) {
      for (int y = 0; y < 14; ++y) out.push_back(layout.glyph(r, c, y));
    }
  }
  out.insert(out.end(), layout.trailer.begin(), layout.trailer.end());
  return out;
}

// ---- Windows bitmaps ---------------------------------------------------------

struct BmpSpec {
  std::int32_t width = 136;
  std::int32_t height = 84;  // positive: rows stored bottom-up; negative: top-down
  std::uint16_t bitCount = 4;  // 1 and 8 lay the rows out at that many bits per pixel, anything else four
  std::uint16_t type = 0x4D42;  // "BM"
  std::uint16_t planes = 1;
  std::uint32_t compression = 0;
  std::uint32_t infoSize = 40;  // bytes of info header laid out (at least 40; the rest is zeros)
  std::optional<std::uint32_t> biSizeField;  // value of biSize when it should lie about infoSize
  std::uint32_t clrUsed = 0;
  std::int32_t pelsPerMeter = 2835;
  // Palette entries as stored; empty means the standard colours (16 entries, or
  // black and white for one bit per pixel).
  std::vector<BmpEntry> palette;
  // Filler bytes between the palette and the rows.
  std::size_t gap = 0;
  // bfOffBits when it should not say where the rows really are.
  std::optional<std::uint32_t> offBitsField;
  // Value stored for column x of picture row y (0 = top): a colour index for
  // four or eight bits per pixel, 0 or 1 for one bit. x covers the padding of
  // each row.
  std::function<int(int x, int y)> stored = [](int, int) { return 0; };
};

inline constexpr std::uint8_t kBmpGapFiller = 0xA5;

// Bytes of one stored row, padded to a multiple of four.
inline std::size_t BmpRowBytes(std::int32_t width, int bitsPerPixel) {
  return width <= 0 ? 0 : static_cast<std::size_t>((static_cast<std::int64_t>(width) * bitsPerPixel + 31) / 32 * 4);
}

inline std::vector<BmpEntry> BmpPaletteOf(const BmpSpec& layout) {
  if (!layout.palette.empty()) return layout.palette;
  if (layout.bitCount == 1) return {{0, 0, 0, 0}, {255, 255, 255, 0}};
  return StandardBmpPalette();
}

inline Bytes BmpFile(const BmpSpec& layout) {
  const int bits = layout.bitCount == 1 || layout.bitCount == 8 ? layout.bitCount : 4;
  const std::size_t stride = BmpRowBytes(layout.width, bits);
  const std::int32_t rows = layout.height < 0 ? -layout.height : layout.height;
  const std::vector<BmpEntry> palette = BmpPaletteOf(layout);
  const std::size_t paletteStart = 14 + layout.infoSize;
  const std::size_t rowsStart = paletteStart + 4 * palette.size() + layout.gap;
  const std::size_t size = rowsStart + stride * rows;

  Bytes out(size, 0);
  PutLe16(out, 0, layout.type);
  PutLe32(out, 2, static_cast<std::uint32_t>(size));
  PutLe32(out, 10, layout.offBitsField.value_or(static_cast<std::uint32_t>(rowsStart)));
  PutLe32(out, 14, layout.biSizeField.value_or(layout.infoSize));
  PutLe32(out, 18, static_cast<std::uint32_t>(layout.width));
  PutLe32(out, 22, static_cast<std::uint32_t>(layout.height));
  PutLe16(out, 26, layout.planes);
  PutLe16(out, 28, layout.bitCount);
  PutLe32(out, 30, layout.compression);
  PutLe32(out, 34, static_cast<std::uint32_t>(stride * rows));
  PutLe32(out, 38, static_cast<std::uint32_t>(layout.pelsPerMeter));
  PutLe32(out, 42, static_cast<std::uint32_t>(layout.pelsPerMeter));
  PutLe32(out, 46, layout.clrUsed);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    for (int k = 0; k < 4; ++k) out[paletteStart + 4 * i + k] = palette[i][k];
  }
  for (std::size_t i = 0; i < layout.gap; ++i) out[rowsStart - layout.gap + i] = kBmpGapFiller;

  const int perByte = 8 / bits;
  for (std::int32_t y = 0; y < rows; ++y) {
    // Bottom-up files store the bottom row first.
    const std::size_t at = rowsStart + stride * (layout.height < 0 ? y : rows - 1 - y);
    for (std::size_t j = 0; j < stride; ++j) {
      std::uint8_t byte = 0;
      for (int p = 0; p < perByte; ++p) {
        const int value = layout.stored(static_cast<int>(j) * perByte + p, y) & ((1 << bits) - 1);
        byte = static_cast<std::uint8_t>(byte | (value << (8 - bits * (p + 1))));
      }
      out[at + j] = byte;
    }
  }
  return out;
}

// ---- Files on disk -----------------------------------------------------------

// A uniquely named file in the temporary directory, removed when it goes.
class TempFile {
 public:
  explicit TempFile(const std::string& name) {
    std::random_device device;
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = std::filesystem::temp_directory_path() /
           ("vexillor-test-" + std::to_string(device()) + "-" + std::to_string(tick));
    std::filesystem::create_directories(dir_);
    path_ = dir_ / name;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Writes `content` as the whole file; returns false when that failed.
  bool Write(const Bytes& content) const {
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(file);
  }

  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

}  // namespace vexillor::fixtures
