// An 8 x 8 bit matrix held in a 64-bit word, row i in byte i.
#pragma once

#include <cstdint>

namespace vexillor {

// Exchanges the bits of `x` that `mask` selects with the bits `shift` places
// above them.
__attribute__((always_inline)) inline std::uint64_t DeltaSwap(std::uint64_t x, std::uint64_t mask, int shift) {
  const std::uint64_t t = ((x >> shift) ^ x) & mask;
  return x ^ t ^ (t << shift);
}

// The first two of the transpose's three exchanges of bit blocks (Hacker's
// Delight 7-3): they move bits only within bytes 0..3 and within bytes 4..7.
__attribute__((always_inline)) inline std::uint64_t TransposeHalves(std::uint64_t x) {
  x = DeltaSwap(x, 0x00AA00AA00AA00AAull, 7);
  return DeltaSwap(x, 0x0000CCCC0000CCCCull, 14);
}

// Transposes the matrix: bit j of byte i goes to bit i of byte j, so bit
// 7 - x of byte i goes to bit i of byte 7 - x. Its own inverse. Plain 64-bit
// arithmetic, which AVX2 and AVX-512 run several words at a time.
__attribute__((always_inline)) inline std::uint64_t TransposeBits8x8(std::uint64_t x) {
  return DeltaSwap(TransposeHalves(x), 0x00000000F0F0F0F0ull, 28);
}

// The transpose of a matrix whose bytes 4..7 are zero: the last exchange then
// only moves bits up.
__attribute__((always_inline)) inline std::uint64_t TransposeBits8x8LowRows(std::uint64_t x) {
  x = TransposeHalves(x);
  return (x & 0x0F0F0F0Full) | ((x & 0xF0F0F0F0ull) << 28);
}

// Bytes 0..3 of the transpose (the rest left as they fall): the last
// exchange need not move bits up.
__attribute__((always_inline)) inline std::uint64_t TransposeBits8x8ToLowRows(std::uint64_t x) {
  x = TransposeHalves(x);
  return x ^ (((x >> 28) ^ x) & 0x00000000F0F0F0F0ull);
}

}  // namespace vexillor
