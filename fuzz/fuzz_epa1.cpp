// Fuzz target for the EPA 1.0 reader: the input is the file image in epaStream,
// run through Open EPA's steps (read, unpack, render), then saved again and
// packed back from the grid under the two-colour rule.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_common.h"

using namespace vexillor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshWorkspace();
  testing::ScriptHost host;
  host.defaultAnswer = MessageResult::Yes;  // load implausible files anyway: the deeper path

  workspace.epaStream.Assign(data, size);
  ClearEpa1();
  ReadEpa1FromStream("fuzz.epa", host);
  if (workspace.codecFailed) return 0;
  const Epa1Image& epa = workspace.epa1Image;
  fuzzing::Require(epa.cellsAcross == kEpa1MaxAcross && epa.cellsDown >= 6 && epa.cellsDown <= kEpa1MaxDown,
                   "an EPA 1.0 record outside 17 x 6..9 cells after reading");
  // A question was asked exactly when the header was not plausible.
  const bool plausible = size >= 2 && data[0] == 17 && data[1] >= 6 && data[1] <= 9;
  fuzzing::Require(host.shown.size() == (plausible ? 0u : 1u), "the implausible-header question was (not) asked");

  Epa1ToPixels();
  const int width = epa.cellsAcross * kEpa1CellWidth;
  const int height = epa.cellsDown * kEpa1CellHeight;
  fuzzing::Require(workspace.bmpImage.info.biWidth == width && workspace.bmpImage.info.biHeight == height,
                   "Epa1ToPixels did not set the current size");
  BmpFromPixels(host);
  fuzzing::CheckRendering(host);

  // Saving writes the size, the cells as read and the fixed trailer.
  MemoryStream saved;
  WriteEpa1(saved);
  const std::size_t cells = static_cast<std::size_t>(epa.cellsAcross) * epa.cellsDown;
  const std::size_t expected = 72 + 15 * cells;
  fuzzing::Require(saved.Size() == expected, "WriteEpa1 size differs from 72 + 15 x A x D");
  fuzzing::Require(saved.Data()[0] == epa.cellsAcross && saved.Data()[1] == epa.cellsDown,
                   "WriteEpa1 header differs from the record");
  const std::size_t body = 15 * cells;
  const std::size_t delivered = size > 2 ? (size - 2 < body ? size - 2 : body) : 0;
  fuzzing::Require(std::memcmp(saved.Data() + 2, data + 2, delivered) == 0, "WriteEpa1 does not reproduce the cells read");
  fuzzing::Require(std::memcmp(saved.Data() + 2 + body, Epa1Trailer, kEpa1TrailerSize) == 0,
                   "WriteEpa1 does not end with the trailer");

  // Packing the grid back: when the two-colour rule holds, the new record
  // must draw exactly the picture it was packed from.
  const std::vector<std::uint8_t> grid = fuzzing::SnapshotGrid();
  ClearEpa1();
  Epa1FromPixels(host);
  if (workspace.codecFailed) return 0;
  fuzzing::Require(epa.cellsAcross * kEpa1CellWidth == width && epa.cellsDown * kEpa1CellHeight == height,
                   "Epa1FromPixels changed the picture size");
  for (int r = 0; r < epa.cellsDown; ++r) {
    for (int c = 0; c < epa.cellsAcross; ++c) {
      fuzzing::Require((epa.attributes[r][c] >> 4) < 8, "Epa1FromPixels wrote a bright background");
    }
  }
  MemoryStream packed;
  WriteEpa1(packed);
  fuzzing::Require(packed.Size() == expected, "the repacked picture saves to a different size");
  Epa1ToPixels();
  fuzzing::Require(fuzzing::SameCorner(grid, width, height), "the repacked EPA 1.0 picture draws differently");
  return 0;
}
