// Fuzz target for the EPA 2.0 reader: the input is the file image in epaStream,
// run through Open EPA's steps (read, unpack, render), then saved again and
// packed back from the grid, as EPA->EPA and Save EPA would.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_common.h"

using namespace vexillor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshWorkspace();
  testing::ScriptHost host;
  host.defaultAnswer = MessageResult::Yes;

  workspace.epaStream.Assign(data, size);
  ClearEpa2();
  ReadEpa2FromStream("fuzz.epa", host);
  if (workspace.codecFailed) {
    fuzzing::Require(host.epaResets == 1, "a refused EPA 2.0 file did not reset the EPA side once");
    return 0;
  }
  const Epa2Image& epa = workspace.epa2Image;
  fuzzing::Require(epa.width <= kMaxWidth && epa.height <= kMaxHeight, "an EPA 2.0 record larger than the store");

  Epa2ToPixels();
  fuzzing::Require(workspace.bmpImage.info.biWidth == epa.width && workspace.bmpImage.info.biHeight == epa.height,
                   "Epa2ToPixels did not set the current size");
  BmpFromPixels(host);
  fuzzing::CheckRendering(host);

  // Saving reproduces the file's layout: as many bytes as the header asks
  // for, and every byte the file delivered in its place.
  MemoryStream saved;
  WriteEpa2(saved);
  const std::size_t planeBytes = (epa.width + 7u) / 8u;
  const std::size_t expected = 60 + 4 * planeBytes * epa.height;
  fuzzing::Require(saved.Size() == expected, "WriteEpa2 size differs from 60 + 4 x B x height");
  const std::size_t common = size < expected ? size : expected;
  fuzzing::Require(std::memcmp(saved.Data(), data, common) == 0, "WriteEpa2 does not reproduce the bytes read");

  // Packing the grid gives back every plane byte the record held.
  std::vector<std::uint8_t> planes(sizeof epa.planes);
  std::memcpy(planes.data(), epa.planes, planes.size());
  ClearEpa2();
  Epa2FromPixels();
  fuzzing::Require(std::memcmp(planes.data(), epa.planes, planes.size()) == 0,
                   "Epa2FromPixels does not give back the planes Epa2ToPixels unpacked");
  MemoryStream packed;
  WriteEpa2(packed);
  fuzzing::Require(packed.Size() == expected, "the repacked picture saves to a different size");
  return 0;
}
