// EPA 1.0: the cell layout of the file, the plausibility question, the fixed
// trailer, unpacking cells into the grid and the two-colour rule that packs them.
#include <gtest/gtest.h>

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
using fixtures::kEpaToGrid;
using testing::ScriptHost;

// Resets sides without touching codecFailed, so a test sees the codec set it.
struct PlainResetHost : ScriptHost {
  void ResetBmpSide() override { ++bmpResets; }
  void ResetEpaSide() override { ++epaResets; }
};

std::string BlockMessage(const char* what, int column, int row) {
  return std::string("Bitmap: ") + what + " in block [" + std::to_string(column) + "," + std::to_string(row) +
         "]. \r\nSee Help for details";
}

class Epa1Test : public ::testing::Test {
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
    host = PlainResetHost();
  }

  static void SetSize(int width, int height) {
    workspace.bmpImage.info.biWidth = width;
    workspace.bmpImage.info.biHeight = height;
  }

  static Bytes Written() {
    MemoryStream out;
    WriteEpa1(out);
    return out.Bytes();
  }

  static void LoadStream(const Bytes& file) { workspace.epaStream.Assign(file.data(), file.size()); }

  static bool CellsAllZero() {
    const Epa1Image& epa = workspace.epa1Image;
    for (const auto& row : epa.attributes) {
      for (std::uint8_t a : row) {
        if (a != 0) return false;
      }
    }
    const auto* g = &epa.glyphs[0][0][0];
    for (std::size_t i = 0; i < sizeof epa.glyphs; ++i) {
      if (g[i] != 0) return false;
    }
    return true;
  }

  // Paints cell (r, c) of the grid; `index` gives the grid index of each of its pixels.
  static void PaintCell(int r, int c, const std::function<int(int x, int y)>& index) {
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 8; ++x) workspace.PixelGrid[14 * r + y][8 * c + x] = static_cast<std::uint8_t>(index(x, y));
    }
  }

  PlainResetHost host;
};

// A file layout whose cells are all different, so misplaced bytes show.
fixtures::Epa1Spec VariedCells(std::uint8_t across, std::uint8_t down) {
  fixtures::Epa1Spec layout;
  layout.across = across;
  layout.down = down;
  layout.attribute = [](int r, int c) { return static_cast<std::uint8_t>(r * 17 + c + 1); };
  layout.glyph = [](int r, int c, int y) { return static_cast<std::uint8_t>((r * 31 + c * 7 + y * 13) ^ 0x5A); };
  return layout;
}

TEST_F(Epa1Test, ClearEpa1ZerosTheCellsAndSetsTheTrailer) {
  std::memset(&workspace.epa1Image, 0xC3, sizeof workspace.epa1Image);
  ClearEpa1();
  EXPECT_EQ(workspace.epa1Image.cellsAcross, 0);
  EXPECT_EQ(workspace.epa1Image.cellsDown, 0);
  EXPECT_TRUE(CellsAllZero());
  EXPECT_EQ(Bytes(workspace.epa1Image.trailer, workspace.epa1Image.trailer + 70), fixtures::Epa1StandardTrailer());
}

// 17 cells across and 6 to 9 down are read without a question; writing the
// record again gives the file's cells followed by the program's own trailer,
// whatever the file carried after its glyphs.
TEST_F(Epa1Test, PlausibleFilesReadWithoutQuestionAndWriteBackWithTheTrailer) {
  for (std::uint8_t down = 6; down <= 9; ++down) {
    SetUp();
    fixtures::Epa1Spec layout = VariedCells(17, down);
    const Bytes clean = fixtures::Epa1File(layout);
    if (down == 6) {
      EXPECT_EQ(clean.size(), 1602u);
    }
    if (down == 9) {
      EXPECT_EQ(clean.size(), 2367u);
    }
    layout.trailer = Bytes(70, 0x5A);
    Bytes file = fixtures::Epa1File(layout);
    file.insert(file.end(), {1, 2, 3, 4, 5});

    LoadStream(file);
    workspace.codecFailed = true;
    ReadEpa1FromStream("logo.epa", host);
    EXPECT_FALSE(workspace.codecFailed);
    EXPECT_TRUE(host.shown.empty()) << int(down);
    EXPECT_EQ(workspace.epa1Image.cellsAcross, 17);
    EXPECT_EQ(workspace.epa1Image.cellsDown, down);
    EXPECT_EQ(workspace.epa1Image.attributes[down - 1][16], layout.attribute(down - 1, 16));
    EXPECT_EQ(workspace.epa1Image.glyphs[down - 1][16][13], layout.glyph(down - 1, 16, 13));
    EXPECT_EQ(Written(), clean) << int(down) << " cells down";
  }
}

TEST_F(Epa1Test, ImplausibleHeaderAsksAndYesReadsSeventeenByNineFromOffsetTwo) {
  const Bytes body = fixtures::Epa1File(VariedCells(17, 9));
  struct Header {
    std::uint8_t across, down;
  };
  for (Header h : {Header{17, 10}, Header{16, 9}, Header{18, 9}, Header{17, 5}, Header{0, 0}, Header{255, 255}}) {
    SetUp();
    host.answers = {MessageResult::Yes};
    Bytes file = body;
    file[0] = h.across;
    file[1] = h.down;
    LoadStream(file);
    ReadEpa1FromStream("C:\\bios\\odd.epa", host);

    ASSERT_EQ(host.shown.size(), 1u) << int(h.across) << "x" << int(h.down);
    EXPECT_EQ(host.shown[0].text, "Corrupted file or wrong file format: \"odd.epa\"!\r\nTry to load anyway?");
    EXPECT_EQ(host.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(host.shown[0].buttons, unsigned{kButtonYes | kButtonNo});
    EXPECT_FALSE(workspace.codecFailed);
    EXPECT_EQ(host.epaResets, 0);
    EXPECT_EQ(Written(), body) << int(h.across) << "x" << int(h.down);
  }
}

TEST_F(Epa1Test, ImplausibleHeaderAnsweredNoResetsTheEpaSide) {
  Bytes file = fixtures::Epa1File(VariedCells(17, 9));
  file[1] = 10;
  LoadStream(file);
  host.answers = {MessageResult::No};
  ReadEpa1FromStream("odd.epa", host);
  EXPECT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.epaResets, 1);
  EXPECT_TRUE(workspace.codecFailed);
  EXPECT_TRUE(CellsAllZero());
}

TEST_F(Epa1Test, ReadingFromDiskLoadsTheStreamAndNamesTheFile) {
  const fixtures::TempFile file("Award Logo.bin");
  Bytes content = fixtures::Epa1File(VariedCells(17, 9));
  content[1] = 10;
  ASSERT_TRUE(file.Write(content));
  host.answers = {MessageResult::Yes};
  ReadEpa1(file.Path(), host);
  EXPECT_EQ(workspace.epaStream.Bytes(), content);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, "Corrupted file or wrong file format: \"Award Logo.bin\"!\r\nTry to load anyway?");
  EXPECT_EQ(workspace.epa1Image.cellsDown, 9);
  EXPECT_EQ(workspace.epa1Image.attributes[8][16], VariedCells(17, 9).attribute(8, 16));
}

TEST_F(Epa1Test, MissingFileGivesTheReadError) {
  const fixtures::TempFile absent("absent.epa");  // never written
  ReadEpa1(absent.Path(), host);
  EXPECT_TRUE(workspace.codecFailed);
  EXPECT_EQ(host.epaResets, 1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, "Error while reading \"absent.epa\"!\r\nWrong file format or read error");
  EXPECT_EQ(host.shown[0].kind, MessageKind::Error);
  EXPECT_EQ(host.shown[0].buttons, unsigned{kButtonOk});
}

TEST_F(Epa1Test, ShortFileLeavesTheMissingCellsZero) {
  const Bytes full = fixtures::Epa1File(VariedCells(17, 9));
  const std::size_t length = 2 + 153 + 14 * 20;  // all attributes, 20 glyphs
  LoadStream(Bytes(full.begin(), full.begin() + length));
  ReadEpa1FromStream("short.epa", host);
  EXPECT_FALSE(workspace.codecFailed);
  EXPECT_TRUE(host.shown.empty());
  Bytes expected = full;
  std::fill(expected.begin() + length, expected.end() - 70, 0);
  EXPECT_EQ(Written(), expected);
}

// Firmware holds EPA 1.0 logos of fewer than six rows of cells (17 x 2 with
// the usual 70 bytes after them); they are told apart from what the
// converter opens, and read as they stand.
TEST_F(Epa1Test, LogosOfFewerThanSixCellRowsAreToldAndRead) {
  struct Case {
    std::uint8_t across, down;
    std::size_t cut;  // bytes taken off the end
    std::size_t cells;
  } cases[] = {
      {17, 2, 0, 2 + 34 * 15}, {17, 1, 0, 2 + 17 * 15}, {17, 5, 0, 2 + 85 * 15}, {17, 2, 70, 2 + 34 * 15},
      {17, 2, 71, 0},  // a cell short
      {16, 2, 0, 0},  {17, 6, 0, 0}, {17, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.across) + " x " + std::to_string(c.down) + " less " + std::to_string(c.cut));
    auto cells = VariedCells(c.across, c.down);
    Bytes file = fixtures::Epa1File(cells);
    file.resize(file.size() - c.cut);
    EXPECT_EQ(ShortEpa1CellBytes(file.data(), file.size()), c.cells);
    if (c.cells == 0) continue;
    LoadStream(file);
    ReadShortEpa1FromStream();
    EXPECT_TRUE(host.shown.empty());
    Epa1ToPixels();
    EXPECT_EQ(workspace.bmpImage.info.biWidth, 136);
    EXPECT_EQ(workspace.bmpImage.info.biHeight, c.down * 14);
    cells.trailer = fixtures::Epa1StandardTrailer();
    Bytes again = fixtures::Epa1File(cells);
    EXPECT_EQ(Written(), again);  // the same cells, written with the usual trailer
  }
}

TEST_F(Epa1Test, UnpackingPaintsForegroundWhereGlyphBitsAreSet) {
  for (std::uint8_t down : {std::uint8_t{9}, std::uint8_t{6}}) {
    SetUp();
    std::memset(workspace.PixelGrid, 0x77, sizeof workspace.PixelGrid);
    std::mt19937 random(down);
    Epa1Image& epa = workspace.epa1Image;
    epa.cellsAcross = 17;
    epa.cellsDown = down;
    for (auto& row : epa.attributes) {
      for (auto& a : row) a = static_cast<std::uint8_t>(random());  // bright backgrounds included
    }
    for (auto& row : epa.glyphs) {
      for (auto& cell : row) {
        for (auto& line : cell) line = static_cast<std::uint8_t>(random());
      }
    }
    Epa1ToPixels();

    EXPECT_EQ(workspace.bmpImage.info.biWidth, 136);
    EXPECT_EQ(workspace.bmpImage.info.biHeight, 14 * down);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        int expected = 0x77;  // outside the cells nothing is touched
        if (x < 136 && y < 14 * down) {
          const int r = y / 14, c = x / 8;
          const std::uint8_t attribute = epa.attributes[r][c];
          const bool set = (epa.glyphs[r][c][y % 14] >> (7 - x % 8)) & 1;
          expected = kEpaToGrid[set ? attribute & 0x0F : attribute >> 4];
        }
        ASSERT_EQ(workspace.PixelGrid[y][x], expected) << "pixel " << x << "," << y;
      }
    }
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(workspace.WorkingPalette[i].red, fixtures::kStandardColours[i][0]);
      EXPECT_EQ(workspace.WorkingPalette[i].green, fixtures::kStandardColours[i][1]);
      EXPECT_EQ(workspace.WorkingPalette[i].blue, fixtures::kStandardColours[i][2]);
    }
  }
}

struct CellCase {
  const char* name;
  std::function<int(int x, int y)> pixel;  // grid index of each pixel of the cell
  std::uint8_t attribute;
  std::vector<std::uint8_t> glyph;  // 14 lines
};

std::vector<CellCase> AcceptedCells() {
  const std::vector<std::uint8_t> full(14, 0xFF);
  std::vector<CellCase> cases = {
      {"silver and red", [](int x, int) { return x < 4 ? 9 : 7; }, 0x7C, std::vector<std::uint8_t>(14, 0xF0)},
      {"black with one white pixel", [](int x, int y) { return x == 3 && y == 5 ? 15 : 0; }, 0x0F,
       {0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"all black", [](int, int) { return 0; }, 0x00, full},
      {"navy and yellow checkerboard", [](int x, int y) { return (x + y) % 2 == 0 ? 11 : 4; }, 0x1E,
       {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
      {"one grey pixel on black", [](int x, int y) { return x == 7 && y == 13 ? 8 : 0; }, 0x08,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
      {"maroon over teal", [](int, int y) { return y < 7 ? 1 : 6; }, 0x34,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0}},
  };
  // A cell of one colour: that colour as foreground on black, every glyph bit
  // set. The colour-number table is its own inverse, so it also maps back.
  for (int index = 1; index < 16; ++index) {
    cases.push_back({"one colour", [index](int, int) { return index; }, kEpaToGrid[index], full});
  }
  return cases;
}

TEST_F(Epa1Test, TwoColourRuleGivesAttributeAndGlyphOfEachCell) {
  for (const CellCase& c : AcceptedCells()) {
    SetUp();
    SetSize(136, 126);
    PaintCell(4, 9, c.pixel);
    Epa1FromPixels(host);
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(workspace.codecFailed);
    EXPECT_TRUE(host.shown.empty());
    const Epa1Image& epa = workspace.epa1Image;
    EXPECT_EQ(epa.attributes[4][9], c.attribute);
    EXPECT_EQ(std::vector<std::uint8_t>(epa.glyphs[4][9], epa.glyphs[4][9] + 14), c.glyph);
    EXPECT_EQ(epa.attributes[4][8], 0x00);  // a black neighbour
    EXPECT_EQ(epa.glyphs[4][8][0], 0xFF);
  }
}

TEST_F(Epa1Test, CellsBreakingTheRuleAreReportedByColumnAndRow) {
  struct Case {
    const char* name;
    std::function<int(int x, int y)> pixel;
    const char* problem;
  };
  const Case cases[] = {
      {"red and blue", [](int x, int) { return x < 4 ? 9 : 12; }, "Two bright colors"},
      {"grey and white", [](int, int y) { return y < 3 ? 8 : 15; }, "Two bright colors"},
      {"black, red and one white pixel", [](int x, int y) { return x == 0 && y == 0 ? 15 : (y < 7 ? 9 : 0); },
       "More than two colors"},
      {"three dark colours", [](int x, int) { return x % 3 + 1; }, "More than two colors"},
  };
  for (const Case& c : cases) {
    SetUp();
    SetSize(136, 126);
    PaintCell(8, 16, c.pixel);  // the last cell: column 16, row 8
    Epa1FromPixels(host);
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(workspace.codecFailed);
    EXPECT_EQ(host.epaResets, 1);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, BlockMessage(c.problem, 16, 8));
    EXPECT_EQ(host.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(host.shown[0].buttons, unsigned{kButtonOk});
  }
}

TEST_F(Epa1Test, FirstFailingCellRowByRowIsReported) {
  struct Case {
    int r1, c1, r2, c2;  // two failing cells; (r1, c1) comes first row by row
  };
  for (Case k : {Case{0, 10, 1, 3}, Case{1, 16, 2, 0}, Case{3, 2, 3, 5}}) {
    SetUp();
    SetSize(136, 126);
    PaintCell(0, 0, [](int x, int y) { return x == 0 && y == 0 ? 15 : 0; });
    PaintCell(k.r1, k.c1, [](int x, int) { return x < 4 ? 9 : 12; });     // two bright
    PaintCell(k.r2, k.c2, [](int x, int) { return x % 3 == 0 ? 1 : x % 3 == 1 ? 2 : 4; });  // three colours
    Epa1FromPixels(host);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, BlockMessage("Two bright colors", k.c1, k.r1));
    EXPECT_EQ(workspace.epa1Image.attributes[0][0], 0x0F);  // written before the failure
    EXPECT_TRUE(workspace.codecFailed);
  }
}

// The picture is rounded up to whole cells; the extra pixels come from the
// grid as they are, zeros below and right of the picture after a clear.
TEST_F(Epa1Test, PictureIsRoundedUpToWholeCells) {
  struct Case {
    int width, height, across, down;
  };
  for (Case k : {Case{136, 100, 17, 8}, Case{130, 126, 17, 9}, Case{136, 84, 17, 6}, Case{8, 14, 1, 1},
                 Case{1, 1, 1, 1}}) {
    SetUp();
    SetSize(k.width, k.height);
    // White on the last picture line of the last cell row, across the whole last cell.
    const int lastLine = k.height - 1;
    for (int x = 8 * (k.across - 1); x < 8 * k.across; ++x) workspace.PixelGrid[lastLine][x] = 15;
    Epa1FromPixels(host);
    SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
    EXPECT_FALSE(workspace.codecFailed);
    EXPECT_EQ(workspace.epa1Image.cellsAcross, k.across);
    EXPECT_EQ(workspace.epa1Image.cellsDown, k.down);
    const int r = k.down - 1, c = k.across - 1;
    EXPECT_EQ(workspace.epa1Image.attributes[r][c], 0x0F);
    for (int y = 0; y < 14; ++y) {
      EXPECT_EQ(workspace.epa1Image.glyphs[r][c][y], y == lastLine - 14 * r ? 0xFF : 0x00) << "line " << y;
    }
  }
}

TEST_F(Epa1Test, TwoColoursAboveTheBlackRoundingAreThreeColours) {
  SetSize(136, 100);  // last cell row covers lines 98 to 111; 100 to 111 stay black
  for (int x = 40; x < 48; ++x) {
    workspace.PixelGrid[98][x] = 9;
    workspace.PixelGrid[99][x] = 7;
  }
  Epa1FromPixels(host);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, BlockMessage("More than two colors", 5, 7));
  EXPECT_TRUE(workspace.codecFailed);
}

// Every cell of a full 136 x 126 picture holds two colours, at most one of them
// bright; packing and writing gives the file built from the same cells.
TEST_F(Epa1Test, FullPictureOfTwoColourCellsPacksIntoTheExpectedFile) {
  for (bool blackBackgrounds : {true, false}) {
    SetUp();
    SetSize(136, 126);
    std::mt19937 random(blackBackgrounds ? 1 : 2);
    std::uint8_t background[9][17], foreground[9][17], glyph[9][17][14];
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 17; ++c) {
        // EPA colour numbers: background 0 to 7, foreground above it.
        const int bg = blackBackgrounds ? 0 : static_cast<int>(random() % 8);
        const int fg = bg + 1 + static_cast<int>(random() % (15 - bg));
        background[r][c] = static_cast<std::uint8_t>(bg);
        foreground[r][c] = static_cast<std::uint8_t>(fg);
        for (int y = 0; y < 14; ++y) glyph[r][c][y] = static_cast<std::uint8_t>(random());
        glyph[r][c][0] |= 0x80;  // both colours present in every cell
        glyph[r][c][0] &= 0xFE;
        PaintCell(r, c, [&](int x, int y) { return kEpaToGrid[(glyph[r][c][y] >> (7 - x)) & 1 ? fg : bg]; });
      }
    }
    workspace.codecFailed = true;
    Epa1FromPixels(host);
    EXPECT_FALSE(workspace.codecFailed);
    EXPECT_TRUE(host.shown.empty());

    fixtures::Epa1Spec layout;
    layout.attribute = [&](int r, int c) { return static_cast<std::uint8_t>(background[r][c] * 16 + foreground[r][c]); };
    layout.glyph = [&](int r, int c, int y) { return glyph[r][c][y]; };
    EXPECT_EQ(Written(), fixtures::Epa1File(layout)) << (blackBackgrounds ? "black backgrounds" : "dark backgrounds");
  }
}

TEST_F(Epa1Test, UnpackingAndPackingAFileGivesItBack) {
  std::mt19937 random(9);
  fixtures::Epa1Spec layout;
  layout.down = 7;
  std::vector<std::uint8_t> attributes(17 * 7), glyphs(17 * 7 * 14);
  for (auto& a : attributes) {
    // Distinct colours, background dark: the only attributes packing can give.
    const int bg = static_cast<int>(random() % 8);
    a = static_cast<std::uint8_t>(bg * 16 + bg + 1 + random() % (15 - bg));
  }
  for (auto& g : glyphs) g = static_cast<std::uint8_t>(random() | 0x01);
  for (std::size_t i = 0; i < glyphs.size(); i += 14) glyphs[i] &= 0x7F;  // background shows in each cell
  layout.attribute = [&](int r, int c) { return attributes[r * 17 + c]; };
  layout.glyph = [&](int r, int c, int y) { return glyphs[(r * 17 + c) * 14 + y]; };
  const Bytes file = fixtures::Epa1File(layout);

  LoadStream(file);
  ReadEpa1FromStream("cycle.epa", host);
  Epa1ToPixels();
  ClearEpa1();
  Epa1FromPixels(host);
  EXPECT_FALSE(workspace.codecFailed);
  EXPECT_EQ(Written(), file);
}

}  // namespace
}  // namespace vexillor
