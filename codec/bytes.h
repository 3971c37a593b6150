// Little-endian field access for the file layouts.
#pragma once

#include <cstdint>

#include "codec/memory_stream.h"

namespace vexillor::bytes {

// Values are built and split one byte at a time, so neither host byte order nor alignment of p
// matters; the caller guarantees two or four accessible bytes.
inline std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Get32(const std::uint8_t* p) {
  // Each byte is widened before shifting; as a promoted int, a p[3] of 0x80 or more would not fit
  // after << 24.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(std::uint8_t* p, std::uint32_t v) {
  // The casts keep the low eight bits, so 0x12345678 is stored as 78 56 34 12.
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace vexillor::bytes
