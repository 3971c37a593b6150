// The uninstaller window on a real installation made by the test: a program
// folder whose name has a space, the registry records, the four shortcuts.
// The half-second pauses, the end of the process and the scheduling of the
// running copy are stood in for; every box is answered by a script.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "install/registration.h"
#include "install/shortcuts.h"
#include "lifecycle/uninstalform.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "tests/support/raw_registry.h"
#include "tests/windows/pump.h"

namespace vexillor::testing {
namespace {

using install::ShortcutFolder;
using lifecycle::TForm1;

// The message script tells the question from the closing box by this exact text. With another
// wording the question would be taken for the closing box, and the check of its buttons would
// fail.
constexpr char kProceed[] = "Proceed with Vexillor Uninstall?";
constexpr char kThanks[] = "Thanx for using Vexillor.\r\n\r\nPlease restart Windows later to complete Uninstall procedure";

// Each entry in lines brings its own "\n\r", in that unusual order, and the fixed text follows
// directly. One error gives "Errors:\n\rUnable to delete Help.htm\n\r\r\n\r\nPlease remove them
// ...", so the line ends must match byte for byte.
std::string ErrorsMessage(const std::string& lines) {
  return "Uninstall cant remove some files or directories.\r\nErrors:\n\r" + lines +
         "\r\n\r\nPlease remove them manually and restart Windows later to complete Uninstall procedure\r\n\r\n"
         "Thanx for using Vexillor.";
}

// The order matters: SetUp pairs each index with its target, and the locked-link test holds entry
// 0 open and expects entry 1 to be untouched.
const char* const kLinkNames[] = {"Vexillor 1.50", "Uninstall Vexillor 1.50", "Vexillor 1.50 help"};

// Works for folders as well as files. A path whose attributes cannot be read for whatever reason
// counts as absent.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Gone from the screen: destroyed (the program's main window) or hidden.
bool Closed(HWND window) { return !IsWindow(window) || !IsWindowVisible(window); }

// A key that is there but cannot be opened for reading also counts as absent.
bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The product's Programs links have a subfolder of their own, which the uninstaller is expected to
// remove too; the Desktop link has none.
std::string LinkPath(ShortcutFolder folder, const std::string& name) {
  std::string path = install::ShortcutFolderPath(folder) + "\\";
  if (folder == ShortcutFolder::Programs) path += "Vexillor\\";
  return path + name + ".lnk";
}

class Uninstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fields are reset here and not just by their initializers, because a second SetUp on the
    // same object would otherwise see the boxes and pauses of the row before.
    boxes.clear();
    scheduled.clear();
    pauses.clear();
    ended = 0;
    duringFinalMessage = nullptr;
    scheduleFails = false;
    proceed = MessageResult::Yes;
    std::random_device device;
    // A random number in the name keeps runs apart, so leftovers of one cannot fill the folder of
    // another.
    base = std::filesystem::temp_directory_path() / ("vexillor-uninstall-" + std::to_string(device()));
    folder = (base / "Logo Tools").string();
    program = folder + "\\vexillor.exe";
    std::filesystem::create_directories(folder);
    // Exactly the files the uninstaller deletes. Anything more in the folder keeps it from being
    // removed, which one of the cases below relies on.
    for (const char* name : {"vexillor.exe", "help.htm", "uninstall.exe"}) Touch(folder + "\\" + name);
    platform::Registry registry;
    install::RegisterProgram(registry, program);
    for (const char* option : {"Disable Hints", "Disable Mesages", "Show Grid", "Flat Buttons", "Magnetic Panels",
                               "Save Settings"}) {
      // Written through the same registry object without another OpenKey, so these values land in
      // the key that RegisterProgram leaves current. They give the uninstaller option values to
      // remove besides the registration itself.
      registry.WriteInteger(option, 1);
    }
    registry.CloseKey();
    install::CreateShortcut(program, "Vexillor 1.50", ShortcutFolder::Desktop);
    install::CreateShortcut(program, kLinkNames[0], ShortcutFolder::Programs);
    install::CreateShortcut(folder + "\\uninstall.exe", kLinkNames[1], ShortcutFolder::Programs);
    install::CreateShortcut(folder + "\\help.htm", kLinkNames[2], ShortcutFolder::Programs);
    // Answers every box without a user. The script runs while the removal is still waiting for its
    // answer, so duringFinalMessage sees the window with its final captions before it closes.
    platform::SetMessageDialogScript([this](const std::string& text, MessageKind kind, unsigned buttons) {
      boxes.push_back(text);
      EXPECT_EQ(kind, MessageKind::Confirmation);
      if (text == kProceed) {
        EXPECT_EQ(buttons, kButtonYes | kButtonNo);
        // Read when the box appears, so a test may change proceed at any time before Press.
        return proceed;
      }
      EXPECT_EQ(buttons, kButtonOk);
      if (duringFinalMessage) duringFinalMessage();
      return MessageResult::Ok;
    });
    // Tests move the current folder, and TearDown returns to this one.
    GetCurrentDirectoryA(MAX_PATH, startFolder);
  }

  // The order matters: leave the program folder first, since Windows does not remove a current
  // folder, then destroy the form, and delete the files last. Registry records are not touched
  // here; the next SetUp registers the program again.
  void TearDown() override {
    platform::SetMessageDialogScript(nullptr);
    install::SetShellFaultInjector(nullptr);
    SetCurrentDirectoryA(startFolder);
    form.reset();
    platform::Application::Instance().Resume();
    for (const char* name : kLinkNames) install::DeleteShortcut(name, ShortcutFolder::Programs);
    install::DeleteShortcut("Vexillor 1.50", ShortcutFolder::Desktop);
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::filesystem::remove_all(base, ignored);
  }

  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  // The window with its stand-ins; the current folder is the program folder,
  // as after a start from there.
  TForm1& MakeForm() {
    // On a second call within one test the new form is built before the assignment destroys the
    // old one.
    form = std::make_unique<TForm1>();
    // Notes the length instead of waiting, so a test can check the pauses without spending the
    // time.
    form->pause = [this](int ms) { pauses.push_back(ms); };
    form->endProcess = [this] { ++ended; };
    form->scheduleDelete = [this](const std::string& file) {
      // Noted before the throw, so scheduled also holds an attempt that failed.
      scheduled.push_back(file);
      if (scheduleFails) throw std::runtime_error("cannot write wininit.ini");
    };
    // This path need not exist: it is handed to scheduleDelete, which does no more than record it
    // here.
    form->runningProgram = "C:\\windows\\temp\\$$temp$$.exe";
    form->Show();
    Pump();
    return *form;
  }

  // The click is sent, not posted, so the whole removal, with its boxes answered by the script,
  // has run before SendMessage returns. Whatever has to be seen during the run must be caught by
  // duringFinalMessage or pause.
  void Press() {
    SendMessageA(form->RxSpeedButton1.Handle(), BM_CLICK, 0, 0);
    Pump();
  }

  // True as soon as one key is left. EXPECT_FALSE therefore demands that all are gone, while
  // EXPECT_TRUE proves no more than that at least one remains.
  bool RecordsLeft() const {
    return KeyExists(HKEY_CURRENT_USER, "Software\\Vexillor") || KeyExists(HKEY_CLASSES_ROOT, ".EPA") ||
           KeyExists(HKEY_CLASSES_ROOT, ".BIT") || KeyExists(HKEY_CLASSES_ROOT, ".LAY") ||
           KeyExists(HKEY_CLASSES_ROOT, "EPAFile") || KeyExists(HKEY_CLASSES_ROOT, "BITFile") ||
           KeyExists(HKEY_CLASSES_ROOT, "LAYFile") ||
           KeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexillor");
  }

  // In the order of the steps on the screen, not of the label numbers: Label5 comes second. Index
  // 0 is the files, 1 the folder, 4 the uninstall information and 5 the shortcuts.
  std::vector<std::string> Captions() const {
    return {form->Label1.Caption(), form->Label5.Caption(), form->Label2.Caption(),
            form->Label3.Caption(), form->Label4.Caption(), form->Label6.Caption()};
  }

  std::filesystem::path base;
  std::string folder, program;
  char startFolder[MAX_PATH] = {};
  std::unique_ptr<TForm1> form;
  MessageResult proceed = MessageResult::Yes;
  // Usually a lambda that refers to locals of the test, so it must not run after the test body has
  // ended; SetUp clears it between rows.
  std::function<void()> duringFinalMessage;
  bool scheduleFails = false;
  std::vector<std::string> boxes, scheduled;
  std::vector<int> pauses;
  int ended = 0;
};

// Same order as Captions(). The suffixes are not uniform: the second is "OK" directly after the
// dots, the others have a space before it.
const std::vector<std::string> kAllOk = {
    "Removing program files ... OK",         "Removing directories ...OK",
    "Removing registry entries .. OK",       "Removing program asociations ... OK",
    "Removing uninstall information ... OK", "Removing program shortcuts Desktop/Menu Start ... OK"};

TEST_F(Uninstaller, TheWindowAsTheUserMeetsIt) {
  TForm1& f = MakeForm();
  // Class and title together, so that another window of the class TForm1 is not taken for this
  // one.
  EXPECT_EQ(FindWindowA("TForm1", "Vexillor UnInstaller"), f.Handle());
  EXPECT_EQ(f.ClientWidth(), 430);
  EXPECT_EQ(f.ClientHeight(), 141);
  EXPECT_FALSE(GetWindowLongPtrA(f.Handle(), GWL_STYLE) & WS_SYSMENU) << "no close box";
  EXPECT_EQ(f.Left(), GetSystemMetrics(SM_CXSCREEN) / 2 - f.Width() / 2);
  EXPECT_EQ(f.Top(), GetSystemMetrics(SM_CYSCREEN) / 2 - f.Height() / 2);
  const platform::Rect button = f.RxSpeedButton1.Bounds();
  // The extra parentheses keep the commas inside the braces from being read as separators of macro
  // arguments.
  EXPECT_EQ((std::vector<int>{button.left, button.top, button.width, button.height}), (std::vector<int>{8, 8, 73, 105}));
  EXPECT_EQ(f.RxSpeedButton1.Caption(), "Push to &Uninstall");
  EXPECT_EQ(f.RxSpeedButton1.Font().color, platform::kClRed);
  EXPECT_EQ(f.RxSpeedButton1.Font().face, "Arial");
  EXPECT_TRUE(f.RxSpeedButton1.WordWrap());
  EXPECT_NE(f.RxSpeedButton1.Glyph(), nullptr);
  const std::vector<std::pair<platform::Label*, std::pair<int, int>>> labels = {
      {&f.Label1, {96, 10}}, {&f.Label5, {96, 28}}, {&f.Label2, {96, 45}},
      {&f.Label3, {96, 63}}, {&f.Label4, {96, 80}}, {&f.Label6, {96, 98}}};
  const std::vector<std::string> captions = {"Removing program files ...",     "Removing directories ...",
                                             "Removing registry entries ..",   "Removing program asociations ...",
                                             "Removing uninstall information ...",
                                             "Removing program shortcuts Desktop/Menu Start ..."};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].first->Left(), labels[i].second.first);
    EXPECT_EQ(labels[i].first->Top(), labels[i].second.second);
    EXPECT_EQ(labels[i].first->Caption(), captions[i]);
  }
  const platform::Rect gauge = f.ProgressBar1.Bounds();
  EXPECT_EQ((std::vector<int>{gauge.left, gauge.top, gauge.width, gauge.height}), (std::vector<int>{0, 119, 430, 22}));
  EXPECT_EQ(f.ProgressBar1.Progress(), 0);
  EXPECT_EQ(f.ProgressBar1.BarColor(), platform::kClBlue);
  // Before the removal it closes like any window.
  EXPECT_TRUE(f.closeAllowed);
}

TEST_F(Uninstaller, OneConfirmationRemovesEverythingAndThanksTheUser) {
  // Makes the folder to be removed the current one. Windows refuses to delete a folder in that
  // state, so its absence below also shows that the uninstaller left it first.
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  TForm1& f = MakeForm();
  // Kept because closing may destroy the window, and Closed() needs the old handle to ask about
  // it.
  HWND window = f.Handle();
  bool triedToClose = false;
  duringFinalMessage = [&] {
    // While it runs the window cannot be closed and the button does nothing.
    EXPECT_FALSE(form->closeAllowed);
    SendMessageA(window, WM_CLOSE, 0, 0);
    // A click that did start a second removal would bring up another question, and boxes would
    // then hold more than the two texts expected below.
    SendMessageA(form->RxSpeedButton1.Handle(), BM_CLICK, 0, 0);
    triedToClose = IsWindow(window) && IsWindowVisible(window);
  };
  Press();
  EXPECT_TRUE(triedToClose) << "the window stayed while the removal ran";
  EXPECT_EQ(boxes, (std::vector<std::string>{kProceed, kThanks}));
  for (const char* name : {"vexillor.exe", "help.htm", "uninstall.exe"}) {
    EXPECT_FALSE(Exists(folder + "\\" + name)) << name;
  }
  EXPECT_FALSE(Exists(folder)) << "the program folder";
  EXPECT_FALSE(RecordsLeft());
  for (const char* name : kLinkNames) EXPECT_FALSE(Exists(LinkPath(ShortcutFolder::Programs, name))) << name;
  EXPECT_FALSE(Exists(install::ShortcutFolderPath(ShortcutFolder::Programs) + "\\Vexillor"));
  EXPECT_FALSE(Exists(LinkPath(ShortcutFolder::Desktop, "Vexillor 1.50")));
  EXPECT_EQ(scheduled, (std::vector<std::string>{"C:\\windows\\temp\\$$temp$$.exe"}));
  // Seven pauses of 500 ms, 3.5 seconds for a real user. With parentheses the vector has seven
  // elements; braces would make it the two numbers 7 and 500.
  EXPECT_EQ(pauses, std::vector<int>(7, 500));
  // After a completed removal the window closes by itself; endProcess belongs to the answer No.
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(Closed(window)) << "closed at the end";
}

TEST_F(Uninstaller, LabelsAndGaugeTellTheStepsAsTheyEnd) {
  TForm1& f = MakeForm();
  // Checked inside the box, while the labels and the gauge still show the finished run.
  duringFinalMessage = [&] {
    EXPECT_EQ(Captions(), kAllOk);
    EXPECT_EQ(f.ProgressBar1.Progress(), 100);
    for (platform::Label* l : {&f.Label1, &f.Label5, &f.Label2, &f.Label3, &f.Label4, &f.Label6}) {
      EXPECT_FALSE(l->Font().bold) << l->Caption();
    }
  };
  // Mid-way: while the program files are removed their label is bold.
  f.pause = [&](int) {
    // True for the first pause alone, because each call adds an entry below. Without that entry
    // every later pause would be taken for the first, and the checks would fail once the next step
    // had begun.
    if (pauses.empty()) {
      EXPECT_TRUE(f.Label1.Font().bold);
      EXPECT_EQ(f.ProgressBar1.Progress(), 0);
    }
    pauses.push_back(500);
  };
  Press();
  EXPECT_EQ(boxes.back(), kThanks);
}

TEST_F(Uninstaller, NoEndsAtOnceWithNothingRemoved) {
  proceed = MessageResult::No;
  TForm1& f = MakeForm();
  Press();
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(Exists(program));
  EXPECT_TRUE(Exists(folder + "\\help.htm"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Vexillor"));
  EXPECT_TRUE(Exists(LinkPath(ShortcutFolder::Desktop, "Vexillor 1.50")));
  EXPECT_TRUE(scheduled.empty()) << "the copy is not scheduled";
  EXPECT_TRUE(pauses.empty());
  EXPECT_TRUE(f.closeAllowed);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Uninstaller, WhatCannotBeRemovedIsListedAndTheRestGoes) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> arrange;
    // A line ending in '@' stands for one that ends with the program folder, whose random name is
    // not known until SetUp has run.
    std::vector<std::string> lines;  // the error lines, in order
    // Label1 takes its suffix with a space in front, but the OK of Label5 has none, so the spaces
    // here are part of the check.
    std::string label1, label5;      // their captions' endings
    bool recordsGone;
  };
  // A leftover file blocks the folder but not the files, so the first row has OK for Label1 and an
  // error for Label5. In the other rows it is the reverse: a file that is already missing is
  // reported as not deletable, yet the folder is empty in the end and goes.
  const std::vector<Case> cases = {
      {"another file left in the folder",
       [](const std::string& folder) { Touch(folder + "\\my logo.epa"); },
       {"Cant delete directory :@"}, " OK", " ERROR!", true},
      {"no help.htm",
       [](const std::string& folder) { DeleteFileA((folder + "\\help.htm").c_str()); },
       {"Unable to delete Help.htm"}, " ERROR!", "OK", true},
      {"no uninstall.exe and no help.htm",
       [](const std::string& folder) {
         DeleteFileA((folder + "\\help.htm").c_str());
         DeleteFileA((folder + "\\uninstall.exe").c_str());
       },
       {"Unable to delete Help.htm", "Unable to delete uninstall.exe"}, " ERROR!", "OK", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test framework calls these once per test, not once per row. TearDown clears away the
    // installation made for the row before, or by the framework for the first row, and SetUp
    // builds a new one.
    TearDown();
    SetUp();
    // Runs on the fresh installation and before the form exists, so the removal finds the changed
    // folder from its start.
    c.arrange(folder);
    MakeForm();
    std::vector<std::string> captions;
    duringFinalMessage = [&] { captions = Captions(); };
    Press();
    std::string lines;
    // A copy, because the '@' is replaced: "Cant delete directory :@" loses its last character and
    // gets the folder's path instead.
    for (std::string line : c.lines) {
      if (line.back() == '@') line = line.substr(0, line.size() - 1) + folder;
      lines += line + "\n\r";
    }
    // Stops here if a box is missing, since the next line reads the second one.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], ErrorsMessage(lines));
    ASSERT_EQ(captions.size(), 6u);
    EXPECT_EQ(captions[0], std::string("Removing program files ...") + c.label1);
    EXPECT_EQ(captions[1], std::string("Removing directories ...") + c.label5);
    EXPECT_EQ(!RecordsLeft(), c.recordsGone);
  }
}

TEST_F(Uninstaller, ALockedProgramFileStaysWithItsFolder) {
  // Shared for reading but not for deletion, so DeleteFile fails on this file as long as the
  // handle is open. The folder is then not empty and has to stay as well, which gives the two
  // error lines below.
  HANDLE held = CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  MakeForm();
  std::vector<std::string> captions;
  duringFinalMessage = [&] { captions = Captions(); };
  Press();
  // Closed before the checks, so TearDown can delete the file whatever their outcome.
  CloseHandle(held);
  EXPECT_TRUE(Exists(program));
  EXPECT_FALSE(Exists(folder + "\\help.htm"));
  EXPECT_EQ(boxes.back(), ErrorsMessage("Unable to delete vexillor.exe\n\rCant delete directory :" + folder + "\n\r"));
  ASSERT_EQ(captions.size(), 6u);
  EXPECT_EQ(captions[0], "Removing program files ... ERROR!");
  EXPECT_EQ(captions[1], "Removing directories ... ERROR!");
  EXPECT_FALSE(RecordsLeft());
}

TEST_F(Uninstaller, AnUnknownProgramFolderDeletesNoFileAnywhere) {
  // In the current folder (where a relative path would point) lie files of
  // the same names; none of them may go.
  const std::string elsewhere = (base / "current").string();
  std::filesystem::create_directories(elsewhere);
  for (const char* name : {"vexillor.exe", "help.htm", "uninstall.exe"}) Touch(elsewhere + "\\" + name);
  // No value at all, an empty one, and a bare file name without a folder. All three must be
  // treated as an unknown folder.
  for (const std::optional<std::string>& path : {std::optional<std::string>(), std::optional<std::string>(""),
                                                 std::optional<std::string>("vexillor.exe")}) {
    SCOPED_TRACE(path.value_or("(none)"));
    platform::Registry registry;
    registry.OpenKey("Software\\Vexillor", true);
    if (path) {
      registry.WriteString("Path", *path);
    } else {
      registry.DeleteValue("Path");
    }
    registry.CloseKey();
    // With this current folder the relative path "vexillor.exe" would lead to the copies in
    // elsewhere, so a deletion based on it would be noticed.
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.c_str()));
    MakeForm();
    std::vector<std::string> captions;
    duringFinalMessage = [&] { captions = Captions(); };
    Press();
    SetCurrentDirectoryA(startFolder);
    for (const char* name : {"vexillor.exe", "help.htm", "uninstall.exe"}) {
      EXPECT_TRUE(Exists(elsewhere + "\\" + name)) << name;
      // The real installation stays too: without a usable path the uninstaller must not find its
      // files in some other way.
      EXPECT_TRUE(Exists(folder + "\\" + name)) << name;
    }
    ASSERT_EQ(captions.size(), 6u);
    EXPECT_EQ(captions[0], "Removing program files ... ERROR!");
    EXPECT_EQ(captions[1], "Removing directories ... ERROR!");
    // From the second round on the shortcuts are already gone, as just the registry records are
    // put back. The step must still end in OK, so a missing link is no error, unlike a missing
    // help.htm.
    EXPECT_EQ(captions[5], kAllOk[5]);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("Unable to find the program folder"), std::string::npos) << boxes[1];
    EXPECT_FALSE(RecordsLeft()) << "the other steps run as usual";
    // Put the records back for the next round.
    install::RegisterProgram(registry, program);
    registry.CloseKey();
    // Each round expects exactly two boxes and reads the second, so those of the round before must
    // go.
    boxes.clear();
  }
}

TEST_F(Uninstaller, AMissingProductKeyTouchesNoValueOfTheRootKeys) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vexillor");
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vexillor");
  // Values of the same names directly under the roots must survive.
  const char marker[] = "keep me";
  // sizeof counts the closing zero, which a REG_SZ value should include: 7 letters + 1 = 8 bytes.
  RegSetValueExA(HKEY_CURRENT_USER, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(marker), sizeof marker);
  RegSetValueExA(HKEY_CURRENT_USER, "Product name", 0, REG_SZ, reinterpret_cast<const BYTE*>(marker), sizeof marker);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexillor");
  // Writing directly under this root takes administrator rights; without them the marker is not
  // stored and its check below fails.
  RegSetValueExA(HKEY_LOCAL_MACHINE, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(marker), sizeof marker);
  MakeForm();
  Press();
  // If the value was deleted, value_or supplies a default one, and the comparison fails without
  // reading an empty optional.
  EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, "", "Version").value_or(StoredValue{}).text, "keep me");
  EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, "", "Product name").value_or(StoredValue{}).text, "keep me");
  EXPECT_EQ(ReadStoredValue(HKEY_LOCAL_MACHINE, "", "DisplayName").value_or(StoredValue{}).text, "keep me");
  // TearDown does not know these markers, so they are removed by hand. The checks above are EXPECT
  // and not ASSERT, so that a failure still gets here.
  RegDeleteValueA(HKEY_CURRENT_USER, "Version");
  RegDeleteValueA(HKEY_CURRENT_USER, "Product name");
  RegDeleteValueA(HKEY_LOCAL_MACHINE, "DisplayName");
  EXPECT_TRUE(Exists(program)) << "no path, no file deleted";
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("Unable to find the program folder"), std::string::npos);
  EXPECT_NE(boxes[1].find("Cant remove registry entries"), std::string::npos);
}

TEST_F(Uninstaller, AnErrorInsideTheRegistryStepsIsListedAndTheRestStillRuns) {
  // A path that is no string stops the steps at the first of them.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vexillor", 0, KEY_WRITE, &key), ERROR_SUCCESS);
  const DWORD number = 5;
  // A number under the name of the string value replaces the path. Unlike a missing or empty path,
  // which is listed while the registry steps go on, this one ends them all at the first.
  RegSetValueExA(key, "Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  TForm1& f = MakeForm();
  std::vector<std::string> captions;
  bool firstLabelBold = false;
  duringFinalMessage = [&] {
    captions = Captions();
    firstLabelBold = f.Label1.Font().bold;
  };
  Press();
  EXPECT_EQ(boxes.back(), ErrorsMessage("Stopped while removing program files\n\r"));
  EXPECT_EQ(captions[0], "Removing program files ...") << "no suffix: the step did not end";
  // A step's label is bold while it runs and turns plain when it ends, so a label still bold marks
  // the place where the steps stopped.
  EXPECT_TRUE(firstLabelBold);
  EXPECT_EQ(captions[4], "Removing uninstall information ... OK");
  EXPECT_EQ(captions[5], kAllOk[5]);
  EXPECT_TRUE(Exists(program));
  EXPECT_TRUE(RecordsLeft()) << "the registry steps were skipped";
  EXPECT_FALSE(Exists(LinkPath(ShortcutFolder::Desktop, "Vexillor 1.50"))) << "the shortcuts still went";
  // The running copy is scheduled for deletion even though the steps before were cut short.
  EXPECT_EQ(scheduled.size(), 1u);
}

TEST_F(Uninstaller, ShortcutsStopAtTheFirstThatCannotGoAndTheWindowStillCloses) {
  struct Case {
    const char* name;
    bool lockFirst;      // the first Programs link held open
    bool lookupFails;    // the shell cannot name the folders
  };
  for (const Case& c : {Case{"first link held open", true, false}, Case{"no folder from the shell", false, true}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.lockFirst) {
      // Again shared for reading alone, so the link cannot be deleted while it is held.
      held = CreateFileA(LinkPath(ShortcutFolder::Programs, kLinkNames[0]).c_str(), GENERIC_READ, FILE_SHARE_READ,
                         nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    TForm1& f = MakeForm();
    HWND window = f.Handle();
    std::string label6;
    duringFinalMessage = [&] {
      label6 = form->Label6.Caption();
      // The shortcuts step is over by now, and TearDown needs the shell's folders again to delete
      // the links.
      if (c.lookupFails) install::SetShellFaultInjector(nullptr);
    };
    // Set after SetUp has made the links, since creating them depends on the same folder lookup
    // that is now made to fail.
    if (c.lookupFails) {
      install::SetShellFaultInjector([](install::ShellStep step) {
        return step == install::ShellStep::FolderLocation ? E_FAIL : S_OK;
      });
    }
    Press();
    // Must come before the next TearDown, which deletes this link.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // This label's error ends without the exclamation mark that the files and folder labels have.
    EXPECT_EQ(label6, "Removing program shortcuts Desktop/Menu Start ... ERROR");
    EXPECT_EQ(boxes.back(), ErrorsMessage("Unable to delete shortcuts\n\r"));
    if (c.lockFirst) {
      EXPECT_TRUE(Exists(LinkPath(ShortcutFolder::Programs, kLinkNames[1]))) << "not tried after the first failed";
      // The Desktop link is still there because the Programs links come first and the failure
      // there ends the whole step.
      EXPECT_TRUE(Exists(LinkPath(ShortcutFolder::Desktop, "Vexillor 1.50")));
    }
    EXPECT_TRUE(Closed(window)) << "the window closes";
  }
}

TEST_F(Uninstaller, ARunningCopyThatCannotBeScheduledIsListed) {
  scheduleFails = true;
  MakeForm();
  std::vector<std::string> captions;
  duringFinalMessage = [&] { captions = Captions(); };
  Press();
  EXPECT_EQ(boxes.back(),
            ErrorsMessage("Unable to schedule the deletion of C:\\windows\\temp\\$$temp$$.exe\n\r"));
  ASSERT_EQ(captions.size(), 6u);
  // The label ends in OK all the same: this failure is told in the closing box and not in the
  // caption.
  EXPECT_EQ(captions[4], "Removing uninstall information ... OK");
}

}  // namespace
}  // namespace vexillor::testing
