#include "bios/award_image.h"

#include "bios/builtin_logo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "bios/lh5.h"

namespace vexillor::bios {
namespace {

constexpr char kBootBlockText[] = "award bootblock bios";
constexpr std::size_t kChainAt128KiB = 0x20000;
constexpr char kDecompressionText[] = "= Award Decompression Bios =";
constexpr std::size_t kBootBlockSize = 0x2000;
constexpr std::size_t kUncompressedHalf = 0x10000;  // an uncompressed image: the E000 and F000 segments
constexpr std::size_t kPage = 0x1000;
// Header bytes counted from offset 2: method 5, sizes 8, load offset and type
// 4, 0x20, level, name length, then the name, CRC 2, 0x20, extension size 2.
constexpr std::size_t kHeaderFixedPart = 25;

std::string Hex(std::size_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%zX", value);
  return text;
}

std::uint8_t Sum8(const std::uint8_t* data, std::size_t size) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<std::uint8_t>(sum);
}

std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

bool StartsWithNoCase(const std::uint8_t* data, std::size_t size, const char* text) {
  const std::size_t length = std::strlen(text);
  if (size < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = data[i];
    if (static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) != text[i]) return false;
  }
  return true;
}

// The member header at `offset`: false with `why` when there is none there
// or it is one this program does not understand.
bool ParseHeader(const std::vector<std::uint8_t>& bytes, std::size_t offset, Module& m, std::string& why) {
  const std::size_t size = bytes.size();
  if (offset + 2 > size) {
    why = "the image ends there";
    return false;
  }
  const std::size_t length = bytes[offset];
  if (length < kHeaderFixedPart || offset + 2 + length > size) {
    why = "no module header there";
    return false;
  }
  const std::uint8_t* h = &bytes[offset + 2];
  if (h[0] != '-' || h[1] != 'l' || h[4] != '-') {
    why = "no module header there";
    return false;
  }
  if (Sum8(h, length) != bytes[offset + 1]) {
    why = "the header's sum fails";
    return false;
  }
  const std::size_t nameLength = h[19];
  if (h[18] != 1 || length != kHeaderFixedPart + nameLength) {
    why = "a header of a kind this program does not know (not level 1)";
    return false;
  }
  if (Get16(h + 23 + nameLength) != 0) {
    why = "a header with extension headers, which this program does not know";
    return false;
  }
  m = Module{};
  m.offset = offset;
  m.headerSize = 2 + length;
  m.method.assign(reinterpret_cast<const char*>(h), 5);
  m.compressedSize = Get32(h + 5);
  m.originalSize = Get32(h + 9);
  m.loadOffset = Get16(h + 13);
  m.type = Get16(h + 15);
  m.name.assign(reinterpret_cast<const char*>(h + 20), nameLength);
  m.crc = Get16(h + 20 + nameLength);
  return true;
}

// Walks members that follow one another from `offset` until a 0xFF byte (or
// `limit`). False with `error` when one cannot be read or runs past `limit`.
bool WalkMembers(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t limit, bool fixed,
                 std::vector<Module>& out, std::size_t& end, std::string& error) {
  while (offset < limit && bytes[offset] != 0xFF) {
    Module m;
    std::string why;
    if (!ParseHeader(bytes, offset, m, why)) {
      error = "the module chain cannot be walked at " + Hex(offset) + ": " + why;
      return false;
    }
    m.fixed = fixed;
    if (m.Next() > limit) {
      error = "the module at " + Hex(offset) + " (" + PrintableName(m.name) + ") runs past the free area";
      return false;
    }
    if (bytes[m.End()] != 0x00) {
      // Some 6.00PG images end their chain with a logo that has no 0x00
      // after it, the 0xFF run that ends the chain following it at once. A
      // lone 0xFF before another header is a damaged member, not that.
      if (!fixed && !m.IsSystemBios() && bytes[m.End()] == 0xFF && m.End() + 1 < limit && bytes[m.End() + 1] == 0xFF) {
        m.withoutZero = true;
        out.push_back(m);
        end = m.End();
        return true;
      }
      error = "the module at " + Hex(offset) + " (" + PrintableName(m.name) + ") is not followed by its 0x00 byte";
      return false;
    }
    out.push_back(m);
    offset = m.Next();
  }
  end = offset;
  return true;
}

// The i815-era 512 KiB layout: a system BIOS member at 0x20000, and below
// it only 0xFF but for a data area in the first 8 KiB. False, with `why`
// naming what is not so where the image is of that size, when it is not.
bool IsChainAt128KiB(const std::vector<std::uint8_t>& bytes, std::size_t decompressionBlock, std::string& why) {
  if (bytes.size() != 0x80000) return false;
  Module system;
  std::string notHeader;
  if (!ParseHeader(bytes, kChainAt128KiB, system, notHeader) || !system.IsSystemBios()) {
    why = "the decompression block at " + Hex(decompressionBlock) +
          " is neither at a page start (4.5x) nor 0x400 into one (6.00PG), and no system BIOS module starts at "
          "0x20000 as in 512 KiB images of the i815 era: an image this program does not know";
    return false;
  }
  const auto notFF = std::find_if(bytes.begin() + 0x2000, bytes.begin() + static_cast<std::ptrdiff_t>(kChainAt128KiB),
                                  [](std::uint8_t b) { return b != 0xFF; });
  if (notFF != bytes.begin() + static_cast<std::ptrdiff_t>(kChainAt128KiB)) {
    why = "a system BIOS module starts at 0x20000 as in 512 KiB images of the i815 era, but the bytes below it hold "
          "more than a data area of 8 KiB (at " + Hex(static_cast<std::size_t>(notFF - bytes.begin())) +
          "): an image this program does not know";
    return false;
  }
  return true;
}

// CRC-16/ARC sixteen bytes a step: entry[k][v] is what byte value v does to
// the CRC when k zero bytes follow it, so the bytes of a step are looked up
// side by side instead of one after another.
struct Crc16Tables {
  std::uint16_t entry[16][256];
  Crc16Tables() {
    for (unsigned v = 0; v < 256; ++v) {
      std::uint16_t crc = static_cast<std::uint16_t>(v);
      for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
      entry[0][v] = crc;
    }
    for (int k = 1; k < 16; ++k) {
      for (unsigned v = 0; v < 256; ++v) {
        const std::uint16_t before = entry[k - 1][v];
        entry[k][v] = static_cast<std::uint16_t>((before >> 8) ^ entry[0][before & 0xFF]);
      }
    }
  }
};

}  // namespace

std::uint16_t Crc16Arc(const std::uint8_t* data, std::size_t size) {
  static const Crc16Tables tables;
  const auto& t = tables.entry;
  std::uint16_t crc = 0;
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const std::uint8_t* b = data + i;
    const unsigned x = crc ^ (b[0] | b[1] << 8);
    crc = static_cast<std::uint16_t>(t[15][x & 0xFF] ^ t[14][x >> 8] ^ t[13][b[2]] ^ t[12][b[3]] ^ t[11][b[4]] ^
                                     t[10][b[5]] ^ t[9][b[6]] ^ t[8][b[7]] ^ t[7][b[8]] ^ t[6][b[9]] ^ t[5][b[10]] ^
                                     t[4][b[11]] ^ t[3][b[12]] ^ t[2][b[13]] ^ t[1][b[14]] ^ t[0][b[15]]);
  }
  for (; i < size; ++i) crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ data[i]) & 0xFF]);
  return crc;
}

std::size_t FindText(const std::uint8_t* data, std::size_t size, const char* text) {
  // Candidates by their first byte (memchr goes through memory many bytes a
  // step), each compared whole.
  const std::size_t length = std::strlen(text);
  if (length == 0) return 0;
  for (std::size_t at = 0; at + length <= size;) {
    const void* first = std::memchr(data + at, text[0], size - length + 1 - at);
    if (first == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(first) - data);
    if (std::memcmp(data + at, text, length) == 0) return at;
    ++at;
  }
  return size;
}

std::string PrintableName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02X", c);
      out += text;
    }
  }
  return out;
}

int AwardImage::FindInChain(std::uint16_t type) const {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].type == type) return static_cast<int>(i);
  }
  return -1;
}

const Module* AwardImage::SystemBios() const {
  for (const Module& m : chain) {
    if (m.IsSystemBios()) return &m;
  }
  for (const Module& m : fixedMembers) {
    if (m.IsSystemBios()) return &m;
  }
  return nullptr;
}

bool ReadAwardImage(std::vector<std::uint8_t> bytes, AwardImage& image, std::string& error) {
  image = AwardImage{};
  const std::size_t size = bytes.size();
  if (size < kBootBlockSize * 2 || !StartsWithNoCase(&bytes[size - kBootBlockSize], kBootBlockSize, kBootBlockText)) {
    // An older image without modules: the system BIOS as it runs, E000 and
    // F000, with Award's name in it, told by the F000 half summing to 0 (its
    // last byte makes it so) or by the logo built into it (a sum that fails
    // is then said, not taken for another format).
    BuiltinLogo builtin;
    if (size == 2 * kUncompressedHalf && FindText(bytes.data(), size, "Award Software") != size &&
        (Sum8(&bytes[kUncompressedHalf], kUncompressedHalf) == 0 || FindBuiltinLogo(bytes, builtin))) {
      image.bytes = std::move(bytes);
      image.layout = ImageLayout::Uncompressed;
      return true;
    }
    error = "not an Award BIOS image: no \"Award BootBlock BIOS\" at 8 KiB before its end";
    return false;
  }
  const std::size_t found = FindText(bytes.data(), size, kDecompressionText);
  if (found == size) {
    error = "not an Award BIOS image: no \"= Award Decompression Bios =\" in it";
    return false;
  }
  image.decompressionBlock = found;
  const std::size_t inPage = image.decompressionBlock % kPage;
  if (inPage == 0) {
    image.family = AwardFamily::Award45;
  } else if (inPage == 0x400) {
    image.family = AwardFamily::Award60;
  } else if (IsChainAt128KiB(bytes, found, error)) {
    image.family = AwardFamily::Award60;
    image.layout = ImageLayout::ChainAt128KiB;
    image.chainStart = kChainAt128KiB;
  } else {
    if (error.empty()) {
      error = "the decompression block at " + Hex(image.decompressionBlock) +
              " is neither at a page start (4.5x) nor 0x400 into one (6.00PG): an image this program does not know";
    }
    return false;
  }
  if (image.C5Offset() >= size - kBootBlockSize) {
    error = "the decompression block at " + Hex(image.decompressionBlock) + " lies inside the boot block";
    return false;
  }

  // The chain runs from its start to below the decompression block's page.
  const std::size_t limit = image.decompressionBlock & ~(kPage - 1);
  if (bytes[image.chainStart] == 0xFF) {
    error = "the module chain cannot be walked at " + Hex(image.chainStart) + ": no module header there";
    return false;
  }
  if (!WalkMembers(bytes, image.chainStart, limit, false, image.chain, image.chainEnd, error)) return false;
  if (image.chainEnd >= limit || bytes[image.chainEnd] != 0xFF) {
    error = "the module chain ends at " + Hex(image.chainEnd) + " without the 0xFF that marks its end";
    return false;
  }
  image.freeEnd = image.chainEnd;
  while (image.freeEnd < limit && bytes[image.freeEnd] == 0xFF) ++image.freeEnd;

  // Members at fixed places: groups starting on a page above the free area.
  for (std::size_t page = (image.freeEnd + kPage - 1) & ~(kPage - 1); page < size - kBootBlockSize; page += kPage) {
    if (page >= limit && page < image.C5Offset() + 1) continue;  // the decompression block's own page
    Module probe;
    std::string why;
    if (!ParseHeader(bytes, page, probe, why)) continue;
    std::size_t end = 0;
    std::vector<Module> group;
    if (!WalkMembers(bytes, page, size - kBootBlockSize, true, group, end, error)) return false;
    image.fixedMembers.insert(image.fixedMembers.end(), group.begin(), group.end());
    page = (end - 1) & ~(kPage - 1);
  }
  image.shape = !image.chain.empty() && image.chain[0].IsSystemBios() ? ChainShape::SystemBiosFirst
                                                                     : ChainShape::SystemBiosFixed;
  image.bytes = std::move(bytes);
  return true;
}

bool UnpackModule(const AwardImage& image, const Module& module, std::vector<std::uint8_t>& out, std::string& error,
                  std::size_t* consumed) {
  const std::string where = "the module at " + Hex(module.offset) + " (" + PrintableName(module.name) + ")";
  if (module.End() > image.bytes.size()) {
    error = where + " runs past the end of the image";
    return false;
  }
  const std::uint8_t* data = &image.bytes[module.DataOffset()];
  if (module.method == "-lh5-") {
    std::size_t used = 0;
    std::string why;
    if (!Lh5Decode(data, module.compressedSize, module.originalSize, out, used, why)) {
      error = where + " cannot be unpacked: " + why;
      return false;
    }
    if (consumed != nullptr) *consumed = used;
  } else if (module.method == "-lh0-") {
    if (module.compressedSize != module.originalSize) {
      error = where + " is stored, but its two sizes differ";
      return false;
    }
    out.assign(data, data + module.compressedSize);
    if (consumed != nullptr) *consumed = module.compressedSize;
  } else {
    error = where + " is packed with " + PrintableName(module.method) + ", which this program does not know";
    return false;
  }
  if (Crc16Arc(out.data(), out.size()) != module.crc) {
    error = where + ": its CRC fails";
    return false;
  }
  return true;
}

Checksums CheckSums(const AwardImage& image) {
  Checksums sums;
  const std::vector<std::uint8_t>& b = image.bytes;
  sums.c3 = true;
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    for (const Module& m : *members) {
      if (!m.IsSystemBios()) continue;
      sums.hasC3 = true;
      if (Sum8(&b[m.offset], m.End() - m.offset) != b[m.End() + 1]) sums.c3 = false;
    }
  }
  if (!sums.hasC3) sums.c3 = false;
  if (image.layout == ImageLayout::Uncompressed) {
    // The F000 half sums to 0; the image has no other sum of C4's or C5's kind.
    sums.c4 = sums.c5 = Sum8(&b[image.C4From()], image.C4Offset() + 1 - image.C4From()) == 0;
    return sums;
  }
  const std::size_t p = image.C4Offset();
  sums.c4 = Sum8(&b[image.C4From()], p - image.C4From()) == b[p];
  sums.c5 = image.layout == ImageLayout::ChainAt128KiB
                ? b[p + 1] == b[p]
                : Sum8(&b[image.decompressionBlock], p + 1 - image.decompressionBlock) == b[p + 1];
  return sums;
}

FixedRoom AwardImage::RoomOfFixed(std::size_t index) const {
  const Module& m = fixedMembers.at(index);
  FixedRoom room;
  if (index + 1 < fixedMembers.size() && fixedMembers[index + 1].offset == m.Next()) {
    room.end = room.nextContent = m.Next();
    room.exact = true;
    return room;
  }
  // The 0xFF after it, up to the next content: never into the boot block or
  // onto the sum bytes.
  std::size_t limit = bytes.size() - kBootBlockSize;
  if (m.offset < C4Offset()) limit = std::min(limit, C4Offset());
  std::size_t at = m.Next();
  while (at < limit && bytes[at] == 0xFF) ++at;
  room.nextContent = at;
  room.end = at > m.Next() ? at - 1 : m.Next();
  return room;
}

bool ReplaceMember(const AwardImage& image, MemberAt place, const std::vector<std::uint8_t>& content,
                   std::vector<std::uint8_t>& out, std::string& error, std::size_t* streamSize) {
  const Module& old = image.Member(place);
  const std::uint16_t crc = Crc16Arc(content.data(), content.size());
  // The old header, kept but for method, sizes and CRC, and its sum made anew.
  const auto makeMember = [&](const std::vector<std::uint8_t>& stream) {
    std::vector<std::uint8_t> member(image.bytes.begin() + static_cast<std::ptrdiff_t>(old.offset),
                                     image.bytes.begin() + static_cast<std::ptrdiff_t>(old.DataOffset()));
    std::uint8_t* h = &member[2];
    std::memcpy(h, "-lh5-", 5);
    Put32(h + 5, static_cast<std::uint32_t>(stream.size()));
    Put32(h + 9, static_cast<std::uint32_t>(content.size()));
    Put16(h + 20 + old.name.size(), crc);
    member[1] = Sum8(h, member.size() - 2);
    member.insert(member.end(), stream.begin(), stream.end());
    if (old.withoutZero) return member;  // kept in the shape the image has
    member.push_back(0x00);
    if (old.IsSystemBios()) member.push_back(Sum8(member.data(), member.size() - 1));
    return member;
  };
  const auto plural = [](std::size_t n) { return std::to_string(n) + " byte" + (n == 1 ? "" : "s"); };
  // Always the smallest stream: no larger than the image's own for the same
  // logo, and the most room left for whatever goes in after.
  std::vector<std::uint8_t> stream = Lh5Encode(content.data(), content.size());
  if (streamSize != nullptr) *streamSize = stream.size();

  if (place.fixed) {
    const FixedRoom room = image.RoomOfFixed(place.index);
    const std::size_t length = old.headerSize + stream.size() + old.TrailerSize();
    const std::size_t has = room.end - old.offset;
    if (length > has) {
      error = "the new module is " + plural(length - has) + " longer than the room its fixed place at " +
              Hex(old.offset) + " has (up to " + (room.exact ? "the next module" : "the next content") + " at " +
              Hex(room.nextContent) + "); nothing there is moved";
      return false;
    }
    // The next member of its group is found from this one's sizes: the
    // stream keeps the old compressed size, the decoder stopping at the end
    // of what it gives before it reaches the padding.
    if (room.exact) stream.resize(old.compressedSize, 0x00);
    const std::vector<std::uint8_t> member = makeMember(stream);
    out = image.bytes;
    std::copy(member.begin(), member.end(), out.begin() + static_cast<std::ptrdiff_t>(old.offset));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(old.offset + member.size()),
              out.begin() + static_cast<std::ptrdiff_t>(room.nextContent), 0xFF);
  } else {
    // The members after it move as they are, byte for byte with their
    // trailers; one 0xFF after the chain marks its end.
    std::size_t followers = 0;
    for (std::size_t i = place.index + 1; i < image.chain.size(); ++i) {
      followers += image.chain[i].Next() - image.chain[i].offset;
    }
    const std::size_t room = image.freeEnd - old.offset - 1;
    const std::vector<std::uint8_t> member = makeMember(stream);
    const std::size_t length = member.size() + followers;
    if (length > room) {
      error = "the new module chain is " + plural(length - room) + " longer than the free area holds";
      return false;
    }
    out = image.bytes;
    std::size_t at = old.offset;
    std::copy(member.begin(), member.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += member.size();
    for (std::size_t i = place.index + 1; i < image.chain.size(); ++i) {
      const Module& m = image.chain[i];
      std::copy(image.bytes.begin() + static_cast<std::ptrdiff_t>(m.offset),
                image.bytes.begin() + static_cast<std::ptrdiff_t>(m.Next()),
                out.begin() + static_cast<std::ptrdiff_t>(at));
      at += m.Next() - m.offset;
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(image.freeEnd),
              0xFF);
  }

  // C4 covers everything below it; C5 covers C4. Each is kept only where the
  // image kept it: elsewhere the byte means something else.
  const Checksums before = CheckSums(image);
  const std::size_t p = image.C4Offset();
  if (before.c4) out[p] = Sum8(&out[image.C4From()], p - image.C4From());
  if (before.c5) {
    out[p + 1] = image.layout == ImageLayout::ChainAt128KiB
                     ? out[p]
                     : Sum8(&out[image.decompressionBlock], p + 1 - image.decompressionBlock);
  }
  return true;
}

std::string VerifyReplacement(const AwardImage& before, MemberAt place, const std::vector<std::uint8_t>& content,
                              const std::vector<std::uint8_t>& after, OldMembers old) {
  if (after.size() != before.bytes.size()) return "the new image's size differs from the old one's";
  AwardImage image;
  std::string error;
  if (!ReadAwardImage(after, image, error)) return "the new image cannot be read back: " + error;
  return VerifyReplacement(before, place, content, image, old);
}

std::string VerifyReplacement(const AwardImage& before, MemberAt place, const std::vector<std::uint8_t>& content,
                              const AwardImage& image, OldMembers old) {
  const std::vector<std::uint8_t>& after = image.bytes;
  if (after.size() != before.bytes.size()) return "the new image's size differs from the old one's";
  std::string error;
  if (image.chain.size() != before.chain.size()) return "the new image's chain has another number of modules";
  if (image.fixedMembers.size() != before.fixedMembers.size()) return "the new image's fixed members differ";
  if (image.freeEnd != before.freeEnd) return "the new image's free area ends elsewhere";
  if (image.decompressionBlock != before.decompressionBlock) return "the new image's decompression block moved";
  for (std::size_t i = 0; i < image.fixedMembers.size(); ++i) {
    if (image.fixedMembers[i].offset != before.fixedMembers[i].offset) {
      return "the module at " + Hex(before.fixedMembers[i].offset) + " no longer stands at its fixed place";
    }
  }

  // Every member unpacks with a CRC that holds; every one but the new is
  // byte for byte the old one, and the new one gives exactly `content`.
  std::vector<std::uint8_t> unpacked;
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    const bool fixed = members == &image.fixedMembers;
    for (std::size_t i = 0; i < members->size(); ++i) {
      const Module& now = (*members)[i];
      const bool replaced = fixed == place.fixed && i == place.index;
      const Module& was = fixed ? before.fixedMembers[i] : before.chain[i];
      if (now.type != was.type || now.name != was.name || now.loadOffset != was.loadOffset) {
        return "the module at " + Hex(now.offset) + " is not the one the old image held there";
      }
      if (now.withoutZero != was.withoutZero) {
        return "the module " + PrintableName(now.name) + " ends otherwise than the old image's (its 0x00 byte)";
      }
      if (!replaced) {
        if (now.Next() - now.offset != was.Next() - was.offset ||
            !std::equal(after.begin() + static_cast<std::ptrdiff_t>(now.offset),
                        after.begin() + static_cast<std::ptrdiff_t>(now.Next()),
                        before.bytes.begin() + static_cast<std::ptrdiff_t>(was.offset))) {
          return "the module " + PrintableName(now.name) + " differs from the old image's";
        }
        // The same bytes through the same decoder: what held for the old one holds.
        if (old == OldMembers::kAllUnpacked) continue;
      }
      std::size_t consumed = 0;
      if (!UnpackModule(image, now, unpacked, error, &consumed)) return "in the new image, " + error;
      if (replaced) {
        if (unpacked != content) return "the new logo module does not unpack to the logo";
        // A member at a fixed place that keeps its length has 0x00 after its
        // stream; anywhere else the stream is the whole compressed size.
        const bool padded = place.fixed && consumed < now.compressedSize &&
                            std::all_of(after.begin() + static_cast<std::ptrdiff_t>(now.DataOffset() + consumed),
                                        after.begin() + static_cast<std::ptrdiff_t>(now.End()),
                                        [](std::uint8_t b) { return b == 0x00; });
        if (consumed != now.compressedSize && !padded) {
          return "the new logo module's stream does not use exactly its compressed size";
        }
      }
    }
  }

  // Only the new member and the room it was given changed, and C4/C5:
  // in the chain, from the old member to the end of the free area; at a
  // fixed place, its own room.
  const Module& oldMember = before.Member(place);
  const Module& newMember = image.Member(place);
  const FixedRoom room = place.fixed ? before.RoomOfFixed(place.index) : FixedRoom{};
  const std::size_t from = oldMember.offset;
  const std::size_t to = place.fixed ? room.nextContent : before.freeEnd;
  const std::size_t filledFrom = place.fixed ? newMember.Next() : image.chainEnd;
  if (place.fixed && newMember.Next() > room.end) {
    return "the new module at " + Hex(from) + " runs past the room of its fixed place";
  }
  const auto notFF = std::find_if(after.begin() + static_cast<std::ptrdiff_t>(filledFrom),
                                  after.begin() + static_cast<std::ptrdiff_t>(to), [](std::uint8_t b) { return b != 0xFF; });
  if (notFF != after.begin() + static_cast<std::ptrdiff_t>(to)) {
    return std::string(place.fixed ? "the room after the new module" : "the free area") + " is not all 0xFF at " +
           Hex(static_cast<std::size_t>(notFF - after.begin()));
  }
  const std::size_t p = before.C4Offset();
  // Compared a run at a time (memcmp), around the new member's room and the two sum bytes.
  std::vector<std::pair<std::size_t, std::size_t>> unchanged;
  for (std::size_t at = 0; at < after.size();) {
    std::size_t next = after.size();
    for (std::size_t cut : {from, p}) {
      if (cut >= at && cut < next) next = cut;
    }
    unchanged.emplace_back(at, next);
    at = next == from ? to : next == p ? p + 2 : next;
  }
  for (const auto& [a, b] : unchanged) {
    if (a >= b || std::memcmp(&after[a], &before.bytes[a], b - a) == 0) continue;
    std::size_t i = a;
    while (after[i] == before.bytes[i]) ++i;
    return i < from ? "the bytes before the logo module changed"
                    : "the byte at " + Hex(i) + (place.fixed ? " outside the new module's room" : " above the free area") +
                          " changed";
  }
  // Every sum that held still holds. One that did not hold keeps its byte:
  // there the byte means something else, and the new bytes may make an 8-bit
  // sum come out equal to it by chance (one time in 256), which says nothing.
  const Checksums was = CheckSums(before), now = CheckSums(image);
  const bool c4Kept = was.c4 || after[p] == before.bytes[p];
  const bool c5Kept = was.c5 || after[p + 1] == before.bytes[p + 1];
  if (was.hasC3 != now.hasC3 || (was.c3 && !now.c3) || (was.c4 && !now.c4) || (was.c5 && !now.c5) || !c4Kept ||
      !c5Kept) {
    return std::string("the checksums do not hold where they held: C3 ") + (was.c3 ? "held" : "did not hold") +
           ", now " + (now.c3 ? "holds" : "does not") + "; C4 " + (was.c4 ? "held" : "did not hold") + ", now " +
           (now.c4 ? "holds" : "does not") + (c4Kept ? "" : " (its byte changed)") + "; C5 " +
           (was.c5 ? "held" : "did not hold") + ", now " + (now.c5 ? "holds" : "does not") +
           (c5Kept ? "" : " (its byte changed)");
  }
  return "";
}

}  // namespace vexillor::bios
