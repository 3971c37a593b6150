// -lh5- streams: round trips of our encoder through our decoder and through
// lhasa, streams made by hand that use every table form, and the damaged
// streams the decoder must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bios/lh5.h"
#include "tests/support/fixtures.h"
#include "tests/support/lh5_streams.h"
#include "tests/support/lhasa.h"

namespace vexillor::bios {
namespace {

#ifndef _WIN32
using fixtures::ExpectLhasaReads;
using fixtures::RunLhasa;
#endif

using fixtures::Bytes;
using fixtures::Lh5BlockSpec;

struct Decoded {
  bool ok = false;
  Bytes out;
  std::size_t consumed = 0;
  std::string error;
  std::vector<Lh5Block> blocks;
};

Decoded Decode(const Bytes& stream, std::size_t originalSize) {
  Decoded d;
  d.ok = Lh5Decode(stream.data(), stream.size(), originalSize, d.out, d.consumed, d.error, &d.blocks);
  return d;
}

Bytes Encode(const Bytes& data) { return Lh5Encode(data.data(), data.size()); }

// ---- Inputs ------------------------------------------------------------------

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

// Words picked at random from a small vocabulary: compressible like text.
Bytes Text(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"award", "bios", "logo", "the", "boot", "screen", "plane", "palette",
                                       "module", "checksum", "of", "a", "shadow", "memory", "setup", "\r\n"};
  std::mt19937 random(seed);
  Bytes out;
  while (out.size() < size) {
    const char* word = kWords[random() % 16];
    while (*word != '\0' && out.size() < size) out.push_back(static_cast<std::uint8_t>(*word++));
    if (out.size() < size) out.push_back(' ');
  }
  return out;
}

// An EPA 2.0 logo the way boot logos look: a dark background, a few bands and
// discs in other colours, a row of small glyph-like marks.
Bytes EpaLogo(int width, int height) {
  fixtures::Epa2Spec layout;
  layout.width = static_cast<std::uint16_t>(width);
  layout.height = static_cast<std::uint16_t>(height);
  layout.pixel = [width, height](int x, int y) {
    const int dx = x - width / 3;
    const int dy = y - height / 2;
    if (dx * dx + dy * dy < (height / 4) * (height / 4)) return 9 + (dx * dx + dy * dy) / 400 % 3;
    if (y > height * 3 / 4 && y < height * 3 / 4 + 14 && x % 10 < 8) return ((x / 10) * 7 + y) % 3 == 0 ? 15 : 1;
    if (y < height / 8) return 4;
    return x > width * 2 / 3 && (x + y) % 16 < 3 ? 7 : 0;
  };
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) {
      layout.palette[3 * i + k] = static_cast<std::uint8_t>(fixtures::kStandardColours[i][k] >> 2);
    }
  }
  return fixtures::Epa2File(layout);
}

// Each byte value once, in an order with no repeated pair.
Bytes EveryByteValue() {
  Bytes out(256);
  for (int i = 0; i < 256; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// `count` bytes, then the first `count` of them again: the copy lies exactly
// `count` bytes back.
Bytes RepeatedAt(std::size_t count, unsigned seed) {
  Bytes first = RandomBytes(count, seed);
  return Concat({first, first});
}

// Repeats of every length from 3 to 300, each after fresh random bytes.
Bytes EveryMatchLength() {
  std::mt19937 random(99);
  Bytes out = RandomBytes(400, 98);
  for (std::size_t length = 3; length <= 300; length += 1) {
    const std::size_t from = random() % 100;
    for (std::size_t k = 0; k < length; ++k) out.push_back(out[from + k]);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(random()));
  }
  return out;
}

struct RoundTripCase {
  const char* name;
  std::function<Bytes()> make;
  // Further checks on the stream of this input, beyond the round trip.
  std::function<void(const Bytes& data, const Bytes& stream, const std::vector<Lh5Block>& blocks)> check;
};

// gtest names a failing case by this instead of dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

std::vector<RoundTripCase> RoundTripCases() {
  return {
      {"Empty", [] { return Bytes(); },
       [](const Bytes&, const Bytes& stream, const std::vector<Lh5Block>&) { EXPECT_TRUE(stream.empty()); }},
      {"OneByte", [] { return Bytes{0x41}; },
       [](const Bytes&, const Bytes&, const std::vector<Lh5Block>& blocks) {
         // One literal: the literal table names it and it takes no bits.
         ASSERT_EQ(blocks.size(), 1u);
         EXPECT_TRUE(blocks[0].singleSymbol);
       }},
      {"TwoBytes", [] { return Bytes{0x00, 0xFF}; }, nullptr},
      {"EveryByteValue", EveryByteValue,
       [](const Bytes&, const Bytes&, const std::vector<Lh5Block>& blocks) {
         // 256 literals once each: every code 8 bits long, so the code-length
         // code is one symbol; no matches, so the position table is one too.
         ASSERT_EQ(blocks.size(), 1u);
         EXPECT_TRUE(blocks[0].singleLengthCode);
         EXPECT_TRUE(blocks[0].singlePosition);
       }},
      {"ThreeBytesRepeated", [] {
         Bytes out;
         for (int i = 0; i < 3000; ++i) out.push_back(static_cast<std::uint8_t>("abc"[i % 3]));
         return out;
       },
       [](const Bytes&, const Bytes&, const std::vector<Lh5Block>& blocks) {
         // Every match is 3 back: one position class.
         ASSERT_FALSE(blocks.empty());
         EXPECT_TRUE(blocks[0].singlePosition);
       }},
      {"LongRunOfZeros", [] { return Bytes(100000, 0); }, nullptr},
      {"TextThenRun", [] { return Concat({Text(5000, 1), Bytes(70000, 0xFF), Text(300, 2)}); }, nullptr},
      {"RandomIncompressible", [] { return RandomBytes(65536, 7); },
       [](const Bytes& data, const Bytes& stream, const std::vector<Lh5Block>&) {
         // Literals of 8 bits and a few tables: hardly more than the data.
         EXPECT_LE(stream.size(), data.size() + data.size() / 64);
       }},
      {"MoreCodesThanOneBlockHolds", [] { return RandomBytes(70000, 8); },
       [](const Bytes&, const Bytes&, const std::vector<Lh5Block>& blocks) {
         // 70,000 literals need two blocks of at most 65,535 codes.
         EXPECT_GE(blocks.size(), 2u);
       }},
      {"SectionsOfDifferentKinds",
       [] {
         return Concat({Text(12000, 3), RandomBytes(8000, 4), EpaLogo(200, 100), Bytes(5000, 0x55), Text(6000, 5)});
       },
       [](const Bytes&, const Bytes&, const std::vector<Lh5Block>& blocks) {
         // Text, noise and pictures want codes of their own.
         EXPECT_GE(blocks.size(), 2u);
       }},
      {"RepeatAtTheWindowsEdge", [] { return RepeatedAt(8192, 10); },
       [](const Bytes& data, const Bytes& stream, const std::vector<Lh5Block>&) {
         // The copy lies 8192 back, the farthest a match reaches: it costs
         // next to nothing.
         EXPECT_LT(stream.size(), data.size() / 2 + data.size() / 16);
       }},
      {"RepeatJustBeyondTheWindow", [] { return RepeatedAt(8193, 11); },
       [](const Bytes& data, const Bytes& stream, const std::vector<Lh5Block>&) {
         // 8193 back is out of reach: both copies go out as literals.
         EXPECT_GT(stream.size(), data.size() - data.size() / 64);
       }},
      {"EveryMatchLength", EveryMatchLength, nullptr},
      {"Text", [] { return Text(30000, 12); }, nullptr},
      {"SmallEpaLogo", [] { return EpaLogo(136, 84); }, nullptr},
      {"FullEpaLogo", [] { return EpaLogo(640, 480); }, nullptr},
  };
}

// Every input through the encoder and back.
class Lh5RoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  static const RoundTripCase& Case() { return GetParam(); }
  // Each input is encoded once for all tests of it (the large ones take a
  // while in a sanitizer build).
  static const Bytes& StreamOf(const Bytes& data) {
    static std::map<std::string, Bytes> streams;
    const std::string key = Case().name;
    auto found = streams.find(key);
    if (found == streams.end()) found = streams.emplace(key, Encode(data)).first;
    return found->second;
  }
};

TEST_P(Lh5RoundTrip, DecodesToTheInputUsingEveryByte) {
  const RoundTripCase& c = Case();
  const Bytes data = c.make();
  const Bytes& stream = StreamOf(data);

  const Decoded d = Decode(stream, data.size());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_TRUE(d.out == data) << "decoded data differs";
  EXPECT_EQ(d.consumed, stream.size()) << "the stream has bytes it does not use";
  if (c.check) c.check(data, stream, d.blocks);
}

TEST(Lh5Encode, GivesTheSameStreamEveryTime) {
  const Bytes data = Concat({Text(3000, 13), RandomBytes(1000, 14), Text(3000, 15)});
  EXPECT_TRUE(Encode(data) == Encode(data));
}

INSTANTIATE_TEST_SUITE_P(Inputs, Lh5RoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// ---- lhasa, the independent decoder -------------------------------------------


TEST_P(Lh5RoundTrip, LhasaDecodesOurStream) {
#ifdef _WIN32
  GTEST_SKIP() << "lhasa is checked in the native build";
#else
  const Bytes data = Case().make();
  if (data.empty()) GTEST_SKIP() << "LZH stores empty members without a stream";
  ExpectLhasaReads(StreamOf(data), data);
#endif
}

// ---- Hand-made streams: every table form ------------------------------------

using fixtures::Lh5AllTableForms;
using fixtures::Lh5OneSymbol;
using fixtures::Lh5RawLiterals;

struct HandMade {
  const char* name;
  std::vector<Lh5BlockSpec> blocks;
};

std::vector<HandMade> HandMadeStreams() {
  std::vector<int> farCopies;
  for (int k = 0; k < 40; ++k) farCopies.push_back(5 + k % 4);  // class 3: 5..8 back, two extra bits
  std::vector<Lh5BlockSpec> manyBlocks;
  for (int k = 0; k < 300; ++k) manyBlocks.push_back(Lh5OneSymbol((k * 37) & 0xFF, {0}));
  Lh5BlockSpec fullBlock = Lh5OneSymbol('Z', std::vector<int>(65535, 0));
  return {
      {"SingleCodeLengthCode", {Lh5RawLiterals(EveryByteValue())}},
      {"SingleLiteralAndPositionCodes",
       {Lh5RawLiterals(Text(40, 1)), Lh5OneSymbol(253 + 7, farCopies, 3), Lh5OneSymbol('Q', {0, 0, 0})}},
      {"AllTableForms", {Lh5RawLiterals(Text(20, 2)), Lh5AllTableForms()}},
      {"ManyBlocks", manyBlocks},
      {"BlockOf65535Codes", {fullBlock, Lh5OneSymbol(509, {1, 1})}},
  };
}

TEST(Lh5Decode, ReadsHandMadeStreamsOfEveryTableForm) {
  for (const HandMade& h : HandMadeStreams()) {
    SCOPED_TRACE(h.name);
    const Bytes stream = fixtures::Lh5Stream(h.blocks);
    const Bytes data = fixtures::Lh5Data(h.blocks);
    const Decoded d = Decode(stream, data.size());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_TRUE(d.out == data);
    EXPECT_EQ(d.consumed, stream.size());
    ASSERT_EQ(d.blocks.size(), h.blocks.size());
    for (std::size_t b = 0; b < h.blocks.size(); ++b) {
      EXPECT_EQ(d.blocks[b].codes, h.blocks[b].codes.size());
      EXPECT_EQ(d.blocks[b].singleLengthCode, h.blocks[b].lengthSingle >= 0);
      EXPECT_EQ(d.blocks[b].singleSymbol, h.blocks[b].symbolSingle >= 0);
      EXPECT_EQ(d.blocks[b].singlePosition, h.blocks[b].positionSingle >= 0);
    }
  }
}

TEST(Lh5Decode, LhasaReadsTheHandMadeStreamsAlike) {
#ifdef _WIN32
  GTEST_SKIP() << "lhasa is checked in the native build";
#else
  // The same streams through another decoder: the forms are read as LHA reads them.
  for (const HandMade& h : HandMadeStreams()) {
    SCOPED_TRACE(h.name);
    ExpectLhasaReads(fixtures::Lh5Stream(h.blocks), fixtures::Lh5Data(h.blocks));
  }
#endif
}

// ---- Damaged streams ----------------------------------------------------------

struct Damaged {
  const char* name;
  Bytes stream;
  std::size_t originalSize;
  const char* error;  // part of the message expected
};

Bytes Bits(const std::function<void(fixtures::Lh5Bits&)>& write) {
  fixtures::Lh5Bits bits;
  write(bits);
  return bits.Bytes();
}

std::vector<Damaged> DamagedStreams() {
  using fixtures::Lh5Bits;
  const Lh5BlockSpec raw = Lh5RawLiterals(Text(50, 3));
  const Bytes rawStream = fixtures::Lh5Stream({raw});
  auto withSymbolLengths = [](int lengthSymbol, int count) {
    return Bits([=](Lh5Bits& b) {
      b.Put(16, 1);
      fixtures::PutLh5SingleTable(b, 5, static_cast<std::uint32_t>(lengthSymbol));
      b.Put(9, static_cast<std::uint32_t>(count));
      fixtures::PutLh5SingleTable(b, 4, 0);
      b.Put(16, 0);
    });
  };
  return {
      {"NoCodesInABlock", Bits([](Lh5Bits& b) { b.Put(16, 0).Put(32, 0); }), 10, "no codes"},
      {"CodeLengthTableTooLong", Bits([](Lh5Bits& b) { b.Put(16, 1).Put(5, 20).Put(64, 0); }), 1, "longer than"},
      {"CodeLengthSingleOutOfRange", Bits([](Lh5Bits& b) { b.Put(16, 1).Put(5, 0).Put(5, 19).Put(32, 0); }), 1,
       "out of range"},
      {"LiteralSingleOutOfRange", Bits([](Lh5Bits& b) { b.Put(16, 1).Put(10, 0).Put(9, 0).Put(9, 510).Put(8, 0); }), 1,
       "out of range"},
      {"LiteralTableTooLong", Bits([](Lh5Bits& b) { b.Put(16, 1).Put(10, 10).Put(9, 511).Put(32, 0); }), 1,
       "longer than"},
      {"PositionSingleOutOfRange",
       Bits([](Lh5Bits& b) { b.Put(16, 1).Put(10, 0).Put(9, 0).Put(9, 65).Put(4, 0).Put(4, 14); }), 1, "out of range"},
      {"PositionTableTooLong",
       Bits([](Lh5Bits& b) { b.Put(16, 1).Put(10, 0).Put(9, 0).Put(9, 65).Put(4, 15).Put(64, 0); }), 1, "longer than"},
      {"LiteralCodeIncomplete", withSymbolLengths(10, 255), 1, "complete code"},
      {"LiteralCodeOversubscribed", withSymbolLengths(9, 256), 1, "complete code"},
      {"CodeLengthCodeIncomplete",
       Bits([](Lh5Bits& b) {
         fixtures::PutLh5SmallTable(b.Put(16, 1), 5, {0, 0, 0, 0, 1}, true);
         b.Put(32, 0);
       }),
       1, "complete code"},
      {"PositionCodeOversubscribed",
       Bits([](Lh5Bits& b) {
         b.Put(16, 1).Put(10, 0).Put(9, 0).Put(9, 65);
         fixtures::PutLh5SmallTable(b, 4, {1, 1, 1}, false);
       }),
       1, "complete code"},
      {"CodeLengthOver16",
       Bits([](Lh5Bits& b) { b.Put(16, 1).Put(5, 1).Put(3, 7).Put(10, 0x3FF).Put(1, 0).Put(32, 0); }), 1, "over 16"},
      {"ZeroRunPastTheLiteralTable",
       Bits([](Lh5Bits& b) {
         // Code-length code: symbol 2 (long zero run) is 0, length 8 (10) is 1.
         fixtures::PutLh5SmallTable(b.Put(16, 1), 5, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, true);
         b.Put(9, 510).Put(1, 1).Put(1, 0).Put(9, 511);  // one length, then 531 zeros
         b.Put(32, 0);
       }),
       1, "runs past"},
      {"MatchBeforeTheStart", fixtures::Lh5Stream({Lh5OneSymbol(256, {1})}), 3, "before the start"},
      {"MatchPastTheEnd", fixtures::Lh5Stream({Lh5RawLiterals(Bytes{1, 2}), Lh5OneSymbol(260, {1})}), 8,
       "past the end"},
      {"CodesLeftOver", fixtures::Lh5Stream({Lh5OneSymbol('A', std::vector<int>(10, 0))}), 6, "more codes"},
      {"OriginalSizeTooLarge", rawStream, 51, "ends before"},
      {"EndsInsideATable", Bytes(rawStream.begin(), rawStream.begin() + 4), 50, "ends inside a table"},
      {"EndsInsideTheCodes", Bytes(rawStream.begin(), rawStream.end() - 1), 50, "ends before"},
  };
}

TEST(Lh5Decode, RefusesDamagedStreams) {
  for (const Damaged& c : DamagedStreams()) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(c.stream, c.originalSize);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
    EXPECT_LE(d.out.size(), c.originalSize);
  }
}

TEST(Lh5Decode, RefusesEveryTruncation) {
  const Bytes data = Text(2500, 16);
  const Bytes stream = Encode(data);
  for (std::size_t size = 0; size < stream.size(); ++size) {
    Decoded d;
    d.ok = Lh5Decode(stream.data(), size, data.size(), d.out, d.consumed, d.error);
    EXPECT_FALSE(d.ok) << "cut to " << size << " of " << stream.size() << " bytes";
  }
}

TEST(Lh5Decode, RefusesAChangedLengthInEachTable) {
  // In tables of lengths 1..5 flipping a field's lowest bit changes one
  // length by one, so the code no longer adds up.
  const Lh5BlockSpec block = Lh5AllTableForms();
  const std::vector<Lh5BlockSpec> blocks{Lh5RawLiterals(Text(20, 2)), block};
  const Bytes good = fixtures::Lh5Stream(blocks);
  const std::size_t size = fixtures::Lh5Data(blocks).size();
  ASSERT_TRUE(Decode(good, size).ok);

  // Where the second block's tables start, from the same writer.
  fixtures::Lh5Bits prefix;
  fixtures::PutLh5Block(prefix, blocks[0]);
  prefix.Put(16, static_cast<std::uint32_t>(block.codes.size()));
  const std::size_t lengthTable = prefix.Size();
  fixtures::PutLh5SmallTable(prefix, 5, block.lengthLengths, true);
  fixtures::PutLh5SymbolTable(prefix, block);
  const std::size_t positionTable = prefix.Size();

  std::vector<std::size_t> lowBits;
  // Code-length table: 5-bit count, entries 0..2, 2 skip bits, entries 5 and 6.
  for (int field : {0, 1, 2}) lowBits.push_back(lengthTable + 5 + 3 * field + 2);
  for (int field : {0, 1}) lowBits.push_back(lengthTable + 5 + 9 + 2 + 3 * field + 2);
  // Position table: 4-bit count, entries 0..4 (lengths 1..5).
  for (int field : {0, 1, 2, 3, 4}) lowBits.push_back(positionTable + 4 + 3 * field + 2);
  for (std::size_t bit : lowBits) {
    Bytes bad = good;
    bad[bit / 8] = static_cast<std::uint8_t>(bad[bit / 8] ^ (0x80 >> (bit % 8)));
    const Decoded d = Decode(bad, size);
    EXPECT_FALSE(d.ok) << "bit " << bit;
    EXPECT_NE(d.error.find("complete code"), std::string::npos) << "bit " << bit << ": " << d.error;
  }
  // The one symbol of the first block's code-length code, 10 (length 8),
  // made 11: 256 lengths of 9 leave half the codes unused.
  Bytes bad = good;
  const std::size_t single = 16 + 5 + 4;  // lowest bit of the value 01010
  bad[single / 8] = static_cast<std::uint8_t>(bad[single / 8] ^ (0x80 >> (single % 8)));
  EXPECT_FALSE(Decode(bad, size).ok);
}

TEST(Lh5Decode, SurvivesAnyFlippedBitInTheTables) {
  // Whatever a flip does, the decoder stays in its buffers (the sanitizers
  // watch) and either refuses or gives exactly the size asked for.
  const Bytes data = Text(2000, 4);
  const Bytes stream = Encode(data);
  const std::size_t bits = std::min<std::size_t>(stream.size() * 8, 1000);
  int refused = 0;
  for (std::size_t bit = 0; bit < bits; ++bit) {
    Bytes bad = stream;
    bad[bit / 8] = static_cast<std::uint8_t>(bad[bit / 8] ^ (0x80 >> (bit % 8)));
    const Decoded d = Decode(bad, data.size());
    if (d.ok) {
      EXPECT_EQ(d.out.size(), data.size()) << "bit " << bit;
    } else {
      EXPECT_FALSE(d.error.empty()) << "bit " << bit;
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(Lh5Decode, ReportsTheBytesUsed) {
  const Bytes data = Text(2000, 6);
  const Bytes stream = Encode(data);
  // Spare bytes after the stream are left alone and show in `consumed`.
  Bytes padded = stream;
  padded.insert(padded.end(), {0xAA, 0x55, 0x00});
  const Decoded d = Decode(padded, data.size());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_TRUE(d.out == data);
  EXPECT_EQ(d.consumed, stream.size());
  // Nothing asked for, nothing read.
  const Decoded none = Decode(stream, 0);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.consumed, 0u);
  EXPECT_TRUE(none.out.empty());
}

TEST(Lh5Decode, RefusesAWrongOriginalSize) {
  const Bytes data = Text(2000, 17);
  const Bytes stream = Encode(data);
  for (std::size_t size : {data.size() - 1, data.size() + 1, data.size() / 2, data.size() * 2}) {
    const Decoded d = Decode(stream, size);
    EXPECT_FALSE(d.ok) << "original size " << size;
  }
}

}  // namespace
}  // namespace vexillor::bios
