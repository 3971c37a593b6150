// Helpers for tests on real windows: let queued messages run, wait for a
// condition while they do, and own the real mouse pointer.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/application.h"

namespace vexillor::testing {

// Handles every message that is waiting, through the application's loop.
inline void Pump() { platform::Application::Instance().ProcessMessages(); }

// Pumps until `done` holds or `ms` milliseconds passed; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (static_cast<int>(GetTickCount() - start) > ms) return false;
    Pump();
    Sleep(5);
  }
  return true;
}

// The real mouse pointer, moved only by the test that owns it.
//
// Wine reports pointer positions late: its desktop process turns X pointer
// and crossing events (the pointer put on the desktop, a window shown or
// hidden) into pointer input when it gets round to them, which on a busy
// machine is after the test has moved the pointer on. That input puts the
// pointer back where it was: a mouse move over a window the test left, and
// GetCursorPos reporting the old place (outside the program after a park).
// While a TestPointer lives, a low-level mouse hook drops every pointer move
// to a place other than the one the test chose last. One at a time.
class TestPointer {
 public:
  TestPointer() {
    chosen_ = false;
    hook_ = SetWindowsHookExA(WH_MOUSE_LL, &KeepWhereItWasPut, GetModuleHandleA(nullptr), 0);
  }
  ~TestPointer() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    chosen_ = false;
  }
  TestPointer(const TestPointer&) = delete;
  TestPointer& operator=(const TestPointer&) = delete;

  // Whether the hook is in place (without it the pointer is not kept).
  bool Kept() const { return hook_ != nullptr; }

  // Moves the pointer to a screen point, its only place from now on.
  void MoveTo(int x, int y) {
    place_ = POINT{x, y};
    chosen_ = true;
    // Wine moves the X pointer only when its own idea of the place changes,
    // and an echo taken in before the hook was in place may have set that idea
    // to this very point while the X pointer is elsewhere. A step beside the
    // point first makes both move; the two moves are merged in the queue, so
    // no window hears of the step.
    SetCursorPos(x > 0 ? x - 1 : x + 1, y);
    SetCursorPos(x, y);
  }

 private:
  static LRESULT CALLBACK KeepWhereItWasPut(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == WM_MOUSEMOVE && chosen_) {
      const auto* move = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
      if (move->pt.x != place_.x || move->pt.y != place_.y) return 1;  // a late echo of an old place
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  inline static bool chosen_ = false;
  inline static POINT place_{};
  HHOOK hook_ = nullptr;
};

}  // namespace vexillor::testing
