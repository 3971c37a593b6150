// The picture object: which bitmap file images it takes, the colours it shows
// them in, and the bytes it writes back.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "codec/file_output.h"
#include "codec/memory_stream.h"
#include "platform/picture.h"

namespace vexillor::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of `v` low byte first, the order bitmap headers use; higher bits are
// dropped. There is no range check, so `at + 1` must lie inside `out`.
void Put16(Bytes& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Low byte first as well: 2835 is 0x0B13 and goes in as 13 0B 00 00. A negative height arrives
// here already turned into its two's complement pattern.
void Put32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// What a test bitmap looks like: size, depth, header kind, palette (written
// in full: biClrUsed says how many entries there are when below the full
// count), and the pixel value at each point (a palette index, or 0xRRGGBB for
// 24 bits).
struct BitmapSpec {
  int width = 8;
  int height = 4;
  int bits = 4;
  std::uint32_t infoSize = 40;  // 12 = the old core header
  std::vector<COLORREF> palette;
  bool topDown = false;
  std::size_t gap = 0;          // bytes between palette and rows, bfOffBits pointing past them
  bool bogusOffBits = false;    // bfOffBits = 0
  bool offBitsPastEnd = false;  // bfOffBits so large the rows would not fit
  std::size_t trailing = 0;     // bytes after the rows
  // The default gives values up to 7 + 3 = 10 for the default 8 x 4 size, which fits 4 bits. A
  // test that changes the depth, size or palette has to choose a function whose values still fit.
  std::function<std::uint32_t(int x, int y)> pixel = [](int x, int y) { return static_cast<std::uint32_t>(x + y); };
};

// A bitmap file image laid out by hand, kept in its parts so that tests can
// put together what a fresh save must contain.
struct BitmapFile {
  // The parts stand in file order, and All() joins them in that order. An unused gap or trailing
  // part is simply empty.
  Bytes fileHeader, info, palette, gap, rows, trailing;
  Bytes All() const {
    Bytes all;
    for (const Bytes* part : {&fileHeader, &info, &palette, &gap, &rows, &trailing})
      all.insert(all.end(), part->begin(), part->end());
    return all;
  }
  // A fresh 14-byte header followed by info header, palette and rows.
  Bytes Normalised() const {
    // The zeros matter beyond the fields set below: bytes 6 to 9, the reserved fields, stay 0
    // whatever the loaded file held there.
    Bytes header(14, 0);
    header[0] = 'B';
    header[1] = 'M';
    // Gap and trailing bytes are left out of both numbers. With a 40-byte info header and 16
    // four-byte colours the rows start at 14 + 40 + 64 = 118.
    const std::size_t offset = 14 + info.size() + palette.size();
    Put32(header, 2, static_cast<std::uint32_t>(offset + rows.size()));
    Put32(header, 10, static_cast<std::uint32_t>(offset));
    Bytes all = header;
    for (const Bytes* part : {&info, &palette, &rows}) all.insert(all.end(), part->begin(), part->end());
    return all;
  }
};

// Bytes in one row, rounded up to a multiple of 4 as the bitmap format requires. Nine 4-bit pixels
// are 36 bits, (36 + 31) / 32 = 2 words, so 8 bytes; five 24-bit pixels are 120 bits and take 16
// bytes, one of them padding.
std::uint32_t Stride(int width, int bits) { return static_cast<std::uint32_t>((width * bits + 31) / 32 * 4); }

// Builds each part from the layout first and the file header last, because the header needs the
// sizes of the others. The layout is taken as it is: pixel values that do not fit the depth or the
// palette are not caught here.
BitmapFile MakeBitmap(const BitmapSpec& layout) {
  BitmapFile file;
  // The core header has 16-bit sizes, no colour count and three-byte palette entries. It also has
  // no sign to mark the row order, so a layout with infoSize 12 must leave topDown false.
  const bool core = layout.infoSize == 12;
  file.info.assign(layout.infoSize, 0);
  Put32(file.info, 0, layout.infoSize);
  const std::uint32_t stride = Stride(layout.width, layout.bits);
  if (core) {
    Put16(file.info, 4, static_cast<std::uint32_t>(layout.width));
    Put16(file.info, 6, static_cast<std::uint32_t>(layout.height));
    Put16(file.info, 8, 1);
    Put16(file.info, 10, static_cast<std::uint32_t>(layout.bits));
  } else {
    Put32(file.info, 4, static_cast<std::uint32_t>(layout.width));
    // A negative height is how the format says that the first row in the file is the top one: -84
    // is stored as 0xFFFFFFAC. The rows below are laid out to match.
    Put32(file.info, 8, static_cast<std::uint32_t>(layout.topDown ? -layout.height : layout.height));
    Put16(file.info, 12, 1);
    Put16(file.info, 14, static_cast<std::uint32_t>(layout.bits));
    // The size of the rows with their padding: 136 pixels of 4 bits make 68 bytes, times 84 rows
    // is 5712.
    Put32(file.info, 20, stride * static_cast<std::uint32_t>(layout.height));
    Put32(file.info, 24, 2835);
    Put32(file.info, 28, 2835);
    // A full palette leaves the colour count at 0, which the format reads as the full number for
    // the depth. A palette of 3 at 4 bits writes 3, and a reader has to use that count to find
    // where the rows begin.
    if (layout.bits <= 8 && layout.palette.size() < (1u << layout.bits))
      Put32(file.info, 32, static_cast<std::uint32_t>(layout.palette.size()));
  }
  // Palette entries are stored blue, green, red, the reverse of the byte order in a COLORREF. The
  // fourth byte is reserved and exists only with the newer headers.
  for (COLORREF c : layout.palette) {
    file.palette.push_back(GetBValue(c));
    file.palette.push_back(GetGValue(c));
    file.palette.push_back(GetRValue(c));
    if (!core) file.palette.push_back(0);
  }
  // Filled with a value other than zero so that a loader taking the gap for rows shows wrong
  // pixels: in a 4-bit image each of these bytes would read as index 14 twice.
  file.gap.assign(layout.gap, 0xEE);
  for (int fileRow = 0; fileRow < layout.height; ++fileRow) {
    // Bottom-up files begin with the last row, so with a height of 4 file row 0 holds y = 3. The
    // pixel function counts y from the top in both cases.
    const int y = layout.topDown ? fileRow : layout.height - 1 - fileRow;
    Bytes row(stride, 0);
    for (int x = 0; x < layout.width; ++x) {
      const std::uint32_t v = layout.pixel(x, y);
      if (layout.bits == 24) {
        // The pixel value is 0xRRGGBB, so its low byte is the blue one, which comes first in the
        // file.
        row[x * 3] = static_cast<std::uint8_t>(v);
        row[x * 3 + 1] = static_cast<std::uint8_t>(v >> 8);
        row[x * 3 + 2] = static_cast<std::uint8_t>(v >> 16);
      } else {
        const int bit = x * layout.bits;
        // Pixels are packed from the high bits down. At 4 bits x = 0 is shifted by 4 and x = 1 by
        // 0; at 1 bit x = 9 lands in byte 1, shifted by 8 - 1 - 1 = 6. The row starts as zeros and
        // values are ORed in, so a value wider than the depth would spoil its neighbour.
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - layout.bits - bit % 8));
      }
    }
    file.rows.insert(file.rows.end(), row.begin(), row.end());
  }
  file.trailing.assign(layout.trailing, 0x5A);
  file.fileHeader.assign(14, 0);
  file.fileHeader[0] = 'B';
  file.fileHeader[1] = 'M';
  const std::size_t total = 14 + file.info.size() + file.palette.size() + file.gap.size() + file.rows.size() +
                            file.trailing.size();
  // The true start of the rows, gap included. The two switches below replace it with an unusable
  // number while the rows themselves stay where they are.
  std::uint32_t offBits = static_cast<std::uint32_t>(14 + file.info.size() + file.palette.size() + file.gap.size());
  if (layout.bogusOffBits) offBits = 0;
  if (layout.offBitsPastEnd) offBits = static_cast<std::uint32_t>(total);
  // The file size counts trailing bytes too, so it agrees with the length of All() even for the
  // odd layouts.
  Put32(file.fileHeader, 2, static_cast<std::uint32_t>(total));
  Put32(file.fileHeader, 10, offBits);
  return file;
}

// Position in this list is the pixel value. The entries all differ, so a wrong index shows up as a
// wrong colour.
const std::vector<COLORREF> kSixteen = {
    RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// The colour a layout puts at (x, y).
COLORREF ExpectedColour(const BitmapSpec& layout, int x, int y) {
  const std::uint32_t v = layout.pixel(x, y);
  if (layout.bits == 24) return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  // at() throws for an index outside the palette, so a layout with a mistaken pixel function fails
  // its test instead of comparing against stray memory.
  return layout.palette.at(v);
}

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failed load the
// test is marked as failed but goes on with whatever the picture holds.
Picture Loaded(const Bytes& bytes) {
  Picture picture;
  EXPECT_TRUE(picture.LoadFromBytes(bytes.data(), bytes.size()));
  return picture;
}

// Collects what SaveToStream writes into a fresh stream, so the result is exactly the picture's
// own bytes and is empty when nothing was written.
Bytes Saved(const Picture& picture) {
  MemoryStream stream;
  picture.SaveToStream(stream);
  return stream.Bytes();
}

// The usual starting layout, which tests then alter. The step of 3 from one x to the next visits
// all 16 indexes within 16 pixels, and rows are offset by 5, so a shifted, swapped or flipped row
// changes colours. Lowering the palette size or the depth means replacing `pixel` as well.
BitmapSpec FourBit(int width, int height) {
  BitmapSpec layout;
  layout.width = width;
  layout.height = height;
  layout.bits = 4;
  layout.palette = kSixteen;
  layout.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x * 3 + y * 5) % 16); };
  return layout;
}

struct LoadCase {
  const char* name;
  BitmapSpec layout;
};

// Each case departs from a plain bitmap in one or a few ways that a loader must understand. The
// names are kept as bare pointers, so they have to be string literals.
std::vector<LoadCase> LoadCases() {
  std::vector<LoadCase> cases;
  // Takes the layout by value, which lets `s` be changed and reused for the next case without
  // touching the ones already added.
  auto add = [&](const char* name, BitmapSpec layout) { cases.push_back({name, std::move(layout)}); };
  auto twoColour = [](int width, int height, std::uint32_t infoSize, std::vector<COLORREF> palette) {
    BitmapSpec s;
    s.width = width;
    s.height = height;
    s.bits = 1;
    s.infoSize = infoSize;
    s.palette = std::move(palette);
    s.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x / 3 + y) % 2); };
    return s;
  };
  add("1-bit, 40-byte header", twoColour(20, 7, 40, {RGB(0, 0, 0), RGB(255, 255, 255)}));
  // A width of 33 needs one bit more than a 32-bit word, so rows are 8 bytes long, mostly padding.
  // White at index 0 catches a loader that assumes black comes first.
  add("1-bit, 124-byte header, white for 0", twoColour(33, 5, 124, {RGB(255, 255, 255), RGB(0, 0, 255)}));
  BitmapSpec s = FourBit(9, 4);
  // Only three entries are stored, so rows start at 14 + 40 + 12 = 66 and not at the 118 of a full
  // palette. The pixel function is reduced to 0 to 2 to match.
  s.palette = {RGB(10, 20, 30), RGB(200, 100, 50), RGB(0, 250, 0)};
  s.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x + 2 * y) % 3); };
  add("4-bit, short palette of 3", s);
  s = FourBit(13, 6);
  s.infoSize = 124;
  add("4-bit, 124-byte header", s);
  s = FourBit(7, 3);
  // With three-byte entries the palette takes 48 bytes and the rows start at 14 + 12 + 48 = 74.
  s.infoSize = 12;
  add("4-bit, 12-byte core header", s);
  s = FourBit(136, 84);
  s.topDown = true;
  add("4-bit, top-down rows", s);
  s = FourBit(10, 5);
  s.gap = 10;
  add("4-bit, rows at bfOffBits past a gap", s);
  s = FourBit(10, 5);
  s.bogusOffBits = true;
  add("4-bit, bfOffBits 0: rows after the palette", s);
  s = FourBit(10, 5);
  s.offBitsPastEnd = true;
  add("4-bit, bfOffBits past the end: rows after the palette", s);
  s = FourBit(6, 4);
  s.bits = 8;
  s.palette = {RGB(1, 2, 3), RGB(40, 50, 60), RGB(255, 0, 128), RGB(9, 99, 199), RGB(250, 250, 5)};
  s.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x * y + x) % 5); };
  add("8-bit, short palette of 5", s);
  s = FourBit(5, 3);
  s.bits = 24;
  s.palette.clear();
  // Red, green and blue differ in each pixel, so swapped channels are noticed: (0, 0) is 0x102030.
  // The mask keeps the value to the 24 bits a pixel has.
  s.pixel = [](int x, int y) { return static_cast<std::uint32_t>(0x102030 * (x + 1) + 0x0A0000 * y) & 0xFFFFFF; };
  add("24-bit", s);
  return cases;
}

TEST(Picture, LoadsBitmapLayoutsAndShowsTheirColours) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    const BitmapFile file = MakeBitmap(c.layout);
    Picture picture;
    ASSERT_TRUE(picture.LoadFromBytes(file.All().data(), file.All().size()));
    EXPECT_FALSE(picture.Empty());
    EXPECT_EQ(picture.Width(), c.layout.width);
    EXPECT_EQ(picture.Height(), c.layout.height);
    EXPECT_EQ(picture.BitCount(), c.layout.bits);
    const DibSection dib = picture.CreateDib();
    ASSERT_FALSE(dib.Empty());
    ASSERT_EQ(dib.Width(), c.layout.width);
    ASSERT_EQ(dib.Height(), c.layout.height);
    // Every mismatch is counted but only the first three are printed, since the increment is part
    // of the condition. One wrong palette entry would otherwise flood the output with thousands of
    // lines.
    int wrong = 0;
    for (int y = 0; y < c.layout.height; ++y)
      for (int x = 0; x < c.layout.width; ++x)
        if (dib.Pixel(x, y) != ExpectedColour(c.layout, x, y) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << dib.Pixel(x, y) << " not "
                        << ExpectedColour(c.layout, x, y);
    EXPECT_EQ(wrong, 0);
    // The first column past the right edge must be reported as outside, not read from padding or
    // the next row.
    EXPECT_EQ(dib.Pixel(c.layout.width, 0), CLR_INVALID);
  }
}

TEST(Picture, BitmapHandleIsAnOwnedDibSectionOfThePicturesSize) {
  const Picture picture = Loaded(MakeBitmap(FourBit(17, 9)).All());
  HBITMAP bitmap = picture.CreateBitmapHandle();
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION section{};
  // GetObject fills a whole DIBSECTION only for a DIB section; for an ordinary device bitmap it
  // returns the smaller size of a BITMAP, so this comparison tells them apart.
  ASSERT_EQ(GetObjectA(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmWidth, 17);
  EXPECT_EQ(section.dsBm.bmHeight, 9);
  // The handle has 32 bits per pixel although the picture was loaded with 4.
  EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
  EXPECT_NE(section.dsBm.bmBits, nullptr);
  // The caller has to delete the handle; success here shows that it was still a live object at
  // that point.
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(Picture().CreateBitmapHandle(), nullptr);
}

TEST(Picture, RefusesInvalidDataAndKeepsItsPicture) {
  const BitmapFile good = MakeBitmap(FourBit(136, 84));
  // Works on a copy, so each case starts from the same good image and differs by one edit.
  auto edited = [&](const std::function<void(Bytes&)>& edit) {
    Bytes bytes = good.All();
    edit(bytes);
    return bytes;
  };
  // Offsets in the edits count from the start of the file, 14 bytes before the info header: 14 is
  // the header size, 18 the width, 22 the height, 28 the depth, 30 the compression and 46 the
  // colour count.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"text", Bytes(std::begin("This is not a picture at all, only some words."),
                     std::end("This is not a picture at all, only some words."))},
      {"wrong signature", edited([](Bytes& b) { b[1] = 'X'; })},
      {"one byte short", edited([](Bytes& b) { b.pop_back(); })},
      {"headers only", edited([](Bytes& b) { b.resize(54); })},
      {"zero width", edited([](Bytes& b) { Put32(b, 18, 0); })},
      {"zero height", edited([](Bytes& b) { Put32(b, 22, 0); })},
      {"two bits per pixel", edited([](Bytes& b) { Put16(b, 28, 2); })},
      {"run-length compressed", edited([](Bytes& b) { Put32(b, 30, 2); })},
      {"20-byte info header", edited([](Bytes& b) { Put32(b, 14, 20); })},
      {"17 colours for 4 bits", edited([](Bytes& b) { Put32(b, 46, 17); })},
  };
  const BitmapFile previousFile = MakeBitmap(FourBit(20, 10));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with a known 20 x 10 picture. A load that cleared or half replaced it
    // before finding the fault would show in the size or the saved bytes.
    Picture picture = Loaded(previousFile.All());
    EXPECT_FALSE(picture.LoadFromBytes(c.bytes.data(), c.bytes.size()));
    MemoryStream stream;
    stream.Assign(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(picture.LoadFromStream(stream));
    EXPECT_EQ(picture.Width(), 20);
    EXPECT_EQ(picture.Height(), 10);
    EXPECT_EQ(Saved(picture), previousFile.All());
  }
}

TEST(Picture, LoadsFromTheStreamPositionWithoutMovingIt) {
  const Bytes bitmap = MakeBitmap(FourBit(12, 3)).All();
  MemoryStream stream;
  const std::uint8_t junk[5] = {1, 2, 3, 4, 5};
  stream.Write(junk, sizeof junk);
  stream.Write(bitmap.data(), bitmap.size());
  Picture picture;
  // From position 0 the junk stands where the signature should be, so the load must fail. It
  // succeeds only when reading begins at byte 5.
  stream.Seek(0);
  EXPECT_FALSE(picture.LoadFromStream(stream));
  stream.Seek(sizeof junk);
  ASSERT_TRUE(picture.LoadFromStream(stream));
  EXPECT_EQ(stream.Position(), sizeof junk);
  EXPECT_EQ(picture.Width(), 12);
  // At the end there is nothing left to read; the load fails and the picture loaded before is
  // kept.
  stream.Seek(stream.Size());
  EXPECT_FALSE(picture.LoadFromStream(stream));
  EXPECT_EQ(picture.Width(), 12);
}

// These files have no gap, no trailing bytes and a true row offset, so the fresh header written on
// saving is identical to the one they came with.
TEST(Picture, ConsistentFilesSaveBackByteForByte) {
  const struct {
    const char* name;
    BitmapSpec layout;
  } cases[] = {
      {"4-bit 136 x 126, 40-byte header", FourBit(136, 126)},
      {"1-bit", [] {
         BitmapSpec s;
         s.width = 136;
         s.height = 84;
         s.bits = 1;
         s.palette = {RGB(255, 255, 255), RGB(0, 0, 0)};
         s.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x ^ y) & 1); };
         return s;
       }()},
      {"4-bit short palette", [] {
         BitmapSpec s = FourBit(30, 8);
         // The first four colours remain and the colour count becomes 4; the pixel function is
         // replaced to stay below it.
         s.palette.resize(4);
         s.pixel = [](int x, int) { return static_cast<std::uint32_t>(x % 4); };
         return s;
       }()},
      {"24-bit", [] {
         BitmapSpec s = FourBit(7, 2);
         s.bits = 24;
         s.palette.clear();
         // The largest value is 6 * 0x1F2F3F + 1 = 0xBB1B7B, within 24 bits. Seven pixels take 21
         // bytes, so each row also has 3 padding bytes that must come back.
         s.pixel = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x1F2F3F + y); };
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes original = MakeBitmap(c.layout).All();
    const Picture picture = Loaded(original);
    EXPECT_EQ(picture.BitCount(), c.layout.bits);
    EXPECT_EQ(Saved(picture), original);
    const Picture copy = picture;
    EXPECT_EQ(Saved(copy), original);
  }
}

// Only the info header, palette and rows survive a save. In the first case the source has rows at
// 208 and 5929 bytes in total; the saved file has them at 202 and ends after 5914.
TEST(Picture, SaveWritesAFreshHeaderBeforeTheHeldParts) {
  const struct {
    const char* name;
    BitmapSpec layout;
  } cases[] = {
      {"124-byte header, gap and trailing bytes", [] {
         BitmapSpec s = FourBit(136, 84);
         s.infoSize = 124;
         s.gap = 6;
         s.trailing = 9;
         return s;
       }()},
      {"bogus bfOffBits", [] {
         BitmapSpec s = FourBit(40, 20);
         s.bogusOffBits = true;
         return s;
       }()},
      {"core header", [] {
         BitmapSpec s = FourBit(9, 9);
         s.infoSize = 12;
         s.gap = 2;
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BitmapFile file = MakeBitmap(c.layout);
    Bytes source = file.All();
    source[6] = 0x77;  // a reserved field that must come back as 0
    const Picture picture = Loaded(source);
    const Bytes saved = Saved(picture);
    EXPECT_EQ(saved, file.Normalised());
    // A saved file is already in the normal form, so loading and saving it again must change
    // nothing.
    Picture reloaded = Loaded(saved);
    EXPECT_EQ(Saved(reloaded), saved);
  }
}

TEST(Picture, ClearEmptiesAndAnEmptyPictureWritesNothing) {
  Picture picture = Loaded(MakeBitmap(FourBit(8, 8)).All());
  // Copied before the clear, so the last check can tell whether the two share their data.
  const Picture copy = picture;
  picture.Clear();
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  EXPECT_EQ(picture.BitCount(), 0);
  EXPECT_TRUE(Saved(picture).empty());
  EXPECT_TRUE(picture.CreateDib().Empty());
  EXPECT_EQ(copy.Width(), 8) << "a copy is independent of the original";
}

// A fresh directory under the temporary directory, removed afterwards.
class TemporaryDirectory {
 public:
  // The path depends only on the process id, so two of these alive at once in one process would
  // share a directory, and the second would empty it. Leftovers from an earlier process with the
  // same id are removed first.
  TemporaryDirectory() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    path_ = std::string(base) + "vexillor-picture-" + std::to_string(GetCurrentProcessId());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TemporaryDirectory() {
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Binary mode keeps line-end bytes untouched. A file that cannot be opened reads as empty, so
// compare with expected content instead of testing for emptiness.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(Picture, SaveToFileWritesTheBitmapFile) {
  TemporaryDirectory dir;
  BitmapSpec layout = FourBit(136, 84);
  layout.gap = 4;
  const BitmapFile file = MakeBitmap(layout);
  const Picture picture = Loaded(file.All());
  const std::string target = dir.File("BiosLogo.bmp");
  WriteFile(target, Bytes(3000, 0x11));  // a longer file is replaced whole
  std::string error;
  ASSERT_TRUE(picture.SaveToFile(target, error)) << error;
  EXPECT_EQ(ReadFile(target), file.Normalised());
  // The save goes through a temporary file beside the target; after a success that name must be
  // gone.
  EXPECT_FALSE(std::filesystem::exists(TemporaryNameFor(target)));
}

TEST(Picture, FailedSaveToFileLeavesTheTargetAsItWas) {
  TemporaryDirectory dir;
  const Picture picture = Loaded(MakeBitmap(FourBit(16, 16)).All());
  const Bytes old = {'o', 'l', 'd'};
  const struct {
    const char* name;
    bool empty;
    // A directory under the temporary name makes it impossible to create a file there, which
    // forces the failure before the target is touched.
    bool directoryForTemporary;
    bool targetIsDirectory;
  } cases[] = {
      {"no room for the temporary file", false, true, false},
      {"a directory where the file goes", false, false, true},
      {"an empty picture", true, false, false},
  };
  // Gives each case its own target name, so a directory made for one case cannot disturb the next.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir.File("target" + std::to_string(n++) + ".bmp");
    if (c.targetIsDirectory) {
      std::filesystem::create_directory(target);
    } else {
      WriteFile(target, old);
    }
    if (c.directoryForTemporary) std::filesystem::create_directory(TemporaryNameFor(target));
    std::string error;
    // The conditional yields a temporary picture, either an empty one or a copy, and the save runs
    // on that.
    EXPECT_FALSE((c.empty ? Picture() : picture).SaveToFile(target, error));
    EXPECT_FALSE(error.empty());
    if (c.targetIsDirectory) {
      EXPECT_TRUE(std::filesystem::is_directory(target));
    } else {
      EXPECT_EQ(ReadFile(target), old);
    }
  }
}

}  // namespace
}  // namespace vexillor::platform
