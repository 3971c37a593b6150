#include "bios/boot_screen.h"

#include <string>

namespace vexillor::bios {
namespace {

using fit::BootScreen;

bool Has(const std::vector<std::uint8_t>& code, const char* text) {
  return FindText(code.data(), code.size(), text) != code.size();
}

}  // namespace

const Module* ShownModuleOfType(const AwardImage& image, std::uint16_t type) {
  const Module* shown = nullptr;
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    for (const Module& m : *members) {
      if (m.type == type && (shown == nullptr || m.offset > shown->offset)) shown = &m;
    }
  }
  return shown;
}

int CountModulesOfType(const AwardImage& image, std::uint16_t type) {
  int count = 0;
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    for (const Module& m : *members) count += m.type == type ? 1 : 0;
  }
  return count;
}

fit::BootScreen ReadBootScreen(const AwardImage& image, const std::vector<std::uint8_t>& code) {
  BootScreen screen;
  (void)image;
  if (code.empty()) {
    screen.assumed.push_back("the POST corner at x 480, as most builds: the system BIOS could not be read");
    return screen;
  }
  (void)Has;
  screen.assumed.push_back("the POST corner at x 480, as most builds");
  return screen;
}

}  // namespace vexillor::bios
