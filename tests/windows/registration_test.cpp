// The program's records in the registry, written into the test run's own
// Wine prefix and read back with plain Win32 calls; failing writes come from
// the registry's fault seam, as from a user without administrator rights.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "install/registration.h"

#include "tests/support/raw_registry.h"

namespace vexillor::install {
namespace {

using platform::Registry;
using platform::RegistryOperation;

using vexillor::testing::ReadStoredValue;
using Stored = vexillor::testing::StoredValue;

// One expected value. `key` counts from `root`, and an empty `value` means the key's default
// value.
struct Record {
  HKEY root;
  std::string key, value, data;
};

// The seventeen records for a program at `path`, in the order they are written.
std::vector<Record> RecordsFor(const std::string& path) {
  const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexillor";
  // The number after the comma selects the icon in the program file, here the first.
  const std::string icon = path + ",0";
  // Both parts are quoted because either may contain spaces; the shell puts the file's path in
  // place of %1. For C:\Vex\vexillor.exe the value is "C:\Vex\vexillor.exe" "%1".
  const std::string open = "\"" + path + "\" \"%1\"";
  return {
      {HKEY_LOCAL_MACHINE, uninstall, "DisplayName", "Vexillor 1.50"},
      {HKEY_LOCAL_MACHINE, uninstall, "UninstallString", "\"" + path + "\" UNINSTALL"},
      {HKEY_CLASSES_ROOT, ".EPA", "", "EPAFile"},
      {HKEY_CLASSES_ROOT, ".BIT", "", "BITFile"},
      {HKEY_CLASSES_ROOT, ".LAY", "", "LAYFile"},
      {HKEY_CLASSES_ROOT, "EPAFile", "", "EPA File (BIOS logo)"},
      {HKEY_CLASSES_ROOT, "EPAFile\\DefaultIcon", "", icon},
      {HKEY_CLASSES_ROOT, "EPAFile\\shell\\open\\command", "", open},
      {HKEY_CLASSES_ROOT, "BITFile", "", "BIT File (BIOS logo)"},
      {HKEY_CLASSES_ROOT, "BITFile\\DefaultIcon", "", icon},
      {HKEY_CLASSES_ROOT, "BITFile\\shell\\open\\command", "", open},
      {HKEY_CLASSES_ROOT, "LAYFile", "", "LAY File (BIOS logo)"},
      {HKEY_CLASSES_ROOT, "LAYFile\\DefaultIcon", "", icon},
      {HKEY_CLASSES_ROOT, "LAYFile\\shell\\open\\command", "", open},
      {HKEY_CURRENT_USER, "Software\\Vexillor", "Product name", "Vexillor: BIOS logo conversion tool"},
      {HKEY_CURRENT_USER, "Software\\Vexillor", "Version", "1.50"},
      {HKEY_CURRENT_USER, "Software\\Vexillor", "Path", path},
  };
}

// Removes every record, so each test sees what it wrote itself.
void RemoveRecords() {
  // Results are ignored here and below: a key that is already absent makes the calls fail, and
  // absent is the state wanted.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexillor");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexillor");
  // Clearing these six keys takes the icon and command keys with them, as those lie below the
  // class keys.
  for (const char* key : {".EPA", ".BIT", ".LAY", "EPAFile", "BITFile", "LAYFile"}) {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key);
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vexillor");
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vexillor");
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override { RemoveRecords(); }
  void TearDown() override {
    // Runs even when a test stops early at an ASSERT. An injector left in place would go on
    // failing writes in later tests and could hold references to locals that are gone.
    platform::SetRegistryFaultInjector(nullptr);
    RemoveRecords();
  }
  // Checks in both directions: records named in `missing` must be absent, the others present with
  // the right type and text. An ASSERT leaves only this helper, not the test that called it.
  void ExpectRecords(const std::string& path, const std::set<std::string>& missing = {}) {
    for (const Record& r : RecordsFor(path)) {
      // This is the form `missing` uses too. A default value ends in the bar, as in ".BIT|".
      const std::string name = r.key + "|" + r.value;
      const std::optional<Stored> stored = ReadStoredValue(r.root, r.key, r.value);
      if (missing.count(name) != 0) {
        EXPECT_FALSE(stored.has_value()) << name << " should not have been written";
        continue;
      }
      ASSERT_TRUE(stored.has_value()) << name;
      EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ)) << name;
      EXPECT_EQ(stored->text, r.data) << name;
    }
  }
};

TEST_F(Registration, WritesEveryRecordAsAStringAndLeavesTheProductKeyOpen) {
  // The folder names contain spaces, so quoting in the uninstall and open commands is put to use.
  const std::string path = "C:\\Program Files\\Logo Tools\\vexillor.exe";
  Registry registry;
  RegisterProgram(registry, path);
  ExpectRecords(path);
  // The last three records share this key, and the accessor is left standing on it with its root
  // switched to match.
  EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(registry.CurrentPath(), "Software\\Vexillor");
}

TEST_F(Registration, AStartFromAnotherFolderRepointsEveryRecord) {
  Registry registry;
  RegisterProgram(registry, "C:\\old place\\vexillor.exe");
  const std::string moved = "D:\\Tools\\New Place\\vexillor.exe";
  // The same accessor is used again, with the product key still open from the first call. The
  // second registration must count its paths from the roots and overwrite the eight values that
  // hold the program's path.
  RegisterProgram(registry, moved);
  ExpectRecords(moved);
}

TEST_F(Registration, RecordsThatCannotBeWrittenAreSkippedAndTheRestGoIn) {
  const std::string path = "C:\\Vex\\vexillor.exe";
  const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexillor";
  struct Case {
    const char* name;
    RegistryOperation op;
    std::string key;    // the failing key, from its root
    std::string value;  // the failing value ("" for a key operation)
    std::set<std::string> missing;
  };
  // The class key case shows how the keys depend on each other. When EPAFile cannot be created its
  // icon is skipped too, but the command is still written. Creating the command key makes EPAFile
  // as its parent, so only the default value of EPAFile is missing, not the key.
  const std::vector<Case> cases = {
      {"no right to the machine's uninstall list", RegistryOperation::CreateKey, uninstall, "",
       {uninstall + "|DisplayName", uninstall + "|UninstallString"}},
      {"one value of the uninstall entry", RegistryOperation::SetValue, uninstall, "DisplayName",
       {uninstall + "|DisplayName"}},
      {"an extension key", RegistryOperation::CreateKey, ".BIT", "", {".BIT|"}},
      {"a class key: its icon goes with it, its command not", RegistryOperation::CreateKey, "EPAFile", "",
       {"EPAFile|", "EPAFile\\DefaultIcon|"}},
      {"an open command", RegistryOperation::CreateKey, "LAYFile\\shell\\open\\command", "",
       {"LAYFile\\shell\\open\\command|"}},
      {"the product name", RegistryOperation::SetValue, "Software\\Vexillor", "Product name",
       {"Software\\Vexillor|Product name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, values written by the case before would still be there and a skipped record
    // would look written.
    RemoveRecords();
    // All three must match for the call to fail, so one case blocks one operation on one key or
    // value. The key carries no root name.
    platform::SetRegistryFaultInjector([&](RegistryOperation op, const std::string& key, const std::string& value) {
      return op == c.op && key == c.key && value == c.value ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    });
    Registry registry;
    EXPECT_NO_THROW(RegisterProgram(registry, path));
    platform::SetRegistryFaultInjector(nullptr);
    ExpectRecords(path, c.missing);
    // Nothing lands in a wrong place when a key is skipped.
    EXPECT_FALSE(ReadStoredValue(HKEY_CLASSES_ROOT, "DefaultIcon", "").has_value());
    // Had the accessor gone on after a failed open, a value or subkey meant for the skipped key
    // could have ended up directly below the root.
    EXPECT_FALSE(ReadStoredValue(HKEY_LOCAL_MACHINE, "", "DisplayName").has_value());
  }
}

TEST_F(Registration, TheFirstRunIsOverOnceAStringProductNameIsThere) {
  struct Case {
    const char* name;
    std::optional<std::tuple<DWORD, std::string>> stored;  // type, bytes (a string is stored with its zero)
    bool done;
  };
  // The length is given because the text contains zeros; without it the string would end after the
  // first byte.
  const std::string dword("\x07\x00\x00\x00", 4);
  // Lengths include the closing zero: the product name has 35 characters, so 36 bytes. The empty
  // string is one zero byte, present in the registry yet not counted as a finished first run.
  const std::vector<Case> cases = {
      {"no key", std::nullopt, false},
      {"empty", std::make_tuple(DWORD{REG_SZ}, std::string("\0", 1)), false},
      {"a name", std::make_tuple(DWORD{REG_SZ}, std::string("Vexillor: BIOS logo conversion tool\0", 36)), true},
      {"any text", std::make_tuple(DWORD{REG_SZ}, std::string("x\0", 2)), true},
      {"a number instead of a string", std::make_tuple(DWORD{REG_DWORD}, dword), false},
      {"binary data", std::make_tuple(DWORD{REG_BINARY}, std::string("abc", 3)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveRecords();
    // A case without stored data leaves the key itself missing, not merely the value.
    if (c.stored) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vexillor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                nullptr),
                ERROR_SUCCESS);
      const auto& [type, bytes] = *c.stored;
      RegSetValueExA(key, "Product name", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                     static_cast<DWORD>(bytes.size()));
      RegCloseKey(key);
    }
    Registry registry;
    // The mistyped cases must give a plain false; an exception from reading the wrong type would
    // fail the test.
    EXPECT_EQ(FirstRunDone(registry), c.done);
  }
  // After a registration a number there is a string again.
  Registry registry;
  // The last case of the loop left binary data under this name, so a true result shows that
  // registering replaces the type as well as the content.
  RegisterProgram(registry, "C:\\Vex\\vexillor.exe");
  EXPECT_TRUE(FirstRunDone(registry));
}

}  // namespace
}  // namespace vexillor::install
