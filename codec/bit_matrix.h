// An 8 x 8 bit matrix held in a 64-bit word, row i in byte i.
#pragma once

#include <cstdint>

namespace vexillor {

// Transposes the matrix: bit j of byte i goes to bit i of byte j, so bit
// 7 - x of byte i goes to bit i of byte 7 - x. Three exchanges of bit blocks
// (Hacker's Delight 7-3), its own inverse. Plain 64-bit arithmetic, which AVX2
// and AVX-512 run several words at a time.
__attribute__((always_inline)) inline std::uint64_t TransposeBits8x8(std::uint64_t x) {
  x = (x & 0xAA55AA55AA55AA55ull) | ((x & 0x00AA00AA00AA00AAull) << 7) | ((x >> 7) & 0x00AA00AA00AA00AAull);
  x = (x & 0xCCCC3333CCCC3333ull) | ((x & 0x0000CCCC0000CCCCull) << 14) | ((x >> 14) & 0x0000CCCC0000CCCCull);
  x = (x & 0xF0F0F0F00F0F0F0Full) | ((x & 0x00000000F0F0F0F0ull) << 28) | ((x >> 28) & 0x00000000F0F0F0F0ull);
  return x;
}

}  // namespace vexillor
