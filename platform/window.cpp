/*
 * Routes the system's messages for a window handle to the object that owns it. WindowProcedure
 * ties the two together on WM_NCCREATE, looks the object up in a process-wide map for later
 * messages and unties them on WM_NCDESTROY. In between, Dispatch offers child notifications to the
 * control concerned, tracks the mouse and cursor, then calls HandleMessage, whose base version
 * goes on to DefaultHandling. Bounds and captions are not cached: they are read from the handle
 * and written to it.
 */
#include "platform/window.h"

#include <commctrl.h>

#include <exception>
#include <unordered_map>
#include <vector>

#include "platform/application.h"
#include "platform/control.h"

namespace vexillor::platform {
namespace {

// The object of each window the program holds, by handle. Every message
// looks its window up here: kept in the process, since under Wine a window
// property is a round trip to the Wine server per lookup. Never destroyed,
// so that a window going away late at exit still finds it.
std::unordered_map<HWND, Window*>& Objects() {
  static auto* objects = new std::unordered_map<HWND, Window*>();
  return *objects;
}

}  // namespace

COLORREF ResolveColor(Color color) {
  // With the top bit set the low byte is an index: 0x80000008 asks for system colour 8,
  // COLOR_WINDOWTEXT. Other words are already in COLORREF order, so 0x0000FF is red as it stands.
  if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFF));
  return static_cast<COLORREF>(color & 0x00FFFFFF);
}

LOGFONTA FontSpec::ToLogFont() const {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? TRUE : FALSE;
  lf.lfUnderline = underline ? TRUE : FALSE;
  lf.lfEscapement = escapement;
  // In GDI's compatible graphics mode both angles must agree; 900 turns the text by 90 degrees.
  lf.lfOrientation = escapement;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  // Cuts a long face name to 31 characters and always ends it with a null.
  lstrcpynA(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  return lf;
}

FontHandle& FontHandle::operator=(FontHandle&& other) noexcept {
  // Moving a handle onto itself must not reach Reset, which would delete the font being kept.
  if (this != &other) {
    Reset();
    font_ = other.font_;
    other.font_ = nullptr;
  }
  return *this;
}

void FontHandle::Reset() {
  if (font_ != nullptr) DeleteObject(font_);
  font_ = nullptr;
}

Window::~Window() {
  if (hwnd_ != nullptr) {
    // Detach clears hwnd_, hence the copy. It comes before DestroyWindow so that messages sent
    // during destruction find no object in the map, rather than making virtual calls on one whose
    // derived part is already gone.
    HWND hwnd = hwnd_;
    Detach();
    DestroyWindow(hwnd);
  }
}

Window* Window::FromHandle(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  const auto& objects = Objects();
  const auto found = objects.find(hwnd);
  return found != objects.end() ? found->second : nullptr;
}

void Window::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  Objects()[hwnd] = this;
}

void Window::Detach() {
  if (hwnd_ == nullptr) return;
  auto& objects = Objects();
  const auto found = objects.find(hwnd_);
  // An entry that now belongs to another object is left alone.
  if (found != objects.end() && found->second == this) objects.erase(found);
  hwnd_ = nullptr;
}

void Window::SetBounds(int left, int top, int width, int height) {
  MoveWindow(hwnd_, left, top, width, height, TRUE);
}

Rect Window::Bounds() const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  // GetParent gives the owner of a top-level window, so the style is checked first and forms keep
  // screen coordinates. For a child, the RECT is mapped as two points: screen edges 310 and 390 in
  // a parent whose client area starts at 300 give left 10, width 80.
  HWND parent = (GetWindowLongPtrA(hwnd_, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd_) : nullptr;
  if (parent != nullptr) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Window::SetLeft(int left) {
  Rect r = Bounds();
  SetBounds(left, r.top, r.width, r.height);
}
void Window::SetTop(int top) {
  Rect r = Bounds();
  SetBounds(r.left, top, r.width, r.height);
}
void Window::SetWidth(int width) {
  Rect r = Bounds();
  SetBounds(r.left, r.top, width, r.height);
}
void Window::SetHeight(int height) {
  Rect r = Bounds();
  SetBounds(r.left, r.top, r.width, height);
}

void Window::SetCaption(const std::string& caption) {
  SetWindowTextA(hwnd_, caption.c_str());
  Invalidate();
}

std::string Window::Caption() const {
  // The reported length can exceed the real one, so the text is cut afterwards to the count
  // actually copied. The extra byte holds the terminating null.
  int length = GetWindowTextLengthA(hwnd_);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  int got = GetWindowTextA(hwnd_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got));
  return text;
}

void Window::SetVisible(bool visible) { ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE); }

void Window::SetFont(const FontSpec& font) {
  font_ = font;
  fontHandle_ = FontHandle(font.ToLogFont());
  FontChanged();
}

void Window::FontChanged() {
  if (hwnd_ != nullptr) {
    // A window not on the screen (the forms' controls while they are made)
    // is drawn whole when it shows: nothing to draw again now.
    const bool onScreen = IsWindowVisible(hwnd_) != FALSE;
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_.Get()), onScreen);
    if (onScreen) Invalidate();
  }
}

void Window::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    Application::Instance().ShowException(error.what());
  } catch (...) {
    Application::Instance().ShowException("Unknown error");
  }
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefaultHandling(message, wParam, lParam);
}

LRESULT Window::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd_, message, wParam, lParam);
}

// Notifications a child sends its parent go back to the control they concern.
bool ReflectToChild(UINT message, WPARAM, LPARAM lParam, HWND& child) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      // Null for a WM_COMMAND from a menu or keyboard accelerator; the window then handles it
      // itself.
      child = reinterpret_cast<HWND>(lParam);
      return child != nullptr;
    case WM_DRAWITEM:
      child = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
      return child != nullptr;
    default:
      return false;
  }
}

LRESULT Window::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  bool handled = false;
  HWND child = nullptr;
  if (ReflectToChild(message, wParam, lParam, child)) {
    // An unknown handle or a window that is not a Control gives null. If the control declines the
    // message or throws, handled stays false and the message takes the normal path below.
    if (auto* control = dynamic_cast<Control*>(FromHandle(child))) {
      Guarded([&] { handled = control->Reflected(message, wParam, lParam, result); });
      if (handled) return result;
    }
  }
  // Enter and leave: the first move over the window enters it and asks the
  // system to report when the pointer leaves.
  if (message == WM_MOUSEMOVE && !mouseInside_) {
    mouseInside_ = true;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
    TrackMouseEvent(&track);
    if (OnMouseEnter) Guarded(OnMouseEnter);
  } else if (message == WM_MOUSELEAVE) {
    // A TME_LEAVE request is used up by one leave message; clearing the flag lets the next move
    // ask again.
    mouseInside_ = false;
    if (OnMouseLeave) Guarded(OnMouseLeave);
  }
  // A child's default handling passes WM_SETCURSOR up to its parent, so the handle test keeps a
  // parent from setting its cursor over a child. Outside the client area the system keeps its
  // sizing cursors.
  if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == hwnd_) {
    // The program's hourglass wins over every window's own cursor.
    Application& app = Application::Instance();
    int cursor = app.ProgramCursor() != kCursorDefault ? app.ProgramCursor() : cursor_;
    if (cursor != kCursorDefault) {
      ::SetCursor(app.ScreenCursor(cursor));
      return TRUE;
    }
  }
  // The flag is set only once HandleMessage has returned, so an exception leaves it false. Default
  // handling then follows, unless the handler's work has already detached the window.
  Guarded([&] {
    result = HandleMessage(message, wParam, lParam);
    handled = true;
  });
  // A handler that failed still owes the system an answer.
  if (!handled && hwnd_ != nullptr) result = DefaultHandling(message, wParam, lParam);
  return result;
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // Messages that arrive before this one, such as WM_GETMINMAXINFO, find no object and get the
    // default handling.
    if (auto* window = static_cast<Window*>(create->lpCreateParams)) window->Attach(hwnd);
  }
  Window* window = Window::FromHandle(hwnd);
  if (window == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // Default handling needs hwnd_, so it runs before Detach. Once detached, the object's
    // destructor will not destroy the window again.
    LRESULT result = window->DefaultHandling(message, wParam, lParam);
    window->Detach();
    return result;
  }
  return window->Dispatch(message, wParam, lParam);
}

const char* RegisterProgramClass(const char* className, UINT style, HBRUSH background, HICON icon) {
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // A name already registered returns here, so the style, background and icon of later calls have
  // no effect.
  if (GetClassInfoExA(instance, className, &existing)) return className;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = WindowProcedure;
  wc.hInstance = instance;
  // Default handling shows this arrow when neither the program nor the window has chosen a cursor.
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = className;
  RegisterClassExA(&wc);
  return className;
}

}  // namespace vexillor::platform
