/*
 * Turns a set of options into a native top-level window and carries it through showing,
 * activation, modal waiting and closing. Window messages arrive in HandleMessage, which turns them
 * into calls to the Form... hooks and passes on to the default handling what it does not finish.
 * Modal use ties two paths together: ShowModal pumps messages until modalResult_ is set, and the
 * WM_CLOSE branch sets that result instead of hiding the window. The Application is told when a
 * form comes and goes, and which form is the main one decides how closing, minimizing and
 * destruction behave.
 */
#include "platform/form.h"

#include <windowsx.h>

#include <vector>

#include "platform/application.h"

namespace vexillor::platform {
namespace {

DWORD StyleOf(const Form::Options& o) {
  DWORD style = WS_CLIPSIBLINGS;
  switch (o.border) {
    case BorderStyle::Single:
    case BorderStyle::Dialog:
      style |= WS_CAPTION | WS_BORDER;
      break;
    case BorderStyle::None:
      style |= WS_POPUP;
      break;
  }
  // The minimize and maximize boxes depend on the system menu: Windows needs WS_SYSMENU for them,
  // so without it both requests are dropped.
  if (o.border != BorderStyle::None && o.icons.systemMenu) {
    style |= WS_SYSMENU;
    if (o.icons.minimize) style |= WS_MINIMIZEBOX;
    if (o.icons.maximize) style |= WS_MAXIMIZEBOX;
  }
  return style;
}

DWORD ExStyleOf(const Form::Options& o) {
  DWORD ex = WS_EX_CONTROLPARENT;
  if (o.border == BorderStyle::Dialog) ex |= WS_EX_DLGMODALFRAME;
  if (o.alwaysOnTop) ex |= WS_EX_TOPMOST;
  return ex;
}

// Takes only windows that are enabled now, so one that was already disabled, for instance by an
// outer modal form, is not enabled when the inner one ends.
BOOL CALLBACK CollectEnabledWindow(HWND hwnd, LPARAM list) {
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

}  // namespace

Form::Form(const Options& options) {
  RegisterProgramClass(options.className.c_str(), CS_DBLCLKS, GetSysColorBrush(COLOR_BTNFACE),
                       LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1)));
  RECT r{0, 0, options.clientWidth, options.clientHeight};
  const DWORD style = StyleOf(options);
  const DWORD exStyle = ExStyleOf(options);
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  // The creation parameter travels as an untyped pointer, so it is converted to Window* here; the
  // receiver must read it back as exactly that type.
  CreateWindowExA(exStyle, options.className.c_str(), options.caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                  r.right - r.left, r.bottom - r.top, options.owner, nullptr, GetModuleHandleA(nullptr),
                  static_cast<Window*>(this));
  SetFont(options.font);
  if (options.screenCenter) {
    const Rect r = Bounds();
    // Centres the outer frame, not the client area: on a screen 1920 wide a form 400 wide gets
    // left = 960 - 200 = 760.
    SetBounds(GetSystemMetrics(SM_CXSCREEN) / 2 - r.width / 2, GetSystemMetrics(SM_CYSCREEN) / 2 - r.height / 2, r.width,
              r.height);
  }
  Application::Instance().FormCreated(*this, options.canBeMainForm);
}

Form::~Form() { Application::Instance().FormGone(*this); }

void Form::SetClientSize(int width, int height) {
  RECT r{0, 0, width, height};
  // Uses the window's present styles rather than the creation options, so the frame added around
  // the client area matches the real one.
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Form::ClientWidth() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return r.right;
}

int Form::ClientHeight() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return r.bottom;
}

bool Form::AlwaysOnTop() const { return (GetWindowLongPtrA(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

void Form::Show() {
  const bool wasVisible = Visible();
  ShowWindow(hwnd_, SW_SHOW);
  // An ordinary form stays below the always-on-top ones, also where the
  // window system shows a new window on top of all.
  if (!AlwaysOnTop()) Application::Instance().RaiseTopMostForms();
  if (!wasVisible) FormShow();
}

void Form::Activate() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  SetForegroundWindow(hwnd_);
  SetActiveWindow(hwnd_);
  if (!AlwaysOnTop()) Application::Instance().RaiseTopMostForms();
}

// Sent, not posted: the close handlers have run by the time this returns, and the window may be
// destroyed.
void Form::Close() { SendMessageA(hwnd_, WM_CLOSE, 0, 0); }

int Form::ShowModal() {
  // Every other enabled window of this thread is disabled while the form is up.
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
  HWND previous = GetActiveWindow();
  for (HWND hwnd : disabled) {
    if (hwnd != hwnd_) EnableWindow(hwnd, FALSE);
  }
  modal_ = true;
  // Cleared before Show, so a result set while the form is being shown survives and the loop below
  // never starts.
  modalResult_ = kModalNone;
  // What waits for the person's answer is on top, as a box is: the
  // always-on-top panels stand back until the form is closed.
  TopMostFormsStandBack standBack;
  Show();
  Activate();
  Application& app = Application::Instance();
  while (modalResult_ == kModalNone && hwnd_ != nullptr && !app.Terminated()) {
    if (!app.HandleOneMessage()) break;
  }
  // The other windows are enabled before this one is hidden; otherwise Windows would find none of
  // them fit to activate and could switch to another program.
  for (HWND hwnd : disabled) {
    if (hwnd != hwnd_ && IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
  }
  if (hwnd_ != nullptr) ShowWindow(hwnd_, SW_HIDE);
  if (previous != nullptr && IsWindow(previous)) SetActiveWindow(previous);
  // Cleared only after the previous window is active again, because WM_ACTIVATE there asks
  // IsModal() to tell a closing modal form from an ordinary switch.
  modal_ = false;
  // A loop that ended without a result, through termination or a lost window, counts as Cancel.
  return modalResult_ == kModalNone ? kModalCancel : modalResult_;
}

void Form::MouseButtonEvent(UINT message, LPARAM lParam) {
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Capture brings the release here even outside the window; the coordinates are signed and
      // can then be negative.
      SetCapture(hwnd_);
      FormMouseDown(message == WM_LBUTTONDOWN ? MouseButton::Left
                    : message == WM_RBUTTONDOWN ? MouseButton::Right
                                                : MouseButton::Middle,
                    x, y);
      break;
    default:
      // ReleaseCapture sends WM_CAPTURECHANGED at once, so FormCaptureLost runs before FormMouseUp
      // even on an ordinary release.
      if (GetCapture() == hwnd_) ReleaseCapture();
      FormMouseUp(message == WM_LBUTTONUP ? MouseButton::Left
                  : message == WM_RBUTTONUP ? MouseButton::Right
                                            : MouseButton::Middle,
                  x, y);
      break;
  }
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST:
      return FormHitTest(DefaultHandling(message, wParam, lParam));
    case WM_ACTIVATE:
      // Activation counts when the form is first activated, and afterwards only
      // when the focus comes from another (non-modal) form of the program: not
      // when the user returns from another program, nor when one of the
      // program's boxes, dialogs or modal forms closes.
      if (LOWORD(wParam) != WA_INACTIVE) {
        auto* from = dynamic_cast<Form*>(Window::FromHandle(reinterpret_cast<HWND>(lParam)));
        if (!activatedOnce_ || (from != nullptr && from != this && !from->IsModal())) {
          activatedOnce_ = true;
          FormActivate();
        }
      }
      break;
    case WM_CLOSE: {
      // An error in the close handlers is reported and the form stays as it is
      // (the system's own handling would destroy it).
      CloseAction action = modal_ ? CloseAction::Hide
                           : Application::Instance().MainForm() == this ? CloseAction::Free
                                                                         : CloseAction::Hide;
      bool proceed = false;
      Guarded([&] {
        if (!FormCloseQuery()) return;
        FormClose(action);
        proceed = true;
      });
      if (!proceed) return 0;
      // Only the result is recorded; ShowModal then leaves its loop and hides the form. A result
      // chosen earlier is kept, and CloseAction::None leaves the form waiting.
      if (modal_ && action != CloseAction::None) {
        if (modalResult_ == kModalNone) modalResult_ = kModalCancel;
        return 0;
      }
      if (action == CloseAction::Hide) Hide();
      if (action == CloseAction::Free) DestroyWindow(hwnd_);
      return 0;
    }
    case WM_SYSCOMMAND:
      // Minimizing the main window minimizes the whole program, panels included.
      if (Application::Instance().MainForm() == this) {
        // Windows uses the low four bits of the command itself, so they are masked off: 0xF022
        // still counts as SC_MINIMIZE, 0xF020.
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
          Application::Instance().Minimize();
          return 0;
        }
        if ((wParam & 0xFFF0) == SC_RESTORE && IsIconic(hwnd_)) {
          Application::Instance().Restore();
          return 0;
        }
      }
      break;
    case WM_DESTROY:
      FormDestroy();
      // Only the main form's destruction posts the quit message; other forms can go while the
      // program runs on.
      if (Application::Instance().MainForm() == this) PostQuitMessage(0);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      MouseButtonEvent(message, lParam);
      return 0;
    case WM_MOUSEMOVE:
      FormMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      // lParam is the window gaining the capture; when a second button press captures again for
      // this same form, nothing was lost.
      if (reinterpret_cast<HWND>(lParam) != hwnd_) FormCaptureLost();
      break;
    default:
      break;
  }
  return DefaultHandling(message, wParam, lParam);
}

}  // namespace vexillor::platform
