// The registry accessor on the real (Wine) registry. Every test works below a
// throw-away key and checks what landed in the registry with plain Win32
// calls, independent of the accessor.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/registry.h"

namespace vexillor::platform {
namespace {

// --- Direct registry access for setting up and checking ---------------------

struct RawValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Gives nullopt when the key cannot be opened as well as when the value is missing; use
// RawKeyExists to tell the two apart.
std::optional<RawValue> RawQuery(HKEY root, const std::string& path, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  RawValue value;
  DWORD size = 0;
  // The first call has no buffer and only reports the size; the second fills the buffer made to
  // that size.
  LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    value.data.resize(size);
    result = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, value.data.data(), &size);
    // The second call sets `size` to what it really delivered, so the vector ends up with exactly
    // the stored bytes.
    value.data.resize(size);
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// Creates the key with any missing parents, then stores the bytes untouched. That lets tests plant
// types and malformed data. It returns void because ASSERT needs that, and a failure leaves only
// this helper.
void RawSet(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The closing zero is part of the data of a stored string, so it is added unless a test wants an
// unterminated one. Zeros inside `text` are copied like other characters.
std::vector<BYTE> Bytes(const std::string& text, bool terminated = true) {
  std::vector<BYTE> bytes(text.begin(), text.end());
  if (terminated) bytes.push_back(0);
  return bytes;
}

// The byte order of REG_DWORD, low byte first: 7 becomes 07 00 00 00.
std::vector<BYTE> DwordBytes(std::uint32_t value) {
  return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
          static_cast<BYTE>(value >> 24)};
}

// False means that the key could not be opened for reading, whatever the reason.
bool RawKeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The counter keeps names apart within one clock tick, the process id between test runs going on
// at once. wsprintfA takes no buffer size: the longest result is 29 characters and a zero, well
// inside 64.
std::string UniqueName() {
  static int counter = 0;
  char name[64];
  wsprintfA(name, "t%lx-%lx-%d", GetCurrentProcessId(), GetTickCount(), ++counter);
  return name;
}

// Deletes a throw-away key with everything below it when the scope ends.
class ScratchKey {
 public:
  // Only remembers the key and does not create it, so a test can also check that nothing was
  // created.
  ScratchKey(HKEY root, std::string path) : root_(root), path_(std::move(path)) {}
  ~ScratchKey() {
    RegDeleteTreeA(root_, path_.c_str());
    RegDeleteKeyA(root_, path_.c_str());
    // The shared parent goes too once no other test key is left in it.
    RegDeleteKeyA(root_, "Software\\VexillorTest");
  }
  // A copy would delete the same key a second time, perhaps while the first owner still needs it.
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;
  const std::string& Path() const { return path_; }

 private:
  HKEY root_;
  std::string path_;
};

// The message of the RegistryError that `action` raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RegistryError& error) {
    return error.what();
  }
  return "";
}

class RegistryTest : public ::testing::Test {
 protected:
  // The injector is global to the accessor, so it is taken out after each test, including one that
  // stopped early.
  void TearDown() override { SetRegistryFaultInjector(nullptr); }

  // Must be declared before `base_`, which refers to the path stored inside it. The key does not
  // exist until a test creates something below it.
  ScratchKey scratch_{HKEY_CURRENT_USER, "Software\\VexillorTest\\" + UniqueName()};
  const std::string& base_ = scratch_.Path();
};

// --- Values ------------------------------------------------------------------

TEST_F(RegistryTest, StringsAndDwordsRoundTripAsRegSzAndRegDword) {
  // The empty string is stored as a single zero byte, and the one of 1000 characters shows that
  // reading is not tied to a small fixed buffer.
  const std::vector<std::string> strings = {"", "Vexillor 1.50", "\"C:\\Program Files\\vexillor.exe\" \"%1\"",
                                            std::string(1000, 'x')};
  // The last two have the top bit set and would come back wrong if the value passed through a
  // signed or narrower type on the way.
  const std::vector<std::uint32_t> numbers = {0, 1, 7, 0x80000000u, 0xFFFFFFFFu};
  // No root is set, and the checks look below the current user, so these tests also rely on that
  // being the accessor's starting root.
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(base_, true));
  for (std::size_t i = 0; i < strings.size(); ++i) {
    const std::string name = "String " + std::to_string(i);
    registry.WriteString(name, strings[i]);
    const auto raw = RawQuery(HKEY_CURRENT_USER, base_, name);
    ASSERT_TRUE(raw) << name;
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_SZ)) << name;
    // The stored bytes are compared, closing zero included, because a read through the accessor
    // alone could hide a missing terminator.
    EXPECT_EQ(raw->data, Bytes(strings[i])) << name;
    EXPECT_EQ(registry.ReadString(name), strings[i]) << name;
  }
  for (std::uint32_t number : numbers) {
    const std::string name = "Number " + std::to_string(number);
    registry.WriteInteger(name, number);
    const auto raw = RawQuery(HKEY_CURRENT_USER, base_, name);
    ASSERT_TRUE(raw) << name;
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_DWORD)) << name;
    EXPECT_EQ(raw->data, DwordBytes(number)) << name;
    EXPECT_EQ(registry.ReadInteger(name), number) << name;
  }
  // Overwriting replaces the type as well as the data.
  registry.WriteString("Number 7", "seven");
  EXPECT_EQ(registry.ReadString("Number 7"), "seven");
}

TEST_F(RegistryTest, ReadsStringsOtherProgramsWrote) {
  // Unterminated data, expandable strings (not expanded) and data with an
  // embedded terminator all read as the text before the first terminator.
  const std::vector<std::tuple<DWORD, std::vector<BYTE>, std::string>> cases = {
      {REG_SZ, Bytes("no terminator", false), "no terminator"},
      {REG_EXPAND_SZ, Bytes("%SystemRoot%\\vexillor"), "%SystemRoot%\\vexillor"},
      {REG_SZ, Bytes(std::string("first\0second", 12)), "first"},
      {REG_SZ, Bytes(std::string(600, 'y'), false), std::string(600, 'y')},
  };
  // The values are planted with plain calls since WriteString stores only terminated REG_SZ. In
  // the embedded case the length of 12 covers both words and the zero between them.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "Case " + std::to_string(i);
    RawSet(HKEY_CURRENT_USER, base_, name, std::get<0>(cases[i]), std::get<1>(cases[i]));
  }
  Registry registry;
  // Opening without creating succeeds because planting the values already made the key.
  ASSERT_TRUE(registry.OpenKey(base_, false));
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(registry.ReadString("Case " + std::to_string(i)), std::get<2>(cases[i])) << i;
}

TEST_F(RegistryTest, EmptyNameIsTheDefaultValue) {
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(base_ + "\\EPAFile", true));
  // A key just created has no default value; reading it gives an empty string, while ValueExists
  // tells missing from empty.
  EXPECT_FALSE(registry.ValueExists(""));
  EXPECT_EQ(registry.ReadString(""), "");
  registry.WriteString("", "EPA File (BIOS logo)");
  EXPECT_TRUE(registry.ValueExists(""));
  EXPECT_EQ(registry.ReadString(""), "EPA File (BIOS logo)");
  // RegQueryValueA reads nothing but the default value.
  char text[64] = {};
  // Holds the buffer size on entry and the size of the text on return.
  LONG size = sizeof text;
  ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, (base_ + "\\EPAFile").c_str(), text, &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "EPA File (BIOS logo)");
}

TEST_F(RegistryTest, MissingValuesReadAsEmptyStringOrRaiseForIntegers) {
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(base_, true));
  EXPECT_EQ(registry.ReadString("Product name"), "");
  EXPECT_EQ(ErrorOf([&] { registry.ReadInteger("Save Settings"); }), "Unable to read data for 'Save Settings'");
  // Reading creates nothing.
  EXPECT_FALSE(RawQuery(HKEY_CURRENT_USER, base_, "Product name"));
  EXPECT_FALSE(RawQuery(HKEY_CURRENT_USER, base_, "Save Settings"));
}

TEST_F(RegistryTest, ValueExistsAndDeleteValue) {
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(base_, true));
  // Stored as 0 so that ValueExists is shown to look for the value's presence and not its content.
  registry.WriteInteger("Show Grid", 0);
  registry.WriteString("Path", "C:\\vexillor.exe");
  EXPECT_TRUE(registry.ValueExists("Show Grid"));
  EXPECT_TRUE(registry.ValueExists("Path"));
  // Differs by a whole word and not just by case, since value names in the registry ignore case.
  EXPECT_FALSE(registry.ValueExists("Show grid lines"));

  EXPECT_TRUE(registry.DeleteValue("Show Grid"));
  EXPECT_FALSE(registry.ValueExists("Show Grid"));
  EXPECT_FALSE(RawQuery(HKEY_CURRENT_USER, base_, "Show Grid"));
  EXPECT_TRUE(RawQuery(HKEY_CURRENT_USER, base_, "Path")) << "only the named value goes";
  EXPECT_FALSE(registry.DeleteValue("Show Grid")) << "a missing value cannot be deleted";
}

TEST_F(RegistryTest, WrongTypeRaisesInvalidDataTypeWithTheValueName) {
  struct Case {
    DWORD type;
    std::vector<BYTE> data;
    bool readAsInteger;
  };
  // The type decides, not whether the bytes would fit: four binary bytes are refused as an integer
  // although a REG_DWORD has the same size, and the text "1" is not converted.
  const std::vector<Case> cases = {
      {REG_SZ, Bytes("1"), true},
      {REG_EXPAND_SZ, Bytes("1"), true},
      {REG_DWORD, DwordBytes(1), false},
      {REG_BINARY, DwordBytes(1), true},
      {REG_BINARY, Bytes("text"), false},
      {REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, true},
      {REG_MULTI_SZ, {'a', 0, 0}, false},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same value, so the expected message stays the same throughout.
    RawSet(HKEY_CURRENT_USER, base_, "Flat Buttons", c.type, c.data);
    Registry registry;
    ASSERT_TRUE(registry.OpenKey(base_, false));
    const std::string message = c.readAsInteger ? ErrorOf([&] { registry.ReadInteger("Flat Buttons"); })
                                                : ErrorOf([&] { registry.ReadString("Flat Buttons"); });
    EXPECT_EQ(message, "Invalid data type for 'Flat Buttons'") << "type " << c.type;
    const auto raw = RawQuery(HKEY_CURRENT_USER, base_, "Flat Buttons");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, c.type) << "a failed read leaves the value alone";
  }
}

// --- Keys ------------------------------------------------------------------------

TEST_F(RegistryTest, OpenKeyWithoutCreateOnAMissingKeyFailsAndCreatesNothing) {
  Registry registry;
  EXPECT_FALSE(registry.OpenKey(base_ + "\\Missing", false));
  EXPECT_FALSE(registry.HasOpenKey());
  // The parent is checked too: a failed open must not leave part of the path behind.
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, base_));
  EXPECT_FALSE(registry.KeyExists(base_));

  // Creating makes the parents too.
  ASSERT_TRUE(registry.OpenKey(base_ + "\\Uninstall\\Vexillor", true));
  EXPECT_EQ(registry.CurrentPath(), base_ + "\\Uninstall\\Vexillor");
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, base_ + "\\Uninstall\\Vexillor"));
  EXPECT_TRUE(registry.KeyExists(base_ + "\\Uninstall"));

  // A failed open keeps the key that was open.
  EXPECT_FALSE(registry.OpenKey("\\" + base_ + "\\Missing", false));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, base_ + "\\Missing"));
  EXPECT_EQ(registry.CurrentPath(), base_ + "\\Uninstall\\Vexillor");
  // CurrentPath could be right while the handle is not, so a write proves that the old key is
  // still usable.
  registry.WriteString("DisplayName", "Vexillor 1.50");
  EXPECT_TRUE(RawQuery(HKEY_CURRENT_USER, base_ + "\\Uninstall\\Vexillor", "DisplayName"));
}

TEST_F(RegistryTest, OpenKeyCountsFromTheOpenKeyUnlessItStartsWithABackslash) {
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(base_ + "\\EPAFile", true));
  // No backslash in front, so this goes below EPAFile, the key opened just before.
  ASSERT_TRUE(registry.OpenKey("DefaultIcon", true));
  EXPECT_EQ(registry.CurrentPath(), base_ + "\\EPAFile\\DefaultIcon");
  registry.WriteString("", "C:\\vexillor.exe,0");
  const auto icon = RawQuery(HKEY_CURRENT_USER, base_ + "\\EPAFile\\DefaultIcon", "");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->data, Bytes("C:\\vexillor.exe,0"));

  ASSERT_TRUE(registry.OpenKey("\\" + base_ + "\\EPAFile\\shell\\open\\command", true));
  EXPECT_EQ(registry.CurrentPath(), base_ + "\\EPAFile\\shell\\open\\command");
  // Where the key would have landed if the leading backslash had been ignored and the path joined
  // to the open key.
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, base_ + "\\EPAFile\\DefaultIcon\\" + base_));

  // With no key open, paths count from the root.
  registry.CloseKey();
  ASSERT_TRUE(registry.OpenKey(base_ + "\\BITFile", true));
  EXPECT_EQ(registry.CurrentPath(), base_ + "\\BITFile");
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, base_ + "\\BITFile"));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheKeyWithAllItsSubkeysAndValues) {
  const std::string tree = base_ + "\\Tree";
  // Subkeys reach three levels down, and each key holds two values. The registry call for deleting
  // a single key refuses one with subkeys, so the accessor has to clear the whole tree.
  for (const std::string& path : {tree, tree + "\\a", tree + "\\a\\b", tree + "\\a\\b\\c", tree + "\\d"}) {
    RawSet(HKEY_CURRENT_USER, path, "", REG_SZ, Bytes("default"));
    RawSet(HKEY_CURRENT_USER, path, "Number", REG_DWORD, DwordBytes(7));
  }
  // Lies beside the tree under the same parent and shows that the deletion stays within the named
  // key.
  RawSet(HKEY_CURRENT_USER, base_ + "\\Sibling", "Keep", REG_DWORD, DwordBytes(1));

  Registry registry;
  EXPECT_TRUE(registry.KeyExists(tree + "\\a\\b\\c"));
  EXPECT_TRUE(registry.DeleteKey(tree));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, tree));
  EXPECT_FALSE(registry.KeyExists(tree));
  EXPECT_TRUE(RawQuery(HKEY_CURRENT_USER, base_ + "\\Sibling", "Keep")) << "a sibling stays";
  EXPECT_FALSE(registry.DeleteKey(tree)) << "a missing key cannot be deleted";
}

TEST_F(RegistryTest, DeleteKeyCountsFromTheRootAndCanDeleteTheOpenKey) {
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(base_ + "\\Product", true));
  registry.WriteString("Path", "C:\\vexillor.exe");
  // The full path is given although Product is open: DeleteKey does not count from the open key as
  // OpenKey does. Counted from there, this path would name a key that does not exist.
  EXPECT_TRUE(registry.DeleteKey(base_ + "\\Product"));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, base_ + "\\Product"));
  // The accessor still holds a handle to the key just deleted, and closing it must work without
  // trouble.
  registry.CloseKey();
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, base_)) << "only the named key goes";
}

TEST_F(RegistryTest, DeleteKeyNeverDeletesTheRootItself) {
  // Any open key can serve as the root; use the scratch key so that a
  // mistake here cannot reach the real registry.
  RawSet(HKEY_CURRENT_USER, base_ + "\\Child", "Keep", REG_DWORD, DwordBytes(1));
  HKEY scratch = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_ALL_ACCESS, &scratch), ERROR_SUCCESS);
  {
    Registry registry;
    // The handle remains the test's own. The block ends before RegCloseKey, so the accessor is
    // gone by the time its root is closed.
    registry.SetRootKey(scratch);
    EXPECT_FALSE(registry.DeleteKey(""));
    // A lone backslash comes down to the empty path once the leading one is taken off, so it names
    // the root as well.
    EXPECT_FALSE(registry.DeleteKey("\\"));
    EXPECT_TRUE(registry.KeyExists("Child"));
  }
  RegCloseKey(scratch);
  EXPECT_TRUE(RawQuery(HKEY_CURRENT_USER, base_ + "\\Child", "Keep"));
}

TEST(RegistryRoots, MachineAndClassesRootsRoundTrip) {
  const std::vector<std::pair<HKEY, std::string>> roots = {
      {HKEY_CLASSES_ROOT, ".vexillortest-" + UniqueName()},
      {HKEY_LOCAL_MACHINE, "Software\\VexillorTest\\" + UniqueName()},
  };
  for (const auto& [root, path] : roots) {
    // Made anew for each root, because the fixture's key lies only under the current user. It
    // cleans up at the end of each round, even when an ASSERT leaves the test.
    ScratchKey scratch(root, path);
    Registry registry;
    registry.SetRootKey(root);
    EXPECT_EQ(registry.RootKey(), root);
    ASSERT_TRUE(registry.OpenKey(path, true)) << path;
    registry.WriteString("", "VexillorTestFile");
    registry.WriteString("DisplayName", "Vexillor 1.50");
    // Counts from the key opened above, so the result is `path` followed by the three levels.
    ASSERT_TRUE(registry.OpenKey("shell\\open\\command", true)) << path;
    registry.WriteString("", "\"C:\\vexillor.exe\" \"%1\"");
    // With the key closed, the later open of `path` counts from the root again; otherwise it would
    // look below the command key.
    registry.CloseKey();

    const auto name = RawQuery(root, path, "");
    ASSERT_TRUE(name) << path;
    EXPECT_EQ(name->data, Bytes("VexillorTestFile")) << path;
    const auto command = RawQuery(root, path + "\\shell\\open\\command", "");
    ASSERT_TRUE(command) << path;
    EXPECT_EQ(command->data, Bytes("\"C:\\vexillor.exe\" \"%1\"")) << path;
    // The same path is looked up under the accessor's starting root, where the keys would be if
    // SetRootKey had no effect.
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, path)) << "nothing lands under the current user";

    ASSERT_TRUE(registry.OpenKey(path, false));
    EXPECT_EQ(registry.ReadString("DisplayName"), "Vexillor 1.50") << path;
    registry.CloseKey();
    EXPECT_TRUE(registry.DeleteKey(path)) << path;
    EXPECT_FALSE(RawKeyExists(root, path)) << path;
  }
}

// --- Failure seam -------------------------------------------------------------------

TEST_F(RegistryTest, InjectedWriteFailureRaisesAndLeavesTheValueUnchanged) {
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(base_, true));
  registry.WriteInteger("Flat Buttons", 0);

  std::vector<std::tuple<RegistryOperation, std::string, std::string>> calls;
  // The injector is asked before the real call: an error code makes the operation fail with it,
  // and ERROR_SUCCESS lets it go on.
  SetRegistryFaultInjector([&](RegistryOperation op, const std::string& path, const std::string& name) -> LONG {
    calls.emplace_back(op, path, name);
    return op == RegistryOperation::SetValue && name == "Flat Buttons" ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
  });
  EXPECT_EQ(ErrorOf([&] { registry.WriteInteger("Flat Buttons", 1); }), "Failed to set data for 'Flat Buttons'");
  EXPECT_EQ(ErrorOf([&] { registry.WriteString("Flat Buttons", "1"); }), "Failed to set data for 'Flat Buttons'");
  const auto raw = RawQuery(HKEY_CURRENT_USER, base_, "Flat Buttons");
  ASSERT_TRUE(raw);
  // The second failed write was a string, so an unchanged type shows that it left nothing behind
  // either.
  EXPECT_EQ(raw->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(raw->data, DwordBytes(0));

  // Other values are written; the injector sees the key path and value name.
  registry.WriteInteger("Show Grid", 1);
  EXPECT_EQ(registry.ReadInteger("Show Grid"), 1u);
  // Two refused writes come first, so the write of "Show Grid" is entry 2. The read after it may
  // add more entries, hence at least three and not exactly three.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[2], std::make_tuple(RegistryOperation::SetValue, base_, std::string("Show Grid")));

  // The injector refers to the local `calls`, so it is removed before that goes out of scope; the
  // same write as before now succeeds.
  SetRegistryFaultInjector(nullptr);
  registry.WriteInteger("Flat Buttons", 1);
  EXPECT_EQ(RawQuery(HKEY_CURRENT_USER, base_, "Flat Buttons")->data, DwordBytes(1));
}

TEST_F(RegistryTest, EachInjectedOperationFailsWithoutTouchingTheRegistry) {
  RawSet(HKEY_CURRENT_USER, base_ + "\\Existing", "Value", REG_SZ, Bytes("kept"));
  struct Case {
    RegistryOperation op;
    std::function<void(Registry&)> attempt;  // makes the call and checks its result
    std::function<void()> check;             // checks the registry afterwards
  };
  const std::string existing = base_ + "\\Existing";
  // Each case fails one operation and leaves the rest working, so the query and delete cases can
  // still open the key. An operation that reports failure by its result must return false here,
  // and one that raises must give the usual message.
  const std::vector<Case> cases = {
      {RegistryOperation::CreateKey,
       [&](Registry& r) {
         EXPECT_EQ(ErrorOf([&] { r.OpenKey(base_ + "\\New", true); }), "Failed to create key '" + base_ + "\\New'");
         EXPECT_FALSE(r.HasOpenKey());
       },
       [&] { EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, base_ + "\\New")); }},
      {RegistryOperation::OpenKey,
       [&](Registry& r) {
         EXPECT_FALSE(r.OpenKey(existing, false));
         EXPECT_FALSE(r.KeyExists(existing));
       },
       [] {}},
      {RegistryOperation::QueryValue,
       [&](Registry& r) {
         ASSERT_TRUE(r.OpenKey(existing, false));
         EXPECT_FALSE(r.ValueExists("Value"));
         EXPECT_EQ(ErrorOf([&] { r.ReadString("Value"); }), "Unable to read data for 'Value'");
       },
       [] {}},
      {RegistryOperation::DeleteValue,
       [&](Registry& r) {
         ASSERT_TRUE(r.OpenKey(existing, false));
         EXPECT_FALSE(r.DeleteValue("Value"));
       },
       [&] { EXPECT_TRUE(RawQuery(HKEY_CURRENT_USER, existing, "Value")); }},
      {RegistryOperation::DeleteKey, [&](Registry& r) { EXPECT_FALSE(r.DeleteKey(existing)); },
       [&] { EXPECT_TRUE(RawQuery(HKEY_CURRENT_USER, existing, "Value")); }},
  };
  for (const Case& c : cases) {
    // The operation's number in the trace tells which case a failure belongs to, as the cases have
    // no names.
    SCOPED_TRACE(static_cast<int>(c.op));
    // The operation is copied into the injector, so it does not depend on the loop variable.
    SetRegistryFaultInjector([op = c.op](RegistryOperation called, const std::string&, const std::string&) -> LONG {
      return called == op ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    });
    Registry registry;
    c.attempt(registry);
    c.check();
    SetRegistryFaultInjector(nullptr);
  }
  // Without the injector the same calls go through.
  Registry registry;
  // Shows that the failures above came from the injector alone and that the key and value outlived
  // all the attempts.
  ASSERT_TRUE(registry.OpenKey(existing, false));
  EXPECT_EQ(registry.ReadString("Value"), "kept");
  EXPECT_TRUE(registry.DeleteValue("Value"));
  EXPECT_TRUE(registry.DeleteKey(existing));
}

// --- Handles ------------------------------------------------------------------------

// Whether `key` is still an open handle of this process.
bool IsOpenHandle(HKEY key) {
  // Asks for no information at all; the call succeeds only when the handle is valid, so its result
  // is the answer.
  return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS;
}

TEST_F(RegistryTest, EveryWayOfLeavingAKeyClosesItsHandle) {
  // Each entry leaves the open key in a different way. Closing twice is included because the
  // second call must not close the same handle again.
  const std::vector<std::pair<const char*, std::function<void(Registry&)>>> ways = {
      {"CloseKey", [](Registry& r) { r.CloseKey(); }},
      {"CloseKey twice", [](Registry& r) { r.CloseKey(); r.CloseKey(); }},
      {"opening another key", [&](Registry& r) { ASSERT_TRUE(r.OpenKey("Sub", true)); }},
      {"SetRootKey", [](Registry& r) { r.SetRootKey(HKEY_LOCAL_MACHINE); }},
  };
  for (const auto& [way, leave] : ways) {
    SCOPED_TRACE(way);
    Registry registry;
    ASSERT_TRUE(registry.OpenKey(base_, true));
    // A plain copy of the handle's value, which stays comparable after the accessor has let go of
    // it.
    const HKEY opened = registry.Handle();
    ASSERT_TRUE(IsOpenHandle(opened));
    leave(registry);
    EXPECT_FALSE(IsOpenHandle(opened));
    // After a close the accessor must not keep the old value; after opening "Sub" it must hold the
    // new key's handle instead.
    EXPECT_NE(registry.Handle(), opened);
  }
  Registry closed;
  // Closing an accessor that never opened a key is allowed and changes nothing.
  closed.CloseKey();
  EXPECT_FALSE(closed.HasOpenKey());
  EXPECT_EQ(closed.Handle(), nullptr);
  EXPECT_EQ(closed.CurrentPath(), "");

  // Declared outside the block so that the value can still be checked after the accessor has been
  // destroyed.
  HKEY leftOpen = nullptr;
  {
    Registry registry;
    ASSERT_TRUE(registry.OpenKey(base_, true));
    leftOpen = registry.Handle();
  }
  EXPECT_FALSE(IsOpenHandle(leftOpen)) << "the destructor closes the key";
}

}  // namespace
}  // namespace vexillor::platform
