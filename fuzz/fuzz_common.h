// Shared pieces of the fuzz targets: a fresh workspace per input, and the
// properties every input must keep. A broken property aborts with a message,
// which libFuzzer reports as a crash and saves the input for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/codec.h"
#include "tests/support/script_host.h"

namespace vexillor::fuzzing {

[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Broken(what);
}

// Every input starts from the same workspace, so that a saved input
// reproduces what the run saw. Open BMP and Open EPA would leave older
// content in places; the targets only look at what they wrote themselves.
inline void FreshWorkspace() {
  InitBmpHeader();
  ClearPixelGrid();
  ClearEpa1();
  ClearEpa2();
  workspace.bmpStream.Clear();
  workspace.epaStream.Clear();
  workspace.codecFailed = false;
}

// The pixel grid as it is now, to compare with after a round trip.
inline std::vector<std::uint8_t> SnapshotGrid() {
  const auto* first = &workspace.PixelGrid[0][0];
  return std::vector<std::uint8_t>(first, first + sizeof workspace.PixelGrid);
}

// True when the grid's top-left width x height corner equals the snapshot's.
inline bool SameCorner(const std::vector<std::uint8_t>& before, int width, int height) {
  for (int y = 0; y < height; ++y) {
    if (std::memcmp(&before[static_cast<std::size_t>(y) * kMaxWidth], workspace.PixelGrid[y],
                    static_cast<std::size_t>(width)) != 0) {
      return false;
    }
  }
  return true;
}

// The rendering BmpFromPixels left in epaStream must be a loadable bitmap of
// the current size whose rows unpack to the grid they were packed from.
inline void CheckRendering(testing::ScriptHost& host) {
  const std::int32_t width = workspace.bmpImage.info.biWidth;
  const std::int32_t height = workspace.bmpImage.info.biHeight;
  const bool drawable = width > 0 && height > 0;
  Require(workspace.codecFailed == !drawable, "a rendering of a non-empty picture is refused, or of an empty one kept");
  Require(host.renderings > 0, "BmpFromPixels did not hand its rendering to the host");
  const std::size_t stride = drawable ? static_cast<std::size_t>((width + 7) / 8) * 4 : 0;
  const std::size_t expected = 118 + stride * static_cast<std::size_t>(drawable ? height : 0);
  Require(workspace.epaStream.Size() == expected, "rendering size differs from 118 + stride x height");
  Require(workspace.bmpImage.file.bfSize == expected, "bfSize of the rendering differs from its size");
  if (!drawable) return;

  // Unpack the rendering as Open BMP would and compare with the grid.
  const std::vector<std::uint8_t> grid = SnapshotGrid();
  const BmpImage savedBmp = workspace.bmpImage;
  workspace.bmpStream.Assign(workspace.epaStream.Data(), workspace.epaStream.Size());
  ReadBmpHeader();
  ReadBmpRows();
  BmpToPixels();
  const int columns = static_cast<int>(stride * 2 < kMaxWidth ? stride * 2 : kMaxWidth);
  Require(SameCorner(grid, columns, height), "the rendering does not unpack to the grid it was made from");
  std::memcpy(&workspace.PixelGrid[0][0], grid.data(), grid.size());
  workspace.bmpImage = savedBmp;
  workspace.bmpStream.Clear();
}

}  // namespace vexillor::fuzzing
