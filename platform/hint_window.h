// The program's one hint window: a rounded balloon with a tail pointing to the
// mouse pointer, no shadow, centred text. The application feeds it the mouse
// moves taken from the queue; it shows the hint of the window under the
// pointer after the hint pause and hides it after the hide pause.
#pragma once

#include <windows.h>

#include <string>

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
  // The text now shown (empty when hidden).
  const std::string& Text() const { return text_; }
  HWND Handle() const { return hwnd_; }

  // Handles the hint window's own messages (timers, painting).
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void ShowFor(HWND owner, POINT screen);
  void Hide();

  HWND hwnd_ = nullptr;
  HWND pending_ = nullptr;   // the window whose hint waits for the pause
  HWND shownFor_ = nullptr;  // the window whose hint is up
  HWND cancelled_ = nullptr; // the window whose hint a click dismissed
  POINT pointer_{};
  std::string text_;
  bool tailUp_ = true;
};

// The lines of a hint: "\r\n" and "\n\r" (and a lone "\n" or "\r") break lines.
std::string HintDisplayText(const std::string& hint);

}  // namespace vexillor::platform
