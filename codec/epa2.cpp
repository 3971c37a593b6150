// EPA 2.0: "AWBM", 16-bit width and height, four bit planes per pixel row
// (stored in the order of bits 2, 1, 0, 3), "RGB " and a 6-bit palette.
#include <cstring>

#include "codec/bit_matrix.h"
#include "codec/bytes.h"
#include "codec/codec.h"
#include "codec/messages.h"
#include "codec/paths.h"
#include "codec/vector_width.h"

namespace vexillor {
namespace {

constexpr int kEpa2HeaderSize = 8;
// Plane rows of one pixel row, in the order they stand in the file.
constexpr int kFilePlaneOrder[4] = {2, 1, 0, 3};

// Byte j of entry b is bit (7 - j) of b: eight pixels' worth of one plane.
struct PlaneSpread {
  std::uint64_t lane[256];
  constexpr PlaneSpread() : lane() {
    for (int b = 0; b < 256; ++b) {
      std::uint64_t v = 0;
      for (int j = 0; j < 8; ++j) {
        if (b & (0x80 >> j)) v |= std::uint64_t{1} << (8 * j);
      }
      lane[b] = v;
    }
  }
};
constexpr PlaneSpread kSpread;

// The baseline copies: a table look-up per plane byte one way, a carry-free
// multiply per plane byte the other.
void UnpackPlaneRowByTable(const std::uint8_t (&planes)[4][kEpa2PlaneBytes], std::uint8_t* out) {
  for (int b = 0; b < kEpa2PlaneBytes; ++b) {
    const std::uint64_t pixels = kSpread.lane[planes[0][b]] | (kSpread.lane[planes[1][b]] << 1) |
                                 (kSpread.lane[planes[2][b]] << 2) | (kSpread.lane[planes[3][b]] << 3);
    std::memcpy(out + 8 * b, &pixels, 8);
  }
}

void PackPlaneRowByMultiply(const std::uint8_t* in, std::uint8_t (&planes)[4][kEpa2PlaneBytes]) {
  // Gathers bit 0 of each of eight bytes into one byte, byte j going to bit
  // 7 - j: every partial product lands on its own bit, so nothing carries.
  constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
  constexpr std::uint64_t kGather = 0x8040201008040201ull;
  for (int b = 0; b < kEpa2PlaneBytes; ++b) {
    std::uint64_t pixels;
    std::memcpy(&pixels, in + 8 * b, 8);
    for (int k = 0; k < 4; ++k) {
      planes[k][b] = static_cast<std::uint8_t>((((pixels >> k) & kLowBits) * kGather) >> 56);
    }
  }
}

// The wide copies. Eight pixels and their four plane bytes are one 8 x 8 bit
// matrix seen two ways. With plane k in byte k of a word (bit 7 - j of each
// the pixel j), the transpose puts pixel j's value in byte 7 - j; a byte swap
// puts it in byte j, where the grid keeps it. The transpose is its own
// inverse, so the same steps run the other way pack eight grid pixels into
// their plane bytes. Only four of the eight rows are planes, which spares
// half of the last step either way. The four plane bytes of a group meet in
// a 32-bit word in a loop of their own: interleaving and splitting the plane
// rows vectorise far better apart from the transpose than inside it.
__attribute__((always_inline)) inline void UnpackPlaneRowByTranspose(
    const std::uint8_t* __restrict p0, const std::uint8_t* __restrict p1, const std::uint8_t* __restrict p2,
    const std::uint8_t* __restrict p3, std::uint8_t* __restrict out) {
  std::uint32_t planes[kEpa2PlaneBytes];
  for (int b = 0; b < kEpa2PlaneBytes; ++b) {
    planes[b] = p0[b] | (std::uint32_t{p1[b]} << 8) | (std::uint32_t{p2[b]} << 16) | (std::uint32_t{p3[b]} << 24);
  }
  for (int b = 0; b < kEpa2PlaneBytes; ++b) {
    const std::uint64_t pixels = __builtin_bswap64(TransposeBits8x8LowRows(planes[b]));
    std::memcpy(out + 8 * b, &pixels, 8);
  }
}

__attribute__((always_inline)) inline void PackPlaneRowByTranspose(const std::uint8_t* __restrict in,
                                                                   std::uint8_t* __restrict p0,
                                                                   std::uint8_t* __restrict p1,
                                                                   std::uint8_t* __restrict p2,
                                                                   std::uint8_t* __restrict p3) {
  std::uint32_t planes[kEpa2PlaneBytes];
  for (int b = 0; b < kEpa2PlaneBytes; ++b) {
    std::uint64_t pixels;
    std::memcpy(&pixels, in + 8 * b, 8);
    planes[b] = static_cast<std::uint32_t>(TransposeBits8x8ToLowRows(__builtin_bswap64(pixels)));
  }
  for (int b = 0; b < kEpa2PlaneBytes; ++b) {
    p0[b] = static_cast<std::uint8_t>(planes[b]);
    p1[b] = static_cast<std::uint8_t>(planes[b] >> 8);
    p2[b] = static_cast<std::uint8_t>(planes[b] >> 16);
    p3[b] = static_cast<std::uint8_t>(planes[b] >> 24);
  }
}

__attribute__((always_inline)) inline void UnpackPlaneRowsByTranspose() {
  for (int y = 0; y < kMaxHeight; ++y) {
    const auto& planes = workspace.epa2Image.planes[y];
    UnpackPlaneRowByTranspose(planes[0], planes[1], planes[2], planes[3], workspace.PixelGrid[y]);
  }
}

__attribute__((always_inline)) inline void PackPlaneRowsByTranspose() {
  for (int y = 0; y < kMaxHeight; ++y) {
    auto& planes = workspace.epa2Image.planes[y];
    PackPlaneRowByTranspose(workspace.PixelGrid[y], planes[0], planes[1], planes[2], planes[3]);
  }
}

VEXILLOR_TARGET_AVX2 void UnpackPlanesAvx2() { UnpackPlaneRowsByTranspose(); }
VEXILLOR_TARGET_AVX512 void UnpackPlanesAvx512() { UnpackPlaneRowsByTranspose(); }
VEXILLOR_TARGET_AVX2 void PackPlanesAvx2() { PackPlaneRowsByTranspose(); }
VEXILLOR_TARGET_AVX512 void PackPlanesAvx512() { PackPlaneRowsByTranspose(); }

void UnpackPlanesByTable() {
  for (int y = 0; y < kMaxHeight; ++y) UnpackPlaneRowByTable(workspace.epa2Image.planes[y], workspace.PixelGrid[y]);
}
void PackPlanesByMultiply() {
  for (int y = 0; y < kMaxHeight; ++y) PackPlaneRowByMultiply(workspace.PixelGrid[y], workspace.epa2Image.planes[y]);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the grid packing reads pixels as little-endian lanes");

void ReportReadError(const std::string& path, CodecHost& host) {
  host.ShowMessage(FormatWithName(messages::kReadError, FileNameOf(path)), MessageKind::Error, kButtonOk);
  host.ResetEpaSide();
  workspace.codecFailed = true;
}

}  // namespace

std::string DetectEpaVersion(const std::uint8_t* bytes, std::size_t count) {
  return count >= 4 && std::memcmp(bytes, "AWBM", 4) == 0 ? "2.0" : "1.0";
}

void ClearEpa2() {
  Epa2Image& epa = workspace.epa2Image;
  std::memcpy(epa.magic, "AWBM", 4);
  epa.width = 0;
  epa.height = 0;
  std::memset(epa.planes, 0, sizeof epa.planes);
  std::memcpy(epa.tag, "RGB ", 4);
  std::memset(epa.palette, 0, sizeof epa.palette);
}

void ReadEpa2(const std::string& path, CodecHost& host) {
  workspace.codecFailed = false;
  if (!workspace.epaStream.LoadFromFile(path)) {
    ReportReadError(path, host);
    return;
  }
  ReadEpa2FromStream(path, host);
}

void ReadEpa2FromStream(const std::string& path, CodecHost& host) {
  Epa2Image& epa = workspace.epa2Image;
  MemoryStream& in = workspace.epaStream;
  workspace.codecFailed = false;
  in.Seek(0);

  // Bytes a short file does not deliver keep the values the record had.
  std::uint8_t header[kEpa2HeaderSize];
  std::memcpy(header, epa.magic, 4);
  bytes::Put16(header + 4, epa.width);
  bytes::Put16(header + 6, epa.height);
  in.Read(header, sizeof header);
  std::uint16_t width = bytes::Get16(header + 4);
  std::uint16_t height = bytes::Get16(header + 6);

  // The plane store holds 640 x 480; a larger picture is refused before any
  // row is stored.
  if (width > kMaxWidth || height > kMaxHeight) {
    ReportReadError(path, host);
    return;
  }
  std::memcpy(epa.magic, header, 4);
  epa.width = width;
  epa.height = height;

  const std::size_t planeBytes = (width + 7u) / 8u;
  for (int y = 0; y < height; ++y) {
    for (int plane : kFilePlaneOrder) in.Read(epa.planes[y][plane], planeBytes);
  }
  // Some firmware logos end right after their planes, with no "RGB " block;
  // the BIOS draws them in the VGA's 16 standard colours, which are then
  // the palette the record holds (so a save writes them out).
  if (height > 0 && in.Size() == Epa2PlanesEnd(width, height)) {
    std::memcpy(epa.tag, "RGB ", 4);
    SetStandardEpa2Palette();
    return;
  }
  in.Read(epa.tag, sizeof epa.tag);
  in.Read(epa.palette, sizeof epa.palette);
}

void SetStandardEpa2Palette() {
  // Entry j is VGA colour j, whose standard colour is EGA colour j.
  for (int j = 0; j < 16; ++j) {
    workspace.epa2Image.palette[j][0] = static_cast<std::uint8_t>(EgaPalette[j].blue >> 2);
    workspace.epa2Image.palette[j][1] = static_cast<std::uint8_t>(EgaPalette[j].green >> 2);
    workspace.epa2Image.palette[j][2] = static_cast<std::uint8_t>(EgaPalette[j].red >> 2);
  }
}

bool IsEpa2With256Colours(const std::uint8_t* bytes, std::size_t count) {
  if (count < kEpa2HeaderSize || std::memcmp(bytes, "AWBM", 4) != 0) return false;
  const std::size_t pixels = std::size_t{bytes::Get16(bytes + 4)} * bytes::Get16(bytes + 6);
  return pixels > 0 && count == kEpa2HeaderSize + pixels + 4 + 256 * 3 &&
         std::memcmp(bytes + kEpa2HeaderSize + pixels, "RGB ", 4) == 0;
}

std::size_t Epa2PlanesEnd(unsigned width, unsigned height) {
  return kEpa2HeaderSize + 4 * std::size_t{(width + 7u) / 8u} * height;
}

bool Epa2FileHasPalette(const std::uint8_t* bytes, std::size_t count) {
  if (count < kEpa2HeaderSize) return true;  // not the shape without one
  const unsigned height = bytes::Get16(bytes + 6);
  return height == 0 || count != Epa2PlanesEnd(bytes::Get16(bytes + 4), height);
}

void WriteEpa2(MemoryStream& out) {
  const Epa2Image& epa = workspace.epa2Image;
  std::uint8_t header[kEpa2HeaderSize];
  std::memcpy(header, epa.magic, 4);
  bytes::Put16(header + 4, epa.width);
  bytes::Put16(header + 6, epa.height);
  out.Write(header, sizeof header);

  // The record never holds more than the store; the bounds only guard it.
  const int rows = epa.height < kMaxHeight ? epa.height : kMaxHeight;
  std::size_t planeBytes = (epa.width + 7u) / 8u;
  if (planeBytes > kEpa2PlaneBytes) planeBytes = kEpa2PlaneBytes;
  out.Reserve(out.Size() + 4 * planeBytes * static_cast<std::size_t>(rows) + sizeof epa.tag + sizeof epa.palette);
  for (int y = 0; y < rows; ++y) {
    for (int plane : kFilePlaneOrder) out.Write(epa.planes[y][plane], planeBytes);
  }
  out.Write(epa.tag, sizeof epa.tag);
  out.Write(epa.palette, sizeof epa.palette);
}

void Epa2ToPixels() {
  const Epa2Image& epa = workspace.epa2Image;
  workspace.bmpImage.info.biWidth = epa.width;
  workspace.bmpImage.info.biHeight = epa.height;
  CallWidest(UnpackPlanesAvx512, UnpackPlanesAvx2, UnpackPlanesByTable);
}

void Epa2FromPixels() {
  Epa2Image& epa = workspace.epa2Image;
  epa.width = static_cast<std::uint16_t>(workspace.bmpImage.info.biWidth);
  epa.height = static_cast<std::uint16_t>(workspace.bmpImage.info.biHeight);
  CallWidest(PackPlanesAvx512, PackPlanesAvx2, PackPlanesByMultiply);
  // The BIOS sends the plane rows, in file order, to VGA planes 0 to 3, so a
  // pixel of grid index i has VGA colour number MapColorIndex(i); it loads
  // palette entry j into VGA colour j and reads the entry as blue, green, red.
  // Entry j therefore holds the colour of grid index MapColorIndex(j), blue
  // first. For the standard colours this is the same bytes as red, green,
  // blue in grid order; for any other palette only this shows the picture in
  // its own colours. 8-bit values become 6-bit ones by dropping two low bits.
  for (int j = 0; j < 16; ++j) {
    const RgbColor& colour = workspace.WorkingPalette[MapColorIndex(static_cast<unsigned>(j))];
    epa.palette[j][0] = static_cast<std::uint8_t>(colour.blue >> 2);
    epa.palette[j][1] = static_cast<std::uint8_t>(colour.green >> 2);
    epa.palette[j][2] = static_cast<std::uint8_t>(colour.red >> 2);
  }
}

std::uint8_t VgaDacLevel(unsigned value6) { return static_cast<std::uint8_t>((value6 & 63u) * 255u / 63u); }

void Epa2ShownColors(RgbColor (&colors)[16]) {
  const Epa2Image& epa = workspace.epa2Image;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* entry = epa.palette[MapColorIndex(static_cast<unsigned>(i))];
    colors[i] = RgbColor{VgaDacLevel(entry[2]), VgaDacLevel(entry[1]), VgaDacLevel(entry[0])};
  }
}

}  // namespace vexillor
