// The main window as it comes up: bounds, captions, hints and states.
#include "tests/window/app_fixture.h"

namespace vexillor::testing {
namespace {

using platform::Rect;

// Starts the program's windows and checks how they stand before a user touches them. Each test
// calls Start() first, then reads the main window and the two panels without changing them. The
// control table is compared through this helper, which checks the four numbers one by one, so that
// a failure names the control and the side that is off. The second test derives the panels'
// expected places from the main window's bounds.
void ExpectBounds(const platform::Window& w, Rect expected, const char* name) {
  const Rect r = w.Bounds();
  EXPECT_EQ(r.left, expected.left) << name;
  EXPECT_EQ(r.top, expected.top) << name;
  EXPECT_EQ(r.width, expected.width) << name;
  EXPECT_EQ(r.height, expected.height) << name;
}

TEST_F(AppFixture, MainWindowComesUpAsDesigned) {
  Start();
  EXPECT_EQ(main->Caption(), "Vexillor (ver.1.50)");
  EXPECT_EQ(main->ClientWidth(), 481);
  EXPECT_EQ(main->ClientHeight(), 290);
  // With a null title the search goes by class name alone, so this pins the window class. Another
  // top-level window of that class could be found instead.
  EXPECT_EQ(FindWindowA("TVexillorForm", nullptr), main->Handle());

  struct Expected {
    const platform::Window* control;
    Rect bounds;
    const char* caption;
    bool enabled;
  };
  window::TVexillorForm& m = *main;
  // Bounds count from the control's own parent: Open BMP and Open EPA both stand at 8, 19, each in
  // its group. The commands that need a picture start disabled.
  const Expected controls[] = {
      {&m.BMPPanel, {4, 4, 154, 193}, " BMP Image ", true},
      {&m.ControlPanel, {164, 4, 153, 193}, " Control Panel ", true},
      {&m.EPAPanel, {324, 4, 154, 193}, " EPA Image", true},
      {&m.GroupBox1, {4, 208, 253, 77}, " Operate ", true},
      {&m.GroupBox2, {268, 208, 209, 77}, " Options ", true},
      {&m.OpenBMP, {8, 19, 67, 45}, "&Open BMP", true},
      {&m.SaveBMP, {80, 19, 67, 45}, "Save B&MP", false},
      {&m.OpenEPA, {8, 19, 67, 45}, "Ope&n EPA", true},
      {&m.SaveEPA, {80, 19, 67, 45}, "&Save EPA", false},
      {&m.BMPtoEPAButton, {11, 20, 129, 35}, "&b", false},
      {&m.EPAtoBMPButton, {11, 63, 129, 35}, "&e", false},
      {&m.EPAtoEPAButton, {11, 105, 129, 35}, "&p", false},
      {&m.ToolButton1, {16, 20, 67, 45}, "&Quit", true},
      {&m.ToolButton2, {92, 20, 67, 45}, "&Help", true},
      {&m.ToolButton3, {168, 20, 67, 45}, "&About", true},
      {&m.GroupBox3, {11, 144, 128, 41}, " EPA-Logo version ", true},
      {&m.RadioAWBM1, {13, 17, 37, 17}, "&1.0", false},
      {&m.RadioAWBM2, {73, 17, 41, 17}, "&2.0", false},
      {&m.ShowGird, {8, 16, 106, 17}, "Sho&w grid lines", false},
      {&m.MagneticPanels, {8, 35, 104, 17}, "Dock &windows", true},
      {&m.SaveSettings, {9, 54, 105, 17}, "Sa&ve settings", true},
      {&m.DisableHints, {113, 17, 92, 17}, "&Disable hints", true},
      {&m.DisableMessages, {113, 35, 93, 17}, "Disable dialo&gs", true},
      {&m.FlatButtons, {113, 54, 92, 17}, "&Flat buttons", true},
  };
  for (const Expected& e : controls) {
    ExpectBounds(*e.control, e.bounds, e.caption);
    EXPECT_EQ(e.control->Caption(), e.caption);
    EXPECT_EQ(e.control->Enabled(), e.enabled) << e.caption;
  }
  EXPECT_EQ(m.ToolButton2.Hint(), "Program Help ...\n\r(in HTML format)");
  // The 2.0 choice is already made although both radio buttons are still disabled.
  EXPECT_TRUE(m.RadioAWBM2.Checked());
  EXPECT_FALSE(m.RadioAWBM1.Checked());
  // First run: no settings stored; Save settings, Dock windows, Flat buttons on.
  EXPECT_TRUE(m.SaveSettings.Checked());
  EXPECT_TRUE(m.MagneticPanels.Checked());
  EXPECT_TRUE(m.FlatButtons.Checked());
  EXPECT_FALSE(m.ShowGird.Checked());
  EXPECT_FALSE(m.DisableHints.Checked());
  EXPECT_FALSE(m.DisableMessages.Checked());
  EXPECT_TRUE(m.OpenBMP.Flat());
  EXPECT_TRUE(errors.empty());
}

TEST_F(AppFixture, PanelsStandBesideTheMainWindow) {
  Start();
  const Rect m = main->Bounds();
  const Rect bmp = bmpPanel->Bounds();
  const Rect epa = epaPanel->Bounds();
  // A rectangle holds a width, not a right edge, so the edge is left + width. Equality means the
  // windows touch, with no gap and no overlap.
  EXPECT_EQ(bmp.left + bmp.width, m.left);
  EXPECT_EQ(bmp.top, m.top);
  EXPECT_EQ(epa.left, m.left + m.width);
  EXPECT_EQ(epa.top, m.top);
  EXPECT_EQ(bmpPanel->Caption(), "BMP panel");
  EXPECT_EQ(epaPanel->Caption(), "EPA panel");
  EXPECT_TRUE(GetWindowLongPtrA(bmpPanel->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(bmpPanel->Tag(), window::DockedTag);  // Dock windows is on at the first run
}

}  // namespace
}  // namespace vexillor::testing
