// The -lh5- codec on files, for bench/lh5-bench.py: compresses or expands one
// file and prints the best time of a few runs, measured around the call
// alone (reading and writing the files are not counted).
//
//   lh5_tool encode IN OUT [RUNS]        prints "bytes N ms T"
//   lh5_tool decode IN SIZE OUT [RUNS]   prints "bytes N us T"  (SIZE: the original size)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bios/lh5.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Load(const char* path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool Save(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int Usage() {
  std::fprintf(stderr, "usage: lh5_tool encode IN OUT [RUNS] | lh5_tool decode IN SIZE OUT [RUNS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string mode = argv[1];
  std::vector<std::uint8_t> in;
  if (!Load(argv[2], in)) {
    std::fprintf(stderr, "lh5_tool: cannot read %s\n", argv[2]);
    return 1;
  }
  if (mode == "encode" && argc <= 5) {
    const int runs = argc == 5 ? std::max(1, std::atoi(argv[4])) : 1;
    std::vector<std::uint8_t> stream;
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
      const auto start = Clock::now();
      stream = vexillor::bios::Lh5Encode(in.data(), in.size());
      best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (!Save(argv[3], stream)) return 1;
    std::printf("bytes %zu ms %.3f\n", stream.size(), best);
    return 0;
  }
  if (mode == "decode" && argc >= 5 && argc <= 6) {
    const std::size_t size = static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10));
    const int runs = argc == 6 ? std::max(1, std::atoi(argv[5])) : 1;
    std::vector<std::uint8_t> out;
    std::size_t consumed = 0;
    std::string error;
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
      const auto start = Clock::now();
      const bool ok = vexillor::bios::Lh5Decode(in.data(), in.size(), size, out, consumed, error);
      best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (!ok) {
        std::fprintf(stderr, "lh5_tool: %s: %s\n", argv[2], error.c_str());
        return 1;
      }
    }
    if (!Save(argv[4], out)) return 1;
    std::printf("bytes %zu us %.1f\n", out.size(), best);
    return 0;
  }
  return Usage();
}
