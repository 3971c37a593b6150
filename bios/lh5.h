// The "-lh5-" streams inside Award BIOS images: LZSS over an 8 KiB window
// with static Huffman codes sent per block, the way LHA stores its members.
// Only the stream itself lives here; the archive header around it and where
// the modules sit in an image are the BIOS layer's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexillor::bios {

// What one block of a stream holds, for callers (and tests) that want to see
// how a stream is laid out without decoding it themselves.
struct Lh5Block {
  std::uint32_t codes = 0;        // literals and matches, the block's 16-bit count
  bool singleLengthCode = false;  // the code-length table is given as one code
  bool singleSymbol = false;      // the literal/length table is one code
  bool singlePosition = false;    // the position table is one code
};

// Compresses `size` bytes into the shortest -lh5- stream the encoder finds
// (no archive header; parsed by cost in rounds, a few hundred KiB a second).
// The output is the same for the same input, uses every byte it holds, and
// never refers to anything before the start of the data. No input gives an
// empty stream.
std::vector<std::uint8_t> Lh5Encode(const std::uint8_t* data, std::size_t size);

// Decodes a stream of `size` bytes that must yield exactly `originalSize`
// bytes into `out`. On a damaged stream (a bad table, a code out of range, a
// match reaching before the start or past the end, a block that still holds
// codes when the data is complete, running out of input) it returns false
// with a one-line `error`; it never reads or writes outside its buffers.
// `consumed` is the number of stream bytes used (the last one counted whole);
// fewer than `size` means the stream has bytes to spare after its end.
// `blocks`, when given, receives the layout of every block read.
bool Lh5Decode(const std::uint8_t* stream, std::size_t size, std::size_t originalSize, std::vector<std::uint8_t>& out,
               std::size_t& consumed, std::string& error, std::vector<Lh5Block>* blocks = nullptr);

}  // namespace vexillor::bios
