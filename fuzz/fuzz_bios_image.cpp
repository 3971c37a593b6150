// Fuzz target for the BIOS image reader and the logo replacement. Whole
// images are too large to mutate blindly, so the input is a list of changes
// to one of three sound images made here (the system BIOS first in the chain,
// at a fixed place, or the chain from 0x20000 of 512 KiB i815-era images):
// four bytes a change, the first choosing whether the place is counted from
// the start of a module's header or of the image.
// Whatever the reader accepts must unpack without harm; a logo replaced in an
// image whose modules all unpack must pass the read-back check. The input's
// own bytes are also read as a system BIOS's code for what its boot screen
// is: any bytes give a screen within its bounds and one-line findings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bios/award_image.h"
#include "bios/boot_screen.h"
#include "tests/support/award_images.h"

namespace {

void Require(bool holds, const char* what, const std::string& detail = "") {
  if (!holds) {
    std::fprintf(stderr, "fuzz property broken: %s %s\n", what, detail.c_str());
    std::abort();
  }
}

const std::vector<std::uint8_t>& BaseImage(std::uint8_t choice) {
  static const std::vector<std::uint8_t> first = vexillor::fixtures::AwardImageBytes(
      vexillor::fixtures::SystemFirstImage(vexillor::fixtures::LogoLike(1602, 1)));
  static const std::vector<std::uint8_t> fixed = vexillor::fixtures::AwardImageBytes(
      vexillor::fixtures::SystemFixedImage(vexillor::fixtures::LogoLike(5772, 2)));
  static const std::vector<std::uint8_t> i815 = vexillor::fixtures::AwardImageBytes(
      vexillor::fixtures::ChainAt128KiBImage(vexillor::fixtures::LogoLike(5772, 3)));
  static const std::vector<std::uint8_t> group = vexillor::fixtures::AwardImageBytes(
      vexillor::fixtures::FixedGroupImage(vexillor::fixtures::LogoLike(5772, 4)));
  switch (choice % 4) {
    case 0: return first;
    case 1: return fixed;
    case 2: return i815;
    default: return group;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexillor::bios;
  if (size < 1) return 0;
  const std::vector<std::uint8_t>& base = BaseImage(data[0]);
  std::vector<std::uint8_t> bytes = base;
  AwardImage sound;
  std::string error;
  Require(ReadAwardImage(base, sound, error), "the sound image is refused", error);

  std::vector<std::size_t> starts;
  for (const Module& m : sound.chain) starts.push_back(m.offset);
  for (const Module& m : sound.fixedMembers) starts.push_back(m.offset);
  for (std::size_t i = 1; i + 4 <= size; i += 4) {
    const std::uint8_t choose = data[i];
    const std::size_t within = static_cast<std::size_t>(data[i + 1]) | static_cast<std::size_t>(data[i + 2]) << 8;
    const std::size_t at = (choose & 0x80) ? starts[choose % starts.size()] + (within & 0x3F) : within * 4;
    bytes[at % bytes.size()] = data[i + 3];
  }

  const vexillor::fit::BootScreen screen = ReadBootScreen(sound, std::vector<std::uint8_t>(data, data + size));
  Require(screen.epa1Left >= 0 && screen.epa1Left < 640 && screen.epa2Left >= 0 && screen.epa2Left <= 640,
          "a corner off the screen");
  Require(screen.epa2Rows == 464 || screen.epa2Rows == 480, "rows other than 464 or 480");
  for (const auto& finding : screen.findings) {
    Require(!finding.text.empty() && finding.text.find('\n') == std::string::npos, "a finding not of one line");
  }

  AwardImage image;
  if (!ReadAwardImage(bytes, image, error)) {
    Require(!error.empty() && error.find('\n') == std::string::npos, "a refusal without one line", error);
    return 0;
  }
  Require(image.chainEnd <= image.freeEnd && image.freeEnd <= bytes.size(), "a free area out of order");
  bool allUnpack = true;
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    for (const Module& m : *members) {
      Require(m.Next() <= bytes.size(), "a member past the end of the image");
      std::vector<std::uint8_t> out;
      if (!UnpackModule(image, m, out, error)) {
        allUnpack = false;
      } else {
        Require(out.size() == m.originalSize, "a module unpacked to another size than its header says");
      }
    }
  }
  CheckSums(image);

  // The POST logo, in the chain or at a fixed place.
  const Module* logo = nullptr;
  MemberAt place(0);
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    for (std::size_t i = 0; i < members->size() && logo == nullptr; ++i) {
      if ((*members)[i].type != kPostLogoType) continue;
      logo = &(*members)[i];
      place = MemberAt(i, members == &image.fixedMembers);
    }
  }
  if (!allUnpack || logo == nullptr) return 0;
  const std::vector<std::uint8_t> content = vexillor::fixtures::LogoLike(1602 + (size % 4096), static_cast<std::uint32_t>(size));
  std::vector<std::uint8_t> after;
  if (!ReplaceMember(image, place, content, after, error)) {
    Require(error.find(place.fixed ? "longer than the room its fixed place" : "longer than the free area") !=
                std::string::npos,
            "a replacement refused for no room reason", error);
    return 0;
  }
  const std::string differs = VerifyReplacement(image, place, content, after);
  Require(differs.empty(), "a replacement that fails its own read-back:", differs);
  return 0;
}
