// The application object: title, hint timing and the program-wide hint
// switch, the message hook that sees every queued message before dispatch,
// the message loop, the main window, minimizing and restoring the whole
// program, the screen cursor table and the general error box.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vexillor::platform {

class Form;
class HintWindow;

// While a box, a dialog or a modal form of the program is up, the program's
// always-on-top forms stand back among the ordinary windows, so that what
// waits for an answer is never hidden behind one of them; they are on top
// again when this ends.
class TopMostFormsStandBack {
 public:
  TopMostFormsStandBack();
  ~TopMostFormsStandBack();
  TopMostFormsStandBack(const TopMostFormsStandBack&) = delete;
  TopMostFormsStandBack& operator=(const TopMostFormsStandBack&) = delete;

 private:
  std::vector<HWND> lowered_;  // bottom first
};

// Screen cursor numbers with a fixed meaning; programs install more.
constexpr int kCursorDefault = 0;
constexpr int kCursorHourGlass = -11;

class Application {
 public:
  static Application& Instance();

  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& Title() const { return title_; }

  // Milliseconds before a hint appears and before it is hidden again.
  void SetHintPause(int ms) { hintPause_ = ms; }
  int HintPause() const { return hintPause_; }
  void SetHintHidePause(int ms) { hintHidePause_ = ms; }
  int HintHidePause() const { return hintHidePause_; }
  // The program-wide hint switch.
  void SetShowHint(bool show);
  bool ShowHint() const { return showHint_; }

  // The hook: sees every message taken from the queue before it is
  // dispatched; setting `handled` stops the dispatch.
  using MessageHook = std::function<void(MSG& message, bool& handled)>;
  void SetMessageHook(MessageHook hook) { hook_ = std::move(hook); }

  // The first form created; the message loop ends when it is destroyed.
  Form* MainForm() const { return mainForm_; }

  // Runs the message loop until the main form is gone (or Terminate).
  void Run();
  // Takes and handles one message, waiting for it; false once the loop is over.
  bool HandleOneMessage();
  // Handles every message already waiting (to let windows repaint).
  void ProcessMessages();
  // Handles one message as the loop does (hook, hints, accelerators, dispatch).
  void HandleMessage(MSG& message);
  void Terminate() { terminated_ = true; }
  // Forgets a loop that ended (drops the quit message and the flag) so that a
  // later main window can run one again; tests that close a main window use it.
  void Resume();
  bool Terminated() const { return terminated_; }

  // Minimizes the whole program (every visible form) / restores it.
  void Minimize();
  void Restore();
  bool Minimized() const;

  // Puts the program's visible always-on-top forms back above every other
  // window, keeping their order among themselves. Windows keeps them there
  // by itself; a window system that stacks a window where it was last shown
  // (Wine on X shows a newly mapped window on top of everything) must be
  // told again after an ordinary window was shown or brought forward.
  void RaiseTopMostForms();
  // True while a box, dialog or modal form has the always-on-top forms stand
  // back: nothing raises them before it is gone.
  bool TopMostFormsStandingBack() const { return standingBack_ > 0; }

  // The screen cursor table: installs `cursor` as number `number`.
  void SetScreenCursor(int number, HCURSOR cursor) { cursors_[number] = cursor; }
  HCURSOR ScreenCursor(int number) const;
  // The cursor of the whole program: kCursorDefault or kCursorHourGlass.
  void SetProgramCursor(int number);
  int ProgramCursor() const { return programCursor_; }

  // The general error box for an error that left an event handler.
  void ShowException(const std::string& message);
  // A script for the error box in tests: receives the text instead of a box.
  void SetExceptionScript(std::function<void(const std::string&)> script) { exceptionScript_ = std::move(script); }

  HintWindow& Hints();

  // Bookkeeping of the forms (called by Form).
  void FormCreated(Form& form, bool canBeMainForm = true);
  void FormGone(Form& form);
  const std::vector<Form*>& Forms() const { return forms_; }

 private:
  Application() = default;
  bool PressAccelerator(const MSG& message);

  std::string title_;
  int hintPause_ = 500;
  int hintHidePause_ = 2500;
  bool showHint_ = true;
  MessageHook hook_;
  Form* mainForm_ = nullptr;
  std::vector<Form*> forms_;
  std::vector<HWND> hiddenByMinimize_;
  bool minimized_ = false;
  bool terminated_ = false;
  std::map<int, HCURSOR> cursors_;
  int programCursor_ = kCursorDefault;
  std::function<void(const std::string&)> exceptionScript_;
  HintWindow* hints_ = nullptr;
  int standingBack_ = 0;  // TopMostFormsStandBack objects alive

  friend class TopMostFormsStandBack;
};

}  // namespace vexillor::platform
