// The first-run dialog: its controls as a user meets them, and "Run Program !"
// making the ticked shortcuts in order, stopping at the first one the shell
// refuses (the error shown, the dialog left open).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "install/shortcuts.h"
#include "lifecycle/setup.h"
#include "platform/application.h"
#include "tests/windows/pump.h"

namespace vexillor::testing {
namespace {

using install::ShellStep;
using install::ShortcutFolder;
using lifecycle::TSetupForm;

platform::Rect ClientBounds(const platform::Window& w) { return w.Bounds(); }

// Each test starts and ends with no shortcuts, and collects in errors what the application would
// have shown as an exception.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a TSetupForm is built; the caption check expects this same text on the dialog.
    platform::Application::Instance().SetTitle("Vexillor (ver.1.50)");
    // The script holds a pointer to this fixture, so TearDown takes it out before the fixture is
    // destroyed.
    platform::Application::Instance().SetExceptionScript([this](const std::string& text) { errors.push_back(text); });
    // Links left by an earlier run would make LinkExists true without the dialog having made them.
    RemoveLinks();
  }
  void TearDown() override {
    install::SetShellFaultInjector(nullptr);
    platform::Application::Instance().SetExceptionScript(nullptr);
    RemoveLinks();
  }
  static void RemoveLinks() {
    for (const char* name : {"Vexillor 1.50", "Uninstall Vexillor 1.50", "Vexillor 1.50 help"}) {
      install::DeleteShortcut(name, ShortcutFolder::Programs);
    }
    install::DeleteShortcut("Vexillor 1.50", ShortcutFolder::Desktop);
  }
  // Desktop links lie directly in the shell's folder, those of the Programs menu one level down in
  // "Vexillor".
  static bool LinkExists(ShortcutFolder folder, const std::string& name) {
    std::string path = install::ShortcutFolderPath(folder) + "\\";
    if (folder == ShortcutFolder::Programs) path += "Vexillor\\";
    return GetFileAttributesA((path + name + ".lnk").c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::vector<std::string> errors;
};

TEST_F(Setup, ControlsAsTheUserMeetsThem) {
  // Read first, because an earlier test may have left a main form; what counts is that building
  // the dialog does not change it.
  platform::Form* mainBefore = platform::Application::Instance().MainForm();
  TSetupForm setup;
  EXPECT_EQ(platform::Application::Instance().MainForm(), mainBefore) << "a passing dialog, not the main form";
  EXPECT_EQ(FindWindowA("TSetupForm", nullptr), setup.Handle());
  EXPECT_EQ(setup.Caption(), "Vexillor (ver.1.50)");
  EXPECT_EQ(setup.ClientWidth(), 279);
  EXPECT_EQ(setup.ClientHeight(), 140);
  const LONG_PTR style = GetWindowLongPtrA(setup.Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  EXPECT_TRUE(GetWindowLongPtrA(setup.Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  // Each half is rounded down by itself, which may differ by a pixel from halving the difference:
  // 1920 / 2 - 285 / 2 = 960 - 142 = 818, but (1920 - 285) / 2 = 817.
  EXPECT_EQ(setup.Left(), GetSystemMetrics(SM_CXSCREEN) / 2 - setup.Width() / 2);
  EXPECT_EQ(setup.Top(), GetSystemMetrics(SM_CYSCREEN) / 2 - setup.Height() / 2);

  struct Expected {
    const platform::Window* control;
    std::string caption;
    int left, top, width, height;  // width 0: the label's own size
  };
  const std::vector<Expected> controls = {
      {&setup.Label1, "This is the first time you use Vexillor", 8, 8, 0, 0},
      {&setup.Label2, "Do you want to ...", 8, 24, 0, 0},
      {&setup.Desktop, "Add shortcut to &Desktop", 8, 48, 257, 17},
      {&setup.Start, "Add shortcut to menu &Start", 8, 72, 265, 17},
      {&setup.Bevel1, "", 0, 104, 273, 2},
      {&setup.RxSpeedButton1, "Run Program !", 176, 112, 97, 25},
  };
  for (const Expected& e : controls) {
    SCOPED_TRACE(e.caption);
    const platform::Rect r = ClientBounds(*e.control);
    EXPECT_EQ(e.control->Caption(), e.caption);
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    if (e.width != 0) {
      EXPECT_EQ(r.width, e.width);
      EXPECT_EQ(r.height, e.height);
    } else {
      // An auto-sized label's exact width depends on the font, so this asks for no more than a
      // plausible one.
      EXPECT_GT(r.width, 40);
    }
  }
  EXPECT_TRUE(setup.Desktop.Checked());
  EXPECT_TRUE(setup.Start.Checked());
  EXPECT_EQ(setup.Font().face, "Arial");
  EXPECT_EQ(setup.Font().height, -11);
  EXPECT_TRUE(setup.RxSpeedButton1.Font().bold);
  EXPECT_EQ(setup.RxSpeedButton1.NumGlyphs(), 2);
  EXPECT_NE(setup.RxSpeedButton1.Glyph(), nullptr) << "the picture from the resources";
  EXPECT_EQ(setup.RxSpeedButton1.Layout(), platform::SpeedButton::GlyphLayout::Left);
}

TEST_F(Setup, RunProgramMakesTheTickedShortcutsInOrderAndStopsAtARefusal) {
  struct Case {
    const char* name;
    bool desktop, start;
    // Counts saves in the order of made: 1 is the desktop link, 2 the program, 3 the uninstaller,
    // 4 the help. With the desktop box unticked the Programs links would start at 1.
    int failingSave;  // the save that the shell refuses (1 = first), 0 = none
    std::vector<bool> made;  // desktop, programs: program, uninstaller, help
    bool closes;
  };
  const std::vector<Case> cases = {
      {"both", true, true, 0, {true, true, true, true}, true},
      {"desktop only", true, false, 0, {true, false, false, false}, true},
      {"start menu only", false, true, 0, {false, true, true, true}, true},
      {"neither", false, false, 0, {false, false, false, false}, true},
      {"the desktop link refused", true, true, 1, {false, false, false, false}, false},
      {"the uninstaller's link refused", true, true, 3, {true, true, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row uses the same link names, so the links of the row before must go first.
    RemoveLinks();
    errors.clear();
    int saves = 0;
    // Refuses the one save whose number matches and lets other steps pass. The count is raised
    // before it is compared, so it is at least 1 and a failingSave of 0 refuses nothing. The
    // lambda refers to saves and c, so it must be removed before this round ends.
    install::SetShellFaultInjector([&](ShellStep step) -> HRESULT {
      if (step != ShellStep::SaveLink) return S_OK;
      ++saves;
      return saves == c.failingSave ? E_ACCESSDENIED : S_OK;
    });
    TSetupForm setup;
    setup.Show();
    // Both boxes start ticked, so each is set explicitly, also where the row wants it off.
    setup.Desktop.SetChecked(c.desktop);
    setup.Start.SetChecked(c.start);
    // SendMessage returns after the click has been handled; Pump then delivers what was posted
    // meanwhile.
    SendMessageA(setup.RxSpeedButton1.Handle(), BM_CLICK, 0, 0);
    Pump();
    install::SetShellFaultInjector(nullptr);
    EXPECT_EQ(LinkExists(ShortcutFolder::Desktop, "Vexillor 1.50"), c.made[0]);
    EXPECT_EQ(LinkExists(ShortcutFolder::Programs, "Vexillor 1.50"), c.made[1]);
    EXPECT_EQ(LinkExists(ShortcutFolder::Programs, "Uninstall Vexillor 1.50"), c.made[2]);
    EXPECT_EQ(LinkExists(ShortcutFolder::Programs, "Vexillor 1.50 help"), c.made[3]);
    EXPECT_EQ(!setup.Visible(), c.closes);
    EXPECT_EQ(errors.size(), c.failingSave != 0 ? 1u : 0u);
    if (c.failingSave != 0) {
      // In the last row the uninstaller's link is save 3, and a try at the help link would have
      // raised the count to 4.
      EXPECT_EQ(saves, c.failingSave) << "no link after the refused one is tried";
    }
  }
}

}  // namespace
}  // namespace vexillor::testing
