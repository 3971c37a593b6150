// The workspace helpers: colour-number mapping, the two resets and the file
// name helpers the messages use.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/paths.h"
#include "codec/workspace.h"
#include "tests/support/fixtures.h"

namespace vexillor {
namespace {

using fixtures::kEpaToGrid;
using fixtures::kStandardColours;

// Checks the global workspace byte by byte and the helper functions against tables of expected
// values. The two reset tests share one pattern: Scribble fills records with a known byte pattern,
// Snapshot copies the bytes that must survive, the reset runs, and the copies are compared with
// what the memory holds afterwards. The workspace is left changed when a test ends, so each reset
// test first fills the records it compares. Snapshot sees only bytes stored inside the object
// itself, padding included, so data behind a pointer would not be compared.
template <typename T>
std::vector<std::uint8_t> Snapshot(const T& object) {
  std::vector<std::uint8_t> bytes(sizeof object);
  std::memcpy(bytes.data(), &object, sizeof object);
  return bytes;
}

// The byte at offset i becomes seed + 7 * i modulo 256: seed 1 gives 1, 8, 15 and so on. Since 7
// is odd, the pattern repeats only after 256 bytes, so neighbouring bytes differ. It overwrites
// the raw storage, so T must be plain data; an object that owns memory would lose its pointers.
template <typename T>
void Scribble(T& object, std::uint8_t seed) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(&object);
  for (std::size_t i = 0; i < sizeof object; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
}

TEST(MapColorIndex, FollowsTheColourNumberTable) {
  for (unsigned epa = 0; epa < 16; ++epa) {
    EXPECT_EQ(MapColorIndex(epa), kEpaToGrid[epa]) << "EPA colour number " << epa;
  }
}

// Being its own inverse also makes the mapping one-to-one, so the same call converts in both
// directions.
TEST(MapColorIndex, IsItsOwnInverse) {
  for (unsigned value = 0; value < 16; ++value) {
    EXPECT_EQ(MapColorIndex(MapColorIndex(value)), value) << value;
  }
}

TEST(MapColorIndex, UsesOnlyTheLowFourBits) {
  // 0x7C must map like 12 and 0x104 like 4, so bits above the low byte are ignored as well.
  for (unsigned value : {0x10u, 0x11u, 0x19u, 0x7Cu, 0xF1u, 0xFFu, 0x104u}) {
    EXPECT_EQ(MapColorIndex(value), kEpaToGrid[value & 0x0F]) << value;
  }
}

TEST(DefaultPalette, HoldsTheSixteenStandardColours) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(DefaultPalette[i].red, kStandardColours[i][0]) << "index " << i;
    EXPECT_EQ(DefaultPalette[i].green, kStandardColours[i][1]) << "index " << i;
    EXPECT_EQ(DefaultPalette[i].blue, kStandardColours[i][2]) << "index " << i;
  }
}

TEST(ClearPixelGrid, ZerosGridAndWorkingPaletteOnly) {
  Scribble(workspace.PixelGrid, 1);
  Scribble(workspace.WorkingPalette, 2);
  Scribble(workspace.bmpImage, 3);
  Scribble(workspace.epa1Image, 4);
  Scribble(workspace.epa2Image, 5);
  // The streams are filled through their own Assign, and their size of 3 serves as the sign that
  // they were left alone.
  workspace.bmpStream.Assign("bmp", 3);
  workspace.epaStream.Assign("epa", 3);
  // Both flags start as true, so a reset that cleared them would show.
  workspace.codecFailed = true;
  workspace.epaUnsaved = true;
  // These copies have to be taken after the scribbling and before the reset, or they would not
  // describe the state to preserve.
  const auto bmp = Snapshot(workspace.bmpImage);
  const auto epa1 = Snapshot(workspace.epa1Image);
  const auto epa2 = Snapshot(workspace.epa2Image);

  ClearPixelGrid();

  const std::vector<std::uint8_t> zeroGrid(sizeof workspace.PixelGrid, 0);
  const std::vector<std::uint8_t> zeroPalette(sizeof workspace.WorkingPalette, 0);
  EXPECT_EQ(Snapshot(workspace.PixelGrid), zeroGrid);
  EXPECT_EQ(Snapshot(workspace.WorkingPalette), zeroPalette);
  EXPECT_EQ(Snapshot(workspace.bmpImage), bmp);
  EXPECT_EQ(Snapshot(workspace.epa1Image), epa1);
  EXPECT_EQ(Snapshot(workspace.epa2Image), epa2);
  EXPECT_EQ(workspace.bmpStream.Size(), 3u);
  EXPECT_EQ(workspace.epaStream.Size(), 3u);
  EXPECT_TRUE(workspace.codecFailed);
  EXPECT_TRUE(workspace.epaUnsaved);
}

TEST(InitBmpHeader, ResetsTheBitmapRecordAndNothingElse) {
  Scribble(workspace.PixelGrid, 11);
  Scribble(workspace.WorkingPalette, 12);
  Scribble(workspace.bmpImage, 13);
  Scribble(workspace.epa1Image, 14);
  Scribble(workspace.epa2Image, 15);
  const auto grid = Snapshot(workspace.PixelGrid);
  const auto palette = Snapshot(workspace.WorkingPalette);
  const auto epa1 = Snapshot(workspace.epa1Image);
  const auto epa2 = Snapshot(workspace.epa2Image);

  InitBmpHeader();

  const BmpImage& bmp = workspace.bmpImage;
  // Stored low byte first, 0x4D42 puts 0x42 'B' before 0x4D 'M' in the file.
  EXPECT_EQ(bmp.file.bfType, 0x4D42);  // "BM"
  EXPECT_EQ(bmp.file.bfSize, 0u);
  EXPECT_EQ(bmp.file.bfReserved1, 0);
  EXPECT_EQ(bmp.file.bfReserved2, 0);
  EXPECT_EQ(bmp.file.bfOffBits, 0u);
  EXPECT_EQ(bmp.info.biSize, 40u);
  EXPECT_EQ(bmp.info.biWidth, 0);  // no current picture size until something is read
  EXPECT_EQ(bmp.info.biHeight, 0);
  EXPECT_EQ(bmp.info.biPlanes, 1);
  // Four bits per pixel address 16 palette entries, the number checked below.
  EXPECT_EQ(bmp.info.biBitCount, 4);
  EXPECT_EQ(bmp.info.biCompression, 0u);
  EXPECT_EQ(bmp.info.biSizeImage, 0u);
  // 2835 pixels per metre is about 72 per inch: 2835 * 0.0254 = 72.01.
  EXPECT_EQ(bmp.info.biXPelsPerMeter, 2835);
  EXPECT_EQ(bmp.info.biYPelsPerMeter, 2835);
  EXPECT_EQ(bmp.info.biClrUsed, 0u);
  EXPECT_EQ(bmp.info.biClrImportant, 0u);
  for (int i = 0; i < 16; ++i) {
    // A bitmap palette entry is stored as blue, green, red, reserved, while the expected table
    // runs red, green, blue, so columns 0 and 2 trade places.
    EXPECT_EQ(bmp.palette[i][0], kStandardColours[i][2]) << "blue of " << i;
    EXPECT_EQ(bmp.palette[i][1], kStandardColours[i][1]) << "green of " << i;
    EXPECT_EQ(bmp.palette[i][2], kStandardColours[i][0]) << "red of " << i;
    EXPECT_EQ(bmp.palette[i][3], 0) << "reserved of " << i;
  }
  EXPECT_EQ(Snapshot(bmp.rows), std::vector<std::uint8_t>(sizeof bmp.rows, 0));

  EXPECT_EQ(Snapshot(workspace.PixelGrid), grid);
  EXPECT_EQ(Snapshot(workspace.WorkingPalette), palette);
  EXPECT_EQ(Snapshot(workspace.epa1Image), epa1);
  EXPECT_EQ(Snapshot(workspace.epa2Image), epa2);
}

struct PathCase {
  const char* path;
  const char* name;
  const char* extension;
};

TEST(PathHelpers, TakeTheLastComponentAndItsExtension) {
  // A backslash, a slash or a drive colon ends the folder part. The extension runs from the last
  // dot of the name and keeps its case, so a dot in a folder, as in "archive.v2\\noext", gives
  // none.
  const PathCase cases[] = {
      {"C:\\Logos\\award.epa", "award.epa", ".epa"},
      {"/home/user/logo.BMP", "logo.BMP", ".BMP"},
      {"D:logo.bit", "logo.bit", ".bit"},
      {"mixed\\dirs/inner\\pic.lay", "pic.lay", ".lay"},
      {"plain", "plain", ""},
      {"archive.v2\\noext", "noext", ""},
      {"two.dots.bin", "two.dots.bin", ".bin"},
      {"trailing.", "trailing.", "."},
      {"C:\\folder\\", "", ""},
      {"", "", ""},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
  }
}

TEST(FormatWithName, ReplacesTheFirstPlaceholderOnly) {
  EXPECT_EQ(FormatWithName("\"%s\": file", "a.bmp"), "\"a.bmp\": file");
  EXPECT_EQ(FormatWithName("%s and %s", "x"), "x and %s");
  EXPECT_EQ(FormatWithName("no name here", "x"), "no name here");
  // A name that itself looks like a placeholder is put in literally.
  EXPECT_EQ(FormatWithName("[%s]", "%s%s"), "[%s%s]");
  // An empty name still uses up the placeholder.
  EXPECT_EQ(FormatWithName("[%s]", ""), "[]");
}

}  // namespace
}  // namespace vexillor
