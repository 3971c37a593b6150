// EPA 2.0: version detection, the plane layout of the file, reading and
// writing, the 6-bit palette and the refusal of pictures the store cannot hold.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/workspace.h"
#include "tests/support/fixtures.h"
#include "tests/support/script_host.h"

namespace vexillor {
namespace {

using fixtures::Bytes;
using testing::ScriptHost;

// The BIOS's VGA colour number of each grid index (bits 0 and 2 swapped), and back.
constexpr int kGridToVga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr const int (&kVgaToGrid)[16] = kGridToVga;

const char kReadErrorBigEpa[] = "Error while reading \"big.epa\"!\r\nWrong file format or read error";

// Resets sides without touching codecFailed, so a test sees the codec set it.
struct PlainResetHost : ScriptHost {
  void ResetBmpSide() override { ++bmpResets; }
  void ResetEpaSide() override { ++epaResets; }
};

class Epa2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPixelGrid();
    InitBmpHeader();
    ClearEpa1();
    ClearEpa2();
    workspace.bmpStream.Clear();
    workspace.epaStream.Clear();
    workspace.codecFailed = false;
    workspace.epaUnsaved = false;
    workspace.bmpUnsaved = false;
  }

  static void SetSize(int width, int height) {
    workspace.bmpImage.info.biWidth = width;
    workspace.bmpImage.info.biHeight = height;
  }

  static Bytes Written() {
    MemoryStream out;
    WriteEpa2(out);
    return out.Bytes();
  }

  static void LoadStream(const Bytes& file) { workspace.epaStream.Assign(file.data(), file.size()); }

  static bool PlanesAllZero() {
    const auto* p = &workspace.epa2Image.planes[0][0][0];
    for (std::size_t i = 0; i < sizeof workspace.epa2Image.planes; ++i) {
      if (p[i] != 0) return false;
    }
    return true;
  }

  PlainResetHost host;
};

void FillGridRandomly(unsigned seed) {
  std::mt19937 random(seed);
  for (auto& row : workspace.PixelGrid) {
    for (auto& pixel : row) pixel = static_cast<std::uint8_t>(random() % 16);
  }
}

int GridPixel(int x, int y) { return workspace.PixelGrid[y][x]; }

TEST(DetectEpaVersion, TellsVersionByTheMagic) {
  struct Case {
    const char* bytes;
    std::size_t count;
    const char* version;
  };
  const Case cases[] = {
      {"AWBM\x88\x00", 6, "2.0"},
      {"AWBM", 4, "2.0"},
      {"AWBm", 4, "1.0"},
      {"awbm", 4, "1.0"},
      {"\x11\x09\x00\x00", 4, "1.0"},
      {" AWBM", 5, "1.0"},
      {"AWB", 3, "1.0"},
      {"", 0, "1.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectEpaVersion(reinterpret_cast<const std::uint8_t*>(c.bytes), c.count), c.version) << c.bytes;
  }
}

TEST_F(Epa2Test, ClearEpa2SetsMagicAndTagAndZerosTheRest) {
  std::memset(&workspace.epa2Image, 0x5C, sizeof workspace.epa2Image);
  ClearEpa2();
  const Epa2Image& epa = workspace.epa2Image;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(epa.magic), 4), "AWBM");
  EXPECT_EQ(epa.width, 0);
  EXPECT_EQ(epa.height, 0);
  EXPECT_TRUE(PlanesAllZero());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(epa.tag), 4), "RGB ");
  for (const auto& entry : epa.palette) {
    for (std::uint8_t value : entry) EXPECT_EQ(value, 0);
  }
}

// One pixel of a 136 x 84 picture (17 bytes per plane row): each set bit of its
// index lands in the plane row of that bit, whose place within the pixel row is
// given by the file order 2, 1, 0, 3.
TEST_F(Epa2Test, SinglePixelLandsInThePlaneRowsOfItsBits) {
  struct Case {
    int x, y, index;
  };
  const Case cases[] = {{0, 0, 1}, {0, 0, 2}, {0, 0, 4}, {9, 1, 8}, {135, 83, 15}, {17, 40, 5}, {63, 2, 10}};
  const int filePosition[4] = {2, 1, 0, 3};  // place of plane k within a file row
  const int b = 17;
  for (const Case& c : cases) {
    SetUp();
    workspace.PixelGrid[c.y][c.x] = static_cast<std::uint8_t>(c.index);
    SetSize(136, 84);
    Epa2FromPixels();

    Bytes expected(5772, 0);  // 60 + 4 x 17 x 84
    const std::uint8_t header[8] = {'A', 'W', 'B', 'M', 0x88, 0x00, 0x54, 0x00};
    std::memcpy(expected.data(), header, 8);
    std::memcpy(expected.data() + 8 + 4 * b * 84, "RGB ", 4);
    for (int k = 0; k < 4; ++k) {
      if ((c.index >> k) & 1) {
        expected[8 + 4 * b * c.y + filePosition[k] * b + c.x / 8] = static_cast<std::uint8_t>(0x80 >> (c.x % 8));
      }
    }
    EXPECT_EQ(Written(), expected) << "index " << c.index << " at " << c.x << "," << c.y;
  }
}

TEST_F(Epa2Test, FirstPixelIndexOneIsTheFirstByteOfTheThirdPlaneRow) {
  workspace.PixelGrid[0][0] = 1;
  SetSize(136, 84);
  Epa2FromPixels();
  EXPECT_EQ(workspace.epa2Image.planes[0][0][0], 0x80);
  const Bytes file = Written();
  ASSERT_EQ(file.size(), 5772u);
  for (std::size_t i = 8; i < 8 + 4 * 17; ++i) {
    EXPECT_EQ(file[i], i == 8 + 2 * 17 ? 0x80 : 0x00) << "offset " << i;
  }
}

TEST_F(Epa2Test, WidthOfHundredWritesThirteenBytesPerPlaneRowWithItsPadding) {
  for (int x = 100; x <= 104; ++x) workspace.PixelGrid[0][x] = 15;  // 104 lies beyond the 13th byte
  SetSize(100, 1);
  Epa2FromPixels();
  const Bytes file = Written();
  ASSERT_EQ(file.size(), 60u + 4 * 13);
  for (int plane = 0; plane < 4; ++plane) {
    for (int col = 0; col < 13; ++col) {
      EXPECT_EQ(file[8 + 13 * plane + col], col == 12 ? 0x0F : 0x00) << "plane row " << plane << " byte " << col;
    }
  }
  EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 64), "RGB ");
}

TEST_F(Epa2Test, WrittenFileMatchesTheLayoutForRandomPictures) {
  struct Size {
    int width, height;
  };
  for (Size size : {Size{640, 480}, Size{136, 84}, Size{203, 61}, Size{1, 1}}) {
    SetUp();
    FillGridRandomly(static_cast<unsigned>(size.width * 1000 + size.height));
    std::mt19937 random(7);
    for (auto& colour : workspace.WorkingPalette) {
      colour = RgbColor{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                        static_cast<std::uint8_t>(random())};
    }
    SetSize(size.width, size.height);
    Epa2FromPixels();

    fixtures::Epa2Spec layout;
    layout.width = static_cast<std::uint16_t>(size.width);
    layout.height = static_cast<std::uint16_t>(size.height);
    layout.pixel = GridPixel;
    // Entry j is the colour of VGA colour j, blue first; a pixel of grid
    // index i has VGA colour i with bits 0 and 2 swapped.
    for (int j = 0; j < 16; ++j) {
      const RgbColor& colour = workspace.WorkingPalette[kVgaToGrid[j]];
      layout.palette[3 * j] = static_cast<std::uint8_t>(colour.blue / 4);
      layout.palette[3 * j + 1] = static_cast<std::uint8_t>(colour.green / 4);
      layout.palette[3 * j + 2] = static_cast<std::uint8_t>(colour.red / 4);
    }
    const Bytes file = Written();
    EXPECT_EQ(file, fixtures::Epa2File(layout)) << size.width << "x" << size.height;
    if (size.width == 640) {
      EXPECT_EQ(file.size(), 153660u);
    }
  }
}

TEST_F(Epa2Test, PaletteDropsTheTwoLowBits) {
  const std::uint8_t in[] = {0, 1, 2, 3, 4, 127, 128, 191, 192, 252, 255};
  const std::uint8_t out[] = {0, 0, 0, 0, 1, 31, 32, 47, 48, 63, 63};
  for (std::size_t i = 0; i < sizeof in; ++i) {
    workspace.WorkingPalette[kVgaToGrid[i]] = RgbColor{in[i], in[i], in[i]};
  }
  Epa2FromPixels();
  for (std::size_t i = 0; i < sizeof in; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(workspace.epa2Image.palette[i][k], out[i]) << "value " << int(in[i]);
  }
}

// How the BIOS shows an EPA 2.0 logo, written out on its own: the plane rows
// of each file row go, in file order, to VGA planes 0 to 3; palette entry j
// is VGA colour j, blue, green, red; the DAC shows a 6-bit v as v * 255 / 63.
struct BiosModel {
  // The file of a logo whose pixel (x, y) has VGA colour vga(x, y), with the
  // colour of VGA colour j given (6 bits a channel, red first) by `colours`.
  static Bytes File(int width, int height, const std::function<int(int, int)>& vga,
                    const std::array<std::array<int, 3>, 16>& colours) {
    const int b = (width + 7) / 8;
    Bytes file = {'A', 'W', 'B', 'M', static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                  static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
    for (int y = 0; y < height; ++y) {
      for (int plane = 0; plane < 4; ++plane) {
        for (int byte = 0; byte < b; ++byte) {
          std::uint8_t bits = 0;
          for (int bit = 0; bit < 8; ++bit) {
            const int x = byte * 8 + bit;
            if (x < width && (vga(x, y) >> plane & 1)) bits |= static_cast<std::uint8_t>(0x80 >> bit);
          }
          file.push_back(bits);
        }
      }
    }
    file.insert(file.end(), {'R', 'G', 'B', ' '});
    for (const auto& c : colours) file.insert(file.end(), {std::uint8_t(c[2]), std::uint8_t(c[1]), std::uint8_t(c[0])});
    return file;
  }
  static std::array<int, 3> Shown(const std::array<int, 3>& six) {
    return {six[0] * 255 / 63, six[1] * 255 / 63, six[2] * 255 / 63};
  }
};

TEST_F(Epa2Test, PalettesAreWrittenAndReadAsTheBiosReadsThem) {
  // 1. The standard colours give the bytes of red, green, blue in grid order,
  //    which every file the program wrote so far holds.
  std::memcpy(workspace.WorkingPalette, DefaultPalette, sizeof workspace.WorkingPalette);
  Epa2FromPixels();
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(workspace.epa2Image.palette[i][k], fixtures::kStandardColours[i][k] / 4) << i;
  }

  // 2. Every entry different: the file a grid picture with it is written to
  //    is the one the BIOS model makes for the colours the picture means.
  std::array<std::array<int, 3>, 16> meant{};  // 6-bit colour of each grid index
  for (int i = 0; i < 16; ++i) {
    meant[i] = {i * 4 + 1, 62 - i * 3, (i * 37 + 11) % 64};
    workspace.WorkingPalette[i] = RgbColor{static_cast<std::uint8_t>(meant[i][0] * 4 + 3),
                                           static_cast<std::uint8_t>(meant[i][1] * 4), static_cast<std::uint8_t>(meant[i][2] * 4 + 1)};
  }
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 136; ++x) workspace.PixelGrid[y][x] = static_cast<std::uint8_t>((x / 8 + y) % 16);
  SetSize(136, 16);
  Epa2FromPixels();
  std::array<std::array<int, 3>, 16> byVga{};
  for (int i = 0; i < 16; ++i) byVga[kGridToVga[i]] = meant[i];
  const Bytes modelled = BiosModel::File(136, 16, [](int x, int y) { return kGridToVga[(x / 8 + y) % 16]; }, byVga);
  EXPECT_EQ(Written(), modelled);

  //    Read back, each grid index shows the colour it means.
  RgbColor shown[16];
  Epa2ShownColors(shown);
  for (int i = 0; i < 16; ++i) {
    const auto want = BiosModel::Shown(meant[i]);
    EXPECT_EQ((std::array<int, 3>{shown[i].red, shown[i].green, shown[i].blue}), want) << "index " << i;
  }

  // 3. A planted file laid out as the BIOS reads it: each pixel, read and
  //    unpacked, shows the colour its VGA colour number was given.
  std::array<std::array<int, 3>, 16> planted{};
  for (int v = 0; v < 16; ++v) planted[v] = {(v * 5) % 64, 63 - v, v * 4};
  const auto vgaAt = [](int x, int y) { return (x * 3 + y) % 16; };
  SetUp();
  LoadStream(BiosModel::File(137, 90, vgaAt, planted));
  ReadEpa2FromStream("planted.epa", host);
  ASSERT_FALSE(workspace.codecFailed);
  Epa2ToPixels();
  Epa2ShownColors(shown);
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 137; ++x) {
      const RgbColor& c = shown[workspace.PixelGrid[y][x]];
      ASSERT_EQ((std::array<int, 3>{c.red, c.green, c.blue}), BiosModel::Shown(planted[vgaAt(x, y)])) << x << "," << y;
    }
  }
}

TEST_F(Epa2Test, TheDacShowsSixBitsAsTheirShareOf255) {
  const struct {
    unsigned in;
    int out;
  } cases[] = {{0, 0}, {1, 4}, {16, 64}, {21, 85}, {32, 129}, {42, 170}, {48, 194}, {62, 250}, {63, 255}, {64 + 5, 20}};
  for (const auto& c : cases) EXPECT_EQ(VgaDacLevel(c.in), c.out) << c.in;
  // Whatever the level, dropping its two low bits gives the 6-bit value back.
  for (unsigned v = 0; v < 64; ++v) EXPECT_EQ(VgaDacLevel(v) >> 2, static_cast<int>(v)) << v;
}

TEST_F(Epa2Test, StandardColoursBecomeOnlyZeroThirtyTwoFortyEightAndSixtyThree) {
  for (int i = 0; i < 16; ++i) {
    workspace.WorkingPalette[i] =
        RgbColor{fixtures::kStandardColours[i][0], fixtures::kStandardColours[i][1], fixtures::kStandardColours[i][2]};
  }
  Epa2FromPixels();
  const auto& palette = workspace.epa2Image.palette;
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) {
      const int v = palette[i][k];
      EXPECT_TRUE(v == 0 || v == 32 || v == 48 || v == 63) << "entry " << i << " component " << k << " = " << v;
    }
  }
  EXPECT_EQ(palette[7][0], 48);  // silver
  EXPECT_EQ(palette[7][1], 48);
  EXPECT_EQ(palette[7][2], 48);
  EXPECT_EQ(palette[1][0], 32);  // maroon
  EXPECT_EQ(palette[1][2], 0);
  EXPECT_EQ(palette[12][2], 63);  // blue
}

TEST_F(Epa2Test, PackingAndUnpackingRestoreTheWholeGrid) {
  FillGridRandomly(42);
  const std::vector<std::uint8_t> before(&workspace.PixelGrid[0][0], &workspace.PixelGrid[0][0] + 640 * 480);
  SetSize(200, 100);
  Epa2FromPixels();
  EXPECT_EQ(workspace.epa2Image.width, 200);
  EXPECT_EQ(workspace.epa2Image.height, 100);

  std::memset(workspace.PixelGrid, 0, sizeof workspace.PixelGrid);
  SetSize(0, 0);
  Epa2ToPixels();
  const std::vector<std::uint8_t> after(&workspace.PixelGrid[0][0], &workspace.PixelGrid[0][0] + 640 * 480);
  EXPECT_EQ(after, before);  // outside the picture too: the whole store is packed
  EXPECT_EQ(workspace.bmpImage.info.biWidth, 200);
  EXPECT_EQ(workspace.bmpImage.info.biHeight, 100);
}

TEST_F(Epa2Test, ReadingAFileUnpacksItsPixelsAndKeepsItsPalette) {
  fixtures::Epa2Spec layout;
  layout.width = 203;  // 26 bytes per plane row: columns 203 to 207 are padding
  layout.height = 61;
  std::mt19937 random(3);
  std::vector<int> pixels(208 * 61);
  for (int& p : pixels) p = static_cast<int>(random() % 16);
  layout.pixel = [&](int x, int y) { return pixels[y * 208 + x]; };
  for (auto& v : layout.palette) v = static_cast<std::uint8_t>(random() % 64);
  for (auto& colour : workspace.WorkingPalette) colour = RgbColor{1, 2, 3};

  const fixtures::TempFile file("picture.epa");
  const Bytes content = fixtures::Epa2File(layout);
  ASSERT_TRUE(file.Write(content));
  workspace.codecFailed = true;
  ReadEpa2(file.Path(), host);
  EXPECT_FALSE(workspace.codecFailed);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(workspace.epaStream.Bytes(), content);
  EXPECT_EQ(workspace.epa2Image.width, 203);
  EXPECT_EQ(workspace.epa2Image.height, 61);
  EXPECT_EQ(0, std::memcmp(workspace.epa2Image.palette, layout.palette.data(), 48));

  Epa2ToPixels();
  EXPECT_EQ(workspace.bmpImage.info.biWidth, 203);
  EXPECT_EQ(workspace.bmpImage.info.biHeight, 61);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int expected = y < 61 && x < 208 ? pixels[y * 208 + x] : 0;
      ASSERT_EQ(workspace.PixelGrid[y][x], expected) << "pixel " << x << "," << y;
    }
  }
  for (const RgbColor& colour : workspace.WorkingPalette) {
    EXPECT_EQ(colour.red, 1);  // the working palette is not touched
    EXPECT_EQ(colour.blue, 3);
  }
}

TEST_F(Epa2Test, RewritingAReadFileReproducesItUpToThePalette) {
  fixtures::Epa2Spec layout;
  layout.width = 300;
  layout.height = 90;
  layout.pixel = [](int x, int y) { return (x * 7 + y * 3) % 16; };
  layout.tag = {'r', 'g', 'b', '!'};  // written back as read, not repaired
  for (int i = 0; i < 48; ++i) layout.palette[i] = static_cast<std::uint8_t>(255 - i);  // even values above 63
  const Bytes file = fixtures::Epa2File(layout);
  Bytes withTail = file;
  withTail.insert(withTail.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01});

  LoadStream(withTail);
  ReadEpa2FromStream("x.epa", host);
  ASSERT_FALSE(workspace.codecFailed);
  EXPECT_EQ(Written(), file);
}

// Bytes a short file does not deliver keep the values ClearEpa2 gave them.
TEST_F(Epa2Test, ShortFileLeavesTheMissingBytesAsCleared) {
  fixtures::Epa2Spec layout;
  layout.pixel = [](int x, int y) { return (x ^ y) % 16; };
  layout.tag = {'T', 'A', 'G', '?'};
  for (int i = 0; i < 48; ++i) layout.palette[i] = static_cast<std::uint8_t>(i + 1);
  const Bytes full = fixtures::Epa2File(layout);
  const std::size_t tagAt = 8 + 4 * 17 * 84;
  for (std::size_t length : {std::size_t{8}, std::size_t{8 + 4 * 17 * 10 + 5}, tagAt + 2, full.size() - 1}) {
    SetUp();
    LoadStream(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
    ReadEpa2FromStream("short.epa", host);
    EXPECT_FALSE(workspace.codecFailed) << length;
    EXPECT_TRUE(host.shown.empty()) << length;

    Bytes expected = full;
    for (std::size_t i = length; i < expected.size(); ++i) {
      expected[i] = i >= tagAt && i < tagAt + 4 ? static_cast<std::uint8_t>("RGB "[i - tagAt]) : 0;
    }
    EXPECT_EQ(Written(), expected) << "file cut to " << length << " bytes";
  }
}

// Firmware holds full-screen logos that end right after their planes; the
// BIOS draws them in the VGA's standard colours, and so does the reader. A
// file one byte shorter or longer is not one of them.
TEST_F(Epa2Test, AFileEndingAfterItsPlanesHasTheStandardColours) {
  fixtures::Epa2Spec layout;
  layout.width = 640;
  layout.height = 464;
  layout.pixel = [](int x, int y) { return (x / 40 + y / 29) % 16; };
  const Bytes full = fixtures::Epa2File(layout);
  const std::size_t planesEnd = 8 + 4 * 80 * 464;
  ASSERT_EQ(planesEnd, 148488u);
  for (std::size_t length : {planesEnd, planesEnd - 1, planesEnd + 1}) {
    SCOPED_TRACE(length);
    SetUp();
    LoadStream(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_EQ(Epa2FileHasPalette(full.data(), length), length != planesEnd);
    ReadEpa2FromStream("compaq.bmp", host);
    EXPECT_FALSE(workspace.codecFailed);
    RgbColor shown[16];
    Epa2ShownColors(shown);
    for (int i = 0; i < 16; ++i) {
      const RgbColor want = length == planesEnd ? EgaPalette[MapColorIndex(static_cast<unsigned>(i))] : RgbColor{0, 0, 0};
      EXPECT_EQ(shown[i].red, want.red) << i;
      EXPECT_EQ(shown[i].green, want.green) << i;
      EXPECT_EQ(shown[i].blue, want.blue) << i;
    }
  }
  // Saved again, it carries those colours in a palette block of its own.
  SetUp();
  LoadStream(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(planesEnd)));
  ReadEpa2FromStream("compaq.bmp", host);
  const Bytes written = Written();
  ASSERT_EQ(written.size(), planesEnd + 52);
  EXPECT_TRUE(std::equal(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(planesEnd), full.begin()));
  EXPECT_EQ(Bytes(written.begin() + static_cast<std::ptrdiff_t>(planesEnd), written.begin() + static_cast<std::ptrdiff_t>(planesEnd) + 4),
            (Bytes{'R', 'G', 'B', ' '}));
  EXPECT_EQ(written[planesEnd + 4 + 3 * 6 + 1], 21);  // entry 6, brown's green: 85 in six bits
}

TEST_F(Epa2Test, PictureLargerThanTheStoreIsRefusedBeforeAnyRowIsStored) {
  struct Case {
    std::uint16_t width, height;
  };
  for (Case c : {Case{641, 1}, Case{640, 481}, Case{1000, 10}, Case{10, 1000}, Case{65535, 65535}}) {
    SetUp();
    host = PlainResetHost();
    Bytes file = {'A', 'W', 'B', 'M', 0, 0, 0, 0};
    fixtures::PutLe16(file, 4, c.width);
    fixtures::PutLe16(file, 6, c.height);
    file.resize(8 + 20000, 0xFF);
    LoadStream(file);
    ReadEpa2FromStream("C:\\logos\\big.epa", host);

    EXPECT_TRUE(workspace.codecFailed) << c.width << "x" << c.height;
    EXPECT_EQ(host.epaResets, 1);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, kReadErrorBigEpa);
    EXPECT_EQ(host.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(host.shown[0].buttons, unsigned{kButtonOk});
    EXPECT_TRUE(PlanesAllZero()) << c.width << "x" << c.height;
  }
}

TEST_F(Epa2Test, PicturesOnTheStoreLimitsAreRead) {
  struct Case {
    std::uint16_t width, height;
  };
  for (Case c : {Case{640, 480}, Case{640, 1}, Case{1, 480}}) {
    SetUp();
    fixtures::Epa2Spec layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.pixel = [](int x, int y) { return (x + y) % 16; };
    const Bytes file = fixtures::Epa2File(layout);
    LoadStream(file);
    ReadEpa2FromStream("edge.epa", host);
    EXPECT_FALSE(workspace.codecFailed);
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(Written(), file);
  }
}

TEST_F(Epa2Test, OversizedFileOnDiskIsReportedByItsName) {
  const fixtures::TempFile file("big.epa");
  Bytes content = {'A', 'W', 'B', 'M', 0x81, 0x02, 0xE0, 0x01};  // 641 x 480
  content.resize(160000, 0x33);
  ASSERT_TRUE(file.Write(content));
  ReadEpa2(file.Path(), host);
  EXPECT_TRUE(workspace.codecFailed);
  EXPECT_EQ(host.epaResets, 1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, kReadErrorBigEpa);
  EXPECT_TRUE(PlanesAllZero());
}

TEST_F(Epa2Test, MissingFileGivesTheReadError) {
  const fixtures::TempFile absent("absent.epa");  // never written
  ReadEpa2(absent.Path(), host);
  EXPECT_TRUE(workspace.codecFailed);
  EXPECT_EQ(host.epaResets, 1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, "Error while reading \"absent.epa\"!\r\nWrong file format or read error");
  EXPECT_EQ(host.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(host.shown[0].buttons, unsigned{kButtonOk});
}

}  // namespace
}  // namespace vexillor
