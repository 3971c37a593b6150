// A top-level window of the program, registered under its own window class
// name (a second instance finds the main window by it).
#pragma once

#include <string>

#include "platform/window.h"

namespace vexillor::platform {

enum class BorderStyle {
  Single,  // fixed single frame with a caption
  Dialog,  // fixed dialog frame with a caption
  None,
};

struct BorderIcons {
  bool systemMenu = true;
  bool minimize = true;
  bool maximize = false;
};

// What closing a form does once its close query allowed it.
enum class CloseAction { None, Hide, Free };

// Results of a modal form.
constexpr int kModalNone = 0;
constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;

class Form : public Window {
 public:
  struct Options {
    std::string className;
    std::string caption;
    BorderStyle border = BorderStyle::Single;
    BorderIcons icons;
    int clientWidth = 300;
    int clientHeight = 200;
    bool alwaysOnTop = false;
    HWND owner = nullptr;
    FontSpec font;  // the form's font, not scaled with the system font size
    // The first form created becomes the program's main form unless it is a
    // passing dialog (the first-run dialog shown before the main window).
    bool canBeMainForm = true;
    // Centred on the screen when created.
    bool screenCenter = false;
  };

  explicit Form(const Options& options);
  ~Form() override;

  // Client area size; the outer size follows from the frame.
  void SetClientSize(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;

  void Show();
  void Hide() { SetVisible(false); }
  // Brings the form to the front and gives it the focus.
  void Activate();
  // Asks the form to close: the close query may refuse, then the close action
  // runs (hide, or free for the main window, which ends the message loop).
  void Close();

  // Shows the form modally: the program's other windows are disabled until the
  // form sets a modal result or closes. Returns the result.
  int ShowModal();
  void SetModalResult(int result) { modalResult_ = result; }
  bool IsModal() const { return modal_; }

  // The form stays above every window that is not always on top itself.
  bool AlwaysOnTop() const;

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // True once the window has been destroyed (a freed main window).
  bool Destroyed() const { return hwnd_ == nullptr; }

 protected:
  // Activation among the program's own windows (see the .cpp for the rule).
  virtual void FormActivate() {}
  virtual void FormShow() {}
  virtual bool FormCloseQuery() { return true; }
  virtual void FormClose(CloseAction& action) { (void)action; }
  virtual void FormDestroy() {}
  virtual void FormMouseDown(MouseButton button, int x, int y) { (void)button, (void)x, (void)y; }
  virtual void FormMouseMove(int x, int y) { (void)x, (void)y; }
  virtual void FormMouseUp(MouseButton button, int x, int y) { (void)button, (void)x, (void)y; }
  // The mouse capture went to another window (or none) without a release
  // here: Alt+Tab, a box coming up, another program taking the mouse.
  virtual void FormCaptureLost() {}
  // Answer to WM_NCHITTEST, given the platform's own answer.
  virtual LRESULT FormHitTest(LRESULT platformAnswer) { return platformAnswer; }

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void MouseButtonEvent(UINT message, LPARAM lParam);

  int tag_ = 0;
  bool modal_ = false;
  int modalResult_ = kModalNone;
  bool activatedOnce_ = false;
};

// Sets the font on every child of `parent` that has none of its own.
void ApplyFontToChildren(HWND parent, HFONT font);

}  // namespace vexillor::platform
