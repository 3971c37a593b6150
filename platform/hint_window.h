// The program's one hint window: a rounded balloon with a tail pointing to the
// mouse pointer, no shadow, centred text. The application feeds it the mouse
// moves taken from the queue; it shows the hint of the window under the
// pointer after the hint pause and hides it after the hide pause.
#pragma once

#include <windows.h>

#include <string>

#include "platform/window.h"

namespace vexillor::platform {

class HintWindow {
 public:
  HintWindow();
  ~HintWindow();
  HintWindow(const HintWindow&) = delete;
  HintWindow& operator=(const HintWindow&) = delete;

  // A mouse move over `over` (any window of the program) at a screen point.
  void MouseMoved(HWND over, POINT screen);
  // A click or key press: the hint goes away until the pointer moves to
  // another window.
  void Cancel();

  bool Showing() const;
  // The text now shown, its lines separated by "\r\n" (empty when hidden).
  const std::string& Text() const { return text_; }
  HWND Handle() const { return hwnd_; }
  // Whether the balloon stands below the pointer (tail up) or above it.
  bool TailUp() const { return tailUp_; }

  // Handles the hint window's own messages (timers, painting).
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void ShowFor(HWND owner, POINT screen);
  void Hide();
  // Forgets the window under the pointer (the pointer left it).
  void Leave();
  // The pointer is over a window of another program or the desktop.
  bool PointerOutsideProgram() const;
  // The balloon's outline (body and tail) in window coordinates.
  HRGN BalloonRegion() const;
  void Paint(HDC dc);

  HWND hwnd_ = nullptr;
  HWND over_ = nullptr;      // the window of the program under the pointer
  HWND pending_ = nullptr;   // the window whose hint waits for the pause
  HWND shownFor_ = nullptr;  // the window whose hint is up
  POINT pointer_{};
  std::string text_;
  bool tailUp_ = true;
  RECT body_{};      // the balloon without its tail, in window coordinates
  POINT tail_[4]{};  // the tail: the two corners of its tip, then the two on the body
  FontHandle font_;
};

// The lines of a hint: "\r\n" and "\n\r" (and a lone "\n" or "\r") break lines.
// The result separates its lines with "\r\n".
std::string HintDisplayText(const std::string& hint);

}  // namespace vexillor::platform
