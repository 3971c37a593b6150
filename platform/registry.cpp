/*
 * Reads, writes and deletes registry keys and values through small Call wrappers, each of which
 * asks one shared fault injector before it touches the registry. The Registry methods turn the
 * result codes into return values or RegistryError exceptions. key_ and path_ change together:
 * OpenKey sets both, CloseKey clears both, and the value methods use the root key while key_ is
 * null. Key paths are resolved to a full path from root_ before a wrapper sees them.
 */
#include "platform/registry.h"

#include <utility>
#include <vector>

namespace vexillor::platform {
namespace {

// --- The thin layer over the Win32 registry calls -------------------------
// Each wrapper first asks the fault injector, so a test can make exactly one
// kind of call fail for one key or value while the rest behave normally.

RegistryFaultInjector& Injector() {
  // Created on first use, so it is ready even when called during static initialisation. One
  // instance serves all Registry objects, and access to it is not locked.
  static RegistryFaultInjector injector;
  return injector;
}

LONG Injected(RegistryOperation op, const std::string& keyPath, const std::string& valueName) {
  const RegistryFaultInjector& injector = Injector();
  // An empty std::function tests false; ERROR_SUCCESS then lets the real call go ahead.
  return injector ? injector(op, keyPath, valueName) : ERROR_SUCCESS;
}

// Write access is always requested, so OpenKey fails on a key the user may only read. KeyExists
// asks for KEY_READ alone.
constexpr REGSAM kOpenAccess = KEY_READ | KEY_WRITE;

LONG CallCreateKey(HKEY root, const std::string& path, HKEY* key) {
  // RegCreateKeyExA also opens a key that already exists, so creating is harmless when the key is
  // there.
  if (LONG fault = Injected(RegistryOperation::CreateKey, path, ""); fault != ERROR_SUCCESS) return fault;
  return RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kOpenAccess, nullptr, key,
                         nullptr);
}

LONG CallOpenKey(HKEY root, const std::string& path, REGSAM access, HKEY* key) {
  if (LONG fault = Injected(RegistryOperation::OpenKey, path, ""); fault != ERROR_SUCCESS) return fault;
  return RegOpenKeyExA(root, path.c_str(), 0, access, key);
}

LONG CallQueryValue(HKEY key, const std::string& path, const std::string& name, DWORD* type, BYTE* data,
                    DWORD* size) {
  if (LONG fault = Injected(RegistryOperation::QueryValue, path, name); fault != ERROR_SUCCESS) return fault;
  return RegQueryValueExA(key, name.c_str(), nullptr, type, data, size);
}

LONG CallSetValue(HKEY key, const std::string& path, const std::string& name, DWORD type, const BYTE* data,
                  DWORD size) {
  if (LONG fault = Injected(RegistryOperation::SetValue, path, name); fault != ERROR_SUCCESS) return fault;
  return RegSetValueExA(key, name.c_str(), 0, type, data, size);
}

LONG CallDeleteValue(HKEY key, const std::string& path, const std::string& name) {
  if (LONG fault = Injected(RegistryOperation::DeleteValue, path, name); fault != ERROR_SUCCESS) return fault;
  return RegDeleteValueA(key, name.c_str());
}

// Deletes `name` below `parent` after deleting everything below it; done by
// hand rather than with RegDeleteTree so it runs on every Windows version.
LONG DeleteTree(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE | DELETE, &key);
  if (result != ERROR_SUCCESS) return result;
  // Always take the first subkey: the list shrinks as they go.
  for (;;) {
    // Key names have at most 255 characters, which leaves room for the terminator. The call
    // overwrites `length`, so it is set anew each round.
    char child[256];
    DWORD length = sizeof child;
    result = RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    // The depth-first order is needed because RegDeleteKeyA refuses a key that still has subkeys:
    // for A\B\C, C goes first, then B, then A. An error ends the loop, and subkeys already deleted
    // stay deleted.
    if (result == ERROR_SUCCESS) result = DeleteTree(key, child);
    if (result != ERROR_SUCCESS) {
      RegCloseKey(key);
      return result;
    }
  }
  // Closed before the deletion, since a deleted key lingers until its last handle is closed.
  RegCloseKey(key);
  return RegDeleteKeyA(parent, name.c_str());
}

LONG CallDeleteKey(HKEY root, const std::string& path) {
  // The injector is asked once, for the top key; the subkeys removed by DeleteTree do not reach
  // it.
  if (LONG fault = Injected(RegistryOperation::DeleteKey, path, ""); fault != ERROR_SUCCESS) return fault;
  // Deleting the root itself would delete every key below it: refuse.
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  return DeleteTree(root, path);
}

// --- Paths ----------------------------------------------------------------

// Drops the leading and trailing backslashes of a path.
std::string Trimmed(const std::string& path) {
  const std::size_t first = path.find_first_not_of('\\');
  // A path that is empty or only backslashes becomes "", which stands for the root key.
  // "\Software\App\" becomes "Software\App".
  if (first == std::string::npos) return {};
  const std::size_t last = path.find_last_not_of('\\');
  return path.substr(first, last - first + 1);
}

std::string Joined(const std::string& base, const std::string& relative) {
  // Either side may be empty, and then no separator is added, so the result never gains a stray
  // backslash.
  if (base.empty()) return relative;
  if (relative.empty()) return base;
  return base + "\\" + relative;
}

[[noreturn]] void RaiseInvalidType(const std::string& name) {
  throw RegistryError("Invalid data type for '" + name + "'");
}

[[noreturn]] void RaiseReadFailed(const std::string& name) {
  throw RegistryError("Unable to read data for '" + name + "'");
}

[[noreturn]] void RaiseWriteFailed(const std::string& name) {
  throw RegistryError("Failed to set data for '" + name + "'");
}

}  // namespace

void SetRegistryFaultInjector(RegistryFaultInjector injector) { Injector() = std::move(injector); }

void Registry::SetRootKey(HKEY root) {
  // The open key and its path belong to the old root, so they must go before the root changes.
  CloseKey();
  root_ = root;
}

bool Registry::OpenKey(const std::string& path, bool create) {
  const bool fromRoot = !path.empty() && path.front() == '\\';
  // The full path is built while path_ still names the open key. The key is then opened from root_
  // with that path, not from key_.
  const std::string fullPath = fromRoot ? Trimmed(path) : Joined(path_, Trimmed(path));
  HKEY key = nullptr;
  if (create) {
    if (CallCreateKey(root_, fullPath, &key) != ERROR_SUCCESS)
      throw RegistryError("Failed to create key '" + fullPath + "'");
  } else if (CallOpenKey(root_, fullPath, kOpenAccess, &key) != ERROR_SUCCESS) {
    return false;
  }
  // Reached only after the new key is open, so a failed call leaves the former key and path in
  // place. CloseKey clears path_, hence the assignments after it.
  CloseKey();
  key_ = key;
  path_ = fullPath;
  return true;
}

void Registry::CloseKey() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
  path_.clear();
}

std::string Registry::ReadString(const std::string& name) {
  std::vector<BYTE> data(256);
  // Starts with 256 bytes and repeats with a larger buffer as long as the value does not fit.
  for (;;) {
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(data.size());
    const LONG result = CallQueryValue(CurrentKey(), path_, name, &type, data.data(), &size);
    if (result == ERROR_FILE_NOT_FOUND) return {};
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) RaiseReadFailed(name);
    // Tested before the buffer grows, so a large value of another type is refused without being
    // fetched.
    if (type != REG_SZ && type != REG_EXPAND_SZ) RaiseInvalidType(name);
    if (result == ERROR_MORE_DATA) {
      // Ask again with room for the whole value (it may grow meanwhile).
      data.resize(size + 1);
      continue;
    }
    // The stored data need not end in a terminator; stop at the first one.
    std::string text(reinterpret_cast<const char*>(data.data()), size);
    const std::size_t end = text.find('\0');
    // Four stored bytes "abc" plus terminator become the three-character text "abc"; a value of
    // zero bytes gives "".
    if (end != std::string::npos) text.resize(end);
    return text;
  }
}

std::uint32_t Registry::ReadInteger(const std::string& name) {
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG result = CallQueryValue(CurrentKey(), path_, name, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) RaiseReadFailed(name);
  // A value longer than four bytes yields ERROR_MORE_DATA, which counts as a wrong type and not as
  // a failed read. The size test also refuses a REG_DWORD stored with fewer than four bytes.
  if (result == ERROR_MORE_DATA || type != REG_DWORD || size != sizeof value) RaiseInvalidType(name);
  return value;
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  // c_str() guarantees the extra byte. A zero character inside `value` is stored too, but
  // ReadString would stop there.
  const DWORD size = static_cast<DWORD>(value.size() + 1);  // with the terminator
  if (CallSetValue(CurrentKey(), path_, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size) !=
      ERROR_SUCCESS)
    RaiseWriteFailed(name);
}

void Registry::WriteInteger(const std::string& name, std::uint32_t value) {
  const DWORD data = value;
  if (CallSetValue(CurrentKey(), path_, name, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) !=
      ERROR_SUCCESS)
    RaiseWriteFailed(name);
}

bool Registry::ValueExists(const std::string& name) {
  // Null pointers ask for existence only. Any error, not just a missing value, gives false.
  return CallQueryValue(CurrentKey(), path_, name, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool Registry::DeleteValue(const std::string& name) {
  return CallDeleteValue(CurrentKey(), path_, name) == ERROR_SUCCESS;
}

// Counts from root_ whatever key is open. A path that trims to "" is refused by CallDeleteKey.
bool Registry::DeleteKey(const std::string& path) { return CallDeleteKey(root_, Trimmed(path)) == ERROR_SUCCESS; }

bool Registry::KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (CallOpenKey(root_, Trimmed(path), KEY_READ, &key) != ERROR_SUCCESS) return false;
  // The handle served only as a probe; key_ and path_ are not involved.
  RegCloseKey(key);
  return true;
}

}  // namespace vexillor::platform
