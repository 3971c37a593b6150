// Hand-made -lh5- streams, written bit by bit from the stream layout with
// tables given as plain code lengths, and the LZH archive around a stream
// that lhasa reads. They know nothing of bios/lh5 (standard library only),
// so tests can check the decoder against streams it did not make, and the
// fuzzer gets seeds no encoder fault has shaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexillor::fixtures {

// Bits most significant first, the last byte filled with zeros. A count over
// 32 puts zeros in front of the value.
class Lh5Bits {
 public:
  Lh5Bits& Put(int count, std::uint32_t value) {
    for (int i = count - 1; i >= 0; --i) {
      const unsigned bit = i < 32 ? (value >> i) & 1 : 0;
      current_ = static_cast<std::uint8_t>(current_ << 1 | bit);
      if (++held_ == 8) {
        bytes_.push_back(current_);
        held_ = 0;
        current_ = 0;
      }
    }
    bits_ += static_cast<std::size_t>(count);
    return *this;
  }
  std::size_t Size() const { return bits_; }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out = bytes_;
    if (held_ != 0) out.push_back(static_cast<std::uint8_t>(current_ << (8 - held_)));
    return out;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint8_t current_ = 0;
  int held_ = 0;
  std::size_t bits_ = 0;
};

// Canonical codes of the lengths: shorter codes first, equal lengths in
// symbol order, counting up.
inline std::vector<std::uint32_t> Lh5Codes(const std::vector<int>& lengths) {
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  std::uint32_t code = 0;
  for (int length = 1; length <= 16; ++length) {
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == length) codes[s] = code++;
    }
    code <<= 1;
  }
  return codes;
}

// A code-length or position table: the count in `countBits`, each length in
// three bits (7 and more as 111, a 1 per step above 7, a 0), and for the
// code-length table two bits after the third entry counting the zero
// entries skipped there (they must be in `lengths`).
inline void PutLh5SmallTable(Lh5Bits& bits, int countBits, const std::vector<int>& lengths, bool skipAfterThird) {
  bits.Put(countBits, static_cast<std::uint32_t>(lengths.size()));
  std::size_t i = 0;
  while (i < lengths.size()) {
    const int length = lengths[i++];
    if (length < 7) {
      bits.Put(3, static_cast<std::uint32_t>(length));
    } else {
      bits.Put(3, 7);
      for (int k = 7; k < length; ++k) bits.Put(1, 1);
      bits.Put(1, 0);
    }
    if (skipAfterThird && i == 3) {
      std::uint32_t zeros = 0;
      while (i < 6 && i < lengths.size() && lengths[i] == 0) {
        ++i;
        ++zeros;
      }
      bits.Put(2, zeros);
    }
  }
}

// A table sent as its one symbol: count 0, then the symbol.
inline void PutLh5SingleTable(Lh5Bits& bits, int countBits, std::uint32_t symbol) {
  bits.Put(countBits, 0);
  bits.Put(countBits, symbol);
}

// One block: its tables as lengths (or a single symbol), and its codes as
// (symbol, distance) pairs, the distance only for symbols 256 and up
// (length symbol - 253).
struct Lh5BlockSpec {
  std::vector<int> lengthLengths;  // the code-length code, 19 symbols at most
  int lengthSingle = -1;
  std::vector<int> symbolLengths;  // the literal/length code, 510 symbols at most
  int symbolSingle = -1;
  std::vector<int> positionLengths;  // the position code, 14 symbols at most
  int positionSingle = -1;
  std::vector<std::pair<int, int>> codes;
  int count = -1;  // the 16-bit count sent, when it should not be codes.size()
};

// The literal/length lengths through the code-length code: 3..18 for lengths
// 1..16; zeros as 0 (one), 1 + four bits (3..18) or 2 + nine bits (20..531).
inline void PutLh5SymbolTable(Lh5Bits& bits, const Lh5BlockSpec& block) {
  const std::vector<std::uint32_t> t = Lh5Codes(block.lengthLengths);
  auto item = [&](int symbol) {
    if (block.lengthSingle < 0) bits.Put(block.lengthLengths[symbol], t[symbol]);
  };
  bits.Put(9, static_cast<std::uint32_t>(block.symbolLengths.size()));
  std::size_t i = 0;
  while (i < block.symbolLengths.size()) {
    if (block.symbolLengths[i] != 0) {
      item(block.symbolLengths[i++] + 2);
      continue;
    }
    int zeros = 0;
    while (i < block.symbolLengths.size() && block.symbolLengths[i] == 0) {
      ++zeros;
      ++i;
    }
    if (zeros >= 20) {
      item(2);
      bits.Put(9, static_cast<std::uint32_t>(zeros - 20));
    } else if (zeros >= 3) {
      if (zeros == 19) {  // one more than a medium run holds
        item(0);
        --zeros;
      }
      item(1);
      bits.Put(4, static_cast<std::uint32_t>(zeros - 3));
    } else {
      while (zeros-- > 0) item(0);
    }
  }
}

inline void PutLh5Block(Lh5Bits& bits, const Lh5BlockSpec& block) {
  bits.Put(16, static_cast<std::uint32_t>(block.count >= 0 ? block.count : static_cast<int>(block.codes.size())));
  if (block.lengthSingle >= 0) {
    PutLh5SingleTable(bits, 5, static_cast<std::uint32_t>(block.lengthSingle));
  } else {
    PutLh5SmallTable(bits, 5, block.lengthLengths, true);
  }
  if (block.symbolSingle >= 0) {
    PutLh5SingleTable(bits, 9, static_cast<std::uint32_t>(block.symbolSingle));
  } else {
    PutLh5SymbolTable(bits, block);
  }
  if (block.positionSingle >= 0) {
    PutLh5SingleTable(bits, 4, static_cast<std::uint32_t>(block.positionSingle));
  } else {
    PutLh5SmallTable(bits, 4, block.positionLengths, false);
  }
  const std::vector<std::uint32_t> c = Lh5Codes(block.symbolLengths);
  const std::vector<std::uint32_t> p = Lh5Codes(block.positionLengths);
  for (const auto& [symbol, distance] : block.codes) {
    if (block.symbolSingle < 0) bits.Put(block.symbolLengths[symbol], c[symbol]);
    if (symbol < 256) continue;
    const std::uint32_t rest = static_cast<std::uint32_t>(distance - 1);
    int positionClass = 0;
    while ((rest >> positionClass) != 0) ++positionClass;
    if (block.positionSingle < 0) bits.Put(block.positionLengths[positionClass], p[positionClass]);
    if (positionClass > 1) bits.Put(positionClass - 1, rest);
  }
}

inline std::vector<std::uint8_t> Lh5Stream(const std::vector<Lh5BlockSpec>& blocks) {
  Lh5Bits bits;
  for (const Lh5BlockSpec& block : blocks) PutLh5Block(bits, block);
  return bits.Bytes();
}

// The data the blocks' codes stand for (copies byte by byte, so that a
// match may overlap what it makes); it ends before a match that reaches
// before the start.
inline std::vector<std::uint8_t> Lh5Data(const std::vector<Lh5BlockSpec>& blocks) {
  std::vector<std::uint8_t> out;
  for (const Lh5BlockSpec& block : blocks) {
    for (const auto& [symbol, distance] : block.codes) {
      if (symbol < 256) {
        out.push_back(static_cast<std::uint8_t>(symbol));
        continue;
      }
      if (distance < 1 || static_cast<std::size_t>(distance) > out.size()) return out;
      for (int k = 0; k < symbol - 253; ++k) out.push_back(out[out.size() - static_cast<std::size_t>(distance)]);
    }
  }
  return out;
}

// ---- Blocks of the forms the encoder rarely or never writes ------------------

// Literals of 8 bits each: the code-length code is the one symbol "length 8"
// (10), so the literal table is 256 times that; no position code.
inline Lh5BlockSpec Lh5RawLiterals(const std::vector<std::uint8_t>& bytes) {
  Lh5BlockSpec block;
  block.lengthSingle = 10;
  block.symbolLengths.assign(256, 8);
  block.positionSingle = 0;
  for (std::uint8_t b : bytes) block.codes.push_back({b, 0});
  return block;
}

// One symbol repeated, which takes no bits at all: a literal, or a match
// length with the distances given, all in position class `positionClass`
// (whose extra bits are all that is sent of them).
inline Lh5BlockSpec Lh5OneSymbol(int symbol, const std::vector<int>& distances, int positionClass = 0) {
  Lh5BlockSpec block;
  block.lengthSingle = 0;
  block.symbolSingle = symbol;
  block.positionSingle = positionClass;
  for (int d : distances) block.codes.push_back({symbol, d});
  return block;
}

// Proper tables of every kind: a code-length table with entries skipped after
// the third, runs of zeros of every form in the literal table (1, 2, 3..18,
// 19, 20 and more), position lengths of 7 (sent as 111 1 0). Its matches
// reach 100 bytes back: it needs that much data before it.
inline Lh5BlockSpec Lh5AllTableForms() {
  Lh5BlockSpec block;
  block.lengthLengths = {2, 2, 2, 0, 0, 3, 3};  // the three zero runs, lengths 3 and 4
  block.symbolLengths.assign(510, 0);
  for (int s : {65, 66, 67, 69, 72, 88}) block.symbolLengths[s] = 3;
  for (int s : {108, 256, 260, 509}) block.symbolLengths[s] = 4;
  block.positionLengths = {1, 2, 3, 4, 5, 6, 7, 7};
  block.codes = {{'A', 0}, {'B', 0}, {'C', 0}, {256, 3}, {'E', 0},   {'H', 0},  {'X', 0},
                 {'l', 0}, {260, 5}, {509, 1}, {256, 2}, {260, 100}, {509, 64}, {'A', 0}};
  return block;
}

// CRC-16/ARC (reflected 0xA001, starting at 0), the check LZH headers carry.
inline std::uint16_t LzhCrc16(const std::vector<std::uint8_t>& data) {
  std::uint32_t crc = 0;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return static_cast<std::uint16_t>(crc);
}

// A one-member LZH archive (level-1 header, no extended headers) holding the
// stream as an -lh5- member named `name`, and the end mark.
inline std::vector<std::uint8_t> LzhArchive(const std::vector<std::uint8_t>& stream,
                                            const std::vector<std::uint8_t>& original,
                                            const std::string& name = "data.bin") {
  std::vector<std::uint8_t> header;
  auto put = [&header](std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) header.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
  };
  for (char c : std::string("-lh5-")) header.push_back(static_cast<std::uint8_t>(c));
  put(static_cast<std::uint32_t>(stream.size()), 4);
  put(static_cast<std::uint32_t>(original.size()), 4);
  put(0, 4);     // time stamp
  put(0x20, 1);  // attribute: archive
  put(1, 1);     // header level
  put(static_cast<std::uint32_t>(name.size()), 1);
  for (char c : name) header.push_back(static_cast<std::uint8_t>(c));
  put(LzhCrc16(original), 2);
  put(0x20, 1);  // made on: a plain system
  put(0, 2);     // no extended header
  std::uint8_t sum = 0;
  for (std::uint8_t b : header) sum = static_cast<std::uint8_t>(sum + b);
  std::vector<std::uint8_t> archive{static_cast<std::uint8_t>(header.size()), sum};
  archive.insert(archive.end(), header.begin(), header.end());
  archive.insert(archive.end(), stream.begin(), stream.end());
  archive.push_back(0);
  return archive;
}

}  // namespace vexillor::fixtures
