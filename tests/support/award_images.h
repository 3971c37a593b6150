// Award BIOS images made by code for the tests: a chain of modules from
// offset 0, a free area of 0xFF, code where the free area ends, members at
// fixed places, the decompression block and the boot block, and the sums
// real images carry, each of them valid or not as a test asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bios/award_image.h"
#include "bios/lh5.h"

namespace vexillor::fixtures {

struct ModuleSpec {
  std::uint16_t type = 0x4001;
  std::string name = "module.bin";
  std::vector<std::uint8_t> content;
  bool stored = false;  // -lh0- instead of -lh5-
};

struct ImageSpec {
  std::size_t size = 0x20000;
  bool award60 = false;                // the decompression block 0x400 into its page
  std::size_t decompressionPage = 0x1B000;
  std::size_t codeAt = 0x1A000;        // non-0xFF bytes from here to the decompression block
  std::vector<ModuleSpec> chain;       // from offset 0
  // Members at fixed places; offset 0 puts one right after the one before
  // it, in the same group.
  std::vector<std::pair<std::size_t, ModuleSpec>> fixed;
  bool c4 = true;                      // C4 made to hold (else a byte that does not)
  bool c5 = true;
  bool lastWithoutZero = false;        // the chain's last member not followed by its 0x00
  // The 512 KiB layout of the i815 era: the chain from 0x20000, a data area
  // in the first 8 KiB, the decompression block `decompressionInPage` into
  // its page, C4 the sum of 0x2000 up to 0x6FFFE there and C5 its copy.
  std::size_t chainStart = 0;
  std::size_t decompressionInPage = 0;
  bool lateSums = false;
};

// A system BIOS of 64 KiB whose text holds "AWBM" when it shows EPA 2.0 logos,
// with `pieces` of code put in at their offsets (from 0x1000 on).
inline std::vector<std::uint8_t> SystemBiosContent(
    bool knowsEpa2, const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>& pieces = {}) {
  std::vector<std::uint8_t> code(0x10000);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>((i * 7 + (i >> 9)) & 0x3F);
  const char* text = knowsEpa2 ? "Award Modular BIOS v4.51PG ... AWBM ... EPA" : "Award Modular BIOS v4.51PG ... EPA";
  for (std::size_t i = 0; text[i] != 0; ++i) code[0x8000 + i] = static_cast<std::uint8_t>(text[i]);
  for (const auto& [at, piece] : pieces) std::copy(piece.begin(), piece.end(), code.begin() + static_cast<std::ptrdiff_t>(at));
  return code;
}

// Pieces of logo-drawing code as real system BIOSes hold them, to be put
// into a system BIOS (SystemBiosContent's `pieces`) so that what an image
// tells of its boot screen can be tested.
namespace drawing {
// EPA 1.0: the logo's cells from text row 1, column `column`.
inline std::vector<std::uint8_t> Epa1Corner(std::uint8_t column) {
  return {0xB8, 0x00, 0x40, 0x8E, 0xC0, 0xBF, 0x02, 0x00, 0xB0, 0x80, 0xB6, 0x01, 0xB2, column, 0x26, 0x8A, 0x0E, 0x00, 0x00};
}
// EPA 2.0: the POST-logo branch (flag test, y 16, x) and the loop that
// steps across and down the screen by the logo's width and height, down to
// row 464. `lessWidth`: x is `x` less the width (mov cx,x; sub cx,[4]).
// `centred`: the full-screen branch centres a smaller logo once (y from 464
// less the height, halved; x from 640 less the width, halved) instead of
// starting the steps at 0, 0.
inline std::vector<std::uint8_t> Epa2Corner(std::uint16_t x, bool lessWidth = false, bool centred = false) {
  std::vector<std::uint8_t> code;
  if (centred) code.insert(code.end(), {0xBA, 0xD0, 0x01, 0x2B, 0x16, 0x06, 0x00, 0xD1, 0xEA});
  code.insert(code.end(), {0x80, 0xBE, 0xED, 0x01, 0xAA, 0x75, 0x0A, 0xBA, 0x10, 0x00, 0xB9,
                           static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8)});
  if (lessWidth) code.insert(code.end(), {0x2B, 0x0E, 0x04, 0x00});
  if (centred) {
    code.insert(code.end(), {0xEB, 0x0B, 0x33, 0xD2, 0xB9, 0x80, 0x02, 0x2B, 0x0E, 0x04, 0x00, 0xD1, 0xE9});
  } else {
    code.insert(code.end(), {0xEB, 0x04, 0x33, 0xD2, 0x33, 0xC9});
  }
  code.insert(code.end(), {0x90, 0x03, 0x0E, 0x04, 0x00, 0x81, 0xF9, 0x80, 0x02, 0x72, 0xEC,
                           0x03, 0x16, 0x06, 0x00, 0x81, 0xFA, 0xD0, 0x01});
  return code;
}
// The EPA 2.0 palette loader: the test of the "RGB " tag, then the DAC put
// into 16-colour pages (`paging`), the attribute registers rewritten to
// 0..15 (`identity`), and white written over the last entry (`white`).
inline std::vector<std::uint8_t> PaletteLoader(bool paging, bool identity, bool white) {
  std::vector<std::uint8_t> code = {0x66, 0x81, 0x3C, 'R', 'G', 'B', ' ', 0x75, 0x40};
  if (white) code.insert(code.end(), {0x66, 0xC7, 0x04, 0x3F, 0x3F, 0x3F, 0x3F});
  if (paging) code.insert(code.end(), {0xB8, 0x13, 0x10, 0xBB, 0x00, 0x01, 0xCD, 0x10});
  if (identity) code.insert(code.end(), {0x32, 0xC0, 0xAA, 0xFE, 0xC0, 0x3C, 0x0F, 0x76, 0xF9});
  return code;
}
// The Energy Star logo built into older system BIOSes: its block at 0x1200
// (width 136, height 84, then 0x00 or, with `nibbles`, the byte of text rows
// in the second colour, 0x06), `code` (its run-length code), five glyphs of
// the small Award logo of `glyphHeight` bytes; the lea that finds it, the
// loader of the small glyphs, the loop that writes the cells from text
// column `column`, and the cell writer that sets the attributes `first` and
// `second` (its shape by `nibbles`, as the two kinds of builds have it).
inline std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> BuiltinLogoPieces(
    const std::vector<std::uint8_t>& code, bool nibbles, int glyphHeight = 14, std::uint8_t column = 60,
    std::uint8_t first = 0x0E, std::uint8_t second = 0x0A) {
  constexpr std::size_t kBlock = 0x1200, kLea = 0x3000, kLoader = 0x3010, kLoop = 0x3100, kWriter = 0x3200;
  std::vector<std::uint8_t> block = {0x88, 0x00, 0x54, static_cast<std::uint8_t>(nibbles ? 0x06 : 0x00)};
  block.insert(block.end(), code.begin(), code.end());
  const std::size_t glyphs = kBlock + block.size();
  for (int g = 0; g < 5 * glyphHeight; ++g) block.push_back(static_cast<std::uint8_t>(0x40 + g));
  const auto lo = [](std::size_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](std::size_t v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); };
  const std::size_t call = kWriter - (kLoop + 13);
  std::vector<std::uint8_t> writer = {0xB4, 0x02, 0x32, 0xFF, 0x50, 0xCD, 0x10, 0x58};
  if (nibbles) {
    writer.insert(writer.end(), {0xB4, 0x09, 0xB3, second, 0x90, 0x90, 0x2E, 0x8A, 0x0E, lo(kBlock + 3), hi(kBlock + 3),
                                 0x8A, 0xE9, 0x80, 0xE1, 0x0F, 0xC0, 0xED, 0x04, 0x3A, 0xF1, 0x74, 0x08, 0x3A, 0xF5,
                                 0x74, 0x04, 0xB3, first, 0x90, 0x90, 0xB9, 0x01, 0x00, 0x50, 0xCD, 0x10, 0x58, 0xC3});
  } else {
    writer.insert(writer.end(), {0xB4, 0x09, 0xB9, 0x01, 0x00, 0xB3, first, 0x90, 0x90, 0x80, 0xFE, 0x06, 0x75, 0x04,
                                 0xB3, second, 0x90, 0x90, 0x50, 0xCD, 0x10, 0x58, 0xC3});
  }
  return {{kBlock, block},
          {kLea, {0x8D, 0x36, lo(kBlock), hi(kBlock), 0x33, 0xFF}},
          {kLoader, {0x8D, 0x36, lo(glyphs), hi(glyphs), 0xB3, 0x05, 0xB9, static_cast<std::uint8_t>(glyphHeight), 0x00}},
          {kLoop, {0xB0, 0x80, 0xB6, 0x01, 0xB2, column, 0xB9, 0x11, 0x00, 0x51, 0xE8, lo(call), hi(call)}},
          {kWriter, writer}};
}
// The routine that draws a copy of an EPA 2.0 logo, stopping at `rows`.
inline std::vector<std::uint8_t> LastRow(int rows) {
  const int end = rows * 80;
  return {0x83, 0xC7, 0x50, 0x81, 0xFF, static_cast<std::uint8_t>(end), static_cast<std::uint8_t>(end >> 8)};
}
// A near call at `at` to `target` (E8 and a 16-bit distance).
inline std::vector<std::uint8_t> Call(std::size_t at, std::size_t target) {
  const auto distance = static_cast<std::uint16_t>(target - (at + 3));
  return {0xE8, static_cast<std::uint8_t>(distance), static_cast<std::uint8_t>(distance >> 8)};
}
// The code reads setup item `item` (a record of the F000 half, which is the
// whole of a 64 KiB system BIOS) and skips what follows when it is off:
// `what` is the first bytes of that, e.g. mov di,4 before loading the
// full-screen module.
inline std::vector<std::uint8_t> SetupGate(std::uint16_t item, const std::vector<std::uint8_t>& what) {
  std::vector<std::uint8_t> code = {0xBE, static_cast<std::uint8_t>(item), static_cast<std::uint8_t>(item >> 8),
                                    0xE8, 0x10, 0x00, 0x0A, 0xC0, 0x74, 0x20};
  code.insert(code.end(), what.begin(), what.end());
  return code;
}
inline const std::vector<std::uint8_t> kLoadFullScreen = {0xBF, 0x04, 0x00};
inline const std::vector<std::uint8_t> kLoadPost = {0xBF, 0x0C, 0x00};
// A setup item's record: its name at `name` (written there too), its CMOS
// mask and its two defaults.
inline std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> SetupItem(std::size_t at, std::size_t name,
                                                                                const std::string& text, bool on) {
  std::vector<std::uint8_t> record(27, 0);
  record[2] = static_cast<std::uint8_t>(name), record[3] = static_cast<std::uint8_t>(name >> 8);
  record[4] = record[5] = 0xFF;
  record[9] = 0x40;
  record[0x13] = on ? 0x40 : 0x00;
  record[0x15] = on ? 0x40 : 0x00;
  std::vector<std::uint8_t> label(text.begin(), text.end());
  label.push_back(0);
  return {{at, record}, {name, label}};
}
// Back to text mode after a full-screen picture (mov ax,3; int 10h).
inline const std::vector<std::uint8_t> kTextModeAgain = {0xFA, 0x1E, 0x06, 0x60, 0xB8, 0x03, 0x00, 0xCD, 0x10};
// The routine that sets the graphics mode again and draws the POST screen.
inline const std::vector<std::uint8_t> kGraphicsAgain = {0x1E, 0x06, 0x66, 0x60, 0xC6, 0x86, 0xED, 0x01, 0x00, 0x80,
                                                         0xA6, 0xE1, 0x01, 0xF7, 0xB8, 0x12, 0x00, 0xCD, 0x10};
// The end of the POST calling `target` when a full-screen picture is up.
inline std::vector<std::uint8_t> EndOfPostHook(std::size_t at, std::size_t target) {
  std::vector<std::uint8_t> code = {0x80, 0xBE, 0xED, 0x01, 0x55, 0x75, 0x03};
  const std::vector<std::uint8_t> call = Call(at + code.size(), target);
  code.insert(code.end(), call.begin(), call.end());
  code.insert(code.end(), {0x1E, 0x68, 0x00, 0xF0, 0x1F});
  return code;
}
// Older builds read the full-screen module first (mov ebx,40000000h; call).
inline const std::vector<std::uint8_t> kFullScreenFirst = {0x66, 0xBB, 0x00, 0x00, 0x00, 0x40, 0xE8, 0x00, 0x10};
// The start of the logo routine, and a vendor splash's gate (it tests bit 1
// of 0:4B7h), called so that the logo routine is skipped when it shows.
inline const std::vector<std::uint8_t> kLogoRoutine = {0x80, 0x8E, 0xE1, 0x01, 0x10, 0xF6,
                                                       0x46, 0x14, 0x30, 0x74, 0x01, 0xC3};
inline const std::vector<std::uint8_t> kSplashGate = {0x60, 0xF6, 0x06, 0xB7, 0x04, 0x02, 0x74, 0x02, 0xF8, 0xC3};
inline std::vector<std::uint8_t> SplashOrLogo(std::size_t at, std::size_t gate, std::size_t logo) {
  std::vector<std::uint8_t> code = Call(at, gate);
  code.insert(code.end(), {0x73, 0x03});
  const std::vector<std::uint8_t> call = Call(at + 5, logo);
  code.insert(code.end(), call.begin(), call.end());
  return code;
}
}  // namespace drawing

// A member as the images store it: header, stream, 0x00 and, for a system
// BIOS, the sum of the member (C3).
inline std::vector<std::uint8_t> MemberBytes(const ModuleSpec& m) {
  const std::vector<std::uint8_t> stream =
      m.stored ? m.content : bios::Lh5Encode(m.content.data(), m.content.size());
  std::vector<std::uint8_t> h;
  const char* method = m.stored ? "-lh0-" : "-lh5-";
  h.insert(h.end(), method, method + 5);
  for (std::uint32_t v : {static_cast<std::uint32_t>(stream.size()), static_cast<std::uint32_t>(m.content.size())}) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  h.insert(h.end(), {0, 0, static_cast<std::uint8_t>(m.type), static_cast<std::uint8_t>(m.type >> 8), 0x20, 0x01,
                     static_cast<std::uint8_t>(m.name.size())});
  h.insert(h.end(), m.name.begin(), m.name.end());
  const std::uint16_t crc = bios::Crc16Arc(m.content.data(), m.content.size());
  h.insert(h.end(), {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8), 0x20, 0, 0});
  unsigned sum = 0;
  for (std::uint8_t b : h) sum += b;
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(h.size()), static_cast<std::uint8_t>(sum)};
  out.insert(out.end(), h.begin(), h.end());
  out.insert(out.end(), stream.begin(), stream.end());
  unsigned memberSum = 0;
  for (std::uint8_t b : out) memberSum += b;
  out.push_back(0x00);
  if (m.type == 0x5000 && m.content.size() >= 0x10000) out.push_back(static_cast<std::uint8_t>(memberSum));
  return out;
}

inline std::uint8_t Sum8(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
  unsigned sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += b[i];
  return static_cast<std::uint8_t>(sum);
}

inline std::vector<std::uint8_t> AwardImageBytes(const ImageSpec& layout) {
  std::vector<std::uint8_t> image(layout.size, 0xFF);
  // Code below the decompression block ends the free area.
  for (std::size_t i = layout.codeAt; i < layout.decompressionPage; ++i) image[i] = static_cast<std::uint8_t>(0x90 ^ (i & 7));
  std::size_t at = layout.chainStart;
  for (std::size_t i = 0; layout.chainStart != 0 && i < 0x2000; ++i) image[i] = static_cast<std::uint8_t>(i * 13 >> 3);
  for (const ModuleSpec& m : layout.chain) {
    std::vector<std::uint8_t> bytes = MemberBytes(m);
    if (layout.lastWithoutZero && &m == &layout.chain.back()) bytes.pop_back();
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    at += bytes.size();
  }
  std::size_t fixedAt = 0;
  for (const auto& [offset, m] : layout.fixed) {
    const std::vector<std::uint8_t> bytes = MemberBytes(m);
    if (offset != 0) fixedAt = offset;
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(fixedAt));
    fixedAt += bytes.size();
  }
  const std::size_t dc =
      layout.decompressionPage + (layout.decompressionInPage != 0 ? layout.decompressionInPage : layout.award60 ? 0x400 : 0);
  for (std::size_t i = layout.decompressionPage; i < layout.decompressionPage + 0x1000; ++i) {
    image[i] = static_cast<std::uint8_t>(0x31 + (i & 15));
  }
  const std::string signature = "= Award Decompression Bios =";
  std::copy(signature.begin(), signature.end(), image.begin() + static_cast<std::ptrdiff_t>(dc));
  const std::string boot = "Award BootBlock BIOS v1.0";
  std::copy(boot.begin(), boot.end(), image.end() - 0x2000);
  image[image.size() - 16] = 0xEA;
  if (layout.lateSums) {
    const std::size_t p = layout.size - 0x10002;
    image[p] = static_cast<std::uint8_t>(Sum8(image, 0x2000, p) + (layout.c4 ? 0 : 1));
    image[p + 1] = static_cast<std::uint8_t>(image[p] + (layout.c5 ? 0 : 1));
    return image;
  }
  const std::size_t p = layout.decompressionPage + 0xFFE;
  image[p] = static_cast<std::uint8_t>(Sum8(image, 0, p) + (layout.c4 ? 0 : 1));
  image[p + 1] = static_cast<std::uint8_t>(Sum8(image, dc, p + 1) + (layout.c5 ? 0 : 1));
  return image;
}

// Content of a given size that packs like a logo: long runs and repeats.
inline std::vector<std::uint8_t> LogoLike(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = (i / 37) % 5 == 0 ? static_cast<std::uint8_t>(seed >> 24) : static_cast<std::uint8_t>((i / 300) & 0xF0);
  }
  return out;
}

// The chain of a typical 128 KiB image with the system BIOS first.
inline ImageSpec SystemFirstImage(const std::vector<std::uint8_t>& logo, bool knowsEpa2 = true) {
  ImageSpec layout;
  layout.chain = {{0x5000, "original.tmp", SystemBiosContent(knowsEpa2)},
                {0x0800, "pci32.rom", LogoLike(20000, 1)},
                {0x4002, "AwardBmp.bmp", logo},
                {0x4001, "cpucode.exe", LogoLike(9000, 2), true}};
  return layout;
}

// A 512 KiB image of the i815 era: a data area, 0xFF up to 0x20000, then the
// chain with the system BIOS first; the decompression block 0x7B0 into its
// page, the sum at 0x6FFFE and its copy.
inline ImageSpec ChainAt128KiBImage(const std::vector<std::uint8_t>& logo) {
  ImageSpec layout;
  layout.size = 0x80000;
  layout.chainStart = 0x20000;
  layout.decompressionPage = 0x6E000;
  layout.decompressionInPage = 0x7B0;
  layout.codeAt = 0x6C000;
  layout.lateSums = true;
  layout.chain = {{0x5000, "W6330VMS.BIN", SystemBiosContent(true)},
                  {0x4003, "ACPITBL.BIN", LogoLike(9000, 7)},
                  {0x4002, "AwardBmp.bmp", logo}};
  return layout;
}

// A 256 KiB image with the system BIOS at 0x20000 and the chain holding the
// rest, a 6.00PG-style decompression block and a vendor picture at 0x3C000.
inline ImageSpec SystemFixedImage(const std::vector<std::uint8_t>& logo) {
  ImageSpec layout;
  layout.size = 0x40000;
  layout.award60 = true;
  layout.decompressionPage = 0x37000;
  layout.codeAt = layout.decompressionPage;  // the fixed system BIOS ends the free area
  layout.chain = {{0x4001, "CPUCODE.BIN", LogoLike(30000, 3)},
                {0x4002, "LOGO.BMP\0\0", logo},
                {0x4100, "awardext.rom", LogoLike(24000, 4)}};
  layout.chain[1].name = std::string("LOGO.BMP\0\0", 10);
  layout.fixed = {{0x20000, {0x5000, "6BX.BIN", SystemBiosContent(true)}},
                {0x3C000, {0x5000, "asus.bmp", LogoLike(3000, 5)}}};
  return layout;
}

// A 128 KiB 4.51PG image as some older boards have it: the system BIOS
// alone in the chain, and a group of members at 0x10000, one after the
// other, the logo among them (`logoLast`: the group's last, 0xFF after it up
// to code at 0x18000).
inline ImageSpec FixedGroupImage(const std::vector<std::uint8_t>& logo, bool logoLast = false) {
  ImageSpec layout;
  layout.codeAt = 0x18000;
  layout.chain = {{0x5000, "d30b3ac1.BIN", SystemBiosContent(true)}};
  layout.fixed = {{0x10000, {0x4100, "awardext.rom", LogoLike(9632, 8)}}};
  if (!logoLast) layout.fixed.push_back({0, {0x4080, "65545.002", LogoLike(12000, 9)}});
  layout.fixed.insert(layout.fixed.begin() + 1, {0, {0x4002, "AwardBmp.bmp", logo}});
  return layout;
}

}  // namespace vexillor::fixtures
