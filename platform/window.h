// The base of every window of the program: one HWND owned by one object, its
// bounds, caption, font, hint, enabled and visible state, and the dispatch of
// messages to virtual handlers. Forms (top-level windows) and controls (child
// windows) both derive from it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vexillor::platform {

// A colour word of the form library: $00BBGGRR, or a system colour when the top
// bit is set (the low byte is then the COLOR_ index).
using Color = std::uint32_t;
constexpr Color kClBlack = 0x000000;
constexpr Color kClMaroon = 0x000080;
constexpr Color kClTeal = 0x808000;
constexpr Color kClRed = 0x0000FF;
constexpr Color kClBlue = 0xFF0000;
constexpr Color kClWhite = 0xFFFFFF;
constexpr Color kClFuchsia = 0xFF00FF;
constexpr Color kClWindowText = 0x80000000u | COLOR_WINDOWTEXT;  // $80000008
constexpr Color kClBtnFace = 0x80000000u | COLOR_BTNFACE;

// The RGB value a colour word stands for now.
COLORREF ResolveColor(Color color);

// What a font looks like. Height follows LOGFONT: negative = character height
// in pixels. Escapement in tenths of a degree turns the text.
struct FontSpec {
  std::string face = "Arial";
  int height = -11;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  Color color = kClWindowText;
  int escapement = 0;

  LOGFONTA ToLogFont() const;
};

// Owns one HFONT made from a LOGFONT.
class FontHandle {
 public:
  FontHandle() = default;
  explicit FontHandle(const LOGFONTA& logFont) : font_(CreateFontIndirectA(&logFont)) {}
  ~FontHandle() { Reset(); }
  FontHandle(const FontHandle&) = delete;
  FontHandle& operator=(const FontHandle&) = delete;
  FontHandle(FontHandle&& other) noexcept : font_(other.font_) { other.font_ = nullptr; }
  FontHandle& operator=(FontHandle&& other) noexcept;

  HFONT Get() const { return font_; }
  void Reset();

 private:
  HFONT font_ = nullptr;
};

enum class MouseButton { Left, Right, Middle };

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Handle() const { return hwnd_; }

  // The object behind a window handle of this program, or null.
  static Window* FromHandle(HWND hwnd);

  // Position and size (outer size for forms; for controls, client coordinates
  // of the parent).
  void SetBounds(int left, int top, int width, int height);
  Rect Bounds() const;
  int Left() const { return Bounds().left; }
  int Top() const { return Bounds().top; }
  int Width() const { return Bounds().width; }
  int Height() const { return Bounds().height; }
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);

  // The window text: the caption of a form, button, check box or label.
  void SetCaption(const std::string& caption);
  std::string Caption() const;

  void SetEnabled(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
  bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
  void SetVisible(bool visible);
  bool Visible() const { return IsWindowVisible(hwnd_) != FALSE; }

  // Font of the window's text; the colour is the text colour.
  void SetFont(const FontSpec& font);
  const FontSpec& Font() const { return font_; }
  HFONT FontHandleOrNull() const { return fontHandle_.Get(); }

  // Hint text shown in the program's hint window while ShowHint is on.
  void SetHint(const std::string& hint) { hint_ = hint; }
  const std::string& Hint() const { return hint_; }
  void SetShowHint(bool show) { showHint_ = show; }
  bool ShowHint() const { return showHint_; }

  // Cursor shown over the window: a screen cursor number of the application
  // (0 = the normal arrow).
  void SetCursor(int screenCursor) { cursor_ = screenCursor; }
  int Cursor() const { return cursor_; }

  void Invalidate() { InvalidateRect(hwnd_, nullptr, TRUE); }

  // Mouse enter and leave notifications (the pointer came over the window /
  // left it); set by whoever needs them, such as a link label.
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseLeave;
  bool MouseInside() const { return mouseInside_; }

  // Runs `action`, showing any exception that leaves it in the program's
  // general error box, so that one failing handler never ends the program.
  static void Guarded(const std::function<void()>& action);

 protected:
  // Message handling of the derived class; return the default for the rest.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // What the window does with a message nobody handled.
  virtual LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

  // Ties the handle to this object (called once the window exists).
  void Attach(HWND hwnd);
  // Forgets the handle when the window is destroyed under us.
  void Detach();
  // Re-applies the font to the handle after it changed.
  virtual void FontChanged();

  // Routes a message to HandleMessage with the general error box around it.
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;

 private:
  friend LRESULT CALLBACK WindowProcedure(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK SubclassProcedure(HWND, UINT, WPARAM, LPARAM);

  FontSpec font_;
  FontHandle fontHandle_;
  std::string hint_;
  bool showHint_ = false;
  int cursor_ = 0;
  bool mouseInside_ = false;
};

// Window procedure of every class the program registers itself; the object
// comes from the creation parameter.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registers a window class of the program once; returns its name.
const char* RegisterProgramClass(const char* className, UINT style, HBRUSH background, HICON icon = nullptr);

}  // namespace vexillor::platform
