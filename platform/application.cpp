/*
 * Runs the message loop and keeps the state that the forms share: the form list, the main form,
 * hints, cursors, minimizing and the always-on-top order. A message taken by Run or
 * ProcessMessages goes through HandleMessage, which offers it to the hook, the hints, the
 * accelerators and the dialog keys before normal dispatch. The loop ends with WM_QUIT or with the
 * main form's window. Forms enter through FormCreated and leave through FormGone, and a
 * TopMostFormsStandBack object lowers the always-on-top ones for as long as it lives.
 */
#include "platform/application.h"

#include <algorithm>

#include "platform/control.h"
#include "platform/form.h"
#include "platform/hint_window.h"

namespace vexillor::platform {

namespace {

struct AcceleratorSearch {
  char letter;
  bool pressed;
};

// Returning FALSE ends the enumeration, so one key press is taken by at most one control. A child
// window that is not a Control gives null in the cast and is passed over.
BOOL CALLBACK PressAcceleratorOf(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<AcceleratorSearch*>(data);
  auto* control = dynamic_cast<Control*>(Window::FromHandle(child));
  if (control != nullptr && IsWindowVisible(child) && IsWindowEnabled(child) &&
      control->PressAccelerator(search->letter)) {
    search->pressed = true;
    return FALSE;
  }
  return TRUE;
}

struct TopMostSearch {
  const std::vector<Form*>* forms;
  std::vector<HWND> found;  // top first, as the system stacks them
};

BOOL CALLBACK CollectTopMostForm(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<TopMostSearch*>(data);
  if (!IsWindowVisible(hwnd) || !(GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST)) return TRUE;
  for (const Form* form : *search->forms) {
    if (form->Handle() == hwnd) {
      search->found.push_back(hwnd);
      break;
    }
  }
  return TRUE;
}

// The program's visible always-on-top forms, the lowest first.
std::vector<HWND> TopMostFormsBottomFirst() {
  TopMostSearch search{&Application::Instance().Forms(), {}};
  EnumWindows(CollectTopMostForm, reinterpret_cast<LPARAM>(&search));
  return std::vector<HWND>(search.found.rbegin(), search.found.rend());
}

constexpr UINT kZOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

}  // namespace

TopMostFormsStandBack::TopMostFormsStandBack() : lowered_(TopMostFormsBottomFirst()) {
  // The count keeps RaiseTopMostForms idle while the forms are down. Objects may nest: an inner
  // one finds the lowered forms no longer topmost and leaves them out of its list, so the outer
  // one raises them once the count has gone 2, 1, 0.
  ++Application::Instance().standingBack_;
  // Lowest first, so that each one lands above the one before and their
  // order among themselves stays.
  for (HWND hwnd : lowered_) SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, kZOrderOnly);
}

TopMostFormsStandBack::~TopMostFormsStandBack() {
  --Application::Instance().standingBack_;
  for (HWND hwnd : lowered_) {
    if (IsWindow(hwnd)) SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, kZOrderOnly);
  }
}

Application& Application::Instance() {
  static Application app;
  return app;
}

void Application::SetShowHint(bool show) {
  showHint_ = show;
  if (!show && hints_ != nullptr) hints_->Cancel();
}

HintWindow& Application::Hints() {
  if (hints_ == nullptr) hints_ = new HintWindow();  // lives as long as the process
  return *hints_;
}

void Application::FormCreated(Form& form, bool canBeMainForm) {
  forms_.push_back(&form);
  // The first form that may be the main one takes the place and keeps it until FormGone; later
  // ones do not replace it.
  if (mainForm_ == nullptr && canBeMainForm) mainForm_ = &form;
}

void Application::FormGone(Form& form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), &form), forms_.end());
  if (mainForm_ == &form) mainForm_ = nullptr;
}

HCURSOR Application::ScreenCursor(int number) const {
  auto it = cursors_.find(number);
  if (it != cursors_.end() && it->second != nullptr) return it->second;
  if (number == kCursorHourGlass) return LoadCursorA(nullptr, IDC_WAIT);
  return LoadCursorA(nullptr, IDC_ARROW);
}

void Application::SetProgramCursor(int number) {
  programCursor_ = number;
  // Show it at once, not only at the next mouse move.
  POINT p;
  GetCursorPos(&p);
  HWND under = WindowFromPoint(p);
  // With no window under the pointer this stays 0, which differs from the program's own process
  // id, so the cursor is left alone.
  DWORD pid = 0;
  GetWindowThreadProcessId(under, &pid);
  if (pid == GetCurrentProcessId()) ::SetCursor(ScreenCursor(number == kCursorDefault ? kCursorDefault : number));
}

void Application::ShowException(const std::string& message) {
  if (exceptionScript_) {
    exceptionScript_(message);
    return;
  }
  HWND owner = GetActiveWindow();
  // The object needs a name: an unnamed one would end at once and raise the forms again before the
  // box opens.
  TopMostFormsStandBack standBack;
  MessageBoxA(owner, message.c_str(), title_.c_str(), MB_OK | MB_ICONSTOP);
}

void Application::RaiseTopMostForms() {
  if (standingBack_ > 0) return;
  for (HWND hwnd : TopMostFormsBottomFirst()) SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, kZOrderOnly);
}

bool Application::PressAccelerator(const MSG& message) {
  // Alt+letter presses the control of the active form whose caption marks
  // that letter (speed buttons take no focus, so the dialog manager cannot).
  if (message.message != WM_SYSCHAR) return false;
  HWND active = GetActiveWindow();
  if (active == nullptr) return false;
  char letter = static_cast<char>(message.wParam);
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  AcceleratorSearch search{letter, false};
  EnumChildWindows(active, PressAcceleratorOf, reinterpret_cast<LPARAM>(&search));
  return search.pressed;
}

void Application::HandleMessage(MSG& message) {
  bool handled = false;
  if (hook_) {
    Window::Guarded([&] { hook_(message, handled); });
  }
  if (handled) return;
  switch (message.message) {
    case WM_MOUSEMOVE: {
      // The halves are signed: with the mouse captured, x can be -1, which LOWORD gives as 65535
      // and the cast to short turns back into -1.
      POINT screen{static_cast<short>(LOWORD(message.lParam)), static_cast<short>(HIWORD(message.lParam))};
      ClientToScreen(message.hwnd, &screen);
      Hints().MouseMoved(message.hwnd, screen);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (hints_ != nullptr) hints_->Cancel();
      break;
    default:
      break;
  }
  if (PressAccelerator(message)) return;
  // Messages posted to the thread have no window and skip the dialog keys. IsDialogMessageA also
  // dispatches what it takes, so the normal dispatch must not follow it.
  HWND top = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (top != nullptr && dynamic_cast<Form*>(Window::FromHandle(top)) != nullptr &&
      IsDialogMessageA(top, &message)) {
    return;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

bool Application::HandleOneMessage() {
  MSG message;
  BOOL got = GetMessageA(&message, nullptr, 0, 0);
  if (got == 0) {
    terminated_ = true;
    return false;
  }
  if (got == -1) return false;
  HandleMessage(message);
  return true;
}

void Application::ProcessMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
      // PM_REMOVE has taken the quit message, so it is posted again with its exit code for an
      // enclosing loop that waits in GetMessageA.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    HandleMessage(message);
  }
}

void Application::Resume() {
  MSG message;
  while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  terminated_ = false;
}

void Application::Run() {
  // The form object can outlive its window, as the local in RunRemovalMode does, so a pointer that
  // is still set does not prove that there is a window to run for.
  while (!terminated_ && mainForm_ != nullptr && !mainForm_->Destroyed()) {
    if (!HandleOneMessage()) break;
  }
}

bool Application::Minimized() const {
  return minimized_ || (mainForm_ != nullptr && !mainForm_->Destroyed() && IsIconic(mainForm_->Handle()));
}

void Application::Minimize() {
  // A second call must stop here: clearing the list would lose the forms that the first call hid,
  // and Restore could not show them again.
  if (Minimized() || mainForm_ == nullptr) return;
  hiddenByMinimize_.clear();
  for (Form* form : forms_) {
    if (form != mainForm_ && form->Visible()) {
      hiddenByMinimize_.push_back(form->Handle());
      ShowWindow(form->Handle(), SW_HIDE);
    }
  }
  ShowWindow(mainForm_->Handle(), SW_MINIMIZE);
  minimized_ = true;
}

void Application::Restore() {
  if (mainForm_ == nullptr) return;
  if (minimized_ || IsIconic(mainForm_->Handle())) ShowWindow(mainForm_->Handle(), SW_RESTORE);
  for (HWND hwnd : hiddenByMinimize_) {
    // SW_SHOWNA shows a form without activating it, which leaves the activation to the main form.
    if (IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
  }
  hiddenByMinimize_.clear();
  minimized_ = false;
  SetForegroundWindow(mainForm_->Handle());
  RaiseTopMostForms();
}

}  // namespace vexillor::platform
