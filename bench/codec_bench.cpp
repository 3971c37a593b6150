// Timings of the codec's picture passes, each beside a memcpy of as many bytes
// as the pass produces, so that bench/run-bench.sh can report how far each
// pass is from plain copying. Every benchmark reports the bytes it produces
// per iteration (the counter "out_bytes") and sets bytes processed from it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/codec.h"
#include "tests/support/script_host.h"

namespace {

using namespace vexillor;

constexpr std::int64_t kGridBytes = sizeof workspace.PixelGrid;                   // 307,200
constexpr std::int64_t kPlaneBytes = sizeof workspace.epa2Image.planes;           // 153,600
constexpr std::int64_t kRenderingBytes = 118 + (kMaxWidth / 2) * kMaxHeight;      // 153,718: the 4-bit file image
constexpr std::int64_t kEpa1RecordBytes = 2 + sizeof workspace.epa1Image.attributes +
                                          sizeof workspace.epa1Image.glyphs;     // 2,297: sizes, attributes, glyphs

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

void Report(benchmark::State& state, std::int64_t outBytes) {
  state.SetBytesProcessed(state.iterations() * outBytes);
  state.counters["out_bytes"] = static_cast<double>(outBytes);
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
BENCHMARK(BM_Memcpy)->Arg(kGridBytes)->Arg(kPlaneBytes)->Arg(kRenderingBytes)->Arg(kEpa1RecordBytes);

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

// The whole grid -> EPA 2.0 planes (and the 48 palette bytes).
void BM_Epa2FromPixels(benchmark::State& state) {
  FillGrid(kMaxWidth, kMaxHeight);
  ClearEpa2();
  for (auto _ : state) {
    Epa2FromPixels();
    benchmark::DoNotOptimize(&workspace.epa2Image);
    benchmark::ClobberMemory();
  }
  Report(state, kPlaneBytes);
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
// Counted against the 153,718 bytes of the file image.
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
  Report(state, kRenderingBytes);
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
  Report(state, kEpa1RecordBytes);
}
BENCHMARK(BM_Epa1FromPixels);

}  // namespace

BENCHMARK_MAIN();
