/*
 * Removes an installed program on one button press: files, folder, registry records and shortcuts,
 * with the running copy left to be deleted at the next Windows start. RxSpeedButton1Click drives
 * it: RemoveInstallation does the steps that an exception may stop, then the scheduling and
 * RemoveShortcuts run whether or not it reached its end. Failures gather in uninstallErrors
 * through AddError and decide the closing message. Refresh handles waiting window messages between
 * steps, so closeAllowed has to stay false until the end.
 */
#include "lifecycle/uninstalform.h"

#include <windows.h>

#include <exception>

#include "codec/paths.h"
#include "codec/version.h"
#include "codec/workspace.h"
#include "install/registration.h"
#include "install/shortcuts.h"
#include "install/wininit.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

namespace vexillor::lifecycle {

TForm1* Form1 = nullptr;

namespace {

constexpr char kProceed[] = "Proceed with Vexillor Uninstall?";
constexpr char kThanks[] = "Thanx for using Vexillor.\r\n\r\nPlease restart Windows later to complete Uninstall procedure";
constexpr char kErrorsHead[] = "Uninstall cant remove some files or directories.\r\nErrors:\n\r";
constexpr char kErrorsTail[] =
    "\r\n\r\nPlease remove them manually and restart Windows later to complete Uninstall procedure\r\n\r\nThanx for "
    "using Vexillor.";
constexpr int kPauseMs = 500;

platform::Form::Options UninstallerOptions() {
  platform::Form::Options o;
  o.className = "TForm1";
  o.caption = "Vexillor UnInstaller";
  o.border = platform::BorderStyle::Single;
  o.icons = platform::BorderIcons{false, false, false};  // no system menu, no close box
  o.clientWidth = 430;
  o.clientHeight = 141;
  o.font = platform::FontSpec{};  // Arial 8 point
  o.screenCenter = true;
  return o;
}

// A program path the removal may act on: a drive ("C:\...") or a network
// path ("\\server\..."). Anything else would make the file names below
// relative to whatever the current folder is.
bool IsAbsolutePath(const std::string& path) {
  // Letter, colon and backslash are all needed: "C:\Apps\a.exe" passes, while "C:a.exe" fails
  // because it depends on the current folder of drive C. The size test comes first, so a short or
  // empty text is refused before its characters are looked at.
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && path[2] == '\\';
  const bool network = path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
  return drive || network;
}

// The folder of `path` with its final backslash or colon.
std::string FolderOf(const std::string& path) {
  // "C:\Apps\vexillor.exe" gives "C:\Apps\", and a bare file name gives an empty string. The kept
  // separator lets the caller append file names directly.
  const std::size_t at = path.find_last_of("\\:");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

}  // namespace

TForm1::TForm1()
    : Form(UninstallerOptions()),
      RxSpeedButton1(*this, platform::Rect{8, 8, 73, 105}, "Push to &Uninstall"),
      Label1(*this, platform::Rect{96, 10, 0, 0}, "Removing program files ..."),
      Label5(*this, platform::Rect{96, 28, 0, 0}, "Removing directories ..."),
      Label2(*this, platform::Rect{96, 45, 0, 0}, "Removing registry entries .."),
      Label3(*this, platform::Rect{96, 63, 0, 0}, "Removing program asociations ..."),
      Label4(*this, platform::Rect{96, 80, 0, 0}, "Removing uninstall information ..."),
      Label6(*this, platform::Rect{96, 98, 0, 0}, "Removing program shortcuts Desktop/Menu Start ..."),
      ProgressBar1(*this, platform::Rect{0, 141 - 22, 430, 22}) {
  Form1 = this;
  platform::FontSpec red;
  red.color = platform::kClRed;
  RxSpeedButton1.SetFont(red);
  RxSpeedButton1.SetWordWrap(true);
  RxSpeedButton1.SetLayout(platform::SpeedButton::GlyphLayout::Top);
  if (HBITMAP glyph = static_cast<HBITMAP>(
          LoadImageA(GetModuleHandleA(nullptr), "GLYPH_UNINSTALL", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
    RxSpeedButton1.SetGlyph(glyph);
    DeleteObject(glyph);
  }
  ProgressBar1.SetBarColor(platform::kClBlue);
  RxSpeedButton1.OnClick = [this] { RxSpeedButton1Click(); };

  endProcess = [] { ExitProcess(0); };
  pause = [](int ms) { Sleep(static_cast<DWORD>(ms)); };
  scheduleDelete = [](const std::string& file) { install::ScheduleDeleteAtRestart(file); };
  // In removal mode this is the temporary copy, not the installed program; that one is found
  // through the registry value "Path".
  runningProgram = install::ProgramPath();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

// Handlers run inside this call, in the middle of the removal. A second press starts nothing
// because OnClick is already null by then, and a close is refused through FormCloseQuery.
void TForm1::Refresh() { platform::Application::Instance().ProcessMessages(); }

void TForm1::RxSpeedButton1Click() {
  // 1-3: once only, after one confirmation; from here the window stays.
  RxSpeedButton1.OnClick = nullptr;
  uninstallErrors.clear();
  if (platform::ShowMessageDialog(kProceed, MessageKind::Confirmation, kButtonYes | kButtonNo) ==
      MessageResult::No) {
    endProcess();
    return;
  }
  closeAllowed = false;  // before the refresh, so that no close slips in
  Refresh();

  // 4-8: an error ends these steps; it is listed with the step it stopped in.
  const char* step = "";
  // The variable is passed by reference, so after a throw it still names the step that was
  // running: a failed change of folder is listed as "Stopped while removing directories", and the
  // registry steps after it are skipped.
  try {
    RemoveInstallation(step);
  } catch (const std::exception&) {
    AddError(std::string("Stopped while ") + step);
  }

  // 9: the running copy goes at the next start of Windows.
  try {
    // This runs after a stopped removal too. A failure here becomes one more line in the list, so
    // the shortcuts are still tried.
    scheduleDelete(runningProgram);
  } catch (const std::exception&) {
    AddError("Unable to schedule the deletion of " + runningProgram);
  }
  pause(kPauseMs);
  Label4.SetCaption(Label4.Caption() + " OK");
  Refresh();
  Label4.SetBold(false);
  Progress(95);

  // 10.
  RemoveShortcuts();

  // 11-12.
  const std::string message =
      uninstallErrors.empty() ? std::string(kThanks) : kErrorsHead + uninstallErrors + kErrorsTail;
  platform::ShowMessageDialog(message, MessageKind::Confirmation, kButtonOk);
  // FormCloseQuery returns this flag, so it has to be set before Close asks.
  closeAllowed = true;
  Close();
}

void TForm1::RemoveInstallation(const char*& step) {
  platform::Registry registry;

  // 4: the program files.
  step = "removing program files";
  Label1.SetBold(true);
  Refresh();
  pause(kPauseMs);
  Progress(0);
  registry.SetRootKey(HKEY_CURRENT_USER);
  // A product key that cannot be opened gives no path, and no value of the
  // root key itself is read or deleted below.
  const bool productKeyOpen = registry.OpenKey(install::kProductKey, false);
  // "Path" is read here because step 6 deletes it. When the key is not open, the empty string
  // fails IsAbsolutePath, and the file and folder deletions are left out.
  const std::string program = productKeyOpen ? registry.ReadString("Path") : std::string();
  const bool known = IsAbsolutePath(program);
  const std::string folder = FolderOf(program);
  bool failed = false;
  if (!known) {
    AddError("Unable to find the program folder: \"Path\" is " + (program.empty() ? std::string("empty") : program));
    failed = true;
  } else {
    if (!DeleteFileA(program.c_str())) {
      AddError("Unable to delete " + FileNameOf(program));
      failed = true;
    }
    if (!DeleteFileA((folder + "help.htm").c_str())) {
      AddError("Unable to delete Help.htm");
      failed = true;
    }
    if (!DeleteFileA((folder + "uninstall.exe").c_str())) {
      AddError("Unable to delete uninstall.exe");
      failed = true;
    }
  }
  Label1.SetCaption(Label1.Caption() + (failed ? " ERROR!" : " OK"));
  pause(kPauseMs);
  Label1.SetBold(false);

  // 5: the program folder, removed only when it is empty.
  step = "removing directories";
  Label5.SetBold(true);
  // Windows does not remove a folder that is a process's current folder, so this process first
  // moves up one level. A failure throws and ends RemoveInstallation.
  if (!SetCurrentDirectoryA("..")) throw std::runtime_error("cannot change the current directory");
  bool removed = false;
  if (known) {
    // "C:\Apps\" is passed on as "C:\Apps", but "C:\" has just three characters and keeps its
    // backslash, since "C:" alone means the current folder of that drive.
    const std::string directory = folder.size() > 3 ? folder.substr(0, folder.size() - 1) : folder;
    removed = RemoveDirectoryA(directory.c_str()) != 0;
    if (!removed) AddError("Cant delete directory :" + directory);
  }
  Label5.SetCaption(Label5.Caption() + (removed ? "OK" : " ERROR!"));
  Progress(10);
  Refresh();
  Progress(10);
  pause(kPauseMs);
  Label5.SetBold(false);

  // 6: the product key with the options, then the extensions.
  step = "removing registry entries";
  Label2.SetBold(true);
  // The gauge takes a step for each value whether or not the key is open: nine steps from 10 give
  // 19, and Progress(20) below sets the next mark.
  for (const char* value : {"Disable Hints", "Disable Mesages", "Show Grid", "Flat Buttons", "Magnetic Panels",
                            "Save Settings", "Product name", "Version", "Path"}) {
    if (productKeyOpen) registry.DeleteValue(value);
    Step();
  }
  if (!registry.DeleteKey(install::kProductKey)) AddError("Cant remove registry entries");
  pause(kPauseMs);
  registry.CloseKey();
  Refresh();
  Progress(20);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  for (const char* extension : {".EPA", ".LAY", ".BIT"}) {
    registry.DeleteKey(extension);
    Step();
  }
  pause(kPauseMs);
  Label2.SetCaption(Label2.Caption() + " OK");
  Refresh();
  Label2.SetBold(false);
  Progress(30);

  // 7: the three file classes.
  step = "removing program asociations";
  Label3.SetBold(true);
  // The number is the gauge mark after that class. Five keys make five steps, so the gauge goes
  // from 30 to 35 and then jumps to 50, and from 50 to 55 and then to 70.
  const std::pair<const char*, int> classes[] = {{"EPAFile", 50}, {"BITFile", 70}, {"LAYFile", 90}};
  for (const auto& [fileClass, reached] : classes) {
    const std::string root = fileClass;
    // Subkeys go before the keys that hold them, so no deletion here depends on the call removing
    // a whole tree.
    for (const std::string& key : {root + "\\shell\\open\\command", root + "\\shell\\open", root + "\\shell",
                                   root + "\\DefaultIcon", root}) {
      registry.DeleteKey(key);
      Step();
    }
    Progress(reached);
  }
  Label3.SetCaption(Label3.Caption() + " OK");
  Refresh();
  Label3.SetBold(false);

  // 8: the entry in the list of installed programs.
  step = "removing uninstall information";
  Label4.SetBold(true);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  // When the key is not open the value deletions are skipped, but the four steps are counted all
  // the same: 90 goes to 94, and the caller's Progress(95) carries on from there.
  const bool uninstallKeyOpen = registry.OpenKey(install::kUninstallKey, false);
  if (uninstallKeyOpen) registry.DeleteValue("DisplayName");
  Step();
  if (uninstallKeyOpen) registry.DeleteValue("UninstallString");
  Step();
  registry.DeleteKey(install::kUninstallKey);
  Step();
  registry.CloseKey();
  Step();
}

void TForm1::RemoveShortcuts() {
  using install::ShortcutFolder;
  Label6.SetBold(true);
  const std::string name = std::string("Vexillor ") + ProgramVersion;
  const std::pair<std::string, ShortcutFolder> links[] = {{name, ShortcutFolder::Programs},
                                                          {"Uninstall " + name, ShortcutFolder::Programs},
                                                          {name + " help", ShortcutFolder::Programs},
                                                          {name, ShortcutFolder::Desktop}};
  bool all = true;
  for (const auto& [link, folder] : links) {
    try {
      // The variable holds the latest result, which is enough because the first failure leaves the
      // loop: if the second link fails, the third and fourth are not tried.
      all = install::DeleteShortcut(link, folder);
    } catch (const std::exception&) {
      all = false;  // a folder the shell cannot name: as a failed deletion
    }
    if (!all) break;
  }
  Label6.SetCaption(Label6.Caption() + (all ? " OK" : " ERROR"));
  if (!all) AddError("Unable to delete shortcuts");
  Refresh();
  pause(kPauseMs);
  Label6.SetBold(false);
  Progress(100);
}

}  // namespace vexillor::lifecycle
