// The plain controls of the program's windows: labels, check boxes, radio
// buttons, group boxes, bevels and the progress gauge. Each is a real child
// window whose window text is its caption; check boxes and radio buttons are
// the standard BUTTON class, the rest are painted by the program.
#pragma once

#include <functional>
#include <string>

#include "platform/control.h"

namespace vexillor::platform {

// Owns one GDI brush of a colour word; a system colour uses the system's own
// brush, which is never deleted.
class ColorBrush {
 public:
  ColorBrush() = default;
  ~ColorBrush() { Reset(); }
  ColorBrush(const ColorBrush&) = delete;
  ColorBrush& operator=(const ColorBrush&) = delete;

  // The brush of `color`, made again only when the colour changed.
  HBRUSH Get(Color color);
  void Reset();

 private:
  HBRUSH brush_ = nullptr;
  bool owned_ = false;
  Color color_ = 0;
};

// A text label. Lines break at "\r\n", "\n" and "\r"; '&' is shown as it is.
// With auto-size on (the default) the label fits itself to its text whenever
// the caption or the font changes. A label created later lies above the
// labels created before it.
class Label : public Control {
 public:
  // Creates a visible label on `parent` at `bounds` in the parent's font.
  Label(Window& parent, const Rect& bounds, const std::string& caption);

  // Whether the label fits its size to its text (left and top stay).
  void SetAutoSize(bool autoSize);
  bool AutoSize() const { return autoSize_; }

  // A transparent label paints only its text, so what lies beneath it (its
  // parent and the controls below it) shows through.
  void SetTransparent(bool transparent);
  bool Transparent() const { return transparent_; }

  // Colour behind the text of an opaque label.
  void SetBackgroundColor(Color color);
  Color BackgroundColor() const { return background_; }

  // Shortcuts that change one thing of the font and repaint.
  void SetFontColor(Color color);
  void SetBold(bool bold);

  // Size the text needs in the current font: the measured lines for upright
  // text, the box the turned text covers for a font with an escapement.
  SIZE TextExtent() const;

  // Runs when the left button is pressed and released over the label.
  std::function<void()> OnClick;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void FontChanged() override;

 private:
  struct Layout;
  Layout MakeLayout(HDC dc) const;
  HFONT CurrentFont() const;
  void FitToText();
  // Invalidates the label and the transparent labels above it that show it.
  void Repaint();
  // Paints what lies beneath the label: its parent and the sibling windows
  // below it, bottom first.
  void PaintBeneath(HDC dc) const;
  // Paints the label's own look: background (unless transparent) and text.
  void PaintContent(HDC dc) const;
  // Paints the label as it appears on screen.
  void PaintComposite(HDC dc) const;

  bool autoSize_ = true;
  bool transparent_ = false;
  bool pressed_ = false;
  Color background_ = kClBtnFace;
};

// What check boxes and radio buttons share: the standard BUTTON window, the
// click and mouse-up handlers and the text colour taken from the font colour.
class ButtonControl : public Control {
 public:
  bool Checked() const { return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

  // Runs when the check state is changed by a click, BM_CLICK, the keyboard
  // or code (see SetChecked of each kind).
  std::function<void()> OnClick;
  // Runs when a mouse button is released over the control, after the click
  // the release made has been handled.
  std::function<void(MouseButton)> OnMouseUp;

  bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 protected:
  ButtonControl(Window& parent, const Rect& bounds, const std::string& caption, DWORD buttonStyle);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A BN_CLICKED notification arrived from the button.
  virtual void Clicked() = 0;
  void RunClick();

 private:
  ColorBrush background_;
};

// A check box: a standard BS_AUTOCHECKBOX button.
class CheckBox : public ButtonControl {
 public:
  CheckBox(Window& parent, const Rect& bounds, const std::string& caption);

  // Sets the state; a change runs the click handler, as a user click would.
  void SetChecked(bool checked);

  // Alt+letter toggles the box (as the keyboard does: no mouse-up).
  bool PressAccelerator(char letter) override;

 protected:
  void Clicked() override { RunClick(); }
};

// A radio button: a standard BS_AUTORADIOBUTTON button; checking one unchecks
// the other radio buttons of the same parent.
class RadioButton : public ButtonControl {
 public:
  RadioButton(Window& parent, const Rect& bounds, const std::string& caption);

  // Checking an unchecked button unchecks its siblings and runs the click
  // handler; unchecking runs nothing.
  void SetChecked(bool checked);

  // Alt+letter checks the button.
  bool PressAccelerator(char letter) override;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Clicked() override;

 private:
  void UncheckSiblings();

  bool becameChecked_ = false;
};

// A group box: an etched frame with its caption over the top line, drawn in
// the box's own font. Controls created with the box as parent lie inside it
// (their bounds are relative to it) and the keyboard tabs into them.
class GroupBox : public Control {
 public:
  GroupBox(Window& parent, const Rect& bounds, const std::string& caption);

  void SetBackgroundColor(Color color);
  Color BackgroundColor() const { return background_; }

  // Shortcuts that change one thing of the font and repaint.
  void SetFontColor(Color color);
  void SetBold(bool bold);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void FontChanged() override;

 private:
  void Paint(HDC dc) const;
  void RepaintAll();

  Color background_ = kClBtnFace;
};

enum class BevelShape {
  Frame,    // a frame along the four edges
  TopLine,  // a line along the top edge
};

enum class BevelStyle { Raised, Lowered };

// A bevel: a decorative frame or line. It covers only the pixels it draws, so
// the controls inside its frame get the mouse and paint undisturbed.
class Bevel : public Control {
 public:
  Bevel(Window& parent, const Rect& bounds, BevelShape shape, BevelStyle style);

  void SetShape(BevelShape shape);
  BevelShape Shape() const { return shape_; }
  void SetStyle(BevelStyle style);
  BevelStyle Style() const { return style_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void UpdateRegion();
  void Paint(HDC dc) const;

  BevelShape shape_;
  BevelStyle style_;
};

// A progress gauge from 0 to 100: a bar filling from the left in proportion
// to the progress, the rest in the window colour, inside a sunken frame.
class Gauge : public Control {
 public:
  static constexpr int kMaximum = 100;

  Gauge(Window& parent, const Rect& bounds);

  // Sets the progress (kept within 0..100) and repaints when it changed.
  void SetProgress(int progress);
  int Progress() const { return progress_; }

  void SetBarColor(Color color);
  Color BarColor() const { return bar_; }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc) const;

  int progress_ = 0;
  Color bar_ = kClBlue;
};

}  // namespace vexillor::platform
