/*
 * Converts 256-colour logos between the "AWBM" file layout and uncompressed 8-bit bitmaps, with an
 * Epa2Logo256 as the form in between. That form holds one byte per pixel, top row first and
 * without row padding, plus 256 entries of 6-bit red, green and blue. Each reader checks the sizes
 * in the input against its byte count before it copies, while the writers rely on the logo being
 * consistent. The functions work on their arguments alone, not on the shared workspace that the
 * 16-colour codec uses.
 */
#include "codec/epa2_256.h"

#include <cstring>

#include "codec/bytes.h"
#include "codec/codec.h"

namespace vexillor {

namespace {

constexpr std::size_t kHeader = 8;        // "AWBM", width, height
constexpr std::size_t kPaletteBlock = 4 + 256 * 3;  // "RGB " and the entries
// A bitmap written here has its palette right after these 54 bytes; one being read may have a
// longer info header, so ReadBitmap8 goes by the stored size instead.
constexpr std::size_t kBitmapHeaders = 14 + 40;

// Rounds a row up to the multiple of four bytes that bitmap rows need: width 5 gives 8, width 800
// stays 800.
std::size_t RowStride8(int width) { return (static_cast<std::size_t>(width) + 3) & ~std::size_t{3}; }

}  // namespace

// The size test is exact, so the copies below need no bounds of their own: a 2 x 2 logo must be 8
// + 4 + 772 = 784 bytes. On false the logo is untouched.
bool ReadEpa2Logo256(const std::uint8_t* bytes, std::size_t count, Epa2Logo256& logo) {
  if (!IsEpa2With256Colours(bytes, count)) return false;
  logo.width = bytes::Get16(bytes + 4);
  logo.height = bytes::Get16(bytes + 6);
  const std::size_t pixels = static_cast<std::size_t>(logo.width) * static_cast<std::size_t>(logo.height);
  logo.pixels.assign(bytes + kHeader, bytes + kHeader + pixels);
  const std::uint8_t* entries = bytes + kHeader + pixels + 4;
  for (int i = 0; i < 256; ++i) {
    // Entries stay in file order, red first, unlike the blue-first 16-colour palette.
    for (int c = 0; c < 3; ++c) logo.levels[i][c] = entries[3 * i + c] & 63u;
  }
  return true;
}

// logo.pixels must hold at least width x height bytes, and both sides must fit in 16 bits, since
// the header stores no more.
std::vector<std::uint8_t> WriteEpa2Logo256(const Epa2Logo256& logo) {
  const std::size_t pixels = static_cast<std::size_t>(logo.width) * static_cast<std::size_t>(logo.height);
  std::vector<std::uint8_t> out(kHeader + pixels + kPaletteBlock);
  std::memcpy(out.data(), "AWBM", 4);
  bytes::Put16(&out[4], static_cast<std::uint16_t>(logo.width));
  bytes::Put16(&out[6], static_cast<std::uint16_t>(logo.height));
  std::memcpy(&out[kHeader], logo.pixels.data(), pixels);
  std::memcpy(&out[kHeader + pixels], "RGB ", 4);
  std::uint8_t* entries = &out[kHeader + pixels + 4];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) entries[3 * i + c] = logo.levels[i][c] & 63u;
  }
  return out;
}

// The 54-byte minimum also covers every fixed header field ReadBitmap8 fetches, the last of which
// ends at byte 50.
bool IsBitmap8(const std::uint8_t* bytes, std::size_t count) {
  return count >= kBitmapHeaders && bytes[0] == 'B' && bytes[1] == 'M' && bytes::Get32(bytes + 14) >= 40 &&
         bytes::Get16(bytes + 28) == 8;
}

// Undoes VgaDacLevel exactly: level 21 widens to 85, and 85 >> 2 is 21 again, so a trip through a
// bitmap keeps the palette.
std::uint8_t Level6(std::uint8_t value8) { return static_cast<std::uint8_t>(value8 >> 2); }

std::vector<std::uint8_t> WriteBitmap8(const Epa2Logo256& logo) {
  const std::size_t stride = RowStride8(logo.width);
  const std::size_t image = stride * static_cast<std::size_t>(logo.height);
  const std::size_t offset = kBitmapHeaders + 256 * 4;
  // The zero fill supplies the row padding and the header fields not set below, among them
  // compression, where 0 means uncompressed.
  std::vector<std::uint8_t> out(offset + image, 0);
  out[0] = 'B';
  out[1] = 'M';
  bytes::Put32(&out[2], static_cast<std::uint32_t>(out.size()));
  bytes::Put32(&out[10], static_cast<std::uint32_t>(offset));
  std::uint8_t* info = &out[14];
  bytes::Put32(info + 0, 40);
  bytes::Put32(info + 4, static_cast<std::uint32_t>(logo.width));
  bytes::Put32(info + 8, static_cast<std::uint32_t>(logo.height));
  bytes::Put16(info + 12, 1);
  bytes::Put16(info + 14, 8);
  bytes::Put32(info + 20, static_cast<std::uint32_t>(image));
  bytes::Put32(info + 32, 256);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t* entry = &out[kBitmapHeaders + 4 * static_cast<std::size_t>(i)];
    entry[0] = VgaDacLevel(logo.levels[i][2]);
    entry[1] = VgaDacLevel(logo.levels[i][1]);
    entry[2] = VgaDacLevel(logo.levels[i][0]);
  }
  for (int y = 0; y < logo.height; ++y) {
    // A positive height means bottom-up rows, so of three rows the top one lands in slot 2.
    std::memcpy(&out[offset + stride * static_cast<std::size_t>(logo.height - 1 - y)],
                &logo.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(logo.width)],
                static_cast<std::size_t>(logo.width));
  }
  return out;
}

bool ReadBitmap8(const std::uint8_t* bytes, std::size_t count, Epa2Logo256& logo, std::string& why) {
  if (!IsBitmap8(bytes, count)) {
    why = "is not a bitmap of 8 bits a pixel";
    return false;
  }
  const std::uint32_t infoSize = bytes::Get32(bytes + 14);
  const std::int32_t width = static_cast<std::int32_t>(bytes::Get32(bytes + 18));
  const std::int32_t rawHeight = static_cast<std::int32_t>(bytes::Get32(bytes + 22));
  const std::uint32_t compression = bytes::Get32(bytes + 30);
  std::uint32_t used = bytes::Get32(bytes + 46);
  const std::uint32_t offset = bytes::Get32(bytes + 10);
  if (compression != 0) {
    why = "is a compressed bitmap; only uncompressed ones are read";
    return false;
  }
  // Widened before the sign is dropped: -2^31 has no positive int32 twin.
  const std::int64_t height = rawHeight < 0 ? -std::int64_t{rawHeight} : std::int64_t{rawHeight};
  if (width < 1 || height < 1 || width > kMax256Width || height > kMax256Height) {
    why = "is " + std::to_string(width) + " x " + std::to_string(height) +
          "; a 256-colour logo is at least 1 x 1 and at most 800 x 600";
    return false;
  }
  // A count of 0 stands for the full 256 entries in a bitmap header.
  if (used == 0 || used > 256) used = 256;
  const std::size_t paletteAt = 14 + static_cast<std::size_t>(infoSize);
  const std::size_t stride = RowStride8(width);
  // Testing offset > count first keeps count - offset from wrapping round.
  if (paletteAt + 4 * std::size_t{used} > count || offset > count ||
      count - offset < stride * static_cast<std::size_t>(height)) {
    why = "ends before its palette or its rows";
    return false;
  }
  logo.width = width;
  logo.height = static_cast<int>(height);
  std::memset(logo.levels, 0, sizeof logo.levels);
  for (std::uint32_t i = 0; i < used; ++i) {
    const std::uint8_t* entry = bytes + paletteAt + 4 * std::size_t{i};
    logo.levels[i][0] = Level6(entry[2]);
    logo.levels[i][1] = Level6(entry[1]);
    logo.levels[i][2] = Level6(entry[0]);
  }
  logo.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    const std::int32_t row = rawHeight < 0 ? y : height - 1 - y;
    const std::uint8_t* from = bytes + offset + stride * static_cast<std::size_t>(row);
    for (std::int32_t x = 0; x < width; ++x) {
      // A full palette can't fail this test. When it does fail, the logo is already partly
      // overwritten, so callers must discard it on false.
      if (from[x] >= used) {
        why = "has a pixel of colour " + std::to_string(from[x]) + ", beyond its " + std::to_string(used) +
              "-entry palette";
        return false;
      }
    }
    std::memcpy(&logo.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)], from,
                static_cast<std::size_t>(width));
  }
  return true;
}

}  // namespace vexillor
