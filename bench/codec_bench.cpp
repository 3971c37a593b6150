// Timings of the codec's picture passes, each beside a memcpy of as many bytes
// as the pass moves (the larger of what it reads and what it writes), so that
// bench/run-bench.sh can report how far each pass is from plain copying.
// Every benchmark reports those bytes per iteration (the counter "bytes")
// and sets bytes processed from it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/codec.h"
#include "codec/vector_width.h"
#include "tests/support/script_host.h"

namespace {

using namespace vexillor;

constexpr std::int64_t kGridBytes = sizeof workspace.PixelGrid;                   // 307,200
constexpr std::int64_t kRenderingBytes = 118 + (kMaxWidth / 2) * kMaxHeight;      // 153,718: the 4-bit file image
constexpr std::int64_t kEpa1GridBytes = 136 * 126;                               // 17,136: the grid a logo covers

// A fixed pseudo-random sequence, so every run times the same pictures.
class Noise {
 public:
  std::uint8_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint8_t>(state_ >> 56);
  }

 private:
  std::uint64_t state_ = 0x5EED;
};

void FillGrid(int width, int height) {
  Noise noise;
  for (int y = 0; y < kMaxHeight; ++y) {
    for (int x = 0; x < kMaxWidth; ++x) workspace.PixelGrid[y][x] = noise.Next() & 0x0F;
  }
  workspace.bmpImage.info.biWidth = width;
  workspace.bmpImage.info.biHeight = height;
}

// `logoRows`: the pass reads or writes the 136 x 126 corner of the grid, to be
// set beside BM_MemcpyLogoRows rather than a copy of one contiguous block.
void Report(benchmark::State& state, std::int64_t bytes, bool logoRows = false) {
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["bytes"] = static_cast<double>(bytes);
  if (logoRows) state.counters["logo_rows"] = 1;
}

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> source(size, 0x5A), target(size);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  Report(state, state.range(0));
}
BENCHMARK(BM_Memcpy)->Arg(kGridBytes)->Arg(kEpa1GridBytes);

// The EPA 1.0 passes read or write the 136 x 126 corner of the grid: 126
// rows of 136 bytes, 640 bytes apart. Copying exactly those bytes as they lie
// is the plain-copy floor of such a pass.
void BM_MemcpyLogoRows(benchmark::State& state) {
  std::vector<std::uint8_t> source(kGridBytes, 0x5A), target(kGridBytes);
  for (auto _ : state) {
    for (int y = 0; y < 126; ++y) std::memcpy(&target[y * kMaxWidth], &source[y * kMaxWidth], 136);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  Report(state, kEpa1GridBytes);
}
BENCHMARK(BM_MemcpyLogoRows);

// EPA 2.0 planes -> the whole grid.
void BM_Epa2ToPixels(benchmark::State& state) {
  FillGrid(kMaxWidth, kMaxHeight);
  ClearEpa2();
  Epa2FromPixels();
  for (auto _ : state) {
    Epa2ToPixels();
    benchmark::DoNotOptimize(&workspace.PixelGrid);
    benchmark::ClobberMemory();
  }
  Report(state, kGridBytes);
}
BENCHMARK(BM_Epa2ToPixels);

// The whole grid -> EPA 2.0 planes (and the 48 palette bytes); counted by
// the grid it reads.
void BM_Epa2FromPixels(benchmark::State& state) {
  FillGrid(kMaxWidth, kMaxHeight);
  ClearEpa2();
  for (auto _ : state) {
    Epa2FromPixels();
    benchmark::DoNotOptimize(&workspace.epa2Image);
    benchmark::ClobberMemory();
  }
  Report(state, kGridBytes);
}
BENCHMARK(BM_Epa2FromPixels);

// Bitmap record rows -> the whole grid.
void BM_BmpToPixels(benchmark::State& state) {
  Noise noise;
  for (auto& row : workspace.bmpImage.rows) {
    for (auto& byte : row) byte = noise.Next();
  }
  for (auto _ : state) {
    BmpToPixels();
    benchmark::DoNotOptimize(&workspace.PixelGrid);
    benchmark::ClobberMemory();
  }
  Report(state, kGridBytes);
}
BENCHMARK(BM_BmpToPixels);

// The whole operation: grid -> record rows, the 640 x 480 file image written
// into epaStream, and the host's check of it (a header test in ScriptHost).
// Counted by the grid it reads (it writes the rows and the 153,718 bytes of
// the file image, about as much).
void BM_BmpFromPixels(benchmark::State& state) {
  InitBmpHeader();
  FillGrid(kMaxWidth, kMaxHeight);
  testing::ScriptHost host;
  for (auto _ : state) {
    BmpFromPixels(host);
    benchmark::DoNotOptimize(workspace.epaStream.Data());
    benchmark::ClobberMemory();
  }
  if (workspace.codecFailed || static_cast<std::int64_t>(workspace.epaStream.Size()) != kRenderingBytes) {
    state.SkipWithError("BmpFromPixels did not produce the 640 x 480 rendering");
  }
  Report(state, kGridBytes);
}
BENCHMARK(BM_BmpFromPixels);

// Open BMP's reading of a 640 x 480 4-bit bitmap already in bmpStream:
// palette and rows into the record, then the whole grid.
void BM_ReadBmpRowsToPixels(benchmark::State& state) {
  InitBmpHeader();
  FillGrid(kMaxWidth, kMaxHeight);
  testing::ScriptHost host;
  BmpFromPixels(host);
  workspace.bmpStream.Assign(workspace.epaStream.Data(), workspace.epaStream.Size());
  InitBmpHeader();
  ReadBmpHeader();
  if (workspace.bmpImage.info.biWidth != kMaxWidth || workspace.bmpImage.info.biHeight != kMaxHeight) {
    state.SkipWithError("the 640 x 480 bitmap was not built");
  }
  for (auto _ : state) {
    ReadBmpRows();
    BmpToPixels();
    benchmark::DoNotOptimize(&workspace.PixelGrid);
    benchmark::ClobberMemory();
  }
  Report(state, kGridBytes);
}
BENCHMARK(BM_ReadBmpRowsToPixels);

// 136 x 126 under the two-colour rule: every cell black plus one colour.
void BM_Epa1FromPixels(benchmark::State& state) {
  std::memset(workspace.PixelGrid, 0, sizeof workspace.PixelGrid);
  Noise noise;
  for (int y = 0; y < 126; ++y) {
    for (int x = 0; x < 136; ++x) {
      const int cell = x / 8 + 17 * (y / 14);
      workspace.PixelGrid[y][x] = (noise.Next() & 1) ? static_cast<std::uint8_t>(1 + cell % 15) : 0;
    }
  }
  workspace.bmpImage.info.biWidth = 136;
  workspace.bmpImage.info.biHeight = 126;
  testing::ScriptHost host;
  for (auto _ : state) {
    ClearEpa1();  // the packing only sets glyph bits
    Epa1FromPixels(host);
    benchmark::DoNotOptimize(&workspace.epa1Image);
    benchmark::ClobberMemory();
  }
  if (workspace.codecFailed) state.SkipWithError("the two-colour picture was refused");
  Report(state, kEpa1GridBytes, true);
}
BENCHMARK(BM_Epa1FromPixels);

// A 17 x 9 cell record -> the 136 x 126 grid it covers.
void BM_Epa1ToPixels(benchmark::State& state) {
  Noise noise;
  ClearEpa1();
  workspace.epa1Image.cellsAcross = 17;
  workspace.epa1Image.cellsDown = 9;
  for (auto& row : workspace.epa1Image.attributes)
    for (auto& attribute : row) attribute = noise.Next() & 0x7F;
  for (auto& row : workspace.epa1Image.glyphs)
    for (auto& cell : row)
      for (auto& line : cell) line = noise.Next();
  for (auto _ : state) {
    Epa1ToPixels();
    benchmark::DoNotOptimize(&workspace.PixelGrid);
    benchmark::ClobberMemory();
  }
  Report(state, kEpa1GridBytes, true);
}
BENCHMARK(BM_Epa1ToPixels);

}  // namespace

// VEXILLOR_VECTOR_WIDTH=baseline|avx2 times the narrower copies of the passes
// on a processor that has wider ones (never above what it has).
int main(int argc, char** argv) {
  if (const char* width = std::getenv("VEXILLOR_VECTOR_WIDTH")) {
    const vexillor::VectorWidth wanted = std::strcmp(width, "baseline") == 0 ? vexillor::VectorWidth::Baseline
                                         : std::strcmp(width, "avx2") == 0   ? vexillor::VectorWidth::Avx2
                                                                             : vexillor::VectorWidth::Avx512;
    if (wanted < vexillor::DetectVectorWidth()) vexillor::ChosenVectorWidth() = wanted;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
