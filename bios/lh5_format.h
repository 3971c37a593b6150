// What the encoder and the decoder of -lh5- streams share: the numbers of
// the layout and how a match's distance is sent. The layout:
//
//   block*     each block: a 16-bit count of codes, three tables, the codes
//   tables     the code-length code (19 symbols), the literal/length code
//              (510 symbols: 256 bytes, then match lengths 3..256) described
//              through the code-length code, the position code (14 symbols)
//   a match    its length symbol, then the position class j of distance-1
//              (0 for 0, else the bit length), then j-1 low bits of it
//
// Bits go most significant first; Huffman codes are canonical (shorter codes
// first, equal lengths in symbol order) and at most 16 bits long. A table
// whose count is 0 names its one symbol instead, which then takes no bits.
#pragma once

#include <cstdint>

// The few steps done for every byte or code stay in the loop that does
// them (LH5_HOT); rare ones stay out of it (LH5_COLD).
#if defined(__GNUC__)
#define LH5_HOT inline __attribute__((always_inline))
#define LH5_COLD __attribute__((noinline))
#else
#define LH5_HOT inline
#define LH5_COLD
#endif

namespace vexillor::bios::lh5 {

constexpr int kDictionaryBits = 13;
constexpr std::uint32_t kWindow = 1u << kDictionaryBits;  // the farthest distance, 8192
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr int kSymbols = 256 + kMaxMatch - kMinMatch + 1;  // NC, 510
constexpr int kPositionClasses = kDictionaryBits + 1;      // NP, 14
constexpr int kLengthSymbols = 19;                         // NT: lengths 1..16 and three runs of zeros
constexpr int kSymbolCountBits = 9;
constexpr int kPositionCountBits = 4;
constexpr int kLengthCountBits = 5;
constexpr int kMaxCodeBits = 16;
constexpr std::uint32_t kMaxBlockCodes = 65535;
// In the code-length table the count of zero entries after the third entry
// is sent in two bits (the entries for runs of zeros are rarely all used).
constexpr int kLengthTableSkipAfter = 3;

inline int BitLength(std::uint32_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Position class of a distance (1..8192): the bit length of distance-1.
inline int PositionClass(std::uint32_t distance) {
#if defined(__GNUC__)
  const std::uint32_t p = distance - 1;
  return p == 0 ? 0 : 32 - __builtin_clz(p);
#else
  return BitLength(distance - 1);
#endif
}

inline int ExtraBits(int positionClass) { return positionClass > 1 ? positionClass - 1 : 0; }

}  // namespace vexillor::bios::lh5
