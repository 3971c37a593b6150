// What the BIOS of an image draws: which logo module it shows, where, and on
// what screen, read from the image itself (the system BIOS's code and texts).
// Builds differ in ways that neither the version text nor the date tells, so
// each rule here looks at what the code that draws the logo does.
#pragma once

#include <cstdint>
#include <vector>

#include "bios/award_image.h"
#include "fit/boot_screen.h"

namespace vexillor::bios {

// The boot screen of `image` as far as it tells; `code` is its unpacked
// system BIOS (empty when it has none or it did not unpack: then everything
// is assumed, and said so).
fit::BootScreen ReadBootScreen(const AwardImage& image, const std::vector<std::uint8_t>& code);

// Of the members of `type` (chain and fixed alike), the one the BIOS shows:
// the last in the image, since the BIOS unpacks its modules one after the
// other, each to the segment its type names, a later one over an earlier.
// Null when there is none.
const Module* ShownModuleOfType(const AwardImage& image, std::uint16_t type);

// How many members of `type` the image holds.
int CountModulesOfType(const AwardImage& image, std::uint16_t type);

}  // namespace vexillor::bios
