// The registry accessor: one root key, at most one open key below it, and
// typed reads and writes of its values. Settings, registration and the
// uninstaller all go through it.
//
// Paths are written with backslashes. OpenKey takes a path relative to the
// open key when one is open (so "DefaultIcon" after opening "EPAFile" is
// "EPAFile\DefaultIcon"), and relative to the root otherwise; a leading
// backslash always counts from the root. DeleteKey and KeyExists always count
// from the root. Value operations act on the open key, or on the root key
// itself while none is open. The value name "" is the key's default value.
//
// Every Win32 registry call goes through one thin layer that a test can make
// fail with SetRegistryFaultInjector, so the failure paths of the program can
// be exercised on a registry that would otherwise accept everything.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace vexillor::platform {

// A registry read or write that could not be carried out; the message names
// the value, e.g. "Invalid data type for 'Flat Buttons'".
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Win32 registry calls that can be made to fail.
enum class RegistryOperation {
  CreateKey,    // RegCreateKeyExA: OpenKey with create
  OpenKey,      // RegOpenKeyExA: OpenKey without create, KeyExists
  QueryValue,   // RegQueryValueExA: ReadString, ReadInteger, ValueExists
  SetValue,     // RegSetValueExA: WriteString, WriteInteger
  DeleteValue,  // RegDeleteValueA
  DeleteKey,    // deleting a key with all its subkeys
};

// Asked before each of those calls with the key's path from the root (no
// leading backslash; "" for the root key itself) and the value name ("" for
// key operations). Any result other than ERROR_SUCCESS makes the call fail
// with that code without touching the registry.
using RegistryFaultInjector =
    std::function<LONG(RegistryOperation op, const std::string& keyPath, const std::string& valueName)>;

// Installs the injector for every Registry object; null removes it.
void SetRegistryFaultInjector(RegistryFaultInjector injector);

class Registry {
 public:
  Registry() = default;
  ~Registry() { CloseKey(); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Selects the predefined key the paths count from (HKEY_CURRENT_USER by
  // default); closes the open key.
  void SetRootKey(HKEY root);
  HKEY RootKey() const { return root_; }

  // Opens the key at `path` in place of the open one, creating it (and its
  // parents) when `create` is set. Returns false when the key is missing and
  // not created, or cannot be opened; raises RegistryError when creating fails.
  bool OpenKey(const std::string& path, bool create);
  // Closes the open key; harmless when none is open.
  void CloseKey();
  // Whether a key is open, and its path from the root.
  bool HasOpenKey() const { return key_ != nullptr; }
  const std::string& CurrentPath() const { return path_; }
  // The open key's handle (null when none is open), still owned by this object.
  HKEY Handle() const { return key_; }

  // A string value (REG_SZ or REG_EXPAND_SZ, not expanded). A missing value
  // reads as ""; a value of another type raises "Invalid data type for '<name>'".
  std::string ReadString(const std::string& name);
  // A REG_DWORD value. A missing value raises "Unable to read data for
  // '<name>'" (callers test ValueExists first); a value of another type raises
  // "Invalid data type for '<name>'".
  std::uint32_t ReadInteger(const std::string& name);
  // Writes a REG_SZ value; raises "Failed to set data for '<name>'" on failure.
  void WriteString(const std::string& name, const std::string& value);
  // Writes a REG_DWORD value; raises "Failed to set data for '<name>'" on failure.
  void WriteInteger(const std::string& name, std::uint32_t value);

  // Whether the value exists, of any type.
  bool ValueExists(const std::string& name);
  // Deletes a value; false when it failed or the value was missing.
  bool DeleteValue(const std::string& name);

  // Deletes the key at `path` from the root with all its subkeys and values;
  // false when it failed or the key was missing.
  bool DeleteKey(const std::string& path);
  // Whether the key at `path` from the root exists.
  bool KeyExists(const std::string& path);

 private:
  HKEY CurrentKey() const { return key_ ? key_ : root_; }

  HKEY root_ = HKEY_CURRENT_USER;
  HKEY key_ = nullptr;
  std::string path_;
};

}  // namespace vexillor::platform
