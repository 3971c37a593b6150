#include "platform/hint_window.h"

#include <algorithm>

#include "platform/application.h"
#include "platform/painting.h"

namespace vexillor::platform {
namespace {

constexpr char kClassName[] = "VexillorHintWindow";

// Timers of the hint window.
constexpr UINT_PTR kShowTimer = 1;   // the hint pause ran out
constexpr UINT_PTR kHideTimer = 2;   // the hide pause ran out
constexpr UINT_PTR kWatchTimer = 3;  // looks whether the pointer left the program
constexpr UINT kWatchInterval = 100;

// Balloon geometry in pixels.
constexpr int kPadX = 8;         // text to the body's left and right edges
constexpr int kPadY = 5;         // text to the body's top and bottom edges
constexpr int kCorner = 12;      // diameter of the rounded corners
constexpr int kTail = 10;        // height of the tail
constexpr int kTailBase = 10;    // width of the tail where it meets the body
constexpr int kTipGap = 2;       // from the pointer's hot spot to the tail's tip
constexpr int kTipWidth = 2;     // the tip is blunt, so that it shows
constexpr int kTipInset = 6;     // from the balloon's left edge to the tip
constexpr int kMinBodyWidth = kCorner + kTailBase + kTipInset + 8;

LRESULT CALLBACK HintProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* hints = reinterpret_cast<HintWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (hints == nullptr || hints->Handle() != hwnd) return DefWindowProcA(hwnd, message, wParam, lParam);
  return hints->HandleMessage(message, wParam, lParam);
}

const char* HintClass() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExA(instance, kClassName, &existing)) return kClassName;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = 0;  // no CS_DROPSHADOW: the balloon casts no shadow
  wc.lpfnWndProc = HintProcedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterClassExA(&wc);
  return kClassName;
}

// The font hints are written in: the system's status font.
LOGFONTA HintFont() {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return metrics.lfStatusFont;
  LOGFONTA font{};
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  return font;
}

// The deepest child window of `window` under a screen point, disabled
// controls included (their hints show as well).
HWND DeepestChildAt(HWND window, POINT screen) {
  for (;;) {
    POINT client = screen;
    ScreenToClient(window, &client);
    HWND child = ChildWindowFromPointEx(window, client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (child == nullptr || child == window) return window;
    window = child;
  }
}

// The window object at or above `hwnd` (a child without an object of its own
// belongs to its parent), or null.
Window* ObjectAtOrAbove(HWND hwnd) {
  while (hwnd != nullptr) {
    if (Window* window = Window::FromHandle(hwnd)) return window;
    if (!(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) return nullptr;
    hwnd = GetParent(hwnd);
  }
  return nullptr;
}

// The hint `window` would show now, or empty.
std::string HintToShow(const Window* window) {
  if (window == nullptr || !Application::Instance().ShowHint() || !window->ShowHint()) return {};
  return window->Hint();
}

}  // namespace

std::string HintDisplayText(const std::string& hint) {
  std::string text;
  text.reserve(hint.size() + 8);
  for (std::size_t i = 0; i < hint.size(); ++i) {
    const char c = hint[i];
    if (c != '\r' && c != '\n') {
      text += c;
      continue;
    }
    // "\r\n" and "\n\r" are one break each; a lone "\r" or "\n" is one too.
    if (i + 1 < hint.size() && (hint[i + 1] == '\r' || hint[i + 1] == '\n') && hint[i + 1] != c) ++i;
    text += "\r\n";
  }
  return text;
}

HintWindow::HintWindow() {
  font_ = FontHandle(HintFont());
  // Messages of the creation itself take the default handling; ours start
  // once the handle is known.
  hwnd_ = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, HintClass(), "", WS_POPUP, 0, 0, 0,
                          0, nullptr, nullptr, GetModuleHandleA(nullptr), this);
}

HintWindow::~HintWindow() {
  if (hwnd_ != nullptr) {
    HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    DestroyWindow(hwnd);
  }
}

bool HintWindow::Showing() const { return hwnd_ != nullptr && IsWindowVisible(hwnd_) != FALSE; }

void HintWindow::MouseMoved(HWND over, POINT screen) {
  if (hwnd_ == nullptr || over == nullptr || over == hwnd_) return;
  pointer_ = screen;
  Window* window = ObjectAtOrAbove(DeepestChildAt(over, screen));
  HWND target = window != nullptr ? window->Handle() : nullptr;
  // Moves inside the same window change nothing: its hint is waiting, up,
  // timed out or cancelled, and stays so until the pointer leaves.
  if (target == over_) return;
  Leave();
  over_ = target;
  if (target == nullptr) return;
  SetTimer(hwnd_, kWatchTimer, kWatchInterval, nullptr);
  if (HintToShow(window).empty()) return;
  pending_ = target;
  SetTimer(hwnd_, kShowTimer, static_cast<UINT>(std::max(Application::Instance().HintPause(), 1)), nullptr);
}

void HintWindow::Cancel() {
  if (hwnd_ == nullptr) return;
  KillTimer(hwnd_, kShowTimer);
  pending_ = nullptr;
  Hide();
}

void HintWindow::Leave() {
  KillTimer(hwnd_, kShowTimer);
  KillTimer(hwnd_, kWatchTimer);
  pending_ = nullptr;
  over_ = nullptr;
  Hide();
}

void HintWindow::Hide() {
  KillTimer(hwnd_, kHideTimer);
  if (IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_HIDE);
  shownFor_ = nullptr;
  text_.clear();
}

bool HintWindow::PointerOutsideProgram() const {
  POINT p;
  if (!GetCursorPos(&p)) return false;
  HWND under = WindowFromPoint(p);
  if (under == nullptr) return true;
  DWORD process = 0;
  GetWindowThreadProcessId(under, &process);
  return process != GetCurrentProcessId();
}

void HintWindow::ShowFor(HWND owner, POINT screen) {
  text_ = HintDisplayText(HintToShow(Window::FromHandle(owner)));
  if (text_.empty()) return;

  // The size of the text and of the balloon around it.
  RECT textRect{0, 0, 0, 0};
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, font_.Get());
  DrawTextA(dc, text_.c_str(), -1, &textRect, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  const int bodyWidth = std::max(static_cast<int>(textRect.right) + 2 * kPadX, kMinBodyWidth);
  const int bodyHeight = textRect.bottom + 2 * kPadY;
  const int width = bodyWidth;
  const int height = bodyHeight + kTail;

  // Below and to the right of the pointer; above it when the screen ends
  // below, and pushed back inside the screen at the sides.
  RECT screenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoA(MonitorFromPoint(screen, MONITOR_DEFAULTTONEAREST), &monitor)) screenRect = monitor.rcMonitor;
  int left = screen.x - kTipInset;
  left = std::min(left, static_cast<int>(screenRect.right) - width);
  left = std::max(left, static_cast<int>(screenRect.left));
  int top = screen.y + kTipGap;
  tailUp_ = top + height <= screenRect.bottom;
  if (!tailUp_) top = screen.y - kTipGap - height;

  // The tail: its tip under (or over) the pointer, its base on the body, to
  // the right of the tip while there is room.
  const int tipX = std::clamp(static_cast<int>(screen.x) - left, 1, width - 1 - kTipWidth);
  const int baseLeft = std::clamp(tipX + 4, kCorner / 2, bodyWidth - kCorner / 2 - kTailBase);
  if (tailUp_) {
    body_ = RECT{0, kTail, width, height};
    tail_[0] = POINT{tipX, 0};
    tail_[1] = POINT{tipX + kTipWidth, 0};
    tail_[2] = POINT{baseLeft + kTailBase, kTail + 1};
    tail_[3] = POINT{baseLeft, kTail + 1};
  } else {
    body_ = RECT{0, 0, width, bodyHeight};
    tail_[0] = POINT{tipX, height};
    tail_[1] = POINT{tipX + kTipWidth, height};
    tail_[2] = POINT{baseLeft + kTailBase, bodyHeight - 2};
    tail_[3] = POINT{baseLeft, bodyHeight - 2};
  }
  SetWindowRgn(hwnd_, BalloonRegion(), FALSE);  // the system owns the region from here
  SetWindowPos(hwnd_, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(hwnd_, nullptr, TRUE);
  UpdateWindow(hwnd_);
  shownFor_ = owner;
}

HRGN HintWindow::BalloonRegion() const {
  HRGN body = CreateRoundRectRgn(body_.left, body_.top, body_.right + 1, body_.bottom + 1, kCorner, kCorner);
  HRGN tail = CreatePolygonRgn(tail_, 4, WINDING);
  CombineRgn(body, body, tail, RGN_OR);
  DeleteObject(tail);
  return body;
}

void HintWindow::Paint(HDC dc) {
  HRGN region = BalloonRegion();
  FillRgn(dc, region, GetSysColorBrush(COLOR_INFOBK));
  FrameRgn(dc, region, GetSysColorBrush(COLOR_INFOTEXT), 1, 1);
  DeleteObject(region);
  RECT text{body_.left + kPadX, body_.top + kPadY, body_.right - kPadX, body_.bottom - kPadY};
  HGDIOBJ old = SelectObject(dc, font_.Get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  DrawTextA(dc, text_.c_str(), -1, &text, DT_CENTER | DT_NOPREFIX);
  SelectObject(dc, old);
}

LRESULT HintWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      switch (wParam) {
        case kShowTimer: {
          KillTimer(hwnd_, kShowTimer);
          HWND target = pending_;
          pending_ = nullptr;
          if (PointerOutsideProgram()) {
            Leave();
          } else if (target != nullptr && IsWindow(target) && !HintToShow(Window::FromHandle(target)).empty()) {
            ShowFor(target, pointer_);
            if (Showing()) {
              SetTimer(hwnd_, kHideTimer, static_cast<UINT>(std::max(Application::Instance().HintHidePause(), 1)),
                       nullptr);
            }
          }
          return 0;
        }
        case kHideTimer:
          Hide();
          return 0;
        case kWatchTimer:
          if (PointerOutsideProgram() || over_ == nullptr || !IsWindow(over_)) Leave();
          return 0;
        default:
          break;
      }
      break;
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // the mouse reaches the window beneath
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      AnswerPaint(hwnd_, message, wParam, [this](HDC dc) { Paint(dc); });
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd_, message, wParam, lParam);
}

}  // namespace vexillor::platform
