// A child window: every control of a form is one, its window text is its
// caption, and a disabled control is a disabled window.
#pragma once

#include "platform/window.h"

namespace vexillor::platform {

class Control : public Window {
 public:
  // The window that holds the control (a form or a group box).
  Window& Parent() const { return *parent_; }

  // Messages the parent hands back to the control they concern: notifications
  // (WM_COMMAND), owner drawing and the colour questions (WM_CTLCOLOR...).
  virtual bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // Presses the control when `letter` is its accelerator (Alt+letter);
  // returns false when it is not.
  virtual bool PressAccelerator(char letter);

 protected:
  explicit Control(Window& parent) : parent_(&parent) {}

  // Creates the window: a class of the program (custom painted) or a standard
  // class such as BUTTON, which is then subclassed so that its messages reach
  // HandleMessage as well.
  void CreateChild(const char* className, const std::string& caption, DWORD style, DWORD exStyle,
                   const Rect& bounds);

  LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  Window* parent_;
  bool subclassed_ = false;
  WNDPROC classProcedure_ = nullptr;  // the standard class's own, when subclassed
};

// The accelerator letter of a caption: the character after a single '&',
// upper-cased; 0 when there is none.
char AcceleratorOf(const std::string& caption);

// Registers (once) the class used by the program's own painted controls.
const char* ControlClass();

}  // namespace vexillor::platform
