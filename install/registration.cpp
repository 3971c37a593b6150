#include "install/registration.h"

#include <windows.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "codec/version.h"

namespace vexillor::install {
namespace {

using Value = std::pair<const char*, std::string>;  // name ("" = the key's default value), data

// Opens (creating) `path` and writes `values` into it. A key that cannot be
// opened takes none of its values; a value that cannot be written is
// skipped. Returns whether the key was open.
bool WriteKey(platform::Registry& registry, const std::string& path, std::initializer_list<Value> values) {
  bool open = false;
  try {
    open = registry.OpenKey(path, true);
  } catch (const platform::RegistryError&) {
    open = false;
  }
  if (!open) {
    registry.CloseKey();
    return false;
  }
  for (const Value& value : values) {
    try {
      registry.WriteString(value.first, value.second);
    } catch (const platform::RegistryError&) {
      // No right to write here: the other records still go in.
    }
  }
  return true;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string ProgramPath() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) return std::string(path.data(), length);
    path.resize(path.size() * 2);
  }
}

std::string ProgramDirectory() {
  const std::string path = ProgramPath();
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void RegisterProgram(platform::Registry& registry, const std::string& programPath) {
  const std::string version = ProgramVersion;
  const std::string icon = programPath + ",0";
  const std::string open = Quoted(programPath) + " " + Quoted("%1");

  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  WriteKey(registry, kUninstallKey,
           {{"DisplayName", "Vexillor " + version}, {"UninstallString", Quoted(programPath) + " UNINSTALL"}});
  registry.CloseKey();

  registry.SetRootKey(HKEY_CLASSES_ROOT);
  const char* const extensions[][2] = {{".EPA", "EPAFile"}, {".BIT", "BITFile"}, {".LAY", "LAYFile"}};
  for (const auto& extension : extensions) {
    WriteKey(registry, std::string("\\") + extension[0], {{"", extension[1]}});
    registry.CloseKey();
  }
  const char* const classes[][2] = {{"EPAFile", "EPA File (BIOS logo)"},
                                    {"BITFile", "BIT File (BIOS logo)"},
                                    {"LAYFile", "LAY File (BIOS logo)"}};
  for (const auto& fileClass : classes) {
    // The icon's key is opened below the open class key; without that key
    // it would land somewhere else, so it is skipped with it.
    if (WriteKey(registry, std::string("\\") + fileClass[0], {{"", fileClass[1]}})) {
      WriteKey(registry, "DefaultIcon", {{"", icon}});
    }
    registry.CloseKey();
    WriteKey(registry, std::string("\\") + fileClass[0] + "\\shell\\open\\command", {{"", open}});
    registry.CloseKey();
  }

  registry.SetRootKey(HKEY_CURRENT_USER);
  WriteKey(registry, kProductKey,
           {{kProductNameValue, kProductName}, {"Version", version}, {"Path", programPath}});
}

bool FirstRunDone(platform::Registry& registry) {
  registry.SetRootKey(HKEY_CURRENT_USER);
  try {
    if (!registry.OpenKey(kProductKey, true)) return false;
    const bool done = !registry.ReadString(kProductNameValue).empty();
    registry.CloseKey();
    return done;
  } catch (const platform::RegistryError&) {
    // Another type than a string (or an unreadable key): the first run is
    // not over, and the registration writes the value again as a string.
    registry.CloseKey();
    return false;
  }
}

}  // namespace vexillor::install
