// Fuzz target for the bitmap reader: the input is the file image in bmpStream,
// run through Open BMP's steps (header, acceptance rules, rows, unpacking) and
// then converted to EPA 2.0 and, when it fits, to EPA 1.0, as BMP->EPA would.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/epa2_256.h"
#include "fuzz/fuzz_common.h"

using namespace vexillor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshWorkspace();
  // A picture object's own check of the file, as the BMP panel would make it.
  (void)IsLoadableBitmap(data, size);

  // As an 8-bit bitmap of a 256-colour logo: read, or refused in one line;
  // what is read writes back to a bitmap that reads the same.
  {
    Epa2Logo256 logo;
    std::string why;
    if (ReadBitmap8(data, size, logo, why)) {
      fuzzing::Require(logo.pixels.size() == static_cast<std::size_t>(logo.width) * static_cast<std::size_t>(logo.height),
                       "an 8-bit bitmap read to another number of pixels");
      const std::vector<std::uint8_t> again = WriteBitmap8(logo);
      Epa2Logo256 back;
      fuzzing::Require(ReadBitmap8(again.data(), again.size(), back, why) && back.pixels == logo.pixels &&
                           std::memcmp(back.levels, logo.levels, sizeof logo.levels) == 0,
                       "an 8-bit bitmap that does not read back as written");
    } else {
      fuzzing::Require(!why.empty() && why.find('\n') == std::string::npos, "an 8-bit bitmap refused without one line");
    }
  }

  // bfReserved1 is read but never used, so its low byte chooses how the
  // user answers without changing what the codec sees of the picture.
  const std::uint8_t choice = size > 6 ? data[6] : 0;
  testing::ScriptHost host;
  host.disableMessages = (choice & 1) != 0;
  host.defaultAnswer = (choice & 2) != 0 ? MessageResult::No : MessageResult::Yes;

  workspace.bmpStream.Assign(data, size);
  workspace.codecFailed = false;
  ReadBmpHeader();
  if (!CheckBmpHeader("fuzz.bmp", host)) {
    fuzzing::Require(workspace.codecFailed && host.bmpResets == 1, "a refused bitmap did not reset the BMP side once");
    return 0;
  }
  const std::int32_t width = workspace.bmpImage.info.biWidth;
  const std::int32_t height = workspace.bmpImage.info.biHeight;
  fuzzing::Require(width >= 136 && width <= kMaxWidth && height >= 84 && height <= kMaxHeight,
                   "an accepted bitmap outside 136 x 84 .. 640 x 480");
  const bool fitsEpa1 = width <= 136 && height <= 126;
  fuzzing::Require(host.epa1Allowed == (fitsEpa1 ? 1 : 0), "the EPA 1.0 choice does not follow the size");

  ReadBmpRows();
  BmpToPixels();
  for (int y = 0; y < kMaxHeight; ++y) {
    for (int x = 0; x < kMaxWidth; ++x) {
      if (workspace.PixelGrid[y][x] > 15) fuzzing::Broken("BmpToPixels left an index above 15");
    }
  }

  // EPA 2.0 holds every accepted bitmap, and its planes give the grid back.
  const std::vector<std::uint8_t> grid = fuzzing::SnapshotGrid();
  ClearEpa2();
  Epa2FromPixels();
  MemoryStream epa2;
  WriteEpa2(epa2);
  const std::size_t planeBytes = (static_cast<std::size_t>(width) + 7) / 8;
  fuzzing::Require(epa2.Size() == 60 + 4 * planeBytes * static_cast<std::size_t>(height),
                   "WriteEpa2 size differs from 60 + 4 x B x height");
  Epa2ToPixels();
  fuzzing::Require(fuzzing::SameCorner(grid, kMaxWidth, kMaxHeight), "EPA 2.0 planes do not give the grid back");

  if (fitsEpa1) {
    ClearEpa1();
    Epa1FromPixels(host);
    if (!workspace.codecFailed) {
      const Epa1Image& epa = workspace.epa1Image;
      MemoryStream epa1;
      WriteEpa1(epa1);
      fuzzing::Require(epa1.Size() == 72 + 15 * static_cast<std::size_t>(epa.cellsAcross) * epa.cellsDown,
                       "WriteEpa1 size differs from 72 + 15 x A x D");
      // The cells draw the picture they were packed from.
      Epa1ToPixels();
      fuzzing::Require(fuzzing::SameCorner(grid, width, height), "the EPA 1.0 picture draws differently");
    } else {
      fuzzing::Require(host.epaResets == 1, "a two-colour refusal did not reset the EPA side once");
    }
  }
  return 0;
}
