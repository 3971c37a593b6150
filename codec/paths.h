// File names as the program shows and tells them apart: the last path
// component in messages, the extension that decides a file's kind.
#pragma once

#include <string>

namespace vexillor {

// The last path component: what follows the last '/', '\' or ':'.
std::string FileNameOf(const std::string& path);

// The extension of the last path component, from its last '.', or empty.
std::string ExtensionOf(const std::string& path);

// Upper-cases ASCII letters.
std::string UpperCase(std::string text);

// Puts `name` in place of the first "%s" of `format`.
std::string FormatWithName(const char* format, const std::string& name);

}  // namespace vexillor
