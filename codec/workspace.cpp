#include "codec/workspace.h"

#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vexillor {

ImageWorkspace workspace;

namespace {

// A conversion touches about a megabyte of the workspace for the first time:
// some 230 small pages, each a page fault of its own, and on virtual machines
// a fault costs 10-20 us, more than all the conversion passes together. The
// buffers therefore fill whole 2 MiB blocks on their own (the alignment of
// PixelGrid) and the system is asked to back them with huge pages, which
// brings them in with one fault. Asked at start-up, right after the
// workspace is constructed (which writes only the members before the
// buffers) and before any pass touches them: a block that already holds a
// small page stays on small pages. Where huge pages are off this changes
// nothing.
bool AdviseHugePages() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  auto* first = reinterpret_cast<char*>(&workspace.PixelGrid);
  auto* end = reinterpret_cast<char*>(&workspace) + sizeof workspace;
  return madvise(first, static_cast<std::size_t>(end - first), MADV_HUGEPAGE) == 0;
#else
  return false;
#endif
}

const bool hugePagesAdvised = AdviseHugePages();

}  // namespace

const RgbColor DefaultPalette[16] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

void ClearPixelGrid() {
  std::memset(workspace.WorkingPalette, 0, sizeof workspace.WorkingPalette);
  std::memset(workspace.PixelGrid, 0, sizeof workspace.PixelGrid);
}

void InitBmpHeader() {
  BmpImage& bmp = workspace.bmpImage;
  bmp.file = BmpFileHeader{0x4D42, 0, 0, 0, 0};
  bmp.info = BmpInfoHeader{40, 0, 0, 1, 4, 0, 0, 2835, 2835, 0, 0};
  for (int i = 0; i < 16; ++i) {
    bmp.palette[i][0] = DefaultPalette[i].blue;
    bmp.palette[i][1] = DefaultPalette[i].green;
    bmp.palette[i][2] = DefaultPalette[i].red;
    bmp.palette[i][3] = 0;
  }
  std::memset(bmp.rows, 0, sizeof bmp.rows);
}

}  // namespace vexillor
