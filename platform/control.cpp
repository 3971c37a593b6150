#include "platform/control.h"

#include <commctrl.h>

namespace vexillor::platform {

LRESULT CALLBACK SubclassProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR) {
  Window* window = Window::FromHandle(hwnd);
  if (window == nullptr) return DefSubclassProc(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    RemoveWindowSubclass(hwnd, SubclassProcedure, 1);
    window->Detach();
    return result;
  }
  return window->Dispatch(message, wParam, lParam);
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
    SetWindowSubclass(hwnd, SubclassProcedure, 1, 0);
  }
  FontChanged();
}

LRESULT Control::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  return subclassed_ ? DefSubclassProc(hwnd_, message, wParam, lParam) : DefWindowProcA(hwnd_, message, wParam, lParam);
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
