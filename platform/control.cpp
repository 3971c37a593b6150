#include "platform/control.h"

namespace vexillor::platform {

namespace {

// The standard class's own procedure of a subclassed control, kept on the
// window itself: messages still come after the object has let go of it.
const char kClassProcedure[] = "VexillorClassProcedure";

}  // namespace

// Standard controls are subclassed by replacing their window procedure (the
// common controls' subclassing would load their DLL before the first window
// shows). Messages go to the object while it holds the window, else straight
// to the class; the last one puts the class's procedure back.
LRESULT CALLBACK SubclassProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Window::FromHandle(hwnd);
  if (window != nullptr && message != WM_NCDESTROY) return window->Dispatch(message, wParam, lParam);
  const auto original = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kClassProcedure));
  if (message == WM_NCDESTROY) {
    RemovePropA(hwnd, kClassProcedure);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    const LRESULT result = CallWindowProcA(original, hwnd, message, wParam, lParam);
    if (window != nullptr) window->Detach();
    return result;
  }
  return CallWindowProcA(original, hwnd, message, wParam, lParam);
}

const char* ControlClass() {
  return RegisterProgramClass("VexillorControl", CS_DBLCLKS, nullptr);
}

void Control::CreateChild(const char* className, const std::string& caption, DWORD style, DWORD exStyle,
                          const Rect& bounds) {
  const bool own = lstrcmpA(className, ControlClass()) == 0;
  HWND hwnd = CreateWindowExA(exStyle, className, caption.c_str(), WS_CHILD | style, bounds.left, bounds.top,
                              bounds.width, bounds.height, parent_->Handle(), nullptr, GetModuleHandleA(nullptr),
                              own ? static_cast<Window*>(this) : nullptr);
  if (!own && hwnd != nullptr) {
    Attach(hwnd);
    subclassed_ = true;
    classProcedure_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    SetPropA(hwnd, kClassProcedure, reinterpret_cast<HANDLE>(classProcedure_));
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProcedure));
  }
  FontChanged();
}

LRESULT Control::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  return subclassed_ ? CallWindowProcA(classProcedure_, hwnd_, message, wParam, lParam)
                     : DefWindowProcA(hwnd_, message, wParam, lParam);
}

bool Control::Reflected(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool Control::PressAccelerator(char) { return false; }

char AcceleratorOf(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    char next = caption[i + 1];
    if (next == '&') {
      ++i;
      continue;
    }
    return (next >= 'a' && next <= 'z') ? static_cast<char>(next - 'a' + 'A') : next;
  }
  return 0;
}

}  // namespace vexillor::platform
