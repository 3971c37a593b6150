// A registry value read with plain Win32 calls, independent of the program's
// registry accessor: what the tests check the program's records against.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace vexillor::testing {

struct StoredValue {
  DWORD type = REG_NONE;
  std::string text;  // the data, without a string's closing zero
};

inline std::optional<StoredValue> ReadStoredValue(HKEY root, const std::string& path, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  StoredValue value;
  char data[1024] = {};
  DWORD size = sizeof data - 1;
  const LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  value.text = std::string(data, size > 0 && data[size - 1] == '\0' ? size - 1 : size);
  return value;
}

}  // namespace vexillor::testing
