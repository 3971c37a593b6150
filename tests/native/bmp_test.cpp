// Windows bitmaps: the header, the acceptance rules with their questions, the
// reading of 1- and 4-bit rows (wherever the file puts its palette and rows),
// the 4-bit rendering, and whole conversions from a bitmap to both EPA formats.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/workspace.h"
#include "tests/support/fixtures.h"
#include "tests/support/script_host.h"

namespace vexillor {
namespace {

using fixtures::BmpEntry;
using fixtures::BmpSpec;
using fixtures::Bytes;
using fixtures::kStandardColours;
using testing::ScriptHost;

// Resets sides without touching codecFailed, so a test sees the codec set it.
struct PlainResetHost : ScriptHost {
  void ResetBmpSide() override { ++bmpResets; }
  void ResetEpaSide() override { ++epaResets; }
};

// The codec works on one shared workspace, so a test sees whatever the last one left there. This
// fixture puts the parts these tests use back to a known state and supplies a scripted host that
// records boxes, resets and renderings.
class BmpTest : public ::testing::Test {
 protected:
  // Tests that loop over several sizes or layouts call this by hand before each round, not just
  // once through gtest. Assigning a fresh host also drops recorded boxes, queued answers, counters
  // and a set refuseRendering, so expectations such as "renderings is 1" count from here.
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

  static void LoadBmp(const Bytes& file) { workspace.bmpStream.Assign(file.data(), file.size()); }

  // Header and rows of the bitmap in bmpStream into the grid, as Open BMP reads them.
  static void ReadIntoGrid() {
    // The header has to come first: the row reader takes size, bit count, palette place and row
    // offset from it. BmpToPixels comes last because it unpacks what the row reader left in
    // bmpImage.
    ReadBmpHeader();
    ReadBmpRows();
    BmpToPixels();
  }

  PlainResetHost host;
};

// Grid expected from a bitmap: `stored` in the top-left `columns` x `rows`
// corner (padding columns included), zeros elsewhere.
void ExpectGrid(int columns, int rows, const std::function<int(int x, int y)>& expected) {
  // The whole 640x480 grid is compared, so a pixel written outside the picture fails as surely as
  // a wrong one inside it. The range test comes before the call to `expected`, which may index an
  // array with no bounds check of its own. ASSERT stops at the first wrong pixel instead of
  // reporting thousands, but it leaves this helper alone; the calling test goes on.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int want = x < columns && y < rows ? expected(x, y) : 0;
      ASSERT_EQ(workspace.PixelGrid[y][x], want) << "pixel " << x << "," << y;
    }
  }
}

// `fromFile` holds entries as the file stores them, blue, green, red, while the working palette
// has named fields; hence index 2 is compared with red. Entries past the end of `fromFile` must be
// the standard colours, which are listed red first. An empty vector therefore means that all 16
// entries must be standard.
void ExpectWorkingPalette(const std::vector<BmpEntry>& fromFile) {
  for (int i = 0; i < 16; ++i) {
    const RgbColor& got = workspace.WorkingPalette[i];
    if (static_cast<std::size_t>(i) < fromFile.size()) {
      EXPECT_EQ(got.red, fromFile[i][2]) << "entry " << i;
      EXPECT_EQ(got.green, fromFile[i][1]) << "entry " << i;
      EXPECT_EQ(got.blue, fromFile[i][0]) << "entry " << i;
    } else {
      EXPECT_EQ(got.red, kStandardColours[i][0]) << "standard entry " << i;
      EXPECT_EQ(got.green, kStandardColours[i][1]) << "standard entry " << i;
      EXPECT_EQ(got.blue, kStandardColours[i][2]) << "standard entry " << i;
    }
  }
}

// The palette depends on the arguments alone, so a failing case can be repeated exactly. The
// fourth byte of an entry stays 0.
std::vector<BmpEntry> RandomPalette(std::size_t entries, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<BmpEntry> palette(entries);
  for (auto& e : palette) {
    e = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
         0};
  }
  return palette;
}

// Random stored values for a picture, padding columns included.
std::function<int(int, int)> RandomPixels(int columns, int rows, int values, unsigned seed) {
  // The returned function outlives this call and is copied into specs and expectations. The shared
  // pointer keeps the values alive and lets all copies read the same picture, so what is written
  // to the file and what is expected from it cannot drift apart.
  auto pixels = std::make_shared<std::vector<int>>(static_cast<std::size_t>(columns) * rows);
  std::mt19937 random(seed);
  for (int& p : *pixels) p = static_cast<int>(random() % values);
  // Values lie row after row, so `columns` must be the padded width that the file is built with,
  // not the picture's width. With 224 columns, pixel (3, 2) is element 2 * 224 + 3 = 451. An x or
  // y outside the given size reads past the vector.
  return [pixels, columns](int x, int y) { return (*pixels)[static_cast<std::size_t>(y) * columns + x]; };
}

// ---- Header ------------------------------------------------------------------

TEST_F(BmpTest, HeaderFieldsAreReadLittleEndianFromTheStart) {
  // Six bytes follow the 54 header bytes, so the final position of 54 shows that the reader stops
  // after the header and not at the end of the file. The fields get differing byte patterns, which
  // makes a wrong offset, width or byte order visible.
  Bytes file(60, 0);
  fixtures::PutLe16(file, 0, 0x4D42);
  fixtures::PutLe32(file, 2, 0x11223344);
  fixtures::PutLe16(file, 6, 0x5566);
  fixtures::PutLe16(file, 8, 0x7788);
  fixtures::PutLe32(file, 10, 0x99AABBCC);
  fixtures::PutLe32(file, 14, 124);
  // Width is a signed field: read as unsigned, this pattern would give 4294967040 instead of -256,
  // and the minimum size rule would no longer catch negative widths.
  fixtures::PutLe32(file, 18, 0xFFFFFF00);  // -256
  fixtures::PutLe32(file, 22, 0x00000280);  // 640
  fixtures::PutLe16(file, 26, 0x0102);
  fixtures::PutLe16(file, 28, 0x0304);
  fixtures::PutLe32(file, 30, 0x05060708);
  fixtures::PutLe32(file, 34, 0x090A0B0C);
  fixtures::PutLe32(file, 38, 0x0D0E0F10);
  fixtures::PutLe32(file, 42, 0x11121314);
  fixtures::PutLe32(file, 46, 0x15161718);
  fixtures::PutLe32(file, 50, 0x191A1B1C);
  LoadBmp(file);
  // The stream is moved into the middle of the header on purpose. The expectations hold only if
  // ReadBmpHeader goes back to the start by itself, which OpenBitmap relies on when it reads the
  // same stream twice.
  workspace.bmpStream.Seek(30);

  ReadBmpHeader();
  const BmpImage& bmp = workspace.bmpImage;
  EXPECT_EQ(bmp.file.bfType, 0x4D42);
  EXPECT_EQ(bmp.file.bfSize, 0x11223344u);
  EXPECT_EQ(bmp.file.bfReserved1, 0x5566);
  EXPECT_EQ(bmp.file.bfReserved2, 0x7788);
  EXPECT_EQ(bmp.file.bfOffBits, 0x99AABBCCu);
  EXPECT_EQ(bmp.info.biSize, 124u);
  EXPECT_EQ(bmp.info.biWidth, -256);
  EXPECT_EQ(bmp.info.biHeight, 640);
  EXPECT_EQ(bmp.info.biPlanes, 0x0102);
  EXPECT_EQ(bmp.info.biBitCount, 0x0304);
  EXPECT_EQ(bmp.info.biCompression, 0x05060708u);
  EXPECT_EQ(bmp.info.biSizeImage, 0x090A0B0Cu);
  EXPECT_EQ(bmp.info.biXPelsPerMeter, 0x0D0E0F10);
  EXPECT_EQ(bmp.info.biYPelsPerMeter, 0x11121314);
  EXPECT_EQ(bmp.info.biClrUsed, 0x15161718u);
  EXPECT_EQ(bmp.info.biClrImportant, 0x191A1B1Cu);
  EXPECT_EQ(workspace.bmpStream.Position(), 54u);
}

TEST_F(BmpTest, ShortHeaderKeepsTheFieldsTheFileDoesNotReach) {
  Bytes file = fixtures::BmpFile(BmpSpec{});
  file.resize(18);  // file header and biSize only
  // 108 differs from the usual 40, so the check below proves that biSize came from the last four
  // bytes of the cut file and was not left over from InitBmpHeader.
  fixtures::PutLe32(file, 14, 108);
  LoadBmp(file);
  ReadBmpHeader();
  const BmpImage& bmp = workspace.bmpImage;
  EXPECT_EQ(bmp.file.bfType, 0x4D42);
  EXPECT_EQ(bmp.info.biSize, 108u);
  EXPECT_EQ(bmp.info.biWidth, 0);  // as InitBmpHeader left them
  EXPECT_EQ(bmp.info.biHeight, 0);
  EXPECT_EQ(bmp.info.biPlanes, 1);
  EXPECT_EQ(bmp.info.biBitCount, 4);
  EXPECT_EQ(bmp.info.biXPelsPerMeter, 2835);
}

// ---- Acceptance rules ----------------------------------------------------------

const char kNotBitmap[] = "\"logo.bmp\": there is not a bitmap or wrong file format";
// These texts are compared character by character with what the host was shown, so spelling and
// the order of line-break characters are part of the expectation. A change to a message in the
// codec has to be made here too.
const char kCompressed[] = "Bitmap is compressed: \"logo.bmp\"!\r\nThis version can not operate them";
const char kTooManyColours[] = "Too many colors in \"logo.bmp\"!\r\nBitmap must be monochrome or 4-bit color";
const char kTooSmall[] = "Too small image \"logo.bmp\"!\r\nBitmap must be minimum 136x84 pixels";
const char kTooLarge[] = "More than 640x480 pixels: hmm, that's joke?";
const char kNonStandard[] = "Non-standard image dimensions: \"logo.bmp\"!\r\nLoad anyway?";
const char kReallySure[] = "Are you REALY sure?";
const char kNoEpa1[] = "Bitmap height>126 or widh>136.\n\rEPA1.0 option will be disabled. See Help for details.";

// One message box as the host should have recorded it. Text, kind and button set are compared
// separately, so a box with the right words but the wrong buttons still fails.
struct Box {
  std::string text;
  MessageKind kind;
  unsigned buttons;
};

const Box kBoxNotBitmap{kNotBitmap, MessageKind::Error, kButtonOk};
const Box kBoxCompressed{kCompressed, MessageKind::Error, kButtonOk};
const Box kBoxTooManyColours{kTooManyColours, MessageKind::Error, kButtonOk};
const Box kBoxTooSmall{kTooSmall, MessageKind::Error, kButtonOk};
// Unlike the other errors, this box carries a Yes button instead of OK. It is still a refusal:
// whatever is answered, the bitmap is not accepted.
const Box kBoxTooLarge{kTooLarge, MessageKind::Error, kButtonYes};
const Box kBoxNonStandard{kNonStandard, MessageKind::Warning, kButtonYes | kButtonNo};
const Box kBoxReallySure{kReallySure, MessageKind::Warning, kButtonYes | kButtonNo};
const Box kBoxNoEpa1{kNoEpa1, MessageKind::Information, kButtonYes};

// One header and the whole expected course of its check. `answers` are given to the questions in
// order, and `boxes` lists what must appear, also in order and with nothing extra.
struct CheckCase {
  const char* name;
  std::uint16_t type;
  std::uint32_t compression;
  std::uint16_t bitCount;
  std::int32_t width, height;
  bool disableMessages;
  std::vector<MessageResult> answers;
  bool accepted;
  std::vector<Box> boxes;
  int epa1Allowed;  // -1 when the choice must not be touched
};

// The file starts with the bytes 'B' (0x42) and 'M' (0x4D); read as a little-endian 16-bit number
// they give 0x4D42.
constexpr std::uint16_t BM = 0x4D42;
constexpr MessageResult Yes = MessageResult::Yes;
constexpr MessageResult No = MessageResult::No;

// Rows that break two rules at once fix the order: type, compression, colours, minimum size,
// maximum size, then the two questions. For example, 100x500 is both too narrow and too high and
// must be reported as too small. 136x84 and 136x126 pass without a question; 136x100 is asked
// about yet keeps EPA 1 allowed, since it exceeds neither limit. Disabled dialogs skip the
// questions but not the errors or the EPA 1 notice.
const CheckCase kCheckCases[] = {
    {"not BM", 0x4142, 0, 4, 136, 84, false, {}, false, {kBoxNotBitmap}, -1},
    {"not BM before anything else", 0x0000, 1, 8, 10, 10, false, {}, false, {kBoxNotBitmap}, -1},
    {"compressed", BM, 2, 4, 136, 84, false, {}, false, {kBoxCompressed}, -1},
    {"compressed before colours", BM, 1, 8, 10, 10, false, {}, false, {kBoxCompressed}, -1},
    {"8 bits", BM, 0, 8, 136, 84, false, {}, false, {kBoxTooManyColours}, -1},
    {"5 bits", BM, 0, 5, 136, 84, false, {}, false, {kBoxTooManyColours}, -1},
    {"24 bits before size", BM, 0, 24, 10, 10, false, {}, false, {kBoxTooManyColours}, -1},
    {"135 wide", BM, 0, 4, 135, 84, false, {}, false, {kBoxTooSmall}, -1},
    {"83 high", BM, 0, 4, 136, 83, false, {}, false, {kBoxTooSmall}, -1},
    {"top-down", BM, 0, 4, 136, -84, false, {}, false, {kBoxTooSmall}, -1},
    {"negative width", BM, 0, 4, -136, 84, false, {}, false, {kBoxTooSmall}, -1},
    {"too small before too large", BM, 0, 4, 100, 500, false, {}, false, {kBoxTooSmall}, -1},
    {"641 wide", BM, 0, 4, 641, 480, false, {}, false, {kBoxTooLarge}, -1},
    {"481 high", BM, 0, 4, 640, 481, false, {}, false, {kBoxTooLarge}, -1},
    {"too large with dialogs disabled", BM, 0, 4, 641, 480, true, {}, false, {kBoxTooLarge}, -1},
    {"136x84", BM, 0, 4, 136, 84, false, {}, true, {}, 1},
    {"136x126", BM, 0, 4, 136, 126, false, {}, true, {}, 1},
    {"one bit", BM, 0, 1, 136, 84, false, {}, true, {}, 1},
    {"zero bits", BM, 0, 0, 136, 84, false, {}, true, {}, 1},
    {"two bits", BM, 0, 2, 136, 84, false, {}, true, {}, 1},
    {"three bits", BM, 0, 3, 136, 126, false, {}, true, {}, 1},
    {"640x480", BM, 0, 4, 640, 480, false, {Yes, Yes}, true, {kBoxNonStandard, kBoxReallySure, kBoxNoEpa1}, 0},
    {"137x126", BM, 0, 4, 137, 126, false, {Yes, Yes}, true, {kBoxNonStandard, kBoxReallySure, kBoxNoEpa1}, 0},
    {"136x127", BM, 0, 4, 136, 127, false, {Yes, Yes}, true, {kBoxNonStandard, kBoxReallySure, kBoxNoEpa1}, 0},
    {"136x100", BM, 0, 4, 136, 100, false, {Yes, Yes}, true, {kBoxNonStandard, kBoxReallySure}, 1},
    {"no to the first question", BM, 0, 4, 137, 84, false, {No}, false, {kBoxNonStandard}, -1},
    {"no to the second question", BM, 0, 4, 200, 100, false, {Yes, No}, false, {kBoxNonStandard, kBoxReallySure}, -1},
    {"dialogs disabled, 200x100", BM, 0, 4, 200, 100, true, {}, true, {kBoxNoEpa1}, 0},
    {"dialogs disabled, 136x100", BM, 0, 4, 136, 100, true, {}, true, {}, 1},
};

// gtest finds this overload through the namespace of CheckCase and prints the case's name in
// failure output instead of a dump of the struct's bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckBmpHeaderTest : public BmpTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckBmpHeaderTest, AppliesTheRulesInOrder) {
  const CheckCase& c = GetParam();
  BmpSpec layout;
  layout.type = c.type;
  layout.compression = c.compression;
  layout.bitCount = c.bitCount;
  layout.width = c.width;
  layout.height = c.height;
  Bytes header = fixtures::BmpFile(layout);
  header.resize(54);  // the rules look at the headers only
  LoadBmp(header);
  host.disableMessages = c.disableMessages;
  host.answers.assign(c.answers.begin(), c.answers.end());
  host.defaultAnswer = MessageResult::Cancel;  // a question the case does not expect must not pass

  ReadBmpHeader();
  // A full path goes in, while the expected texts show just "logo.bmp", so this also checks that
  // the directory is left out of the messages.
  const bool accepted = CheckBmpHeader("C:\\pictures\\logo.bmp", host);

  EXPECT_EQ(accepted, c.accepted);
  // The counts must agree before the loop runs, because it indexes `shown` by the expected boxes;
  // hence ASSERT and not EXPECT.
  ASSERT_EQ(host.shown.size(), c.boxes.size());
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    EXPECT_EQ(host.shown[i].text, c.boxes[i].text) << "box " << i;
    EXPECT_EQ(host.shown[i].kind, c.boxes[i].kind) << "box " << i;
    EXPECT_EQ(host.shown[i].buttons, c.boxes[i].buttons) << "box " << i;
  }
  // A refusal must reset the bitmap side exactly once and leave the EPA side alone. Since this
  // host's reset does not touch codecFailed, the flag checked below can have been set by the codec
  // alone.
  EXPECT_EQ(host.bmpResets, c.accepted ? 0 : 1);
  EXPECT_EQ(host.epaResets, 0);
  EXPECT_EQ(workspace.codecFailed, !c.accepted);
  EXPECT_EQ(host.epa1Allowed, c.epa1Allowed);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckBmpHeaderTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           std::string name;
                           // gtest does not accept spaces or punctuation in test names, so "8
                           // bits" becomes "8_bits". Two case names must not become equal through
                           // this replacement. The cast matters because isalnum is undefined for
                           // negative char values.
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// ---- Rows --------------------------------------------------------------------

// A one-bit picture's own palette is ignored: set bits are white (15), clear
// bits black (0), here in a file that calls 0 white and 1 black.
TEST_F(BmpTest, OneBitRowsExpandToBlackAndWhiteWhateverThePalette) {
  struct Size {
    int width, height;
  };
  for (Size s : {Size{136, 84}, Size{200, 100}, Size{640, 480}}) {
    SetUp();
    // Rows are padded to four bytes, and the padding bits reach the grid as well. A width of 200
    // takes 25 bytes, padded to 28, which gives 224 columns; 136 gives 160; 640 needs no padding.
    const int columns = static_cast<int>(fixtures::BmpRowBytes(s.width, 1)) * 8;
    BmpSpec layout;
    layout.bitCount = 1;
    layout.width = s.width;
    layout.height = s.height;
    layout.palette = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    layout.stored = RandomPixels(columns, s.height, 2, static_cast<unsigned>(s.width));
    LoadBmp(fixtures::BmpFile(layout));
    ReadIntoGrid();
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    ExpectGrid(columns, s.height, [&](int x, int y) { return layout.stored(x, y) ? 15 : 0; });
    ExpectWorkingPalette({});
    // The palette in the bitmap record must be replaced too, not just the working palette, because
    // BmpToPixels derives the working one from it.
    EXPECT_EQ(workspace.bmpImage.palette[15][0], 255);
    EXPECT_EQ(workspace.bmpImage.palette[0][0], 0);
  }
}

// Four-bit rows (also for bit counts 0, 2 and 3) are stored bottom-up with a
// stride of (width + 7) div 8 x 4 bytes; the padding pixels reach the grid.
TEST_F(BmpTest, FourBitRowsAreReadBottomUpWithTheirPadding) {
  struct Case {
    int width, height;
    std::uint16_t bitCount;
    int stride;
  };
  // The strides are written out by hand from the formula: for width 137, (137 + 7) div 8 = 18,
  // times 4 = 72 bytes, which is 144 columns. Widths 100, 137 and 333 have padding columns; 136
  // and 640 have none.
  for (Case c : {Case{100, 90, 4, 52}, Case{136, 84, 2, 68}, Case{137, 85, 0, 72}, Case{333, 200, 3, 168},
                 Case{640, 480, 4, 320}}) {
    SetUp();
    // Checks the fixture's own row size against the hand-made number first, so that a wrong helper
    // cannot agree with an equally wrong reader.
    ASSERT_EQ(fixtures::BmpRowBytes(c.width, 4), static_cast<std::size_t>(c.stride));
    // If the reader did not clear the record, these bytes would show up as pixels of value 9
    // outside the picture, where ExpectGrid wants zeros.
    std::memset(workspace.bmpImage.rows, 0x99, sizeof workspace.bmpImage.rows);  // stale rows must go
    BmpSpec layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.bitCount = c.bitCount;
    layout.palette = RandomPalette(16, static_cast<unsigned>(c.width));
    layout.stored = RandomPixels(2 * c.stride, c.height, 16, static_cast<unsigned>(c.height));
    LoadBmp(fixtures::BmpFile(layout));
    ReadIntoGrid();
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ExpectGrid(2 * c.stride, c.height, layout.stored);
    ExpectWorkingPalette(layout.palette);
  }
}

// The palette follows an info header of biSize bytes (40 to 124, anything else
// is taken as 40); a 4-bit palette has biClrUsed entries when that is 1 to 16;
// the rows start at bfOffBits when it lies between the palette's end and the
// file's end, and right after the palette otherwise.
struct LayoutCase {
  // `shape` changes the spec before the file is built; `poke` changes bytes of the finished file.
  // The second is needed for values that depend on the file's final size, and by default it does
  // nothing.
  const char* name;
  std::function<void(BmpSpec&)> shape;
  std::function<void(Bytes&)> poke = [](Bytes&) {};
};

TEST_F(BmpTest, PaletteAndRowsAreFoundWhereTheFileDeclaresThem) {
  const auto entries = [](std::size_t n) { return RandomPalette(n, static_cast<unsigned>(n)); };
  // The fallback cases can be traced by hand. With a 40-byte header and 16 colours the palette
  // fills bytes 54 to 117, so an offset of 54 is too early and the rows are taken from 118. With a
  // 124-byte header and 3 colours it fills bytes 138 to 149, so 146 is too early as well and the
  // rows start at 150. The biSizeField cases declare a false size while the real header stays 40
  // bytes long.
  const LayoutCase cases[] = {
      {"124-byte header, 3 colours, rows right after",
       [&](BmpSpec& s) { s.infoSize = 124, s.clrUsed = 3, s.palette = entries(3); }},
      {"108-byte header, 16 colours", [&](BmpSpec& s) { s.infoSize = 108, s.palette = entries(16); }},
      {"64-byte header, 16 colours", [&](BmpSpec& s) { s.infoSize = 64, s.clrUsed = 16, s.palette = entries(16); }},
      {"2 colours and a gap before the rows",
       [&](BmpSpec& s) { s.clrUsed = 2, s.palette = entries(2), s.gap = 10; }},
      {"16 colours and a gap", [&](BmpSpec& s) { s.clrUsed = 16, s.palette = entries(16), s.gap = 6; }},
      {"3 colours, a gap and a 124-byte header",
       [&](BmpSpec& s) { s.infoSize = 124, s.clrUsed = 3, s.palette = entries(3), s.gap = 20; }},
      {"biSize 12 taken as 40", [&](BmpSpec& s) { s.biSizeField = 12, s.palette = entries(16); }},
      {"biSize 0 taken as 40", [&](BmpSpec& s) { s.biSizeField = 0, s.palette = entries(16); }},
      {"biSize 39 taken as 40", [&](BmpSpec& s) { s.biSizeField = 39, s.palette = entries(16); }},
      {"biSize 125 taken as 40", [&](BmpSpec& s) { s.biSizeField = 125, s.palette = entries(16); }},
      {"17 colours used means 16", [&](BmpSpec& s) { s.clrUsed = 17, s.palette = entries(16); }},
      {"huge colour count means 16", [&](BmpSpec& s) { s.clrUsed = 0xFFFFFFFF, s.palette = entries(16); }},
      {"bfOffBits 0", [&](BmpSpec& s) { s.offBitsField = 0, s.palette = entries(16); }},
      {"bfOffBits inside the palette", [&](BmpSpec& s) { s.offBitsField = 54, s.palette = entries(16); }},
      {"bfOffBits inside a short palette",
       [&](BmpSpec& s) { s.infoSize = 124, s.clrUsed = 3, s.palette = entries(3), s.offBitsField = 146; }},
      {"bfOffBits past the end", [&](BmpSpec& s) { s.palette = entries(16); },
       [](Bytes& f) { fixtures::PutLe32(f, 10, static_cast<std::uint32_t>(f.size() + 1)); }},
      {"one bit, 124-byte header", [&](BmpSpec& s) { s.bitCount = 1, s.infoSize = 124; }},
      {"one bit, a gap", [&](BmpSpec& s) { s.bitCount = 1, s.gap = 12; }},
      {"one bit, bfOffBits 0", [&](BmpSpec& s) { s.bitCount = 1, s.infoSize = 108, s.offBitsField = 0; }},
  };
  for (const LayoutCase& c : cases) {
    SetUp();
    BmpSpec layout;
    layout.width = 150;
    layout.height = 90;
    c.shape(layout);
    const bool oneBit = layout.bitCount == 1;
    // This has to follow `shape`, which may change the bit count. A width of 150 gives 76 bytes
    // and 152 columns at four bits, but 20 bytes and 160 columns at one bit.
    const int columns = static_cast<int>(fixtures::BmpRowBytes(layout.width, oneBit ? 1 : 4)) * (oneBit ? 8 : 2);
    layout.stored = RandomPixels(columns, layout.height, oneBit ? 2 : 16, 5);
    Bytes file = fixtures::BmpFile(layout);
    c.poke(file);
    LoadBmp(file);
    ReadIntoGrid();
    SCOPED_TRACE(c.name);
    ExpectGrid(columns, layout.height, [&](int x, int y) { return oneBit ? 15 * layout.stored(x, y) : layout.stored(x, y); });
    ExpectWorkingPalette(oneBit ? std::vector<BmpEntry>{} : layout.palette);
  }
}

TEST_F(BmpTest, RowsStartAtTheEndWhenBfOffBitsSaysSo) {
  BmpSpec layout;
  layout.palette = RandomPalette(16, 8);
  // A constant non-zero pixel makes the result clear: if the reader fell back to the rows after
  // the palette, the grid would be full of sevens.
  layout.stored = [](int, int) { return 7; };
  Bytes file = fixtures::BmpFile(layout);
  // An offset equal to the file size still counts as valid, so no row bytes are left to read and
  // the grid stays zero. One byte more, as in the "bfOffBits past the end" case, and the reader
  // uses the position after the palette instead.
  fixtures::PutLe32(file, 10, static_cast<std::uint32_t>(file.size()));
  LoadBmp(file);
  ReadIntoGrid();
  ExpectGrid(0, 0, [](int, int) { return 0; });
  ExpectWorkingPalette(layout.palette);
}

TEST_F(BmpTest, ShortFileLeavesTheUndeliveredRowsZero) {
  BmpSpec layout;  // 136 x 84, 68 bytes per row, rows from 118
  layout.palette = RandomPalette(16, 2);
  layout.stored = RandomPixels(136, 84, 16, 3);
  const Bytes full = fixtures::BmpFile(layout);
  // Rows are stored bottom-up, so the first ten in the file are grid rows 83 down to 74, and the
  // partial one after them is row 73.
  LoadBmp(Bytes(full.begin(), full.begin() + 118 + 68 * 10 + 30));
  ReadIntoGrid();
  // The bottom ten rows came whole, row 73 its first 30 bytes (60 pixels).
  ExpectGrid(136, 84, [&](int x, int y) { return y >= 74 || (y == 73 && x < 60) ? layout.stored(x, y) : 0; });
  ExpectWorkingPalette(layout.palette);

  SetUp();
  // The cut falls inside the palette, after 20 bytes of four-byte entries. The five entries that
  // arrived are kept, the other eleven must be standard colours, and there are no rows at all.
  LoadBmp(Bytes(full.begin(), full.begin() + 54 + 20));  // five palette entries
  ReadIntoGrid();
  ExpectGrid(0, 0, [](int, int) { return 0; });
  ExpectWorkingPalette(std::vector<BmpEntry>(layout.palette.begin(), layout.palette.begin() + 5));
}

TEST_F(BmpTest, BmpToPixelsSplitsEveryRowByteIntoTwoPixels) {
  workspace.bmpImage.info.biWidth = 136;  // the whole record is unpacked, whatever the size
  workspace.bmpImage.info.biHeight = 84;
  workspace.bmpImage.rows[0][0] = 0x1F;
  // This is the last byte of the record. The high nibble is the left pixel, so 0xAB must land in
  // columns 638 and 639 of the bottom row, although the header says 136x84.
  workspace.bmpImage.rows[479][319] = 0xAB;
  workspace.bmpImage.palette[3][0] = 10;  // blue
  workspace.bmpImage.palette[3][1] = 20;  // green
  workspace.bmpImage.palette[3][2] = 30;  // red
  BmpToPixels();
  EXPECT_EQ(workspace.PixelGrid[0][0], 0x1);
  EXPECT_EQ(workspace.PixelGrid[0][1], 0xF);
  EXPECT_EQ(workspace.PixelGrid[479][638], 0xA);
  EXPECT_EQ(workspace.PixelGrid[479][639], 0xB);
  EXPECT_EQ(workspace.WorkingPalette[3].red, 30);
  EXPECT_EQ(workspace.WorkingPalette[3].green, 20);
  EXPECT_EQ(workspace.WorkingPalette[3].blue, 10);
}

// ---- Rendering -----------------------------------------------------------------

TEST_F(BmpTest, RenderingIsAFourBitBitmapInTheStandardColours) {
  struct Size {
    int width, height;
  };
  for (Size s : {Size{136, 126}, Size{100, 90}, Size{137, 85}, Size{640, 480}}) {
    SetUp();
    std::mt19937 random(static_cast<unsigned>(s.width));
    // The whole grid is filled, not just the picture's area, because rows are written with their
    // padding columns. At width 100 a row holds 104 pixels, and the last four must come from the
    // grid too.
    for (auto& row : workspace.PixelGrid) {
      for (auto& p : row) p = static_cast<std::uint8_t>(random() % 16);
    }
    for (auto& colour : workspace.WorkingPalette) colour = RgbColor{9, 9, 9};
    // Stale header fields from an earlier bitmap must not reach the rendering.
    workspace.bmpImage.file = BmpFileHeader{0x1234, 5, 6, 7, 8};
    // Width and height are the two fields here that the rendering must take over. Size, planes,
    // bit count, compression and the colour counts are all wrong for a plain 4-bit bitmap, so a
    // field passed through unchanged breaks the byte comparison.
    workspace.bmpImage.info = BmpInfoHeader{124, s.width, s.height, 3, 1, 2, 9, 1, 1, 2, 2};
    std::memset(workspace.bmpImage.palette, 0x42, sizeof workspace.bmpImage.palette);
    workspace.epaStream.Assign("old", 3);

    BmpFromPixels(host);

    BmpSpec layout;
    layout.width = s.width;
    layout.height = s.height;
    layout.stored = [](int x, int y) { return workspace.PixelGrid[y][x]; };
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const Bytes rendering = workspace.epaStream.Bytes();
    EXPECT_EQ(rendering, fixtures::BmpFile(layout));
    // The rendering has to be rewound after writing, so that whoever reads the stream next starts
    // at the file header.
    EXPECT_EQ(workspace.epaStream.Position(), 0u);
    EXPECT_EQ(host.renderings, 1);
    EXPECT_FALSE(workspace.codecFailed);
    ExpectWorkingPalette({});
  }
}

TEST_F(BmpTest, Rendering136By126FieldByField) {
  workspace.bmpImage.info.biWidth = 136;
  workspace.bmpImage.info.biHeight = 126;
  workspace.PixelGrid[125][0] = 0x9;  // bottom-left pixel: first row written
  workspace.PixelGrid[125][1] = 0xC;
  workspace.PixelGrid[0][135] = 0xF;  // top-right pixel: last row written
  BmpFromPixels(host);
  const Bytes& file = workspace.epaStream.Bytes();
  // 14 bytes of file header, 40 of info header and 64 of palette make 118; 126 rows of 68 bytes
  // add 8568, which gives 8686.
  ASSERT_EQ(file.size(), 8686u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(fixtures::GetLe32(file, 2), 8686u);   // bfSize
  EXPECT_EQ(fixtures::GetLe32(file, 10), 118u);   // bfOffBits
  EXPECT_EQ(fixtures::GetLe32(file, 14), 40u);    // biSize
  EXPECT_EQ(fixtures::GetLe32(file, 18), 136u);   // biWidth
  EXPECT_EQ(fixtures::GetLe32(file, 22), 126u);   // biHeight
  EXPECT_EQ(fixtures::GetLe16(file, 26), 1);      // biPlanes
  EXPECT_EQ(fixtures::GetLe16(file, 28), 4);      // biBitCount
  EXPECT_EQ(fixtures::GetLe32(file, 34), 8568u);  // biSizeImage: 68 x 126
  EXPECT_EQ(fixtures::GetLe32(file, 38), 2835u);
  EXPECT_EQ(fixtures::GetLe32(file, 42), 2835u);
  EXPECT_EQ(file[54 + 4 * 7 + 0], 192);  // silver, blue first
  EXPECT_EQ(file[54 + 4 * 9 + 2], 255);  // red's red
  EXPECT_EQ(file[54 + 4 * 9 + 0], 0);    // red's blue
  EXPECT_EQ(file[118], 0x9C);
  // The index is 118 + 8500 + 67 = 8685, the last byte of the file. Its high nibble is column 134,
  // which was left at 0.
  EXPECT_EQ(file[118 + 68 * 125 + 67], 0x0F);  // column 135 is the low nibble of byte 67
  EXPECT_EQ(workspace.bmpImage.file.bfSize, 8686u);
}

TEST_F(BmpTest, RefusedRenderingSetsCodecFailed) {
  workspace.bmpImage.info.biWidth = 136;
  workspace.bmpImage.info.biHeight = 84;
  host.refuseRendering = true;
  BmpFromPixels(host);
  EXPECT_TRUE(workspace.codecFailed);

  SetUp();  // a picture of no size is no bitmap to show
  BmpFromPixels(host);
  // SetUp has replaced the host, so this single rendering belongs to the second call: the picture
  // without a size was still offered to the host. The refusal asked for above is gone as well, so
  // the failure comes from the size.
  EXPECT_EQ(host.renderings, 1);
  EXPECT_TRUE(workspace.codecFailed);
}

TEST(IsLoadableBitmap, AcceptsWholeBitmapsAndRejectsTheRest) {
  BmpSpec oneBit;
  oneBit.bitCount = 1;
  oneBit.width = 200;
  oneBit.height = 100;
  BmpSpec shortPalette;
  shortPalette.infoSize = 124;
  shortPalette.clrUsed = 3;
  shortPalette.palette = RandomPalette(3, 1);
  for (const BmpSpec& layout : {BmpSpec{}, oneBit, shortPalette}) {
    const Bytes file = fixtures::BmpFile(layout);
    EXPECT_TRUE(IsLoadableBitmap(file.data(), file.size())) << layout.width << "x" << layout.height;
    // The last byte of the file belongs to the last row, so a bitmap is rejected even when the
    // headers and palette are complete and one byte of pixels is missing.
    EXPECT_FALSE(IsLoadableBitmap(file.data(), file.size() - 1)) << "one byte missing";
  }

  BmpSpec noWidth;
  noWidth.width = 0;
  BmpSpec noHeight;
  noHeight.height = 0;
  for (const BmpSpec& layout : {noWidth, noHeight}) {
    const Bytes file = fixtures::BmpFile(layout);
    EXPECT_FALSE(IsLoadableBitmap(file.data(), file.size())) << layout.width << "x" << layout.height;
  }

  std::mt19937 random(1);
  Bytes garbage(2000);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
  // The first two bytes are set by hand so that the outcome does not depend on the random data:
  // first the signature is wrong, then it is right and the header size is wrong.
  garbage[0] = 'X';
  EXPECT_FALSE(IsLoadableBitmap(garbage.data(), garbage.size()));
  garbage[0] = 'B';
  garbage[1] = 'M';
  // This is the lowest byte of biSize, so the value is at least 238 whatever the random bytes
  // above it hold, and thus beyond the largest header of 124 bytes.
  garbage[14] = 0xEE;  // no known info header size
  EXPECT_FALSE(IsLoadableBitmap(garbage.data(), garbage.size()));
  const std::uint8_t bm[] = {'B', 'M'};
  EXPECT_FALSE(IsLoadableBitmap(bm, 2));
  EXPECT_FALSE(IsLoadableBitmap(bm, 0));
}

// ---- From a bitmap to EPA files ------------------------------------------------

class BitmapToEpaTest : public BmpTest {
 protected:
  // Open BMP's sequence on a file image, then the conversion's re-read.
  bool OpenBitmap(const Bytes& file) {
    // Returns false when the check refuses the bitmap, and the grid is then still empty; callers
    // must assert the result before converting. The second read at the end works on the same
    // stream and must give the same picture as the first.
    InitBmpHeader();
    ClearPixelGrid();
    workspace.codecFailed = false;
    LoadBmp(file);
    ReadBmpHeader();
    if (!CheckBmpHeader("logo.bmp", host)) return false;
    ReadBmpRows();
    BmpToPixels();
    ReadIntoGrid();
    return true;
  }
};

TEST_F(BitmapToEpaTest, TwoColourBitmapBecomesTheExpectedEpa1File) {
  // Each cell: a dark background and a brighter foreground (EPA colour numbers)
  // and a random glyph; the bitmap shows it in grid indices.
  std::mt19937 random(11);
  // Nine rows of 17 cells, each 8 pixels wide and 14 high, cover exactly 136x126, the largest size
  // for which EPA 1 stays allowed.
  std::uint8_t attribute[9][17], glyph[9][17][14];
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 17; ++c) {
      const int bg = static_cast<int>(random() % 8);
      // The background is 0 to 7 and the foreground runs from one above it to 15, so the two
      // always differ. A background of 2 with a foreground of 11 gives the attribute 2 * 16 + 11 =
      // 43, or 0x2B.
      const int fg = bg + 1 + static_cast<int>(random() % (15 - bg));
      attribute[r][c] = static_cast<std::uint8_t>(bg * 16 + fg);
      for (int y = 0; y < 14; ++y) glyph[r][c][y] = static_cast<std::uint8_t>(random());
      // A random glyph could in principle be all set or all clear. The bitmap would then show one
      // colour in that cell, and the codec could not recover the other half of the attribute.
      glyph[r][c][3] = 0x0F;  // both colours present
    }
  }
  BmpSpec bitmap;
  bitmap.width = 136;
  bitmap.height = 126;
  bitmap.stored = [&](int x, int y) {
    if (x >= 136) return 0;
    const std::uint8_t a = attribute[y / 14][x / 8];
    const bool set = (glyph[y / 14][x / 8][y % 14] >> (7 - x % 8)) & 1;
    // Attributes use EPA colour numbers, but the bitmap holds grid indices, so the colour goes
    // through the table here and the codec has to undo that.
    return static_cast<int>(fixtures::kEpaToGrid[set ? a & 0x0F : a >> 4]);
  };
  ASSERT_TRUE(OpenBitmap(fixtures::BmpFile(bitmap)));
  EXPECT_EQ(host.epa1Allowed, 1);
  EXPECT_TRUE(host.shown.empty());

  ClearEpa1();
  Epa1FromPixels(host);
  ASSERT_FALSE(workspace.codecFailed);
  MemoryStream out;
  WriteEpa1(out);

  // The expected file is built from the arrays the picture was drawn from and not from the
  // workspace, so an error in any step of the way shows up in the comparison.
  fixtures::Epa1Spec expected;
  expected.attribute = [&](int r, int c) { return attribute[r][c]; };
  expected.glyph = [&](int r, int c, int y) { return glyph[r][c][y]; };
  EXPECT_EQ(out.Bytes(), fixtures::Epa1File(expected));
}

TEST_F(BitmapToEpaTest, OneBitBitmapBecomesTheExpectedEpa2File) {
  BmpSpec bitmap;
  bitmap.bitCount = 1;
  bitmap.width = 200;
  bitmap.height = 100;
  bitmap.palette = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  // 200 one-bit pixels take 25 bytes, padded to 28, hence 224 columns of values.
  bitmap.stored = RandomPixels(224, 100, 2, 21);
  // 200x100 is not a standard size and would lead to two questions; with messages disabled it is
  // accepted without any scripted answer.
  host.disableMessages = true;
  ASSERT_TRUE(OpenBitmap(fixtures::BmpFile(bitmap)));
  EXPECT_EQ(host.epa1Allowed, 0);

  ClearEpa2();
  Epa2FromPixels();
  MemoryStream out;
  WriteEpa2(out);

  fixtures::Epa2Spec expected;
  expected.width = 200;
  expected.height = 100;
  expected.pixel = [&](int x, int y) { return bitmap.stored(x, y) ? 15 : 0; };
  for (int i = 0; i < 16; ++i) {
    // The palette in the file has six bits per colour part, so the lowest two bits are dropped:
    // 255 becomes 63 and 192 becomes 48.
    for (int k = 0; k < 3; ++k) expected.palette[3 * i + k] = static_cast<std::uint8_t>(kStandardColours[i][k] >> 2);
  }
  EXPECT_EQ(out.Bytes(), fixtures::Epa2File(expected));
}

TEST_F(BitmapToEpaTest, ModernFourBitBitmapKeepsItsColoursInEpa2) {
  BmpSpec bitmap;
  bitmap.width = 301;  // 38 bytes per plane row: columns 301 to 303 come from the row padding
  bitmap.height = 150;
  bitmap.infoSize = 124;
  // The pixels use all 16 indices although the file defines five colours, so indices 5 to 15 must
  // be shown, and written to the EPA file, in the standard colours.
  bitmap.clrUsed = 5;
  bitmap.palette = RandomPalette(5, 31);
  bitmap.stored = RandomPixels(304, 150, 16, 32);
  // Messages are enabled here and 301x150 is not a standard size, so both questions need a Yes
  // before the bitmap is accepted.
  host.answers = {MessageResult::Yes, MessageResult::Yes};
  ASSERT_TRUE(OpenBitmap(fixtures::BmpFile(bitmap)));

  ClearEpa2();
  Epa2FromPixels();
  MemoryStream out;
  WriteEpa2(out);

  fixtures::Epa2Spec expected;
  expected.width = 301;
  expected.height = 150;
  expected.pixel = bitmap.stored;
  // Entry j is the colour the BIOS shows for VGA colour j, blue first.
  for (int j = 0; j < 16; ++j) {
    const int i = fixtures::kEpaToGrid[j];
    // File entries are already blue first, while the standard colours are red first, so their
    // indices run backwards here to give the same order.
    const std::uint8_t bgr[3] = {i < 5 ? bitmap.palette[i][0] : kStandardColours[i][2],
                                 i < 5 ? bitmap.palette[i][1] : kStandardColours[i][1],
                                 i < 5 ? bitmap.palette[i][2] : kStandardColours[i][0]};
    for (int k = 0; k < 3; ++k) expected.palette[3 * j + k] = static_cast<std::uint8_t>(bgr[k] >> 2);
  }
  EXPECT_EQ(out.Bytes(), fixtures::Epa2File(expected));
}

}  // namespace
}  // namespace vexillor
