// Closing the main window (the questions about unsaved pictures and what each
// answer leads to), the options stored in the registry from one run to the
// next, and the option boxes that act at once.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include "platform/registry.h"
#include "platform/shell.h"
#include "tests/window/app_fixture.h"

namespace vexillor::testing {
namespace {

constexpr char kKey[] = "Software\\Vexillor";
constexpr char kUnsavedEpa[] = "There is unsaved EPA picture!\r\nSave it first?";
constexpr char kUnsavedBmp[] = "There is unsaved BMP picture!\r\nSave it first?";
constexpr char kStill[] = "There is STILL unsaved EPA or BMP picture!!!\r\nDo you really want to quit?";
constexpr char kDisableDialogs[] = "This will switch-off ALL confirmation messages!\r\nAre you sure?";
constexpr unsigned kYesNo = kButtonYes | kButtonNo;
constexpr unsigned kYesNoCancel = kButtonYes | kButtonNo | kButtonCancel;

// The six stored values, in the order the boxes are listed below.
constexpr const char* kValueNames[6] = {"Disable Hints", "Disable Mesages", "Show Grid",
                                        "Save Settings", "Flat Buttons",    "Magnetic Panels"};

// A registry value as it is stored: its type and, for a number, its value.
struct Stored {
  DWORD type = REG_NONE;
  DWORD number = 0;
};

// Gives nothing when the key is missing, when the value is missing and when the data does not fit
// the 64 bytes. For a type other than REG_DWORD the number stays 0, so callers that care must
// check the type as well.
std::optional<Stored> ReadValue(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  BYTE data[64] = {};
  DWORD size = sizeof data;
  Stored stored;
  const LONG result = RegQueryValueExA(key, name, nullptr, &stored.type, data, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  // The number is put together from its lowest byte up: 7, 0, 0, 0 gives 7. The last byte is
  // widened to DWORD first because shifting it by 24 could reach the sign bit of an int.
  if (stored.type == REG_DWORD) stored.number = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
  return stored;
}

void StoreNumber(const char* name, DWORD value) {
  HKEY key = nullptr;
  // Opens the key if it is there and creates it if not, so values can be stored before the program
  // has run once. A failed assertion leaves this helper but not the test that called it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void StoreText(const char* name, const char* text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  // A REG_SZ value includes its closing zero, hence the + 1: the text "1" is stored as two bytes.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(lstrlenA(text) + 1));
  RegCloseKey(key);
}

// Expects the six values stored as numbers with these values.
void ExpectStored(const std::array<DWORD, 6>& expected) {
  for (int i = 0; i < 6; ++i) {
    const std::optional<Stored> value = ReadValue(kValueNames[i]);
    // Stops here because the lines below read the optional, which must hold a value.
    ASSERT_TRUE(value.has_value()) << kValueNames[i];
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD)) << kValueNames[i];
    EXPECT_EQ(value->number, expected[i]) << kValueNames[i];
  }
}

// Removes a registry fault when the test ends, however it ends.
struct FaultGuard {
  // The injector is global to the program, so it would reach into later tests if it stayed. The
  // destructor also runs when a failed assertion returns from the test early.
  explicit FaultGuard(platform::RegistryFaultInjector injector) {
    platform::SetRegistryFaultInjector(std::move(injector));
  }
  ~FaultGuard() { platform::SetRegistryFaultInjector(nullptr); }
};


// Unlike a fixture that starts the program in SetUp, this one leaves Start to the tests, because
// many of them must put values in the registry before the settings are loaded.
class CloseAndSettings : public RefusingAppFixture {
 protected:

  // The six boxes, in the order of kValueNames.
  std::array<platform::CheckBox*, 6> OptionBoxes() {
    return {&main->DisableHints, &main->DisableMessages, &main->ShowGird,
            &main->SaveSettings, &main->FlatButtons,     &main->MagneticPanels};
  }

  void ExpectBoxes(const std::array<bool, 6>& expected) {
    const auto boxes = OptionBoxes();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(boxes[i]->Checked(), expected[i]) << kValueNames[i];
  }

  // The ten buttons of the main window.
  std::array<platform::SpeedButton*, 10> Buttons() {
    return {&main->OpenBMP,        &main->SaveBMP,        &main->OpenEPA,     &main->SaveEPA,     &main->BMPtoEPAButton,
            &main->EPAtoBMPButton, &main->EPAtoEPAButton, &main->ToolButton1, &main->ToolButton2, &main->ToolButton3};
  }

  void ExpectButtonsFlat(bool flat) {
    for (platform::SpeedButton* b : Buttons()) EXPECT_EQ(b->Flat(), flat) << b->Caption();
  }

  // Opens a 136 x 84 EPA 2.0 picture of two colours per cell, then makes the
  // requested sides unsaved by converting: EPA to BMP leaves an unsaved
  // bitmap, EPA to EPA an unsaved EPA 1.0 picture.
  void MakeUnsaved(bool epa, bool bmp) {
    fixtures::Epa2Spec layout;
    // Diagonal stripes with a period of 8, three pixels of colour 15 and five of colour 1: x + y =
    // 2 gives 15, x + y = 3 gives 1, and x + y = 8 starts again with 15.
    layout.pixel = [](int x, int y) { return (x + y) % 8 < 3 ? 15 : 1; };
    workspace.pendingFile = WriteFile("logo.epa", fixtures::Epa2File(layout));
    // With a pending file the open command does not ask for a name, which matters because an
    // unscripted file dialog fails the test.
    workspace.hasPendingFile = true;
    main->OpenEPAClick();
    ASSERT_TRUE(main->SaveEPA.Enabled());
    // The conversion to BMP comes first, while the picture is still the EPA 2.0 one that was
    // opened; the next step replaces it with an EPA 1.0 picture.
    if (bmp) main->EPAtoBMPButtonClick();
    if (epa) main->EPAtoEPAButtonClick();
    // Makes sure the starting point is the one asked for, so that a wrong result after closing
    // cannot come from the preparation.
    ASSERT_EQ(workspace.epaUnsaved, epa);
    ASSERT_EQ(workspace.bmpUnsaved, bmp);
  }

  // Closes the windows of this run and starts the program again.
  void Restart() {
    // The panels go before the main window, in the same order as in TearDown.
    bmpPanel.reset();
    epaPanel.reset();
    main.reset();
    // A new process starts with the hints on.
    platform::Application::Instance().Resume();
    platform::Application::Instance().SetShowHint(true);
    // The workspace is global and outlives the windows, so unsaved marks and a pending file would
    // leak into the next run. The registry is left alone on purpose: it is what carries the
    // settings over.
    ResetWorkspace();
    Start();
  }

  // "Disable Hints" serves as the sign because loading the settings on a first run creates "Save
  // Settings" by itself; this value appears when the close writes all six. It tells nothing in a
  // test that stored the value beforehand.
  static bool SettingsWritten() { return ReadValue("Disable Hints").has_value(); }
};

// ---- The close sequence ---------------------------------------------------------

struct CloseCase {
  // Also becomes part of the test's name, so it may hold letters, digits and underscores but no
  // spaces.
  const char* name;
  bool epaUnsaved;
  bool bmpUnsaved;
  bool disableDialogs;
  std::vector<std::pair<const char*, MessageResult>> boxes;  // shown in this order, with the answer
  // Save dialogs in the order shown: the file name chosen in the test folder,
  // "" to cancel, or a name in a missing folder (the save fails).
  std::vector<std::pair<bool, std::string>> saveDialogs;  // (save EPA?, name)
  bool closes;
  // Kept apart from `closes` because the two can differ: answering No to the last question keeps
  // the window open, yet the settings have been written.
  bool settingsWritten;
  std::size_t errorBoxes;
};
// Found by GoogleTest through the argument type; failures then show the case's name instead of its
// raw bytes.
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CloseSequence : public CloseAndSettings, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseSequence, AsksInOrderAndEndsAsAnswered) {
  const CloseCase& c = GetParam();
  Start();
  MakeUnsaved(c.epaUnsaved, c.bmpUnsaved);
  // Setting the check directly involves no mouse button, so the box does not ask its own
  // confirmation and none has to be scripted.
  if (c.disableDialogs) SendMessageA(main->DisableMessages.Handle(), BM_SETCHECK, BST_CHECKED, 0);

  ScriptedBoxes boxes;
  for (const auto& [text, answer] : c.boxes) {
    // The last question offers Yes and No, the two before it also Cancel, and the script compares
    // the buttons too.
    const bool still = std::string(text) == kStill;
    boxes.Expect(text, MessageKind::Confirmation, still ? kYesNo : kYesNoCancel, answer);
  }
  ScriptedDialogs dialogs;
  for (const auto& [epa, name] : c.saveDialogs) {
    // An empty name becomes nullopt, the answer of a dialog that was cancelled.
    dialogs.Expect(true, name.empty() ? std::nullopt : std::optional<std::string>(Path(name)));
  }

  main->Close();

  EXPECT_EQ(main->Destroyed(), c.closes);
  EXPECT_EQ(SettingsWritten(), c.settingsWritten);
  EXPECT_EQ(errors.size(), c.errorBoxes);
  for (std::size_t i = 0; i < dialogs.Dialogs().size(); ++i) {
    // The suggested file name shows which side each dialog was for, and so that the EPA picture is
    // saved before the bitmap.
    EXPECT_EQ(dialogs.Dialogs()[i].options.fileName, c.saveDialogs[i].first ? "BiosLogo.epa" : "BiosLogo.bmp");
  }
  // What a Yes saved is on disk in its own format: EPA 1.0 begins with its
  // cell counts, the bitmap is a 4-bit 136 x 84 file of 118 + 68 * 84 bytes.
  for (const auto& [epa, name] : c.saveDialogs) {
    // Nothing was saved for a cancelled dialog, and a name with a backslash points into a folder
    // that does not exist.
    if (name.empty() || name.find('\\') != std::string::npos) continue;
    const Bytes saved = ReadFile(name);
    if (epa) {
      ASSERT_GE(saved.size(), 2u) << name;
      // The counts are in character cells: 136 / 17 makes a cell 8 pixels wide, 84 / 6 makes it 14
      // high.
      EXPECT_EQ(saved[0], 17);
      EXPECT_EQ(saved[1], 6);
    } else {
      // The 118 bytes are the file header of 14, the info header of 40 and 16 palette entries of
      // 4. A row of 136 pixels at 4 bits takes 68 bytes, already a multiple of four, so there is
      // no padding: 118 + 5712 = 5830.
      ASSERT_EQ(saved.size(), 118u + 68u * 84u) << name;
      EXPECT_EQ(saved[0], 'B');
      EXPECT_EQ(saved[1], 'M');
    }
  }
  if (!c.closes) {
    // Everything stays as it was: the pictures and their unsaved marks.
    EXPECT_TRUE(main->Visible());
    EXPECT_TRUE(main->SaveEPA.Enabled());
    EXPECT_EQ(workspace.epaUnsaved, c.epaUnsaved);
    EXPECT_EQ(workspace.bmpUnsaved, c.bmpUnsaved);
  }
}

const MessageResult Yes = MessageResult::Yes, No = MessageResult::No, Cancel = MessageResult::Cancel;

// The last question depends on what is still unsaved, not on the answers. With Yes to both and
// both saved it is not asked; with Yes to both but the EPA dialog cancelled, the EPA picture is
// still unsaved and it is. Cancel or a failed save ends the sequence before the settings are
// written, while the last question ends it with them written whichever answer is given.
INSTANTIATE_TEST_SUITE_P(
    Answers, CloseSequence,
    ::testing::Values(
        CloseCase{"NothingUnsavedAsksNothing", false, false, false, {}, {}, true, true, 0},
        CloseCase{"NoNoThenYesQuits", true, true, false, {{kUnsavedEpa, No}, {kUnsavedBmp, No}, {kStill, Yes}}, {}, true, true, 0},
        CloseCase{"NoNoThenNoStaysButWrites", true, true, false, {{kUnsavedEpa, No}, {kUnsavedBmp, No}, {kStill, No}}, {}, false, true, 0},
        CloseCase{"CancelAtEpaStopsAtOnce", true, true, false, {{kUnsavedEpa, Cancel}}, {}, false, false, 0},
        CloseCase{"CancelAtBmpStopsAtOnce", true, true, false, {{kUnsavedEpa, No}, {kUnsavedBmp, Cancel}}, {}, false, false, 0},
        CloseCase{"YesYesSavesBothAndQuits", true, true, false, {{kUnsavedEpa, Yes}, {kUnsavedBmp, Yes}},
                  {{true, "saved.epa"}, {false, "saved.bmp"}}, true, true, 0},
        CloseCase{"CancelledSaveDialogLeadsToStill", true, true, false, {{kUnsavedEpa, Yes}, {kUnsavedBmp, Yes}, {kStill, Yes}},
                  {{true, ""}, {false, "saved.bmp"}}, true, true, 0},
        CloseCase{"OnlyBmpUnsaved", false, true, false, {{kUnsavedBmp, No}, {kStill, No}}, {}, false, true, 0},
        CloseCase{"OnlyEpaUnsavedSaved", true, false, false, {{kUnsavedEpa, Yes}}, {{true, "only.epa"}}, true, true, 0},
        CloseCase{"DisabledDialogsAskNothing", true, true, true, {}, {}, true, true, 0},
        CloseCase{"SaveErrorKeepsWindowAndSettings", true, true, false, {{kUnsavedEpa, Yes}},
                  {{true, "missing\\folder\\x.epa"}}, false, false, 1},
        CloseCase{"BmpSaveErrorKeepsWindowAndSettings", true, true, false, {{kUnsavedEpa, No}, {kUnsavedBmp, Yes}},
                  {{false, "missing\\folder\\x.bmp"}}, false, false, 1}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(CloseAndSettings, FailedSaveWhileClosingKeepsTheTargetAndLeavesNoTemporaryFile) {
  Start();
  MakeUnsaved(true, false);
  // Two targets that cannot be replaced: a folder, and a file another
  // program holds open without sharing it.
  std::filesystem::create_directory(Path("folder.epa"));
  const std::string locked = WriteFile("locked.epa", Bytes{1, 2, 3});
  // A share mode of 0 makes every further attempt to open the file fail until this handle is
  // closed, so the save cannot replace it.
  HANDLE held = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The second round uses the same window, which the first failed save has kept open with its
  // picture still unsaved.
  for (const char* target : {"folder.epa", "locked.epa"}) {
    SCOPED_TRACE(target);
    errors.clear();
    {
      ScriptedBoxes boxes;
      boxes.Expect(kUnsavedEpa, MessageKind::Confirmation, kYesNoCancel, MessageResult::Yes);
      ScriptedDialogs dialogs;
      dialogs.Expect(true, Path(target));
      main->Close();
    }
    EXPECT_FALSE(main->Destroyed());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(workspace.epaUnsaved);
    EXPECT_EQ(main->EPAFileSize.Caption(), "File size : ? (save first)");
    EXPECT_EQ(main->EPAFileName.Caption(), "Loaded :");
    EXPECT_FALSE(SettingsWritten());
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder.epa")));
  // The handle has to be closed before the file can be read back below and before TearDown can
  // delete the folder.
  CloseHandle(held);
  EXPECT_EQ(ReadFile("locked.epa"), (Bytes{1, 2, 3}));
  // Nothing but what the test made is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted to compare them with a
  // fixed list. A temporary file left by a failed save would show up as a fourth name; logo.epa is
  // the picture MakeUnsaved wrote.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.epa", "locked.epa", "logo.epa"}));
}

TEST_F(CloseAndSettings, SettingsThatCannotBeWrittenAreReportedOnceAndTheWindowCloses) {
  struct Fault {
    const char* name;
    platform::RegistryOperation operation;
  };
  for (const Fault& fault : {Fault{"values", platform::RegistryOperation::SetValue},
                             Fault{"key", platform::RegistryOperation::CreateKey}}) {
    SCOPED_TRACE(fault.name);
    // The first round has no window to replace yet. Either way the start comes before the fault is
    // put in place, because a first run creates "Save Settings" and would otherwise run into it
    // too.
    if (main) Restart();
    else Start();
    errors.clear();
    int attempts = 0;
    FaultGuard guard([&](platform::RegistryOperation op, const std::string& key, const std::string&) -> LONG {
      // ERROR_SUCCESS means no fault, so other operations and other keys go on as usual and the
      // failure hits just the one step being tried.
      if (op != fault.operation || key != kKey) return ERROR_SUCCESS;
      ++attempts;
      return ERROR_ACCESS_DENIED;
    });
    main->Close();
    EXPECT_TRUE(main->Destroyed());
    // Six values are due to be written, but their failure must give one report, not one for each
    // value.
    EXPECT_EQ(errors.size(), 1u);
    // Shows that the fault was really met; without it a close that wrote nothing would pass as
    // well.
    EXPECT_GE(attempts, 1);
    EXPECT_FALSE(SettingsWritten());
  }
}

// ---- Settings in the registry ------------------------------------------------------

TEST_F(CloseAndSettings, FirstRunCreatesSaveSettingsAsZeroAndTheCloseWritesAllSix) {
  Start();
  const std::optional<Stored> saveSettings = ReadValue("Save Settings");
  ASSERT_TRUE(saveSettings.has_value());
  EXPECT_EQ(saveSettings->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(saveSettings->number, 0u);
  for (const char* name : {"Disable Hints", "Disable Mesages", "Show Grid", "Flat Buttons", "Magnetic Panels"}) {
    EXPECT_FALSE(ReadValue(name).has_value()) << name;
  }
  // "Save Settings" shows as checked although the value just created is 0. The close then stores
  // the state of the box, which turns that 0 into 1.
  ExpectBoxes({false, false, false, true, true, true});

  main->Close();
  ASSERT_TRUE(main->Destroyed());
  ExpectStored({0, 0, 0, 1, 1, 1});
}

TEST_F(CloseAndSettings, SaveSettingsUncheckedGivesTheFixedStatesAtTheNextStart) {
  Start();
  // Every box clicked away from its first-run state; checking Disable dialogs
  // with the mouse asks for confirmation.
  {
    ScriptedBoxes boxes;
    boxes.Expect(kDisableDialogs, MessageKind::Confirmation, kYesNo, MessageResult::Yes);
    // BM_CLICK acts like a mouse press and release, so the second box, Disable dialogs, asks its
    // question here. The others must not ask, since a single answer is scripted.
    for (platform::CheckBox* box : OptionBoxes()) SendMessageA(box->Handle(), BM_CLICK, 0, 0);
  }
  ExpectBoxes({true, true, true, false, false, false});
  {
    ScriptedBoxes none;  // Disable dialogs is checked: closing asks nothing
    main->Close();
  }
  ASSERT_TRUE(main->Destroyed());
  ExpectStored({1, 1, 1, 0, 0, 0});

  Restart();
  // The run before stored 1, 1, 1, 0, 0, 0. The 0 for "Save Settings" makes the start pass over
  // the other five, so hints, messages and grid come up unchecked and the last two checked, the
  // opposite of what is stored for them.
  ExpectBoxes({false, false, false, false, true, true});
  ExpectButtonsFlat(true);
  EXPECT_TRUE(platform::Application::Instance().ShowHint());
}

struct StoredCase {
  const char* name;
  std::map<std::string, DWORD> stored;
  std::array<bool, 6> boxesAtStart;   // order of kValueNames
  // Kept apart from the boxes because loading can leave a stored value that differs from what its
  // box shows.
  std::array<DWORD, 6> storedAtStart;  // after loading; 99: not stored
  std::array<DWORD, 6> storedAtClose;
};
void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }


class StoredSettings : public CloseAndSettings, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSettings, AreAppliedAtStartAndWrittenBackAtClose) {
  const StoredCase& c = GetParam();
  // Stored before Start, which is where the settings are loaded.
  for (const auto& [name, value] : c.stored) StoreNumber(name.c_str(), value);
  {
    ScriptedBoxes none;  // loading never asks
    Start();
  }
  ExpectBoxes(c.boxesAtStart);
  for (int i = 0; i < 6; ++i) {
    const std::optional<Stored> value = ReadValue(kValueNames[i]);
    if (c.storedAtStart[i] == 99) {
      EXPECT_FALSE(value.has_value()) << kValueNames[i];
    } else {
      ASSERT_TRUE(value.has_value()) << kValueNames[i];
      EXPECT_EQ(value->number, c.storedAtStart[i]) << kValueNames[i];
    }
  }
  // The indices follow kValueNames: 4 is "Flat Buttons", 0 below is "Disable Hints" and so appears
  // inverted in ShowHint, and 5 is "Magnetic Panels", which decides whether the EPA panel starts
  // docked.
  ExpectButtonsFlat(c.boxesAtStart[4]);
  EXPECT_EQ(platform::Application::Instance().ShowHint(), !c.boxesAtStart[0]);
  EXPECT_EQ(epaPanel->Tag(), c.boxesAtStart[5] ? window::DockedTag : 0);
  EXPECT_TRUE(errors.empty());

  // With Disable dialogs checked an unsaved picture is dropped without a question.
  MakeUnsaved(true, true);
  {
    ScriptedBoxes boxes;
    // Index 1 is "Disable Mesages". When it is on, the script stays empty and a question would
    // fail the test.
    if (!c.boxesAtStart[1]) {
      boxes.Expect(kUnsavedEpa, MessageKind::Confirmation, kYesNoCancel, MessageResult::No)
          .Expect(kUnsavedBmp, MessageKind::Confirmation, kYesNoCancel, MessageResult::No)
          .Expect(kStill, MessageKind::Confirmation, kYesNo, MessageResult::Yes);
    }
    main->Close();
  }
  ASSERT_TRUE(main->Destroyed());
  ExpectStored(c.storedAtClose);
}

// Two cases show values changing on their way. A missing "Flat Buttons" is created as 0 while its
// box comes up checked, and the close then stores 1. A stored 7 counts as checked and stays 7
// after loading; the close writes it back as 1. With "Save Settings" at 0 the close overwrites the
// five ignored values with the fixed states.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredSettings,
    ::testing::Values(
        StoredCase{"AllOnWithFlatButtonsMissing",
                   {{"Save Settings", 1}, {"Disable Hints", 1}, {"Disable Mesages", 1}, {"Show Grid", 1}, {"Magnetic Panels", 1}},
                   {true, true, true, true, true, true},
                   {1, 1, 1, 1, 0, 1},
                   {1, 1, 1, 1, 1, 1}},
        StoredCase{"OnlyDisableDialogsOn",
                   {{"Save Settings", 1}, {"Disable Hints", 0}, {"Disable Mesages", 1}, {"Show Grid", 0}, {"Flat Buttons", 1}, {"Magnetic Panels", 1}},
                   {false, true, false, true, true, true},
                   {0, 1, 0, 1, 1, 1},
                   {0, 1, 0, 1, 1, 1}},
        StoredCase{"RaisedButtonsAndNoDocking",
                   {{"Save Settings", 1}, {"Disable Hints", 0}, {"Disable Mesages", 0}, {"Show Grid", 0}, {"Flat Buttons", 0}, {"Magnetic Panels", 0}},
                   {false, false, false, true, false, false},
                   {0, 0, 0, 1, 0, 0},
                   {0, 0, 0, 1, 0, 0}},
        StoredCase{"SevenCountsAsCheckedAndIsWrittenAsOne",
                   {{"Save Settings", 7}, {"Disable Hints", 7}, {"Disable Mesages", 0}, {"Show Grid", 0}, {"Flat Buttons", 0}, {"Magnetic Panels", 0}},
                   {true, false, false, true, false, false},
                   {7, 0, 0, 7, 0, 0},
                   {1, 0, 0, 1, 0, 0}},
        StoredCase{"SaveSettingsOffIgnoresTheOthers",
                   {{"Save Settings", 0}, {"Disable Hints", 1}, {"Disable Mesages", 1}, {"Show Grid", 1}, {"Flat Buttons", 0}, {"Magnetic Panels", 0}},
                   {false, false, false, false, true, true},
                   {1, 1, 1, 0, 0, 0},
                   {0, 0, 0, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(CloseAndSettings, ValueOfTheWrongTypeIsReportedAndTheWindowStillWorks) {
  for (const char* wrong : {"Save Settings", "Flat Buttons", "Magnetic Panels"}) {
    SCOPED_TRACE(wrong);
    // Each round starts from a clean key, so the previous round's wrong value and rewritten
    // settings have no part in it.
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    ResetWorkspace();
    errors.clear();
    StoreNumber("Save Settings", 1);
    StoreNumber("Disable Hints", 1);
    StoreNumber("Flat Buttons", 1);
    StoreNumber("Magnetic Panels", 1);
    // Replaces the number stored above under the same name with a text, which leaves exactly one
    // value of the wrong type.
    StoreText(wrong, "1");
    if (main) {
      bmpPanel.reset();
      epaPanel.reset();
      main.reset();
      platform::Application::Instance().Resume();
    }
    Start();
    EXPECT_EQ(errors, (std::vector<std::string>{std::string("Invalid data type for '") + wrong + "'"}));

    // The rest of the creation ran: caption, buttons off, buttons flat, hint pause.
    EXPECT_EQ(main->Caption(), platform::Application::Instance().Title());
    EXPECT_FALSE(main->SaveBMP.Enabled());
    EXPECT_FALSE(main->EPAtoBMPButton.Enabled());
    // Compared with the box and not with a fixed state, because what the box shows may depend on
    // which value could not be read. The click further down is checked against the earlier state
    // for the same reason.
    EXPECT_EQ(main->OpenBMP.Flat(), main->FlatButtons.Checked());
    EXPECT_EQ(platform::Application::Instance().HintPause(), 1000);
    // The commands work: a bitmap opens and shows, the options act.
    workspace.pendingFile = WriteFile("works.bmp", fixtures::BmpFile(fixtures::BmpSpec{}));
    workspace.hasPendingFile = true;
    main->OpenBMPClick();
    EXPECT_TRUE(main->SaveBMP.Enabled());
    EXPECT_EQ(main->BMPFileName.Caption(), "Loaded :works.bmp");
    EXPECT_TRUE(bmpPanel->ImageBMP().HasPicture());
    const bool flat = main->FlatButtons.Checked();
    SendMessageA(main->FlatButtons.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(main->ToolButton3.Flat(), !flat);

    main->Close();
    ASSERT_TRUE(main->Destroyed());
    const std::optional<Stored> rewritten = ReadValue(wrong);
    ASSERT_TRUE(rewritten.has_value());
    // The close stores a number over the text, so the same complaint does not come back at the
    // next start.
    EXPECT_EQ(rewritten->type, static_cast<DWORD>(REG_DWORD));
  }
}

// ---- Options that act at once --------------------------------------------------------

TEST_F(CloseAndSettings, DisableHintsSwitchesTheProgramsHints) {
  Start();
  platform::Application& app = platform::Application::Instance();
  ASSERT_TRUE(app.ShowHint());
  SendMessageA(main->DisableHints.Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(main->DisableHints.Checked());
  EXPECT_FALSE(app.ShowHint());
  SendMessageA(main->DisableHints.Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(main->DisableHints.Checked());
  EXPECT_TRUE(app.ShowHint());
}

TEST_F(CloseAndSettings, FlatButtonsFlipsTheTenButtonsOfTheMainWindowOnly) {
  Start();
  // A button outside the main window, there to show how far the option reaches.
  platform::SpeedButton elsewhere(*epaPanel, platform::Rect{0, 0, 20, 20}, "x");
  ExpectButtonsFlat(true);

  // Set to the opposite of what the main window's buttons are about to become, and again before
  // the second click. If the option reached this button too, it would change and be noticed in
  // both directions.
  elsewhere.SetFlat(true);
  SendMessageA(main->FlatButtons.Handle(), BM_CLICK, 0, 0);
  ASSERT_FALSE(main->FlatButtons.Checked());
  ExpectButtonsFlat(false);
  EXPECT_TRUE(elsewhere.Flat());

  elsewhere.SetFlat(false);
  SendMessageA(main->FlatButtons.Handle(), BM_CLICK, 0, 0);
  ASSERT_TRUE(main->FlatButtons.Checked());
  ExpectButtonsFlat(true);
  EXPECT_FALSE(elsewhere.Flat());
}

enum class Input { LeftUp, RightUp, LeftClick, SpaceKey };

struct MouseUpCase {
  const char* name;
  bool checkedBefore;
  Input input;
  // When this is empty nothing is scripted, so a question that appears anyway fails the test.
  std::optional<MessageResult> answer;  // the question is asked when set
  bool checkedAfter;
};
void PrintTo(const MouseUpCase& c, std::ostream* out) { *out << c.name; }


class DisableDialogsBox : public CloseAndSettings, public ::testing::WithParamInterface<MouseUpCase> {};

TEST_P(DisableDialogsBox, AsksOnAMouseUpOnlyWhileChecked) {
  const MouseUpCase& c = GetParam();
  Start();
  const HWND box = main->DisableMessages.Handle();
  // Puts the box in its starting state without a mouse message, so the question cannot come up
  // before the input under test.
  SendMessageA(box, BM_SETCHECK, c.checkedBefore ? BST_CHECKED : BST_UNCHECKED, 0);
  ScriptedBoxes boxes;
  if (c.answer) boxes.Expect(kDisableDialogs, MessageKind::Confirmation, kYesNo, *c.answer);
  const LPARAM inside = MAKELPARAM(5, 5);
  switch (c.input) {
    case Input::LeftUp:
      // A release without a press before it does not toggle the box, so the question comes from
      // the release itself and finds the box checked as it was.
      SendMessageA(box, WM_LBUTTONUP, 0, inside);
      break;
    case Input::RightUp:
      SendMessageA(box, WM_RBUTTONDOWN, MK_RBUTTON, inside);
      SendMessageA(box, WM_RBUTTONUP, 0, inside);
      break;
    case Input::LeftClick:
      // The box toggles on the release, and the question goes by the state after that. An
      // unchecked box becomes checked and asks; a checked one becomes unchecked and stays silent.
      SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, inside);
      SendMessageA(box, WM_LBUTTONUP, 0, inside);
      break;
    case Input::SpaceKey:
      // The low word is a repeat count of 1 and 0x39 is the scan code of the space bar. The
      // release also sets the top two bits, which mark a key that was down and is now going up.
      SendMessageA(box, WM_KEYDOWN, VK_SPACE, 0x00390001);
      SendMessageA(box, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001u));
      break;
  }
  Pump();
  EXPECT_EQ(main->DisableMessages.Checked(), c.checkedAfter);
  EXPECT_EQ(boxes.Shown().size(), c.answer ? 1u : 0u);
}

// ClickThatChecksThenNo goes through both steps: the click checks the box, the question is asked,
// and No takes the check away again, so it ends as it began. The space key checks the box as well
// but involves no mouse button, so nothing is asked and the check stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisableDialogsBox,
    ::testing::Values(MouseUpCase{"LeftUpCheckedNoUnchecks", true, Input::LeftUp, MessageResult::No, false},
                      MouseUpCase{"RightUpCheckedNoUnchecks", true, Input::RightUp, MessageResult::No, false},
                      MouseUpCase{"RightUpCheckedYesKeeps", true, Input::RightUp, MessageResult::Yes, true},
                      MouseUpCase{"RightUpUncheckedAsksNothing", false, Input::RightUp, std::nullopt, false},
                      MouseUpCase{"ClickThatChecksAsks", false, Input::LeftClick, MessageResult::Yes, true},
                      MouseUpCase{"ClickThatChecksThenNo", false, Input::LeftClick, MessageResult::No, false},
                      MouseUpCase{"ClickThatUnchecksAsksNothing", true, Input::LeftClick, std::nullopt, false},
                      MouseUpCase{"KeyboardAsksNothing", false, Input::SpaceKey, std::nullopt, true}),
    [](const ::testing::TestParamInfo<MouseUpCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexillor::testing

namespace vexillor::testing {
namespace {

TEST_F(CloseAndSettings, HelpOpensTheDocumentBesideTheProgramWhateverTheCurrentFolder) {
  Start();
  std::vector<std::string> opened;
  platform::SetOpenDocumentScript([&](HWND, const std::string& file) { opened.push_back(file); });
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string folder(program);
  // Cuts the program's name off and keeps the last backslash: C:\tools\app.exe leaves C:\tools\,
  // ready for a file name to be appended.
  folder.erase(folder.find_last_of('\\') + 1);
  // Started from a shortcut or a file association, the current folder is
  // anywhere.
  char before[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, before);
  // The folder of the test holds no help file and is not the program's, so a path built from the
  // current folder would differ from the one expected.
  SetCurrentDirectoryA(dir.string().c_str());
  SendMessageA(main->ToolButton2.Handle(), BM_CLICK, 0, 0);
  // Put back before TearDown, because Windows does not remove a folder that is the current one of
  // a running process.
  SetCurrentDirectoryA(before);
  platform::SetOpenDocumentScript(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{folder + "help.htm"}));
}

}  // namespace
}  // namespace vexillor::testing
