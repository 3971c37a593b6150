// Award BIOS images: reading the chain, the fixed members and the sums;
// refusing what is not understood; replacing a logo so that nothing else
// changes, and the read-back check that catches it when something does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bios/award_image.h"
#include "bios/lh5.h"
#include "tests/support/award_images.h"
#include "tests/support/lhasa.h"

namespace vexillor::bios {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::ImageSpec;

AwardImage Read(const Bytes& bytes) {
  AwardImage image;
  std::string error;
  EXPECT_TRUE(ReadAwardImage(bytes, image, error)) << error;
  return image;
}

Bytes Unpacked(const AwardImage& image, const Module& m) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(UnpackModule(image, m, out, error)) << error;
  return out;
}

struct ShapeCase {
  const char* name;
  ImageSpec layout;
  AwardFamily family;
  ChainShape shape;
  std::vector<std::uint16_t> chainTypes;
  std::vector<std::size_t> fixedOffsets;
  std::size_t freeEnd;
};

std::vector<ShapeCase> ShapeCases() {
  const Bytes logo = fixtures::LogoLike(5772, 9);
  return {
      {"system BIOS first, 4.5x", fixtures::SystemFirstImage(logo), AwardFamily::Award45, ChainShape::SystemBiosFirst,
       {0x5000, 0x0800, 0x4002, 0x4001}, {}, 0x1A000},
      {"system BIOS fixed, 6.00PG", fixtures::SystemFixedImage(logo), AwardFamily::Award60,
       ChainShape::SystemBiosFixed, {0x4001, 0x4002, 0x4100}, {0x20000, 0x3C000}, 0x20000},
  };
}

TEST(AwardImageTest, ReadsBothChainShapesAndBothFamilies) {
  for (const ShapeCase& c : ShapeCases()) {
    SCOPED_TRACE(c.name);
    const AwardImage image = Read(fixtures::AwardImageBytes(c.layout));
    EXPECT_EQ(image.family, c.family);
    EXPECT_EQ(image.shape, c.shape);
    ASSERT_EQ(image.chain.size(), c.chainTypes.size());
    for (std::size_t i = 0; i < c.chainTypes.size(); ++i) {
      EXPECT_EQ(image.chain[i].type, c.chainTypes[i]);
      EXPECT_EQ(image.chain[i].name, c.layout.chain[i].name);
      EXPECT_EQ(Unpacked(image, image.chain[i]), c.layout.chain[i].content) << i;
    }
    ASSERT_EQ(image.fixedMembers.size(), c.fixedOffsets.size());
    for (std::size_t i = 0; i < c.fixedOffsets.size(); ++i) {
      EXPECT_EQ(image.fixedMembers[i].offset, c.fixedOffsets[i]);
      EXPECT_EQ(Unpacked(image, image.fixedMembers[i]), c.layout.fixed[i].second.content);
    }
    EXPECT_EQ(image.chainEnd, image.chain.back().Next());
    EXPECT_EQ(image.freeEnd, c.freeEnd);
    ASSERT_NE(image.SystemBios(), nullptr);
    const Checksums sums = CheckSums(image);
    EXPECT_TRUE(sums.hasC3 && sums.c3 && sums.c4 && sums.c5);
  }
  // A C4 or C5 byte that does not hold is read as not holding.
  ImageSpec layout = fixtures::SystemFirstImage(fixtures::LogoLike(2000, 1));
  layout.c4 = false;
  Checksums sums = CheckSums(Read(fixtures::AwardImageBytes(layout)));
  EXPECT_FALSE(sums.c4);
  EXPECT_TRUE(sums.c5);
  layout.c4 = true;
  layout.c5 = false;
  sums = CheckSums(Read(fixtures::AwardImageBytes(layout)));
  EXPECT_TRUE(sums.c4);
  EXPECT_FALSE(sums.c5);
}

TEST(AwardImageTest, RefusesWhatItCannotWalkOrDoesNotKnow) {
  const Bytes good = fixtures::AwardImageBytes(fixtures::SystemFirstImage(fixtures::LogoLike(3000, 2)));
  const AwardImage image = Read(good);
  const Module& pci = image.chain[1];
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* error;
  } cases[] = {
      {"boot block text gone", [](Bytes& b) { b[b.size() - 0x2000] = 'X'; }, "no \"Award BootBlock BIOS\""},
      {"decompression block gone", [](Bytes& b) { b[0x1B000] = 'X'; }, "no \"= Award Decompression Bios =\""},
      {"decompression block elsewhere in its page",
       [](Bytes& b) {
         const std::string text = "= Award Decompression Bios =";
         b[0x1B000] = 'X';
         std::copy(text.begin(), text.end(), b.begin() + 0x1B200);
       },
       "neither at a page start"},
      {"a header sum that fails", [&](Bytes& b) { ++b[pci.offset + 1]; }, "the header's sum fails"},
      {"a member running past the free area",
       [&](Bytes& b) {
         b[pci.offset + 10] = 0x7F;  // compressed size + 8 MiB
         unsigned sum = 0;
         for (std::size_t i = pci.offset + 2; i < pci.DataOffset(); ++i) sum += b[i];
         b[pci.offset + 1] = static_cast<std::uint8_t>(sum);
       },
       "runs past the free area"},
      {"no member at offset 0", [](Bytes& b) { b[0] = 0xFF; }, "cannot be walked at 0x0"},
      {"a member without its 0x00", [&](Bytes& b) { b[pci.End()] = 0x55; }, "is not followed by its 0x00 byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    c.spoil(bytes);
    AwardImage out;
    std::string error;
    EXPECT_FALSE(ReadAwardImage(bytes, out, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }

  // The chain walks, but a member's data does not give what its CRC says.
  Bytes spoilt = good;
  const Module& stored = image.chain[3];  // the -lh0- member
  spoilt[stored.DataOffset() + 100] ^= 1;
  const AwardImage damaged = Read(spoilt);
  Bytes out;
  std::string error;
  EXPECT_FALSE(UnpackModule(damaged, damaged.chain[3], out, error));
  EXPECT_NE(error.find("its CRC fails"), std::string::npos) << error;
  EXPECT_TRUE(UnpackModule(damaged, damaged.chain[1], out, error)) << error;
}

// Replaces the logo and checks what must hold whatever the shape.
void ExpectCleanReplacement(const Bytes& before, const Bytes& logo) {
  const AwardImage old = Read(before);
  const int index = old.FindInChain(kPostLogoType);
  ASSERT_GE(index, 0);
  Bytes after;
  std::string error;
  ASSERT_TRUE(ReplaceMember(old, static_cast<std::size_t>(index), logo, after, error)) << error;
  EXPECT_EQ(VerifyReplacement(old, static_cast<std::size_t>(index), logo, after), "");

  const AwardImage now = Read(after);
  ASSERT_EQ(now.chain.size(), old.chain.size());
  for (std::size_t i = 0; i < now.chain.size(); ++i) {
    EXPECT_EQ(now.chain[i].type, old.chain[i].type);
    EXPECT_EQ(now.chain[i].name, old.chain[i].name);
    EXPECT_EQ(Unpacked(now, now.chain[i]), i == static_cast<std::size_t>(index) ? logo : Unpacked(old, old.chain[i]));
  }
  // The members that follow moved by the change in the logo's size.
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(now.chain[index].Next()) -
                               static_cast<std::ptrdiff_t>(old.chain[index].Next());
  for (std::size_t i = static_cast<std::size_t>(index) + 1; i < now.chain.size(); ++i) {
    EXPECT_EQ(static_cast<std::ptrdiff_t>(now.chain[i].offset), static_cast<std::ptrdiff_t>(old.chain[i].offset) + shift);
  }
  EXPECT_EQ(now.freeEnd, old.freeEnd);
  for (std::size_t i = now.chainEnd; i < now.freeEnd; ++i) ASSERT_EQ(after[i], 0xFF) << i;
  const std::size_t p = old.C4Offset();
  for (std::size_t i = old.freeEnd; i < after.size(); ++i) {
    if (i != p && i != p + 1) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }
  EXPECT_TRUE(CheckSums(now) == CheckSums(old));
}

TEST(AwardImageTest, ReplacingTheLogoChangesNothingElse) {
  for (ShapeCase& c : ShapeCases()) {
    for (bool c4 : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (c4 ? ", C4 holds" : ", C4 does not hold"));
      c.layout.c4 = c4;
      const Bytes before = fixtures::AwardImageBytes(c.layout);
      for (std::size_t size : {std::size_t{1602}, std::size_t{5772}, std::size_t{153660}}) {
        SCOPED_TRACE(size);
        ExpectCleanReplacement(before, fixtures::LogoLike(size, static_cast<std::uint32_t>(size)));
      }
      // The same logo back: every module unpacks to the bytes it held.
      ExpectCleanReplacement(before, c.layout.chain[static_cast<std::size_t>(Read(before).FindInChain(kPostLogoType))].content);
    }
  }
}

// The smallest stream the encoder makes goes in, however much room there is
// (no larger than the image's own for the same logo); where it does not
// fit, the replacement is refused with the bytes missing.
TEST(AwardImageTest, TheSmallestStreamGoesInAndMustFitTheFreeArea) {
  const Bytes logo = fixtures::LogoLike(2000, 4);
  const Bytes bigger = fixtures::LogoLike(60000, 5);
  const std::size_t smallest = Lh5Encode(bigger.data(), bigger.size()).size();
  ImageSpec layout = fixtures::SystemFirstImage(logo);
  Bytes wide;
  std::string error;
  {
    const AwardImage image = Read(fixtures::AwardImageBytes(layout));
    ASSERT_TRUE(ReplaceMember(image, 2, bigger, wide, error)) << error;
    EXPECT_EQ(Read(wide).chain[2].compressedSize, smallest);  // room being ample
  }
  // The chain and the one 0xFF byte that marks its end.
  const std::size_t needs = Read(wide).chainEnd + 1;
  struct Case {
    std::size_t freeEnd;
    bool fits;
    std::size_t left;
  } cases[] = {{needs + 5, true, 5}, {needs, true, 0}, {needs - 1, false, 0}};
  for (const Case& c : cases) {
    layout.codeAt = c.freeEnd;
    const AwardImage image = Read(fixtures::AwardImageBytes(layout));
    ASSERT_EQ(image.freeEnd, c.freeEnd);
    Bytes out;
    const bool fits = ReplaceMember(image, 2, bigger, out, error);
    if (c.fits) {
      ASSERT_TRUE(fits) << c.freeEnd << ": " << error;
      EXPECT_EQ(Read(out).chain[2].compressedSize, smallest) << c.freeEnd;
      EXPECT_EQ(Read(out).FreeBytes(), c.left) << c.freeEnd;
      EXPECT_EQ(VerifyReplacement(image, 2, bigger, out), "") << c.freeEnd;
    } else {
      EXPECT_FALSE(fits);
      EXPECT_NE(error.find("is 1 byte longer than the free area"), std::string::npos) << error;
    }
  }
}

// A logo in a group of members at a fixed place is made anew where it
// stands: followed at once by the next member, it keeps its length (its
// stream padded with 0x00, which the decoder never reaches); last of its
// group, it may take the 0xFF after it but one. Nothing else moves; a logo
// that does not fit is refused by the bytes it lacks.
TEST(AwardImageTest, ALogoAtAFixedPlaceIsReplacedInItsRoom) {
  const Bytes old = fixtures::LogoLike(5772, 6);
  const Bytes plain(5772, 0x11);                // packs into far fewer bytes than `old`
  const Bytes bigger = fixtures::LogoLike(20000, 12);
  Bytes noise(40000);                           // packs into more than the room up to 0x18000
  std::uint32_t seed = 7;
  for (std::uint8_t& b : noise) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 23);
  }
  struct Case {
    const char* name;
    bool logoLast;
    const Bytes* logo;
    bool fits;
  } cases[] = {
      {"followed by the next member, a smaller logo", false, &plain, true},
      {"followed by the next member, a larger logo", false, &bigger, false},
      {"last of its group, growing into the 0xFF", true, &bigger, true},
      {"last of its group, larger than its room", true, &noise, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = fixtures::AwardImageBytes(fixtures::FixedGroupImage(old, c.logoLast));
    const AwardImage image = Read(before);
    ASSERT_EQ(image.fixedMembers.size(), c.logoLast ? 2u : 3u);
    const MemberAt place(1, true);
    const Module& was = image.Member(place);
    ASSERT_EQ(was.type, kPostLogoType);
    const FixedRoom room = image.RoomOfFixed(1);
    EXPECT_EQ(room.exact, !c.logoLast);
    EXPECT_EQ(room.nextContent, c.logoLast ? 0x18000 : image.fixedMembers[2].offset);

    const std::size_t needs = was.headerSize + Lh5Encode(c.logo->data(), c.logo->size()).size() + 1;
    Bytes after;
    std::string error;
    std::size_t stream = 0;
    const bool fits = ReplaceMember(image, place, *c.logo, after, error, &stream);
    if (!c.fits) {
      ASSERT_FALSE(fits);
      const std::size_t lacks = needs - (room.end - was.offset);
      EXPECT_NE(error.find("is " + std::to_string(lacks) + " bytes longer than the room its fixed place at 0x1"),
                std::string::npos)
          << error;
      continue;
    }
    ASSERT_TRUE(fits) << error;
    EXPECT_EQ(VerifyReplacement(image, place, *c.logo, after), "");
    const AwardImage now = Read(after);
    const Module& logo = now.Member(place);
    EXPECT_EQ(Unpacked(now, logo), *c.logo);
    EXPECT_EQ(stream + was.headerSize + 1, needs);
    if (room.exact) {
      // Same length: the next member is where it was, and 0x00 follows the stream.
      EXPECT_EQ(logo.Next(), was.Next());
      EXPECT_LT(stream, logo.compressedSize);
      for (std::size_t i = logo.DataOffset() + stream; i < logo.End(); ++i) ASSERT_EQ(after[i], 0x00) << i;
    } else {
      EXPECT_EQ(logo.compressedSize, stream);
      EXPECT_GT(logo.Next(), was.Next());
      EXPECT_LE(logo.Next(), room.end);
      for (std::size_t i = logo.Next(); i < room.nextContent; ++i) ASSERT_EQ(after[i], 0xFF) << i;
    }
    // Every other member stands and unpacks as before; every byte outside
    // the logo's room and the two sums is the old one.
    ASSERT_EQ(now.fixedMembers.size(), image.fixedMembers.size());
    for (std::size_t i = 0; i < now.fixedMembers.size(); ++i) {
      EXPECT_EQ(now.fixedMembers[i].offset, image.fixedMembers[i].offset);
      if (i != 1) {
        EXPECT_EQ(Unpacked(now, now.fixedMembers[i]), Unpacked(image, image.fixedMembers[i]));
      }
    }
    const std::size_t p = image.C4Offset();
    for (std::size_t i = 0; i < after.size(); ++i) {
      if ((i < was.offset || i >= room.nextContent) && i != p && i != p + 1) {
        ASSERT_EQ(after[i], before[i]) << i;
      }
    }
    EXPECT_TRUE(CheckSums(now) == CheckSums(image));
    EXPECT_TRUE(CheckSums(now).c4);

    // The read-back catches padding that is not 0x00 and a byte after the
    // member that is not 0xFF.
    Bytes spoilt = after;
    const std::size_t at = room.exact ? logo.End() - 1 : logo.Next();
    spoilt[at] = room.exact ? 0x5A : 0x00;
    EXPECT_NE(VerifyReplacement(image, place, *c.logo, spoilt), "");
  }
}

// The logo module of each layout, as this program writes it, read by lhasa,
// a decoder nobody here wrote: the stream as the header bounds it (0x00
// padding included) gives the logo, its CRC checked.
TEST(AwardImageTest, LhasaReadsTheNewLogoModuleOfEveryLayout) {
#ifdef _WIN32
  GTEST_SKIP() << "lhasa is checked in the native build";
#else
  const Bytes logo = fixtures::LogoLike(5772, 21);
  const Bytes plain(5772, 0x22);
  ImageSpec withoutZero = fixtures::SystemFirstImage(logo);
  std::rotate(withoutZero.chain.begin() + 2, withoutZero.chain.begin() + 3, withoutZero.chain.end());
  withoutZero.lastWithoutZero = true;
  struct Case {
    const char* name;
    ImageSpec layout;
    MemberAt place;
  } cases[] = {
      {"the usual layout", fixtures::SystemFirstImage(logo), MemberAt(2)},
      {"the i815 layout", fixtures::ChainAt128KiBImage(logo), MemberAt(2)},
      {"a chain without its last 0x00", withoutZero, MemberAt(3)},
      {"a fixed group, padded", fixtures::FixedGroupImage(logo), MemberAt(1, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AwardImage image = Read(fixtures::AwardImageBytes(c.layout));
    ASSERT_EQ(image.Member(c.place).type, kPostLogoType);
    Bytes after;
    std::string error;
    ASSERT_TRUE(ReplaceMember(image, c.place, plain, after, error)) << error;
    ASSERT_EQ(VerifyReplacement(image, c.place, plain, after), "");
    const AwardImage now = Read(after);
    const Module& m = now.Member(c.place);
    fixtures::ExpectLhasaReads(Bytes(after.begin() + static_cast<std::ptrdiff_t>(m.DataOffset()),
                                     after.begin() + static_cast<std::ptrdiff_t>(m.End())),
                               plain);
  }
#endif
}

// Some images leave out the 0x00 after the chain's last member (a logo,
// the one a person replaces): read, and kept so when the chain is rebuilt,
// whichever member is replaced.
TEST(AwardImageTest, AChainWithoutItsLastZeroKeepsThatShape) {
  ImageSpec layout = fixtures::SystemFirstImage(fixtures::LogoLike(3000, 1));
  layout.chain.back() = {0x4002, "AWARDEPA.BIN", fixtures::LogoLike(3000, 2)};  // the logo last, stored packed
  layout.chain[2].type = 0x4003;
  layout.lastWithoutZero = true;
  const AwardImage image = Read(fixtures::AwardImageBytes(layout));
  ASSERT_EQ(image.chain.size(), 4u);
  EXPECT_TRUE(image.chain.back().withoutZero);
  for (std::size_t i = 0; i + 1 < image.chain.size(); ++i) EXPECT_FALSE(image.chain[i].withoutZero) << i;
  EXPECT_EQ(image.chainEnd, image.chain.back().End());
  EXPECT_EQ(image.bytes[image.chainEnd], 0xFF);
  EXPECT_EQ(Unpacked(image, image.chain.back()), layout.chain.back().content);

  for (std::size_t index : {std::size_t{3}, std::size_t{2}}) {
    SCOPED_TRACE(index);
    const Bytes content = fixtures::LogoLike(index == 3 ? 4000 : 1000, 9);
    Bytes out;
    std::string error;
    ASSERT_TRUE(ReplaceMember(image, index, content, out, error)) << error;
    const AwardImage after = Read(out);
    ASSERT_EQ(after.chain.size(), 4u);
    EXPECT_TRUE(after.chain.back().withoutZero);
    EXPECT_EQ(out[after.chain.back().End()], 0xFF);
    EXPECT_EQ(Unpacked(after, after.chain[index]), content);
    EXPECT_EQ(VerifyReplacement(image, index, content, out), "");
    // The read-back tells a 0x00 put back after the last member.
    Bytes zeroed = out;
    zeroed[after.chain.back().End()] = 0x00;
    EXPECT_NE(VerifyReplacement(image, index, content, zeroed), "");
  }
  // Only the last member may lack it, and never a member at a fixed place.
  Bytes broken = fixtures::AwardImageBytes(layout);
  broken[image.chain[1].End()] = 0xFF;
  AwardImage refused;
  std::string error;
  EXPECT_FALSE(ReadAwardImage(broken, refused, error));
}

// 512 KiB images of the i815 era: the chain from 0x20000, the decompression
// block anywhere in its page, the sum at 0x6FFFE (of 0x2000 up to it) and its
// copy made anew only where they held.
TEST(AwardImageTest, TheI815LayoutIsReadAndItsSumRebuiltWhereItHeld) {
  const Bytes logo = fixtures::LogoLike(5772, 3), mine = fixtures::LogoLike(9000, 4);
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "the sum held" : "the sum did not hold");
    ImageSpec layout = fixtures::ChainAt128KiBImage(logo);
    layout.c4 = layout.c5 = held;
    const AwardImage image = Read(fixtures::AwardImageBytes(layout));
    EXPECT_EQ(image.layout, ImageLayout::ChainAt128KiB);
    EXPECT_EQ(image.family, AwardFamily::Award60);
    ASSERT_EQ(image.chain.size(), 3u);
    EXPECT_EQ(image.chain[0].offset, 0x20000u);
    EXPECT_TRUE(image.chain[0].IsSystemBios());
    EXPECT_EQ(image.C4Offset(), 0x6FFFEu);
    const Checksums sums = CheckSums(image);
    EXPECT_TRUE(sums.hasC3 && sums.c3);
    EXPECT_EQ(sums.c4, held);
    EXPECT_EQ(sums.c5, held);

    Bytes out;
    std::string error;
    ASSERT_TRUE(ReplaceMember(image, 2, mine, out, error)) << error;
    EXPECT_EQ(VerifyReplacement(image, 2, mine, out), "");
    const AwardImage after = Read(out);
    EXPECT_EQ(Unpacked(after, after.chain[2]), mine);
    EXPECT_EQ(CheckSums(after) == sums, true);
    if (held) {
      unsigned sum = 0;
      for (std::size_t i = 0x2000; i < 0x6FFFE; ++i) sum += out[i];
      EXPECT_EQ(out[0x6FFFE], static_cast<std::uint8_t>(sum));
      EXPECT_EQ(out[0x6FFFF], out[0x6FFFE]);
    } else {
      EXPECT_EQ(out[0x6FFFE], image.bytes[0x6FFFE]);
      EXPECT_EQ(out[0x6FFFF], image.bytes[0x6FFFF]);
    }
    // The data area and the 0xFF below the chain are left as they were.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 0x20000, image.bytes.begin()));
  }

  // What is not of that layout is refused, saying what was not understood.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* error;
  } cases[] = {
      {"no system BIOS at 0x20000", [](Bytes& b) { b[0x20002] = 'x'; }, "no system BIOS module starts at 0x20000"},
      {"more than a data area below it", [](Bytes& b) { b[0x8000] = 0; }, "more than a data area of 8 KiB (at 0x8000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = fixtures::AwardImageBytes(fixtures::ChainAt128KiBImage(logo));
    c.spoil(bytes);
    AwardImage refused;
    std::string error;
    EXPECT_FALSE(ReadAwardImage(bytes, refused, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(AwardImageTest, TheReadBackCatchesEveryDifference) {
  const ImageSpec layout = fixtures::SystemFixedImage(fixtures::LogoLike(5772, 6));
  const AwardImage image = Read(fixtures::AwardImageBytes(layout));
  const Bytes logo = fixtures::LogoLike(8628, 7);
  Bytes good;
  std::string error;
  ASSERT_TRUE(ReplaceMember(image, 1, logo, good, error)) << error;
  ASSERT_EQ(VerifyReplacement(image, 1, logo, good), "");
  const AwardImage placed = Read(good);

  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* says;
  } cases[] = {
      {"a member after the logo changed", [&](Bytes& b) { b[placed.chain[2].DataOffset() + 50] ^= 0x10; }, "awardext.rom"},
      {"a byte above the free area", [](Bytes& b) { b[0x30000] ^= 1; }, "above the free area changed"},
      {"the fixed system BIOS", [](Bytes& b) { b[0x20100] ^= 1; }, "6BX.BIN differs"},
      {"C5 no longer holds", [&](Bytes& b) { ++b[image.C5Offset()]; }, "checksums do not hold"},
      {"a stray byte in the free area", [&](Bytes& b) { b[placed.chainEnd + 3] = 0; }, "free area"},
      {"a byte before the logo", [](Bytes& b) { b[0x1000] ^= 4; }, "CPUCODE.BIN"},
      {"one byte more", [](Bytes& b) { b.push_back(0xFF); }, "size differs"},
  };
  // The same differences are caught when the caller has unpacked the old
  // image's members already and only the new or changed ones are unpacked.
  for (const OldMembers old : {OldMembers::kUnchecked, OldMembers::kAllUnpacked}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Bytes bad = good;
      c.spoil(bad);
      const std::string says = VerifyReplacement(image, 1, logo, bad, old);
      EXPECT_NE(says.find(c.says), std::string::npos) << says;
    }
    EXPECT_EQ(VerifyReplacement(image, 1, logo, good, old), "");
    // The right image, but not the logo that was asked for.
    Bytes other = logo;
    other[100] ^= 1;
    EXPECT_NE(VerifyReplacement(image, 1, other, good, old).find("does not unpack to the logo"), std::string::npos);
  }
}

// A member whose stream is damaged but whose bytes the new image carries
// unchanged: unpacked again it is refused; taken as the caller's already
// unpacked member (what the promise says) it is not looked at again.
TEST(AwardImageTest, TheReadBackUnpacksWhatTheCallerHasNotUnpacked) {
  const ImageSpec layout = fixtures::SystemFixedImage(fixtures::LogoLike(5772, 6));
  Bytes bytes = fixtures::AwardImageBytes(layout);
  const AwardImage sound = Read(bytes);
  const Module& cpu = sound.chain[0];
  bytes[cpu.DataOffset() + cpu.compressedSize / 2] ^= 0x40;
  const AwardImage image = Read(bytes);
  std::vector<std::uint8_t> out;
  std::string error;
  ASSERT_FALSE(UnpackModule(image, image.chain[0], out, error));
  const Bytes logo = fixtures::LogoLike(8628, 7);
  Bytes after;
  ASSERT_TRUE(ReplaceMember(image, 1, logo, after, error)) << error;
  EXPECT_NE(VerifyReplacement(image, 1, logo, after).find("in the new image"), std::string::npos);
  EXPECT_EQ(VerifyReplacement(image, 1, logo, after, OldMembers::kAllUnpacked), "");
}

// A sum that did not hold is left as it was; the new chain may make it come
// out equal to its byte by chance (one time in 256), which is no difference
// the read-back should refuse. Its byte must stay, all the same.
TEST(AwardImageTest, ASumThatDidNotHoldMayHoldByChanceAfterwards) {
  using fixtures::Sum8;
  const Bytes original = fixtures::AwardImageBytes(fixtures::SystemFirstImage(fixtures::LogoLike(2000, 8)));
  const AwardImage sound = Read(original);
  const int logoIndex = sound.FindInChain(kPostLogoType);
  ASSERT_GE(logoIndex, 0);
  const std::size_t index = static_cast<std::size_t>(logoIndex);
  const Bytes logo = fixtures::LogoLike(3000, 9);
  std::string error;
  Bytes replaced;
  ASSERT_TRUE(ReplaceMember(sound, index, logo, replaced, error)) << error;
  const std::size_t p = sound.C4Offset();

  // C4's byte set to what the new image's sum will be: it does not hold now
  // and will by chance; C5 (which covers that byte) made to hold again.
  Bytes chance = original;
  chance[p] = Sum8(replaced, 0, p);
  ASSERT_NE(Sum8(chance, 0, p), chance[p]);
  chance[p + 1] = Sum8(chance, sound.decompressionBlock, p + 1);
  const AwardImage before = Read(chance);
  ASSERT_FALSE(CheckSums(before).c4);
  ASSERT_TRUE(CheckSums(before).c5);
  Bytes after;
  ASSERT_TRUE(ReplaceMember(before, index, logo, after, error)) << error;
  EXPECT_TRUE(CheckSums(Read(after)).c4);
  EXPECT_EQ(after[p], chance[p]);
  EXPECT_EQ(VerifyReplacement(before, index, logo, after), "");

  // The byte of a sum that did not hold is not ours to change.
  Bytes moved = after;
  ++moved[p];
  moved[p + 1] = Sum8(moved, sound.decompressionBlock, p + 1);
  EXPECT_NE(VerifyReplacement(before, index, logo, moved).find("C4 did not hold, now does not (its byte changed)"),
            std::string::npos);
}

TEST(AwardImageTest, NamesAreShownSafely) {
  EXPECT_EQ(PrintableName(std::string("LOGO.BMP\0\0", 10)), "LOGO.BMP\\x00\\x00");
  EXPECT_EQ(PrintableName("a\\b\x1b[2Jc\xff"), "a\\x5Cb\\x1B[2Jc\\xFF");
  EXPECT_EQ(Crc16Arc(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xBB3D);  // the CRC's check value
}

// The CRC goes eight bytes a step with a tail byte by byte: every length up
// to a few steps, at every alignment, against the CRC bit by bit.
// The signature searches: the first whole occurrence, wherever it stands,
// and none for a text cut off by the end or never there.
TEST(AwardImageTest, FindTextFindsTheFirstWholeOccurrence) {
  const struct {
    std::string data;
    std::size_t at;  // std::string::npos: not there
  } cases[] = {
      {"AWBM", 0},          {"xxAWBM", 2},        {"AWBAWBM", 3},     {"AAAWBMAWBM", 2},
      {"xxAWB", std::string::npos}, {"", std::string::npos}, {"AWBxAWB", std::string::npos},
      {std::string(5000, 'A') + "AWBM", 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.substr(0, 20));
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.data.data());
    const std::size_t found = FindText(data, c.data.size(), "AWBM");
    EXPECT_EQ(found, c.at == std::string::npos ? c.data.size() : c.at);
  }
}

TEST(AwardImageTest, CrcMatchesTheBitwiseDefinitionAtEveryLengthAndAlignment) {
  std::vector<std::uint8_t> data(64 + 8);
  std::uint32_t state = 12345;
  for (auto& b : data) b = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  const auto bitwise = [](const std::uint8_t* p, std::size_t n) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t n = 0; n <= 64; ++n) {
      ASSERT_EQ(Crc16Arc(data.data() + start, n), bitwise(data.data() + start, n)) << "from " << start << ", " << n;
    }
  }
}

}  // namespace
}  // namespace vexillor::bios
