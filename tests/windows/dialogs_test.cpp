// The message box and the file dialogs: the real windows driven by keys and
// commands while they run modally, and the scripts that stand in for them.
#include "platform/dialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/form.h"
#include "tests/windows/dialog_script.h"
#include "tests/windows/pump.h"

namespace vexillor::platform {
namespace {

using vexillor::testing::FileDialogAnswers;
using vexillor::testing::MessageBoxScript;
using vexillor::testing::Pump;

// Gives an empty string when the call fails, since the buffer starts zeroed and is then left
// alone. Names longer than 63 characters are cut, which doesn't matter for the short class names
// compared here.
std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof(name));
  return name;
}

// Also serves for a null window, such as GetFocus() with nothing focused: the length is then 0 and
// the result is empty.
std::string TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthA(hwnd);
  // One character more than the text, because GetWindowTextA counts and writes the terminating
  // zero. The resize below drops it again, so that comparisons with plain literals hold.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  GetWindowTextA(hwnd, &text[0], length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Enumeration callback for ShownDialog; `result` carries the address of the HWND to fill. "#32770"
// is the window class that Windows gives its standard dialogs. The visibility test passes over a
// dialog that has been created but is not yet on the screen.
BOOL CALLBACK FindShownDialog(HWND hwnd, LPARAM result) {
  if (IsWindowVisible(hwnd) && ClassOf(hwnd) == "#32770") {
    *reinterpret_cast<HWND*>(result) = hwnd;
    // FALSE ends the enumeration, so the first match is kept and not overwritten by a later one.
    return FALSE;
  }
  return TRUE;
}

// The dialog of this thread now on the screen, or null.
HWND ShownDialog() {
  HWND found = nullptr;
  // Visits the top-level windows of this thread, not their child controls. The call is
  // synchronous, so the address of a local may be handed to the callback.
  EnumThreadWindows(GetCurrentThreadId(), FindShownDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Plays the user while a box or dialog runs its modal loop on this thread:
// a thread timer calls `step` with the dialog now shown (null while there is
// none) until `step` says it is done. Should the dialog never go away, the
// driver closes it so that the test ends, and reports that it had to.
class ModalDriver {
 public:
  // Must exist before the call that shows the dialog, because that call does not return until the
  // dialog is gone. The timer belongs to no window, so its messages arrive in the thread's queue
  // and whatever loop is running there dispatches them, the modal one included. A timer callback
  // has no parameter for an object, so Tick finds the driver through `current_`; a second driver
  // alive at the same time would take the first one's place.
  explicit ModalDriver(std::function<bool(HWND)> step) : step_(std::move(step)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 20, &ModalDriver::Tick);
  }
  // Stops the timer before clearing `current_`. What `step_` captured by reference must live until
  // here, so callers declare those variables before the driver.
  ~ModalDriver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  bool Done() const { return done_; }
  bool HadToClose() const { return hadToClose_; }

 private:
  // Runs in two phases. Until `done_` is set, each tick hands the dialog, or null, to `step_`.
  // After that, ticks only count how long a dialog stays up. Everything happens on the thread that
  // runs the modal loop, so no locking is needed, and a step can query focus and windows directly.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalDriver* driver = current_;
    if (driver == nullptr) return;
    HWND dialog = ShownDialog();
    // Gives up after 500 calls of the step, about 10 seconds at 20 ms each. Tick 501 sets `done_`
    // without calling the step and falls through to the closing phase, so a step that never
    // finishes cannot keep the dialog up.
    if (!driver->done_ && ++driver->ticks_ > 500) driver->done_ = true;
    if (!driver->done_) {
      if (driver->step_(dialog)) driver->done_ = true;
      return;
    }
    // A dialog still up long after the last step is closed, and ended
    // outright when even its close box does not work.
    if (dialog == nullptr) return;
    // Only ticks that find a dialog are counted. At the nominal rate, tick 100 comes after about 2
    // seconds and posts one close request; from tick 151, about a second later, each tick ends the
    // dialog by force.
    const int waited = ++driver->ticksAfterDone_;
    if (waited == 100) {
      driver->hadToClose_ = true;
      // Posted, not sent, so this callback returns first and the dialog's own loop handles the
      // message.
      PostMessageA(dialog, WM_CLOSE, 0, 0);
    } else if (waited > 150) {
      driver->hadToClose_ = true;
      EndDialog(dialog, 0);
    }
  }

  // The driver that Tick serves, or null when there is none. Not owned.
  static ModalDriver* current_;
  std::function<bool(HWND)> step_;
  UINT_PTR timer_ = 0;
  int ticks_ = 0;
  // Ticks since `done_` that still found a dialog on the screen.
  int ticksAfterDone_ = 0;
  bool done_ = false;
  // Set before either way of closing by force. Tests expect it to be false, so a box that ignored
  // its keys is reported even though the test could go on.
  bool hadToClose_ = false;
};
ModalDriver* ModalDriver::current_ = nullptr;

// What a message box shows, read from its windows.
struct BoxView {
  std::string caption;
  std::vector<std::string> buttons;  // left to right
  std::string text;
  bool hasIcon = false;
  HICON icon = nullptr;
  std::string focused;  // the text of the focused window
  bool closeBoxEnabled = false;
  HWND owner = nullptr;
  // Read while the box is up, so that it can be compared with the cursor after the box has closed.
  int programCursor = 0;
  // Layout, in client coordinates of the box.
  RECT client{};
  RECT textRect{};
  // Stays false when the box has no text control, so a missing text also fails the check.
  bool textFits = false;
  // Same order as `buttons`: both are filled in one pass over the sorted children.
  std::vector<RECT> buttonRects;
};

// Has to run on the box's own thread while the box is up, as it does when called from a
// ModalDriver step: GetFocus reports only the focus of the calling thread.
BoxView Inspect(HWND box) {
  BoxView view;
  view.caption = TextOf(box);
  view.owner = GetWindow(box, GW_OWNER);
  view.programCursor = Application::Instance().ProgramCursor();
  view.focused = TextOf(GetFocus());
  HMENU menu = GetSystemMenu(box, FALSE);
  // The close box counts as enabled only if the window has a system menu and its Close item is
  // neither grayed nor disabled. If the item is missing, GetMenuState returns -1, which has every
  // bit set, so the test yields false in that case too.
  view.closeBoxEnabled = (GetWindowLongPtrA(box, GWL_STYLE) & WS_SYSMENU) != 0 && menu != nullptr &&
                         (GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
  GetClientRect(box, &view.client);
  struct Child {
    HWND hwnd;
    RECT rect;
  };
  std::vector<Child> children;
  // Siblings come in z-order, which need not match their places on the screen; hence the sort by
  // left edge below.
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect;
    GetWindowRect(child, &rect);
    // A RECT is laid out as two points, so a count of 2 converts both corners from screen to
    // client coordinates of the box.
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
    children.push_back(Child{child, rect});
  }
  // Puts buttons of one row in reading order, which the expected caption lists rely on.
  std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.rect.left < b.rect.left; });
  for (const Child& child : children) {
    const std::string className = ClassOf(child.hwnd);
    if (className == "Button") {
      view.buttons.push_back(TextOf(child.hwnd));
      view.buttonRects.push_back(child.rect);
    } else if (className == "Static" && (GetWindowLongPtrA(child.hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      // The icon is a static control as well. The branch order matters: without this case first,
      // the icon control would be taken for the text and overwrite `text` and `textRect`.
      view.hasIcon = true;
      view.icon = reinterpret_cast<HICON>(SendMessageA(child.hwnd, STM_GETICON, 0, 0));
    } else if (className == "Static") {
      view.text = TextOf(child.hwnd);
      view.textRect = child.rect;
      // The text, wrapped as the control wraps it, needs no more room than it has.
      HDC dc = GetDC(child.hwnd);
      // A fresh DC holds the system's default font, so the control's own font has to be selected
      // for the measurement to match what it draws.
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(child.hwnd, WM_GETFONT, 0, 0)));
      // Starts with the control's width and no height. DT_CALCRECT draws nothing but extends the
      // height to the last wrapped line, and widens the rectangle if a single word is too long for
      // it.
      RECT need{0, 0, child.rect.right - child.rect.left, 0};
      DrawTextA(dc, view.text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
      // The DC gets its former font back before it is released.
      SelectObject(dc, old);
      ReleaseDC(child.hwnd, dc);
      // The last condition keeps a measurement that failed or found no text from passing as a fit.
      view.textFits = need.bottom - need.top <= child.rect.bottom - child.rect.top &&
                      need.right - need.left <= child.rect.right - child.rect.left && need.bottom > 0;
    }
  }
  return view;
}

// Ways to dismiss a box. CloseBox is not a keystroke; Press turns it into a system command.
enum class Key { Enter, Escape, CloseBox };

// Posts the input and returns at once; the box reacts only when its modal loop takes the message.
// The effect is therefore visible no sooner than the next tick, which is why RunBox checks a key's
// result one tick later.
void Press(HWND box, Key key) {
  if (key == Key::CloseBox) {
    PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  HWND focus = GetFocus();
  // Real keystrokes go to the focused window, so the key is addressed to the focused button, or to
  // the box itself when the focus is outside it.
  HWND target = focus != nullptr && IsChild(box, focus) ? focus : box;
  PostMessageA(target, WM_KEYDOWN, key == Key::Enter ? VK_RETURN : VK_ESCAPE, 1);
}

// Shows a real box and presses `keys` in it, one per timer tick. Records what
// the box showed and whether it was still up after every key but the last.
struct BoxRun {
  // Taken once, on the first tick that finds the box and before any key is pressed.
  BoxView view;
  bool seen = false;
  // One entry for each key but the last, true if the same box was still there when the next key
  // was due.
  std::vector<bool> upAfterKey;
  bool hadToClose = false;
  MessageResult result = MessageResult::Ok;
};

// `keys` must not be empty, since the first tick reads keys[0]. ShowMessageDialog blocks while the
// driver's ticks run the lambda inside it. With {Escape, Escape, Enter}, tick 1 inspects the box
// and presses Escape, tick 2 records true and presses Escape, tick 3 records true, presses Enter
// and reports it is done because next is 3. `upAfterKey` ends as {true, true}.
BoxRun RunBox(const std::string& text, MessageKind kind, unsigned buttons, const std::vector<Key>& keys) {
  BoxRun run;
  HWND box = nullptr;
  std::size_t next = 0;
  ModalDriver driver([&](HWND dialog) {
    // If the box closes too early, ticks land here and record nothing. `upAfterKey` then stays
    // shorter than expected and the caller's comparison fails.
    if (dialog == nullptr) return false;
    if (box == nullptr) {
      box = dialog;
      run.seen = true;
      run.view = Inspect(dialog);
    } else {
      run.upAfterKey.push_back(dialog == box);
    }
    Press(dialog, keys[next]);
    return ++next == keys.size();
  });
  run.result = ShowMessageDialog(text, kind, buttons);
  Pump();
  run.hadToClose = driver.HadToClose();
  return run;
}

// One row of the table below: what a box of this kind must look like.
struct KindLook {
  MessageKind kind;
  const char* caption;  // null: the application title
  LPCSTR icon;          // null: no icon
};

TEST(MessageDialog, CaptionAndIconFollowTheKind) {
  const std::string oldTitle = Application::Instance().Title();
  // A title unlike any of the fixed captions, so that the plain box can be seen to take the
  // application's title.
  Application::Instance().SetTitle("Vexillor (ver.1.50)");
  const KindLook looks[] = {
      {MessageKind::Warning, "Warning", IDI_EXCLAMATION},
      {MessageKind::Error, "Error", IDI_HAND},
      {MessageKind::Information, "Information", IDI_ASTERISK},
      {MessageKind::Confirmation, "Confirm", IDI_QUESTION},
      {MessageKind::Plain, nullptr, nullptr},
  };
  for (const KindLook& look : looks) {
    SCOPED_TRACE(look.caption != nullptr ? look.caption : "plain");
    BoxRun run = RunBox("Some text", look.kind, kButtonOk, {Key::Enter});
    ASSERT_TRUE(run.seen);
    EXPECT_FALSE(run.hadToClose);
    EXPECT_EQ(run.view.caption, look.caption != nullptr ? look.caption : "Vexillor (ver.1.50)");
    // Compares the real window with the function that names the caption, so the two cannot drift
    // apart.
    EXPECT_EQ(run.view.caption, MessageDialogCaption(look.kind));
    EXPECT_EQ(run.view.hasIcon, look.icon != nullptr);
    if (look.icon != nullptr) {
      // Handles can be compared because the system's predefined icons are shared: loading one
      // again gives the same handle.
      EXPECT_EQ(run.view.icon, LoadIconA(nullptr, look.icon));
    }
    EXPECT_EQ(run.view.text, "Some text");
    EXPECT_EQ(run.result, MessageResult::Ok);
  }
  Application::Instance().SetTitle(oldTitle);
}

// One box and the keys pressed in it. `focused` and `captions` keep the ampersand that marks the
// access key, as the window text does.
struct KeyCase {
  const char* name;
  unsigned buttons;
  std::vector<Key> keys;
  std::vector<std::string> captions;  // left to right
  std::string focused;                // the button Enter presses
  MessageResult result;
};

// The close box answers Cancel even in boxes without a Cancel button, while Escape answers through
// the buttons present: Ok for OK alone, No for Yes and No, Cancel where that button exists, and
// nothing for Yes alone. With Yes and OK together, OK has the focus although it stands to the
// right.
TEST(MessageDialog, ButtonsAndKeysGiveTheirAnswers) {
  const unsigned yesNo = kButtonYes | kButtonNo;
  const unsigned yesNoCancel = kButtonYes | kButtonNo | kButtonCancel;
  const std::vector<std::string> ok{"OK"};
  const std::vector<std::string> yn{"&Yes", "&No"};
  const std::vector<std::string> ync{"&Yes", "&No", "Cancel"};
  const KeyCase cases[] = {
      {"OK, Enter", kButtonOk, {Key::Enter}, ok, "OK", MessageResult::Ok},
      {"OK, Escape", kButtonOk, {Key::Escape}, ok, "OK", MessageResult::Ok},
      {"OK, close box", kButtonOk, {Key::CloseBox}, ok, "OK", MessageResult::Cancel},
      {"Yes No, Enter", yesNo, {Key::Enter}, yn, "&Yes", MessageResult::Yes},
      {"Yes No, Escape", yesNo, {Key::Escape}, yn, "&Yes", MessageResult::No},
      {"Yes No, close box", yesNo, {Key::CloseBox}, yn, "&Yes", MessageResult::Cancel},
      {"Yes No Cancel, Enter", yesNoCancel, {Key::Enter}, ync, "&Yes", MessageResult::Yes},
      {"Yes No Cancel, Escape", yesNoCancel, {Key::Escape}, ync, "&Yes", MessageResult::Cancel},
      {"Yes alone ignores Escape",
       kButtonYes,
       {Key::Escape, Key::Escape, Key::Enter},
       {"&Yes"},
       "&Yes",
       MessageResult::Yes},
      {"Yes alone, close box", kButtonYes, {Key::CloseBox}, {"&Yes"}, "&Yes", MessageResult::Cancel},
      {"Yes OK, Enter", kButtonYes | kButtonOk, {Key::Enter}, {"&Yes", "OK"}, "OK", MessageResult::Ok},
      {"OK Cancel, Enter", kButtonOk | kButtonCancel, {Key::Enter}, {"OK", "Cancel"}, "OK", MessageResult::Ok},
      {"OK Cancel, Escape", kButtonOk | kButtonCancel, {Key::Escape}, {"OK", "Cancel"}, "OK", MessageResult::Cancel},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRun run = RunBox("Question?", MessageKind::Confirmation, c.buttons, c.keys);
    ASSERT_TRUE(run.seen);
    EXPECT_FALSE(run.hadToClose);
    EXPECT_EQ(run.view.buttons, c.captions);
    EXPECT_EQ(run.view.focused, c.focused);
    EXPECT_TRUE(run.view.closeBoxEnabled);
    // One key expects an empty list; the three keys of "Yes alone ignores Escape" expect {true,
    // true}.
    EXPECT_EQ(run.upAfterKey, std::vector<bool>(c.keys.size() - 1, true)) << "keys before the last one change nothing";
    EXPECT_EQ(run.result, c.result);
  }
}

TEST(MessageDialog, TextBreaksLinesAndTheBoxFitsIt) {
  // Short and long texts: the box grows with its text, the text fits its
  // control, and the button row sits centred below the text.
  const std::string shortText = "Short";
  // Mixes a reversed pair, an ordinary pair and an empty line, so both the conversion of breaks
  // and the height are put to the test.
  const std::string longText =
      "There is unsaved EPA picture!\n\rSave it first?\r\n\r\nA third line that is rather longer than the others";
  BoxRun shortRun = RunBox(shortText, MessageKind::Warning, kButtonYes | kButtonNo | kButtonCancel, {Key::Enter});
  BoxRun longRun = RunBox(longText, MessageKind::Warning, kButtonYes | kButtonNo | kButtonCancel, {Key::Enter});
  ASSERT_TRUE(shortRun.seen && longRun.seen);
  EXPECT_EQ(
      longRun.view.text,
      "There is unsaved EPA picture!\r\nSave it first?\r\n\r\nA third line that is rather longer than the others");
  for (const BoxRun* run : {&shortRun, &longRun}) {
    const BoxView& v = run->view;
    EXPECT_TRUE(v.textFits);
    EXPECT_GE(v.textRect.left, 0);
    EXPECT_LE(v.textRect.right, v.client.right);
    ASSERT_EQ(v.buttonRects.size(), 3u);
    for (const RECT& b : v.buttonRects) {
      EXPECT_GE(b.top, v.textRect.bottom) << "buttons below the text";
      EXPECT_LE(b.bottom, v.client.bottom);
      // Equal tops mean that the buttons form one row.
      EXPECT_EQ(b.top, v.buttonRects[0].top);
    }
    const int leftGap = v.buttonRects.front().left;
    const int rightGap = v.client.right - v.buttonRects.back().right;
    // An odd number of spare pixels cannot be split evenly: 101 left over gives 50 and 51.
    EXPECT_LE(std::abs(leftGap - rightGap), 1) << "button row centred";
  }
  EXPECT_GT(longRun.view.client.right, shortRun.view.client.right);
  EXPECT_GT(longRun.view.client.bottom, shortRun.view.client.bottom);
  // Compares heights as a ratio, so that the test does not depend on the font or the screen's
  // resolution.
  EXPECT_GE(longRun.view.textRect.bottom - longRun.view.textRect.top,
            3 * (shortRun.view.textRect.bottom - shortRun.view.textRect.top))
      << "four lines, one of them empty";
}

// Two different break characters in a row make one break, and two equal ones make two. Pairs are
// taken from the left: "\n\r\n\r" is two breaks, whereas pairing the "\r\n" in its middle would
// give three.
TEST(MessageDialog, LineBreakPairsBecomeOneBreak) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb", "a\r\nb"},     {"a\n\rb", "a\r\nb"},         {"a\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},       {"a\r\n\r\nb", "a\r\n\r\nb"}, {"a\n\r\n\rb", "a\r\n\r\nb"},
      {"a\n\nb", "a\r\n\r\nb"}, {"end\r\n", "end\r\n"},       {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageDialogText(c.in), c.out) << c.in;
}

// A plain window to stand behind a box or dialog; the class name doubles as its caption.
class OwnerForm : public Form {
 public:
  explicit OwnerForm(const std::string& className) : Form(OptionsFor(className)) {}

 private:
  // Static because it runs while the base class is being initialised, before this object's own
  // part exists.
  static Options OptionsFor(const std::string& className) {
    Options options;
    options.className = className;
    options.caption = className;
    return options;
  }
};

// Uses a driver of its own instead of RunBox, because the state of the other windows has to be
// read while the box is up.
TEST(MessageDialog, ModalToTheProgramWithArrowCursorWhileUp) {
  OwnerForm owner("TBoxOwner");
  OwnerForm other("TBoxOther");
  other.Show();
  owner.Show();
  owner.Activate();
  Pump();
  // The checks on the owner below mean something only if this window was the active one when the
  // box opened.
  ASSERT_EQ(GetActiveWindow(), owner.Handle());
  // Something other than the default, so that both the switch to the arrow and the return
  // afterwards can be seen.
  Application::Instance().SetProgramCursor(kCursorHourGlass);

  // Both start as true, so the later checks for false also fail if the step never ran.
  bool ownerEnabled = true;
  bool otherEnabled = true;
  BoxRun run;
  {
    HWND box = nullptr;
    ModalDriver driver([&](HWND dialog) {
      if (dialog == nullptr) return false;
      box = dialog;
      run.view = Inspect(dialog);
      ownerEnabled = IsWindowEnabled(owner.Handle()) != FALSE;
      otherEnabled = IsWindowEnabled(other.Handle()) != FALSE;
      Press(dialog, Key::Enter);
      return true;
    });
    run.result = ShowMessageDialog("Proceed?", MessageKind::Confirmation, kButtonYes | kButtonNo);
    Pump();
    EXPECT_NE(box, nullptr);
    EXPECT_FALSE(driver.HadToClose());
  }
  EXPECT_EQ(run.result, MessageResult::Yes);
  EXPECT_EQ(run.view.owner, owner.Handle());
  EXPECT_FALSE(ownerEnabled);
  EXPECT_FALSE(otherEnabled);
  EXPECT_EQ(run.view.programCursor, kCursorDefault);

  EXPECT_EQ(Application::Instance().ProgramCursor(), kCursorHourGlass) << "the program's cursor comes back";
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  EXPECT_TRUE(IsWindowEnabled(other.Handle()));
  EXPECT_EQ(GetActiveWindow(), owner.Handle());
  Application::Instance().SetProgramCursor(kCursorDefault);
}

// The watcher is there to notice a real box. It closes one if it appears, so that a script that
// was bypassed fails the test instead of blocking it.
TEST(MessageDialog, ScriptAnswersInPlaceOfTheBox) {
  bool boxAppeared = false;
  {
    ModalDriver watcher([&](HWND dialog) {
      if (dialog == nullptr) return false;
      boxAppeared = true;
      PostMessageA(dialog, WM_CLOSE, 0, 0);
      return true;
    });
    // Declared after the watcher and so destroyed before it; the destructor removes the script and
    // reports boxes left over.
    MessageBoxScript script;
    script.Expect("First?", MessageKind::Confirmation, kButtonYes | kButtonNo, MessageResult::No)
        .Expect("Second", MessageKind::Error, kButtonOk, MessageResult::Ok);
    EXPECT_EQ(ShowMessageDialog("First?", MessageKind::Confirmation, kButtonYes | kButtonNo), MessageResult::No);
    EXPECT_EQ(ShowMessageDialog("Second", MessageKind::Error, kButtonOk), MessageResult::Ok);
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].text, "First?");
    EXPECT_EQ(script.Shown()[0].answer, MessageResult::No);
    EXPECT_EQ(script.Shown()[1].kind, MessageKind::Error);
    EXPECT_EQ(script.Shown()[1].buttons, kButtonOk);
    Pump();
  }
  EXPECT_FALSE(boxAppeared);

  // Once the script is gone the real box is back.
  BoxRun run = RunBox("Real again", MessageKind::Information, kButtonOk, {Key::Escape});
  EXPECT_TRUE(run.seen);
  EXPECT_EQ(run.view.text, "Real again");
  EXPECT_EQ(run.result, MessageResult::Ok);
}

// EXPECT_NONFATAL_FAILURE wants exactly one failure containing the given text. Each script lives
// inside the braces so that its destructor runs within the check; the third case depends on that,
// as its failure comes from there. In the second case the mismatched step is still used up, so the
// destructor adds no second failure.
TEST(MessageDialog, ScriptFailsOnUnexpectedMismatchedAndUnusedBoxes) {
  EXPECT_NONFATAL_FAILURE(
      {
        MessageBoxScript script;
        EXPECT_EQ(ShowMessageDialog("Nobody asked", MessageKind::Warning, kButtonOk), MessageResult::Cancel);
      },
      "unexpected warning box: \"Nobody asked\"");
  EXPECT_NONFATAL_FAILURE(
      {
        MessageBoxScript script;
        script.Expect("Save it first?", MessageKind::Confirmation, kButtonYes | kButtonNo, MessageResult::Yes);
        ShowMessageDialog("Save it first?", MessageKind::Warning, kButtonYes | kButtonNo);
      },
      "box expected: confirmation");
  EXPECT_NONFATAL_FAILURE(
      {
        MessageBoxScript script;
        script.Expect("Never shown", MessageKind::Error, kButtonOk, MessageResult::Ok);
      },
      "was not shown: \"Never shown\"");
}

// The expected values are std::string literals, because a plain C string would end at its first
// embedded zero. A last name without a pattern, such as "B" in the third row, is dropped, and an
// empty filter stays empty instead of becoming a lone terminator.
TEST(FileDialog, FilterBecomesTheZeroSeparatedList) {
  using namespace std::string_literals;
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"A|*.a;*.b|B|*.c", "A\0*.a;*.b\0B\0*.c\0\0"s},
      {"EPA files [*.epa]|*.epa", "EPA files [*.epa]\0*.epa\0\0"s},
      {"A|*.a|B", "A\0*.a\0\0"s},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileDialogFilter(c.in), c.out) << c.in;
}

// Each row lists bits that must be set and bits that must be clear; flags in neither mask are not
// checked. The second row shows that the overwrite prompt follows the option even in an open
// dialog.
TEST(FileDialog, FlagsFollowTheKindAndTheOptions) {
  const struct {
    bool save;
    bool overwrite;
    bool noReadOnly;
    DWORD present;
    DWORD absent;
  } cases[] = {
      {false, false, false, OFN_HIDEREADONLY, OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN | OFN_FILEMUSTEXIST},
      {false, true, false, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, OFN_NOREADONLYRETURN | OFN_FILEMUSTEXIST},
      {true, true, false, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, OFN_FILEMUSTEXIST | OFN_NOREADONLYRETURN},
      {true, true, true, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN, OFN_FILEMUSTEXIST},
  };
  for (const auto& c : cases) {
    FileDialogOptions options;
    options.overwritePrompt = c.overwrite;
    options.noReadOnlyReturn = c.noReadOnly;
    const DWORD flags = FileDialogFlags(c.save, options);
    // Comparing with the whole mask demands every bit in it; a test for nonzero would accept just
    // one.
    EXPECT_EQ(flags & c.present, c.present) << c.save << c.overwrite << c.noReadOnly;
    EXPECT_EQ(flags & c.absent, 0u) << c.save << c.overwrite << c.noReadOnly;
  }
}

// The answers are used up in order: the save dialog gets a path, the open dialog a cancel. The
// value "untouched" makes it visible whether `chosen` was written.
TEST(FileDialog, ScriptSeesTheOptionsAndChoosesOrCancels) {
  FileDialogAnswers script;
  script.Expect(true, std::string("C:\\logos\\BiosLogo.epa")).Expect(false, std::nullopt);

  FileDialogOptions save;
  save.filter = "EPA files [*.epa]|*.epa";
  save.fileName = "BiosLogo.epa";
  save.overwritePrompt = true;
  std::string chosen = "untouched";
  EXPECT_TRUE(ShowSaveDialog(save, chosen));
  EXPECT_EQ(chosen, "C:\\logos\\BiosLogo.epa");
  // A confirmed choice is also written back into the options.
  EXPECT_EQ(save.fileName, chosen);

  FileDialogOptions open;
  open.filter = "Bitmap files (*.bmp)|*.bmp";
  chosen = "untouched";
  EXPECT_FALSE(ShowOpenDialog(open, chosen));
  EXPECT_EQ(chosen, "untouched");
  EXPECT_EQ(open.fileName, "");

  ASSERT_EQ(script.Dialogs().size(), 2u);
  EXPECT_TRUE(script.Dialogs()[0].save);
  // The script stored its own copy of the options when the dialog was asked for, so the name
  // written back afterwards does not show here.
  EXPECT_EQ(script.Dialogs()[0].options.fileName, "BiosLogo.epa") << "the initial name, as shown";
  EXPECT_EQ(script.Dialogs()[0].options.filter, "EPA files [*.epa]|*.epa");
  EXPECT_TRUE(script.Dialogs()[0].options.overwritePrompt);
  EXPECT_FALSE(script.Dialogs()[1].save);
}

// The file-name field and the file-type list of a real file dialog.
constexpr int kFileNameEdit = 0x480;   // edt1
constexpr int kFileNameCombo = 0x47c;  // cmb13
constexpr int kFileTypeCombo = 0x470;  // cmb1
constexpr int kReadOnlyCheck = 0x410;  // chx1

// Tries the plain edit field first, then the combo box that takes its place in other dialog
// layouts. Null means that neither exists, which the steps below read as a dialog that is not
// ready yet.
HWND FileNameField(HWND dialog) {
  HWND edit = GetDlgItem(dialog, kFileNameEdit);
  return edit != nullptr ? edit : GetDlgItem(dialog, kFileNameCombo);
}

// Returns the entries in list order. Without a type list the count is not positive and the result
// is empty.
std::vector<std::string> FileTypes(HWND dialog) {
  std::vector<std::string> types;
  HWND combo = GetDlgItem(dialog, kFileTypeCombo);
  const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char item[256] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    types.push_back(item);
  }
  return types;
}

TEST(FileDialog, RealOpenDialogShowsFilterAndNameAndCancels) {
  OwnerForm owner("TOpenOwner");
  owner.Show();
  owner.Activate();
  Pump();
  FileDialogOptions options;
  options.filter = "BIOS logo files|*.epa; *.bin|EPA files (*.epa)|*.epa";
  options.fileName = "start.epa";
  options.owner = owner.Handle();
  std::vector<std::string> types;
  std::string name;
  // Starts as true so that the check for false can pass only if the step has looked.
  bool readOnlyShown = true;
  HWND dialogOwner = nullptr;
  bool seen = false;
  ModalDriver driver([&](HWND dialog) {
    // A dialog may be visible before its controls exist. Returning false makes the driver try
    // again on the next tick.
    if (dialog == nullptr || FileNameField(dialog) == nullptr) return false;
    seen = true;
    types = FileTypes(dialog);
    name = TextOf(FileNameField(dialog));
    HWND check = GetDlgItem(dialog, kReadOnlyCheck);
    // A check box that is absent and one that is merely hidden both count as not shown.
    readOnlyShown = check != nullptr && IsWindowVisible(check);
    dialogOwner = GetWindow(dialog, GW_OWNER);
    // The same command that the Cancel button sends, posted so that the step returns before the
    // dialog closes.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  std::string chosen = "untouched";
  EXPECT_FALSE(ShowOpenDialog(options, chosen));
  Pump();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(driver.HadToClose());
  // The list shows only the descriptions; the patterns after each bar are not part of the entries.
  EXPECT_EQ(types, (std::vector<std::string>{"BIOS logo files", "EPA files (*.epa)"}));
  EXPECT_EQ(name, "start.epa");
  EXPECT_FALSE(readOnlyShown);
  EXPECT_EQ(dialogOwner, owner.Handle());
  // Cancelling leaves both the output and the options as they were.
  EXPECT_EQ(chosen, "untouched");
  EXPECT_EQ(options.fileName, "start.epa");
}

TEST(FileDialog, RealSaveDialogReturnsTheTypedPath) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // GetTempPathA returns a path ending in a backslash, so the name can be appended directly.
  const std::string path = std::string(temp) + "vexillor-dialog-test.epa";
  // With the overwrite prompt on, a file left from an earlier run would bring up a second dialog
  // asking to replace it, which the step does not answer.
  DeleteFileA(path.c_str());
  char oldDirectory[MAX_PATH] = {};
  // Choosing a file can change the current directory of the whole process, so it is noted here and
  // set back after the dialog for the tests that follow.
  GetCurrentDirectoryA(MAX_PATH, oldDirectory);

  FileDialogOptions options;
  options.filter = "EPA files [*.epa]|*.epa";
  options.fileName = "BiosLogo.epa";
  options.overwritePrompt = true;
  options.noReadOnlyReturn = true;
  bool seen = false;
  ModalDriver driver([&](HWND dialog) {
    if (dialog == nullptr || FileNameField(dialog) == nullptr) return false;
    seen = true;
    // Replaces the initial "BiosLogo.epa" with a full path, so the result does not depend on the
    // folder in which the dialog opened.
    SetWindowTextA(FileNameField(dialog), path.c_str());
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return true;
  });
  std::string chosen;
  EXPECT_TRUE(ShowSaveDialog(options, chosen));
  Pump();
  SetCurrentDirectoryA(oldDirectory);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(driver.HadToClose());
  EXPECT_EQ(chosen, path);
  EXPECT_EQ(options.fileName, path);
}

}  // namespace
}  // namespace vexillor::platform
