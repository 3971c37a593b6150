// The form base class and the application object on real windows.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/form.h"
#include "tests/windows/pump.h"

namespace vexillor::platform {
namespace {

using vexillor::testing::Pump;
using vexillor::testing::PumpUntil;

// The protected handlers record what they were called with in public fields, and the flags and
// onActivate let a test choose how a handler answers: refuse a close, or throw from inside one.
class TestForm : public Form {
 public:
  // Each test passes a class name of its own, which goes into the caption too, so "TFormX" gives
  // the caption "Test TFormX" and a lookup by class name cannot hit another test's form.
  explicit TestForm(const std::string& className, bool alwaysOnTop = false)
      : Form(MakeOptions(className, alwaysOnTop)) {}

  // Static because the result feeds the base class constructor, which runs before the fields of
  // TestForm exist.
  static Options MakeOptions(const std::string& className, bool alwaysOnTop) {
    Options o;
    o.className = className;
    o.caption = "Test " + className;
    o.clientWidth = 481;
    o.clientHeight = 290;
    o.alwaysOnTop = alwaysOnTop;
    return o;
  }

  int activations = 0;
  bool allowClose = true;
  int closes = 0;
  bool failClose = false;
  std::vector<std::string> mouse;
  // Runs inside FormActivate after the count has gone up, so an activation whose callback throws
  // is still counted. Left empty, it is skipped.
  std::function<void()> onActivate;

 protected:
  void FormActivate() override {
    ++activations;
    if (onActivate) onActivate();
  }
  bool FormCloseQuery() override { return allowClose; }
  // The action is left as it came in, so the tests see what the base class does by default. The
  // count goes up before the throw, which means a failing close counts as well.
  void FormClose(CloseAction&) override {
    ++closes;
    if (failClose) throw std::runtime_error("Cannot create file y.epa");
  }
  // The button goes in as its enum number: the left button at 10, 20 becomes "down0@10,20". The
  // release below records no position.
  void FormMouseDown(MouseButton b, int x, int y) override {
    mouse.push_back("down" + std::to_string(static_cast<int>(b)) + "@" + std::to_string(x) + "," + std::to_string(y));
  }
  void FormMouseUp(MouseButton b, int, int) override { mouse.push_back("up" + std::to_string(static_cast<int>(b))); }
};

TEST(Form, RegistersItsClassNameAndClientSize) {
  TestForm form("TVexillorFormTest");
  form.Show();
  Pump();
  // A null title makes the lookup match on the class name alone.
  EXPECT_EQ(FindWindowA("TVexillorFormTest", nullptr), form.Handle());
  EXPECT_EQ(form.ClientWidth(), 481);
  EXPECT_EQ(form.ClientHeight(), 290);
  EXPECT_EQ(form.Caption(), "Test TVexillorFormTest");
  const LONG_PTR style = GetWindowLongPtrA(form.Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  // The size asked for is that of the client area, so the frame and caption have to be added
  // around it rather than taken out of it.
  form.SetClientSize(144, 135);
  EXPECT_EQ(form.ClientWidth(), 144);
  EXPECT_EQ(form.ClientHeight(), 135);
}

TEST(Form, AlwaysOnTopIsTopmost) {
  TestForm panel("TPanelTest", true);
  // Show has not been called here: the style must be there from the handle on, not come with
  // showing.
  EXPECT_TRUE(GetWindowLongPtrA(panel.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// The handles of `wanted` in the order the system stacks them, top first.
std::vector<HWND> StackingOf(const std::vector<HWND>& wanted) {
  std::vector<HWND> order;
  // The order comes from this walk down the system's stack, and `wanted` merely filters it:
  // {lower, upper} with upper on top gives {upper, lower}. Hidden windows are not skipped, and a
  // handle that is no top-level window is left out, so the result can be shorter than the input.
  for (HWND h = GetTopWindow(nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    for (HWND w : wanted) {
      if (w == h) order.push_back(h);
    }
  }
  return order;
}

bool IsTopmost(HWND hwnd) { return (GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

TEST(Form, AnOrdinaryFormShownLaterStaysBelowTheAlwaysOnTopOnes) {
  TestForm lower("TStackLower", true);
  TestForm upper("TStackUpper", true);
  TestForm plain("TStackPlain");
  lower.Show();
  upper.Show();
  plain.Show();
  // Activation raises a window just within its own group, so plain, although shown and activated
  // last, must still come out below both topmost forms. Of those two, upper was shown later and
  // lies higher.
  plain.Activate();
  Pump();
  EXPECT_EQ(StackingOf({lower.Handle(), upper.Handle(), plain.Handle()}),
            (std::vector<HWND>{upper.Handle(), lower.Handle(), plain.Handle()}));
}

TEST(Form, AlwaysOnTopFormsStandBackWhileABoxIsUpAndComeBackInTheirOrder) {
  TestForm lower("TBackLower", true);
  TestForm upper("TBackUpper", true);
  TestForm plain("TBackPlain");
  TestForm hidden("TBackHidden", true);
  lower.Show();
  upper.Show();
  plain.Show();
  Pump();
  const std::vector<HWND> all{lower.Handle(), upper.Handle(), plain.Handle()};
  {
    // The effect lasts as long as this object lives, so the inner braces matter: the checks after
    // them need its destructor to have run.
    TopMostFormsStandBack standBack;
    EXPECT_FALSE(IsTopmost(lower.Handle()));
    EXPECT_FALSE(IsTopmost(upper.Handle()));
    EXPECT_TRUE(IsTopmost(hidden.Handle())) << "a hidden form is left as it is";
    // A window shown now (the box) goes above them.
    TestForm box("TBackBox");
    // box is declared after standBack and is therefore destroyed first; the forms become topmost
    // again once it is gone.
    box.Show();
    Pump();
    EXPECT_EQ(StackingOf({lower.Handle(), upper.Handle(), box.Handle()}).front(), box.Handle());
  }
  EXPECT_TRUE(IsTopmost(lower.Handle()));
  EXPECT_TRUE(IsTopmost(upper.Handle()));
  // Making the forms topmost again one by one could easily swap them, so the order is compared as
  // well as the style.
  EXPECT_EQ(StackingOf(all), (std::vector<HWND>{upper.Handle(), lower.Handle(), plain.Handle()}));
}

// What a modal form saw of the stacking while it was up.
struct ModalWatch {
  // A timer procedure gets no context pointer, so the test and Look share static fields. modal and
  // panel must be set before the timer can fire. The two results start at the values that fail the
  // test, so a Look that never ran cannot pass for a success.
  static inline Form* modal = nullptr;
  static inline HWND panel = nullptr;
  static inline bool panelTopmost = true;
  static inline bool modalAbovePanel = false;
  // Runs from the message loop inside ShowModal. The timer would repeat, so it is stopped first,
  // and the modal result comes last because it ends the wait that is being observed.
  static void CALLBACK Look(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    panelTopmost = IsTopmost(panel);
    modalAbovePanel = StackingOf({panel, modal->Handle()}).front() == modal->Handle();
    modal->SetModalResult(kModalOk);
  }
};

TEST(Form, AModalFormIsOnTopOfTheAlwaysOnTopFormsWhileItWaits) {
  // A modal form raises nothing above itself, also not when it is activated.
  TestForm main("TModalMain");
  TestForm panel("TModalPanel", true);
  TestForm about("TModalAbout");
  main.Show();
  panel.Show();
  Pump();
  ModalWatch::modal = &about;
  ModalWatch::panel = panel.Handle();
  // Has to be started before ShowModal, which does not return until a result is set. Without a
  // window the system picks the timer's id, which is why Look stops it by the id it is handed.
  SetTimer(nullptr, 0, 200, ModalWatch::Look);
  EXPECT_EQ(about.ShowModal(), kModalOk);
  EXPECT_FALSE(ModalWatch::panelTopmost) << "the panel stayed always on top during the modal form";
  EXPECT_TRUE(ModalWatch::modalAbovePanel) << "the modal form opened below the panel";
  // Closed, the panel is always on top again, above the main window.
  Pump();
  EXPECT_TRUE(IsTopmost(panel.Handle()));
  EXPECT_EQ(StackingOf({main.Handle(), panel.Handle()}).front(), panel.Handle());
}

// Timer procedure: answers the box titled "Box" with OK.
void CALLBACK PressOkInBox(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  // "#32770" is the system's window class for dialogs, message boxes included; the title tells
  // this one from others.
  HWND box = FindWindowA("#32770", "Box");
  // The same command the OK button sends, so MessageBoxA returns as if the button had been
  // pressed.
  if (box != nullptr) PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST(Form, ActivationFiresFirstTimeAndBetweenProgramForms) {
  TestForm main("TActMain");
  TestForm panel("TActPanel");
  main.Show();
  main.Activate();
  Pump();
  // Show and Activate together must count as one activation, not two.
  EXPECT_EQ(main.activations, 1);
  panel.Show();
  panel.Activate();
  Pump();
  main.Activate();
  Pump();
  EXPECT_EQ(main.activations, 2) << "focus from a program form activates";
  // A message box of the program closing does not count.
  int before = main.activations;
  // MessageBoxA blocks in a message loop of its own, and that loop delivers the timer, so the
  // timer must be running beforehand.
  SetTimer(nullptr, 0, 200, PressOkInBox);
  MessageBoxA(main.Handle(), "text", "Box", MB_OK);
  Pump();
  EXPECT_EQ(main.activations, before);
}

TEST(Form, CloseQueryCanRefuseAndSecondaryFormsHide) {
  // Created first so that panel is not the first form of the process and closes as a secondary
  // one.
  TestForm main("TCloseMain");
  TestForm panel("TClosePanel");
  panel.Show();
  panel.allowClose = false;
  panel.Close();
  EXPECT_TRUE(panel.Visible());
  // The refusal has to come before FormClose, so the close handler has not run.
  EXPECT_EQ(panel.closes, 0);
  panel.allowClose = true;
  panel.Close();
  EXPECT_FALSE(panel.Visible());
  EXPECT_FALSE(panel.Destroyed());
  EXPECT_EQ(panel.closes, 1);
}

TEST(Form, ErrorInCloseHandlerIsShownAndTheFormStays) {
  std::vector<std::string> shown;
  // The script holds a reference to `shown`, so it is taken out again before that vector goes out
  // of scope.
  Application::Instance().SetExceptionScript([&](const std::string& text) { shown.push_back(text); });
  TestForm panel("TCloseErrorPanel");
  panel.Show();
  panel.failClose = true;
  panel.Close();
  Application::Instance().SetExceptionScript(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"Cannot create file y.epa"}));
  EXPECT_TRUE(IsWindow(panel.Handle()));
  EXPECT_TRUE(panel.Visible());
}

TEST(Form, MouseDownAndUpWithCapture) {
  TestForm form("TMouseForm");
  form.Show();
  Pump();
  // SendMessageA returns after the window procedure has handled the message, so the capture can be
  // checked right away without pumping.
  SendMessageA(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  EXPECT_EQ(GetCapture(), form.Handle());
  SendMessageA(form.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(form.mouse, (std::vector<std::string>{"down0@10,20", "up0"}));
}

TEST(Window, MouseEnterOnceAndLeave) {
  TestForm form("TEnterLeaveForm");
  form.Show();
  std::vector<std::string> events;
  form.OnMouseEnter = [&] { events.push_back("enter"); };
  form.OnMouseLeave = [&] { events.push_back("leave"); };
  // Two moves in a row must give a single "enter". The leave message ends that stay, so the third
  // move counts as a new entry.
  SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
  EXPECT_TRUE(form.MouseInside());
  SendMessageA(form.Handle(), WM_MOUSELEAVE, 0, 0);
  SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(7, 5));
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "leave", "enter"}));
}

TEST(Application, ExceptionLeavingAHandlerIsShownAndTheProgramGoesOn) {
  std::vector<std::string> shown;
  Application::Instance().SetExceptionScript([&](const std::string& text) { shown.push_back(text); });
  TestForm form("TExceptionForm");
  // The exception starts in a handler called from the window's activation and must end up as text
  // in the script, once, instead of reaching the test.
  form.onActivate = [] { throw std::runtime_error("Cannot create file x.bmp"); };
  form.Show();
  form.Activate();
  Pump();
  EXPECT_EQ(shown, (std::vector<std::string>{"Cannot create file x.bmp"}));
  EXPECT_TRUE(IsWindow(form.Handle()));
  Application::Instance().SetExceptionScript(nullptr);
}

TEST(Application, HookSeesQueuedMessagesAndCanLeaveThemUnhandled) {
  TestForm form("THookForm");
  std::vector<UINT> seen;
  const UINT probe = WM_APP + 7;
  // The hook sees other queued messages too, hence the filter. Setting `handled` to false lets the
  // message go on to its window as usual.
  Application::Instance().SetMessageHook([&](MSG& m, bool& handled) {
    if (m.message == probe) seen.push_back(m.message);
    handled = false;
  });
  // Posted, not sent: a sent message goes straight to the window procedure and would not pass
  // through the queue the hook watches.
  PostMessageA(form.Handle(), probe, 0, 0);
  Pump();
  Application::Instance().SetMessageHook(nullptr);
  EXPECT_EQ(seen.size(), 1u);
}

TEST(Application, MinimizeHidesEveryFormAndRestoreBringsThemBack) {
  // The first form created in the process is the main form; make sure ours is.
  Form* main = Application::Instance().MainForm();
  ASSERT_NE(main, nullptr);
  TestForm panel("TMinPanel");
  main->Show();
  panel.Show();
  Pump();
  Application::Instance().Minimize();
  Pump();
  // The main form is reduced to an icon while the other form is hidden outright, so the two are
  // checked in different ways.
  EXPECT_TRUE(IsIconic(main->Handle()));
  EXPECT_FALSE(panel.Visible());
  EXPECT_TRUE(Application::Instance().Minimized());
  Application::Instance().Restore();
  Pump();
  EXPECT_FALSE(IsIconic(main->Handle()));
  EXPECT_TRUE(panel.Visible());
  EXPECT_FALSE(Application::Instance().Minimized());
}

}  // namespace
}  // namespace vexillor::platform
