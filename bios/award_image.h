// Award BIOS images: the chain of compressed modules from offset 0, the free
// area after it, the members at fixed places above it, and the checksums
// that guard them. Reading checks the layout; replacing a module builds a
// whole new image, which is read back and compared before anyone may write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexillor::bios {

// Module types (the header's load segment word) this program cares about.
constexpr std::uint16_t kPostLogoType = 0x4002;        // the logo at the top right of the POST screen
constexpr std::uint16_t kFullScreenLogoType = 0x4000;  // the full-screen logo
constexpr std::uint16_t kSystemBiosType = 0x5000;      // the system BIOS (when at least 64 KiB)

// Told apart by where the decompression block's signature sits in its page.
enum class AwardFamily { Award45, Award60 };
// Whether the system BIOS is the chain's first member or stands at a fixed place.
enum class ChainShape { SystemBiosFirst, SystemBiosFixed };
// Where the chain starts and which sums guard the image: the usual layout
// (the chain from 0, C4 and C5 at the end of the decompression block's page),
// or that of 512 KiB 6.00PG images of the i815 era (the first 128 KiB 0xFF
// but for a data area, the chain from 0x20000, the decompression block
// anywhere in its page, one sum over 0x2000 up to it at 0x6FFFE and a copy
// of it at 0x6FFFF, which take C4's and C5's places).
// Older boards also have images of 128 KiB with no modules at all: the
// system BIOS itself, uncompressed (E000 and F000, the latter summing to 0).
enum class ImageLayout { Usual, ChainAt128KiB, Uncompressed };

// One member: a one-file LZH archive with a level-1 header.
struct Module {
  std::size_t offset = 0;      // the header length byte
  std::size_t headerSize = 0;  // 2 + the header length byte
  std::string method;          // "-lh5-", "-lh0-", ...
  std::uint32_t compressedSize = 0;
  std::uint32_t originalSize = 0;
  std::uint16_t loadOffset = 0;
  std::uint16_t type = 0;
  std::string name;    // the raw bytes of the name
  std::uint16_t crc = 0;  // CRC-16/ARC of the original data, as stored
  bool fixed = false;     // at a fixed place above the free area
  bool withoutZero = false;  // the chain's last member, followed at once by the 0xFF after the chain

  std::size_t DataOffset() const { return offset + headerSize; }
  std::size_t End() const { return DataOffset() + compressedSize; }
  bool IsSystemBios() const { return type == kSystemBiosType && originalSize >= 0x10000; }
  // What follows the member: one 0x00, and for the system BIOS its sum (C3);
  // nothing where some images leave the last member's 0x00 out.
  std::size_t TrailerSize() const { return withoutZero ? 0 : IsSystemBios() ? 2 : 1; }
  std::size_t Next() const { return End() + TrailerSize(); }
};

// Which of the image-wide sums hold: C3 of every system BIOS member, C4 over
// the image up to the byte before the decompression block's page end, C5 over
// that block (in the i815 layout: C4 the sum at 0x6FFFE, C5 its copy).
struct Checksums {
  bool hasC3 = false;  // a system BIOS member was found
  bool c3 = false;     // every system BIOS member's C3 holds
  bool c4 = false;
  bool c5 = false;
  bool operator==(const Checksums& o) const { return hasC3 == o.hasC3 && c3 == o.c3 && c4 == o.c4 && c5 == o.c5; }
};

// A member by its place: the chain's `index`th, or the `index`th of the
// members at fixed places.
struct MemberAt {
  std::size_t index = 0;
  bool fixed = false;
  MemberAt(std::size_t i, bool atFixedPlace = false) : index(i), fixed(atFixedPlace) {}
};

// Where a member at a fixed place may end when it is made anew. Followed at
// once by the next member of its group, it must end exactly where it ends
// (that member is found by walking from the group's start); else it may take
// the 0xFF after it up to the next content, keeping one 0xFF, which ends the
// group's walk.
struct FixedRoom {
  std::size_t end = 0;      // the first byte it may not take (exact: where it must end)
  bool exact = false;
  std::size_t nextContent = 0;  // where the next content starts
};

struct AwardImage {
  std::vector<std::uint8_t> bytes;
  AwardFamily family = AwardFamily::Award45;
  ChainShape shape = ChainShape::SystemBiosFirst;
  ImageLayout layout = ImageLayout::Usual;
  std::size_t decompressionBlock = 0;  // where its signature text starts
  std::size_t chainStart = 0;          // where the chain's first member stands
  std::vector<Module> chain;           // from chainStart, in order
  std::vector<Module> fixedMembers;    // above the free area, in order
  std::size_t chainEnd = 0;  // the first byte after the last member's trailer
  std::size_t freeEnd = 0;   // the first byte after the 0xFF run that follows

  // The bytes the chain may still grow by: one 0xFF must stay after it, the
  // mark that the chain ends there.
  std::size_t FreeBytes() const { return freeEnd > chainEnd ? freeEnd - chainEnd - 1 : 0; }
  std::size_t C4Offset() const {
    if (layout == ImageLayout::Uncompressed) return 0x1FFFF;
    return layout == ImageLayout::ChainAt128KiB ? 0x6FFFE : (decompressionBlock & ~std::size_t{0xFFF}) + 0xFFE;
  }
  // Where the sum C4 starts: the image's start, 0x2000 in the i815 layout,
  // the F000 half of an uncompressed image.
  std::size_t C4From() const {
    return layout == ImageLayout::ChainAt128KiB ? 0x2000 : layout == ImageLayout::Uncompressed ? 0x10000 : 0;
  }
  std::size_t C5Offset() const { return C4Offset() + 1; }
  // The chain member of `type`, or -1.
  int FindInChain(std::uint16_t type) const;
  // The system BIOS member, in the chain or fixed, or null.
  const Module* SystemBios() const;
  const Module& Member(MemberAt at) const { return at.fixed ? fixedMembers.at(at.index) : chain.at(at.index); }
  // The room of the `index`th member at a fixed place.
  FixedRoom RoomOfFixed(std::size_t index) const;
};

// Where `text` first occurs in `size` bytes, or `size` when it does not.
std::size_t FindText(const std::uint8_t* data, std::size_t size, const char* text);

// CRC-16/ARC (reflected polynomial 0xA001, initial value 0), the modules' CRC.
std::uint16_t Crc16Arc(const std::uint8_t* data, std::size_t size);

// Reads the layout of an image. False with one line in `error` when it is not
// an Award image (no boot block, no decompression block) or its chain cannot
// be walked (a header whose sum fails, a member running past the free area).
// CRCs are not checked here: UnpackModule does that.
bool ReadAwardImage(std::vector<std::uint8_t> bytes, AwardImage& image, std::string& error);

// The original bytes of a member. False with one line in `error` when its
// stream is damaged, its method unknown or the CRC of what it gives fails.
// `consumed`, when given, receives the stream bytes the unpacking used.
bool UnpackModule(const AwardImage& image, const Module& module, std::vector<std::uint8_t>& out, std::string& error,
                  std::size_t* consumed = nullptr);

Checksums CheckSums(const AwardImage& image);

// A new image in which member `at` holds `content` (compressed with -lh5- as
// small as the encoder can; its type, load offset and name kept), C4 and C5
// fixed where they held. In the chain, the members after it move up or down
// and 0xFF fills to the end of the free area. At a fixed place nothing else
// moves: the member keeps its room (see FixedRoom); where it must end exactly
// where it did, its stream is followed by 0x00 up to its old compressed size,
// which the decoder never reaches. False with one line in `error` when the
// new member does not fit. `streamSize`, when given, receives the length of
// the stream without that padding.
bool ReplaceMember(const AwardImage& image, MemberAt at, const std::vector<std::uint8_t>& content,
                   std::vector<std::uint8_t>& out, std::string& error, std::size_t* streamSize = nullptr);

// What the caller of VerifyReplacement already knows of the old image.
enum class OldMembers {
  kUnchecked,    // nothing: every member of the new image is unpacked
  kAllUnpacked,  // every member unpacked with its CRC holding: a member of the
                 // new image byte for byte the old one's (header, stream and
                 // trailer) unpacks as that one did and is not unpacked again
};

// Reads `after` back and compares it with `before` as the replacement of
// member `at` by `content` must leave it: "" when everything holds, else one
// line saying what differs.
std::string VerifyReplacement(const AwardImage& before, MemberAt at, const std::vector<std::uint8_t>& content,
                              const std::vector<std::uint8_t>& after, OldMembers old = OldMembers::kUnchecked);
// The same for a new image already read back.
std::string VerifyReplacement(const AwardImage& before, MemberAt at, const std::vector<std::uint8_t>& content,
                              const AwardImage& after, OldMembers old = OldMembers::kUnchecked);

// `name` with every byte outside printable ASCII (and the backslash) as \xHH.
std::string PrintableName(const std::string& name);

}  // namespace vexillor::bios
