/*
 * Cuts paths and fills message texts by plain string searches, without touching the disk.
 */
#include "codec/paths.h"

namespace vexillor {

std::string FileNameOf(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ExtensionOf(const std::string& path) {
  // Searching the name alone keeps folder dots out: "a.b/c" has no extension.
  std::string name = FileNameOf(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string FormatWithName(const char* format, const std::string& name) {
  std::string text(format);
  std::size_t at = text.find("%s");
  // Only the first "%s" is filled; a format without one comes back unchanged.
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace vexillor
