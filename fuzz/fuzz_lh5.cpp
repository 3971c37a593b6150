// Fuzz target for the -lh5- decoder: the first four bytes give the size the
// data must have (little-endian, folded into 0..16 KiB), the rest is the
// stream. A refusal must say why in one line; what is accepted must have
// exactly that size, must decode alike from the bytes it said it used, and
// its first 2 KiB must come back from our own encoder (the encoder tries
// many parses of small inputs; more would slow the fuzzing to a crawl).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bios/lh5.h"

namespace {

constexpr std::size_t kMaxOriginal = 16 * 1024;
constexpr std::size_t kRoundTrip = 2 * 1024;

void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexillor::bios;
  if (size < 4) return 0;
  const std::uint32_t declared =
      static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16) | static_cast<std::uint32_t>(data[3]) << 24;
  const std::size_t original = declared % (kMaxOriginal + 1);
  const std::uint8_t* stream = data + 4;
  const std::size_t streamSize = size - 4;

  std::vector<std::uint8_t> out;
  std::size_t consumed = 0;
  std::string error;
  std::vector<Lh5Block> blocks;
  if (!Lh5Decode(stream, streamSize, original, out, consumed, error, &blocks)) {
    Require(!error.empty(), "a refusal without a message");
    Require(error.find('\n') == std::string::npos, "a refusal message of more than one line");
    Require(out.size() <= original, "a refused stream wrote past the size asked for");
    return 0;
  }
  Require(error.empty(), "an accepted stream with an error message");
  Require(out.size() == original, "an accepted stream of another size than asked for");
  Require(consumed <= streamSize, "more bytes used than the stream has");
  Require(original == 0 || !blocks.empty(), "data decoded without a block");
  for (const Lh5Block& b : blocks) Require(b.codes > 0, "a block of no codes accepted");

  // The bytes it says it used are all it needs.
  std::vector<std::uint8_t> again;
  std::size_t consumedAgain = 0;
  Require(Lh5Decode(stream, consumed, original, again, consumedAgain, error),
          "the stream cut to the bytes it used is refused");
  Require(again == out && consumedAgain == consumed, "the stream cut to the bytes it used decodes otherwise");

  // Our encoder takes whatever the decoder gave back.
  out.resize(std::min(out.size(), kRoundTrip));
  const std::vector<std::uint8_t> encoded = Lh5Encode(out.data(), out.size());
  Require(Lh5Decode(encoded.data(), encoded.size(), out.size(), again, consumedAgain, error),
          "our own stream of the decoded data is refused");
  Require(again == out, "our own stream decodes to other data");
  Require(consumedAgain == encoded.size(), "our own stream has bytes to spare");
  return 0;
}
