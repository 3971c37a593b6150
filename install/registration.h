// The program's records in the registry: its entry in the list of installed
// programs, the shell associations of .EPA, .BIT and .LAY files, and its
// product key under the current user. Written at every start, so that they
// always name the copy of the program that ran last.
#pragma once

#include <string>

#include "platform/registry.h"

namespace vexillor::install {

// Keys and value names the uninstaller removes again.
inline constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexillor";
inline constexpr char kProductKey[] = "Software\\Vexillor";
inline constexpr char kProductNameValue[] = "Product name";
inline constexpr char kProductName[] = "Vexillor: BIOS logo conversion tool";

// The full path of the running program file.
std::string ProgramPath();
// The folder of the running program file, with its final backslash.
std::string ProgramDirectory();

// Writes every record for the program at `programPath` with `registry`,
// leaving it on the product key under HKEY_CURRENT_USER. A record that cannot
// be written (no right to the machine-wide keys, say) is skipped and the rest
// are still written.
void RegisterProgram(platform::Registry& registry, const std::string& programPath);

// Whether the product key holds a product name: the first run is over. A
// value of another type than a string counts as missing.
bool FirstRunDone(platform::Registry& registry);

}  // namespace vexillor::install
