// The program's hint window on real windows: which hint shows, when it shows
// and goes, its lines, and the balloon's shape and place by the pointer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/hint_window.h"
#include "platform/speed_button.h"
#include "tests/windows/pump.h"

namespace vexillor::platform {
namespace {

using vexillor::testing::Pump;
using vexillor::testing::PumpUntil;
using vexillor::testing::TestPointer;

// Runs the messages one by one until `done` holds or `ms` milliseconds passed,
// looking after each one: a state that the very next message ends (a hint that
// a short hide pause takes away again) is not missed however slow the machine.
bool PumpUntilAfterAnyMessage(const std::function<bool()>& done, int ms = 3000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (static_cast<int>(GetTickCount() - start) > ms) return false;
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      Sleep(5);
      continue;
    }
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return done();
    }
    Application::Instance().HandleMessage(message);
  }
  return true;
}

TEST(HintDisplayText, LineBreaksOfEitherOrderBecomeOneBreakEach) {
  struct Case {
    const char* hint;
    const char* shown;
  };
  const Case cases[] = {
      {"Program Help ...\n\r(in HTML format)", "Program Help ...\r\n(in HTML format)"},
      {"one\r\ntwo", "one\r\ntwo"},
      {"one\ntwo", "one\r\ntwo"},
      {"one\rtwo", "one\r\ntwo"},
      {"one\n\r\n\rtwo", "one\r\n\r\ntwo"},
      {"one\n\ntwo", "one\r\n\r\ntwo"},
      {"one\r\n\rtwo", "one\r\n\r\ntwo"},
      {"Open BMP image", "Open BMP image"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HintDisplayText(c.hint), c.shown) << c.hint;
}

class HintForm : public Form {
 public:
  HintForm() : Form(MakeOptions()) {}

 private:
  static Options MakeOptions() {
    Options options;
    options.className = "THintTestForm";
    options.caption = "Hints";
    options.clientWidth = 400;
    options.clientHeight = 200;
    return options;
  }
};

class HintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application& app = Application::Instance();
    savedPause_ = app.HintPause();
    savedHidePause_ = app.HintHidePause();
    app.SetHintPause(50);
    app.SetHintHidePause(60000);
    app.SetShowHint(true);
    form = std::make_unique<HintForm>();
    form->SetBounds(100, 100, form->Width(), form->Height());
    form->SetHint("Form hint");
    form->SetShowHint(true);
    button = std::make_unique<SpeedButton>(*form, Rect{20, 20, 80, 40}, "&Open BMP");
    button->SetHint("Open BMP image");
    button->SetShowHint(true);
    quiet = std::make_unique<SpeedButton>(*form, Rect{120, 20, 80, 40}, "Quiet");
    quiet->SetHint("Never shown");
    // A child window without an object of the program: its parent's hint counts.
    bare = CreateWindowExA(0, "STATIC", "bare", WS_CHILD | WS_VISIBLE, 220, 20, 80, 40, form->Handle(), nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    form->Show();
    form->Activate();
    Pump();
    ASSERT_TRUE(mouse.Kept());
  }

  void TearDown() override {
    form->SetBounds(100, 100, form->Width(), form->Height());
    ParkPointerOutside();
    EXPECT_TRUE(PumpUntil([] { return !Hints().Showing(); }));
    Application& app = Application::Instance();
    app.SetHintPause(savedPause_);
    app.SetHintHidePause(savedHidePause_);
    app.SetShowHint(true);
    button.reset();
    quiet.reset();
    form.reset();
    Pump();
  }

  static HintWindow& Hints() { return Application::Instance().Hints(); }

  // Puts the pointer over a client point of `hwnd` and lets the move arrive
  // through the message loop, as the system delivers it.
  POINT MoveOver(HWND hwnd, int x, int y) {
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    mouse.MoveTo(screen.x, screen.y);
    PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    Pump();
    return screen;
  }

  // A move over another window of the program, the pointer left where it is
  // (it may be off the screen there).
  void LeaveTo(HWND hwnd) {
    PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    Pump();
  }

  // Puts the pointer on the desktop, away from every window of the program.
  void ParkPointerOutside() {
    const POINT corner{GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2};
    mouse.MoveTo(corner.x, corner.y);
    DWORD process = 0;
    GetWindowThreadProcessId(WindowFromPoint(corner), &process);
    ASSERT_NE(process, GetCurrentProcessId()) << "the corner must be outside the program";
  }

  bool ShowsSoon() {
    return PumpUntilAfterAnyMessage([] { return Hints().Showing(); });
  }

  // Whether no hint comes up, not even for a moment, while the messages run
  // for `ms` milliseconds.
  bool StaysHidden(int ms = 300) {
    return !PumpUntilAfterAnyMessage([] { return Hints().Showing(); }, ms);
  }

  std::unique_ptr<HintForm> form;
  std::unique_ptr<SpeedButton> button;
  std::unique_ptr<SpeedButton> quiet;
  HWND bare = nullptr;
  TestPointer mouse;  // the real pointer: the test moves it, nothing else does

 private:
  int savedPause_ = 0;
  int savedHidePause_ = 0;
};

TEST_F(HintTest, ShowsTheHintOfTheControlUnderThePointerBelowItWithoutTakingTheFocus) {
  const POINT pointer = MoveOver(button->Handle(), 30, 20);
  ASSERT_TRUE(ShowsSoon());
  HWND hint = Hints().Handle();
  EXPECT_TRUE(IsWindowVisible(hint));
  EXPECT_EQ(Hints().Text(), "Open BMP image");
  EXPECT_EQ(GetActiveWindow(), form->Handle());
  const LONG_PTR style = GetWindowLongPtrA(hint, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrA(hint, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_FALSE(GetClassLongPtrA(hint, GCL_STYLE) & CS_DROPSHADOW);
  RECT r;
  GetWindowRect(hint, &r);
  EXPECT_GE(r.top, pointer.y) << "below the pointer";
  EXPECT_LE(r.left, pointer.x);
  EXPECT_GT(r.right, pointer.x + 40) << "reaching to the right";
}

TEST_F(HintTest, ChildWithoutObjectShowsItsParentsHintAndDisabledControlsShowTheirs) {
  MoveOver(bare, 10, 10);
  ASSERT_TRUE(ShowsSoon());
  EXPECT_EQ(Hints().Text(), "Form hint");
  // The system hands a move over a disabled control to its parent.
  button->SetEnabled(false);
  MoveOver(form->Handle(), 40, 30);
  ASSERT_TRUE(ShowsSoon());
  EXPECT_EQ(Hints().Text(), "Open BMP image");
}

TEST_F(HintTest, GoesWhenThePointerMovesToAnotherWindowAndComesBackOnReturn) {
  MoveOver(button->Handle(), 30, 20);
  ASSERT_TRUE(ShowsSoon());
  MoveOver(quiet->Handle(), 30, 20);
  EXPECT_FALSE(Hints().Showing()) << "at once";
  EXPECT_EQ(Hints().Text(), "");
  MoveOver(button->Handle(), 30, 20);
  EXPECT_TRUE(ShowsSoon());
}

TEST_F(HintTest, HidePauseEndsItUntilThePointerLeavesAndReturns) {
  Application::Instance().SetHintHidePause(150);
  MoveOver(button->Handle(), 30, 20);
  ASSERT_TRUE(ShowsSoon());
  EXPECT_TRUE(PumpUntil([] { return !Hints().Showing(); }));
  MoveOver(button->Handle(), 34, 22);
  EXPECT_TRUE(StaysHidden()) << "moving inside the same control brings nothing back";
  MoveOver(form->Handle(), 300, 150);
  MoveOver(button->Handle(), 30, 20);
  EXPECT_TRUE(ShowsSoon());
}

TEST_F(HintTest, ClickKeyOrCancelDismissItUntilThePointerLeaves) {
  const std::vector<std::pair<const char*, std::function<void()>>> dismissals = {
      {"Cancel", [] { Hints().Cancel(); }},
      {"key press", [this] { PostMessageA(form->Handle(), WM_KEYDOWN, VK_SHIFT, 0); }},
      {"right click",
       [this] {
         // Where the pointer is, as a real click would be.
         PostMessageA(button->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 20));
         PostMessageA(button->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(30, 20));
       }},
  };
  for (const auto& [name, dismiss] : dismissals) {
    MoveOver(form->Handle(), 300, 150);
    MoveOver(button->Handle(), 30, 20);
    ASSERT_TRUE(ShowsSoon()) << name;
    dismiss();
    Pump();
    EXPECT_FALSE(Hints().Showing()) << name;
    MoveOver(button->Handle(), 31, 21);
    EXPECT_TRUE(StaysHidden()) << name << ": the same control needs the pointer to leave first";
  }
}

TEST_F(HintTest, GoesWhenThePointerLeavesTheProgram) {
  MoveOver(button->Handle(), 30, 20);
  ASSERT_TRUE(ShowsSoon());
  ParkPointerOutside();
  EXPECT_TRUE(PumpUntil([] { return !Hints().Showing(); }));
}

// Each switch keeps the hint away; turning it back on shows it again, which
// proves the wait was long enough for it to have appeared.
TEST_F(HintTest, ApplicationSwitchControlSwitchAndEmptyHintKeepItAway) {
  Application& app = Application::Instance();
  struct Case {
    const char* name;
    std::function<void()> off;
    std::function<void()> on;
  };
  const Case cases[] = {
      {"application switch", [&] { app.SetShowHint(false); }, [&] { app.SetShowHint(true); }},
      {"control switch", [&] { button->SetShowHint(false); }, [&] { button->SetShowHint(true); }},
      {"empty hint", [&] { button->SetHint(""); }, [&] { button->SetHint("Open BMP image"); }},
  };
  for (const Case& c : cases) {
    MoveOver(form->Handle(), 300, 150);
    c.off();
    MoveOver(button->Handle(), 30, 20);
    EXPECT_TRUE(StaysHidden()) << c.name;
    c.on();
    MoveOver(form->Handle(), 300, 150);
    MoveOver(button->Handle(), 30, 20);
    EXPECT_TRUE(ShowsSoon()) << c.name;
  }
  // Switching hints off while one is up takes it away.
  app.SetShowHint(false);
  EXPECT_FALSE(Hints().Showing());
}

TEST_F(HintTest, LineBreaksShowAsSeparateLines) {
  button->SetHint("Program Help ...");
  MoveOver(button->Handle(), 30, 20);
  ASSERT_TRUE(ShowsSoon());
  RECT one;
  GetWindowRect(Hints().Handle(), &one);
  button->SetHint("Program Help ...\n\r(in HTML format)");
  MoveOver(form->Handle(), 300, 150);
  MoveOver(button->Handle(), 30, 20);
  ASSERT_TRUE(ShowsSoon());
  EXPECT_EQ(Hints().Text(), "Program Help ...\r\n(in HTML format)");
  RECT two;
  GetWindowRect(Hints().Handle(), &two);
  EXPECT_GE((two.bottom - two.top) - (one.bottom - one.top), 8) << "one more line of text";
}

// The balloon's pixels (window coordinates) in one row.
std::vector<int> RegionRow(HRGN region, int y, int width) {
  std::vector<int> xs;
  for (int x = 0; x < width; ++x) {
    if (PtInRegion(region, x, y)) xs.push_back(x);
  }
  return xs;
}

TEST_F(HintTest, BalloonIsRoundedWithATailToThePointerAndFlipsAboveAtTheScreenBottom) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* name;
    POINT pointer;
    bool below;
  };
  const Case cases[] = {
      {"middle", {400, 300}, true},
      {"bottom edge", {400, screenHeight - 8}, false},
      {"right edge", {screenWidth - 6, 300}, true},
      {"bottom right", {screenWidth - 6, screenHeight - 8}, false},
  };
  for (const Case& c : cases) {
    // Move the form so that the button lies under the wanted pointer position.
    RECT b;
    GetWindowRect(button->Handle(), &b);
    form->SetBounds(form->Left() + c.pointer.x - (b.left + 40), form->Top() + c.pointer.y - (b.top + 20),
                    form->Width(), form->Height());
    LeaveTo(form->Handle());
    const POINT pointer = MoveOver(button->Handle(), 40, 20);
    ASSERT_EQ(pointer.x, c.pointer.x) << c.name;
    ASSERT_EQ(pointer.y, c.pointer.y) << c.name;
    ASSERT_TRUE(ShowsSoon()) << c.name;
    HWND hint = Hints().Handle();
    RECT r;
    GetWindowRect(hint, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(Hints().TailUp(), c.below) << c.name;
    EXPECT_GE(r.left, 0) << c.name;
    EXPECT_LE(r.right, screenWidth) << c.name;
    EXPECT_LE(r.bottom, screenHeight) << c.name;
    if (c.below) {
      EXPECT_GE(r.top, pointer.y) << c.name;
    } else {
      EXPECT_LE(r.bottom, pointer.y) << c.name;
    }

    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetWindowRgn(hint, region), COMPLEXREGION) << c.name << ": not a plain rectangle";
    for (POINT corner : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}}) {
      EXPECT_FALSE(PtInRegion(region, corner.x, corner.y)) << c.name << " corner " << corner.x << "," << corner.y;
    }
    // The middle row is the body, nearly as wide as the window; the row next
    // to the pointer is the tail's narrow tip, right at the pointer.
    EXPECT_GE(RegionRow(region, h / 2, w).size(), static_cast<std::size_t>(w - 2)) << c.name;
    const std::vector<int> tip = RegionRow(region, c.below ? 0 : h - 1, w);
    ASSERT_FALSE(tip.empty()) << c.name;
    EXPECT_LE(tip.size(), 3u) << c.name;
    EXPECT_LE(std::abs(tip.front() + r.left - pointer.x), 3) << c.name;
    EXPECT_LE(c.below ? r.top - pointer.y : pointer.y - r.bottom, 4) << c.name;

    // Drawn in the hint colours: a border, the background inside it.
    HDC dc = GetDC(hint);
    const int bodyRow = c.below ? h - 4 : 4;
    EXPECT_EQ(GetPixel(dc, 4, bodyRow), GetSysColor(COLOR_INFOBK)) << c.name;
    EXPECT_EQ(GetPixel(dc, w / 2, c.below ? h - 1 : 0), GetSysColor(COLOR_INFOTEXT)) << c.name;
    EXPECT_NE(GetPixel(dc, 0, c.below ? h - 1 : 0), GetSysColor(COLOR_INFOBK)) << c.name;
    ReleaseDC(hint, dc);
    DeleteObject(region);
  }
}

}  // namespace
}  // namespace vexillor::platform
