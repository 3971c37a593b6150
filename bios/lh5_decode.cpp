// Decoding -lh5- streams. Nothing in a stream is trusted: every count and
// length is checked before it is used, reading past the end yields zeros
// that are then refused, and a match must stay inside the data made so far
// and the size asked for.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bios/lh5.h"
#include "bios/lh5_format.h"

namespace vexillor::bios {
namespace {

using namespace lh5;

// MSB-first bits of the stream. Reading past the end yields zeros, so that a
// table lookup near the end never touches memory outside the stream; the
// caller learns from Overrun() whether the bits it took were really there.
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  LH5_HOT unsigned Peek(int n) {
    Fill();
    return n == 0 ? 0u : static_cast<unsigned>(buffer_ >> (64 - n));
  }
  // 1 to 32 of the bits held, without filling: after Fill() at least 57 are
  // held, as many as one code takes at most (16 for its symbol, 16 for a
  // match's position class, 12 for the rest of the position).
  LH5_HOT unsigned PeekHeld(int n) const { return static_cast<unsigned>(buffer_ >> (64 - n)); }
  LH5_HOT unsigned GetHeld(int n) {
    const unsigned v = n == 0 ? 0u : PeekHeld(n);
    Skip(n);
    return v;
  }
  LH5_HOT void Skip(int n) {
    buffer_ <<= n;
    held_ -= n;
  }
  unsigned Get(int n) {
    const unsigned v = Peek(n);
    Skip(n);
    return v;
  }
  // Bits taken so far: every byte fetched (past the end too) less those held.
  std::uint64_t Used() const { return static_cast<std::uint64_t>(next_) * 8 - static_cast<std::uint64_t>(held_); }
  // Until a byte past the end has been fetched, none can have been taken.
  bool Overrun() const { return next_ > size_ && Used() > static_cast<std::uint64_t>(size_) * 8; }
  std::size_t BytesUsed() const { return static_cast<std::size_t>((Used() + 7) / 8); }

  LH5_HOT void Fill() {
    if (held_ > 56) return;
    if (next_ + 8 <= size_) {
      // Eight bytes at once: the whole bytes that fit are taken; the bits of
      // the one cut off land where that byte lands again on the next fill.
      std::uint64_t v = 0;
      for (int k = 0; k < 8; ++k) v = v << 8 | data_[next_ + static_cast<std::size_t>(k)];
      buffer_ |= v >> held_;
      const int bytes = (63 - held_) >> 3;
      next_ += static_cast<std::size_t>(bytes);
      held_ += bytes * 8;
      return;
    }
    while (held_ <= 56) {
      const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
      ++next_;
      buffer_ |= byte << (56 - held_);
      held_ += 8;
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
  std::uint64_t buffer_ = 0;
  int held_ = 0;
};

// A canonical Huffman code for decoding: a direct table for codes up to
// `lookupBits` long, a walk over the code lengths for the longer ones.
class HuffmanDecoder {
 public:
  void SetSingle(int symbol) { single_ = symbol; }

  // False when the lengths do not form a complete prefix code; an
  // incomplete one would leave bit patterns that decode to nothing.
  bool Build(const std::uint8_t* lengths, int symbols, int lookupBits) {
    single_ = -1;
    lookupBits_ = lookupBits;
    std::uint16_t count[kMaxCodeBits + 1] = {};
    for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
    count[0] = 0;
    std::uint32_t left = 1;
    for (int l = 1; l <= kMaxCodeBits; ++l) {
      left <<= 1;
      if (count[l] > left) return false;
      left -= count[l];
    }
    if (left != 0) return false;

    std::uint16_t offset[kMaxCodeBits + 2] = {};
    for (int l = 1; l <= kMaxCodeBits; ++l) offset[l + 1] = static_cast<std::uint16_t>(offset[l] + count[l]);
    for (int s = 0; s < symbols; ++s) {
      if (lengths[s] != 0) sorted_[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    std::memcpy(count_, count, sizeof count_);

    lookup_.assign(std::size_t{1} << lookupBits, 0);
    std::uint32_t code = 0;
    int index = 0;
    for (int l = 1; l <= kMaxCodeBits; ++l) {
      for (int k = 0; k < count[l]; ++k, ++code, ++index) {
        if (l > lookupBits) continue;  // entry stays 0: "walk the long codes"
        const std::uint16_t entry = static_cast<std::uint16_t>(sorted_[index] << 5 | l);
        const std::uint32_t first = code << (lookupBits - l);
        std::fill_n(lookup_.begin() + first, std::size_t{1} << (lookupBits - l), entry);
      }
      code <<= 1;
    }
    return true;
  }

  LH5_HOT int Decode(BitReader& in) const {
    in.Fill();
    return DecodeHeld(in);
  }
  // The same from the bits held (see BitReader::PeekHeld).
  LH5_HOT int DecodeHeld(BitReader& in) const {
    if (single_ >= 0) return single_;
    const std::uint16_t entry = lookup_[in.PeekHeld(lookupBits_)];
    if ((entry & 31) != 0) {
      in.Skip(entry & 31);
      return entry >> 5;
    }
    int length = 0;
    const int symbol = DecodeLong(in.PeekHeld(kMaxCodeBits), length);
    in.Skip(length);
    return symbol;
  }

 private:
  // A code longer than the direct table, walked bit by bit in the next 16
  // bits of the stream; `length` receives its length. (The reader is not
  // handed over, so that the decoding loop can keep it in registers.)
  LH5_COLD int DecodeLong(unsigned bits, int& length) const {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int l = 1; l <= kMaxCodeBits; ++l) {
      code |= static_cast<int>((bits >> (kMaxCodeBits - l)) & 1);
      if (code - first < count_[l]) {
        length = l;
        return sorted_[index + code - first];
      }
      index += count_[l];
      first = (first + count_[l]) << 1;
      code <<= 1;
    }
    return -1;  // not reached: Build only accepts complete codes
  }

  int single_ = -1;
  int lookupBits_ = 0;
  std::vector<std::uint16_t> lookup_;
  std::uint16_t count_[kMaxCodeBits + 1] = {};
  std::uint16_t sorted_[kSymbols] = {};
};

bool Fail(std::string& error, const char* what) {
  error = what;
  return false;
}

// The code-length table and the position table: a count, then each length in
// three bits, lengths of 7 and more as 111 followed by one 1 per step above 7
// and a 0. A count of 0 names the table's single symbol instead.
bool ReadSmallTable(BitReader& in, int symbols, int countBits, int skipAfter, HuffmanDecoder& table, bool& single,
                    std::string& error) {
  const int count = static_cast<int>(in.Get(countBits));
  if (count == 0) {
    const int symbol = static_cast<int>(in.Get(countBits));
    if (in.Overrun()) return Fail(error, "the stream ends inside a table");
    if (symbol >= symbols) return Fail(error, "a single-code table names a symbol out of range");
    table.SetSingle(symbol);
    single = true;
    return true;
  }
  if (count > symbols) return Fail(error, "a table is longer than its alphabet");
  std::uint8_t lengths[kLengthSymbols] = {};
  int i = 0;
  while (i < count) {
    int length = static_cast<int>(in.Get(3));
    if (length == 7) {
      while (in.Get(1) != 0) {
        if (++length > kMaxCodeBits) return Fail(error, "a code length is over 16 bits");
      }
    }
    lengths[i++] = static_cast<std::uint8_t>(length);
    if (i == skipAfter) i += static_cast<int>(in.Get(2));  // those entries stay 0
  }
  if (in.Overrun()) return Fail(error, "the stream ends inside a table");
  if (!table.Build(lengths, symbols, 8)) return Fail(error, "a table's code lengths do not form a complete code");
  single = false;
  return true;
}

// The literal/length table, its lengths sent through the code-length code:
// symbols 3..18 are lengths 1..16, 0 is one zero, 1 is 3..18 zeros (four
// more bits), 2 is 20..531 zeros (nine more bits).
bool ReadSymbolTable(BitReader& in, const HuffmanDecoder& lengthCode, HuffmanDecoder& table, bool& single,
                     std::string& error) {
  const int count = static_cast<int>(in.Get(kSymbolCountBits));
  if (count == 0) {
    const int symbol = static_cast<int>(in.Get(kSymbolCountBits));
    if (in.Overrun()) return Fail(error, "the stream ends inside a table");
    if (symbol >= kSymbols) return Fail(error, "a single-code literal/length table names a symbol out of range");
    table.SetSingle(symbol);
    single = true;
    return true;
  }
  if (count > kSymbols) return Fail(error, "the literal/length table is longer than its alphabet");
  std::uint8_t lengths[kSymbols] = {};
  int i = 0;
  while (i < count) {
    const int t = lengthCode.Decode(in);
    if (t > 2) {
      lengths[i++] = static_cast<std::uint8_t>(t - 2);
      continue;
    }
    const int zeros = t == 0 ? 1 : t == 1 ? static_cast<int>(in.Get(4)) + 3 : static_cast<int>(in.Get(9)) + 20;
    if (zeros > kSymbols - i) return Fail(error, "a run of zero lengths runs past the literal/length table");
    i += zeros;
  }
  if (in.Overrun()) return Fail(error, "the stream ends inside a table");
  if (!table.Build(lengths, kSymbols, 12)) {
    return Fail(error, "the literal/length code lengths do not form a complete code");
  }
  single = false;
  return true;
}

}  // namespace

bool Lh5Decode(const std::uint8_t* stream, std::size_t size, std::size_t originalSize, std::vector<std::uint8_t>& out,
               std::size_t& consumed, std::string& error, std::vector<Lh5Block>* blocks) {
  out.clear();
  consumed = 0;
  error.clear();
  if (blocks != nullptr) blocks->clear();
  // The output is written in place up to `room`; a damaged size should not
  // make us claim gigabytes before the first code, so room beyond 16 MiB is
  // made only as the data comes.
  std::size_t room = std::min<std::size_t>(originalSize, std::size_t{1} << 24);
  out.resize(room);
  std::uint8_t* o = out.data();
  std::size_t made = 0;
  const auto makeRoom = [&](std::size_t needed) {
    room = std::min(originalSize, std::max(needed, room * 2));
    out.resize(room);
    o = out.data();
  };
  const auto fail = [&](const char* what) {
    out.resize(made);
    return Fail(error, what);
  };
  BitReader in(stream, size);
  HuffmanDecoder lengthCode;
  HuffmanDecoder symbolCode;
  HuffmanDecoder positionCode;
  std::uint32_t left = 0;
  while (made < originalSize) {
    if (left == 0) {
      Lh5Block block;
      block.codes = in.Get(16);
      if (in.Overrun()) return fail("the stream ends before the data is complete");
      if (block.codes == 0) return fail("a block holds no codes");
      // The tables are read through a copy: `in` itself is never handed to
      // another function, which keeps it in registers for the codes.
      BitReader tables = in;
      if (!ReadSmallTable(tables, kLengthSymbols, kLengthCountBits, kLengthTableSkipAfter, lengthCode,
                          block.singleLengthCode, error) ||
          !ReadSymbolTable(tables, lengthCode, symbolCode, block.singleSymbol, error) ||
          !ReadSmallTable(tables, kPositionClasses, kPositionCountBits, -1, positionCode, block.singlePosition,
                          error)) {
        out.resize(made);
        return false;
      }
      in = tables;
      left = block.codes;
      if (blocks != nullptr) blocks->push_back(block);
    }
    --left;
    in.Fill();  // enough for the whole code
    const int symbol = symbolCode.DecodeHeld(in);
    if (symbol < 256) {
      if (made == room) makeRoom(made + 1);
      o[made++] = static_cast<std::uint8_t>(symbol);
    } else {
      const std::size_t length = static_cast<std::size_t>(symbol - 253);
      const int j = positionCode.DecodeHeld(in);
      const std::size_t rest = j <= 1 ? static_cast<std::size_t>(j) : (std::size_t{1} << (j - 1)) + in.GetHeld(j - 1);
      const std::size_t distance = rest + 1;
      if (distance > made) return fail("a match reaches before the start of the data");
      if (length > originalSize - made) return fail("a match runs past the end of the data");
      if (made + length > room) makeRoom(made + length);
      const std::uint8_t* from = o + made - distance;
      std::uint8_t* to = o + made;
      if (distance >= 8 && made + length + 8 <= room) {
        // Eight bytes a step, each read from bytes already made; the last
        // step may write up to seven bytes past the match, into room that
        // the next codes write over.
        for (std::size_t k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
      } else {
        for (std::size_t k = 0; k < length; ++k) to[k] = from[k];  // overlapping: each byte may be one just made
      }
      made += length;
    }
    if (in.Overrun()) return fail("the stream ends before the data is complete");
  }
  if (left != 0) return fail("the last block holds more codes than the data needs");
  consumed = in.BytesUsed();
  return true;
}

}  // namespace vexillor::bios
