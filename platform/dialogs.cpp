#include "platform/dialogs.h"

#include <commdlg.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/application.h"
#include "platform/window.h"

namespace vexillor::platform {
namespace {

MessageDialogScript& MessageScriptSlot() {
  static MessageDialogScript script;
  return script;
}

FileDialogScript& FileScriptSlot() {
  static FileDialogScript script;
  return script;
}

// Disables the program's other visible windows while one of its boxes or
// dialogs is up, so that only the box takes input. They must be enabled again
// before the box goes away, or the system hands the activation to some other
// program instead of the owner.
class OtherWindowsDisabled {
 public:
  explicit OtherWindowsDisabled(HWND keep) : keep_(keep) {
    EnumThreadWindows(GetCurrentThreadId(), &OtherWindowsDisabled::Collect, reinterpret_cast<LPARAM>(this));
    for (HWND hwnd : disabled_) EnableWindow(hwnd, FALSE);
  }
  ~OtherWindowsDisabled() { Restore(); }
  OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
  OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

  // Enables again every window this disabled.
  void Restore() {
    for (HWND hwnd : disabled_) {
      if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
    }
    disabled_.clear();
  }

 private:
  static BOOL CALLBACK Collect(HWND hwnd, LPARAM self) {
    auto* me = reinterpret_cast<OtherWindowsDisabled*>(self);
    if (hwnd != me->keep_ && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) me->disabled_.push_back(hwnd);
    return TRUE;
  }

  HWND keep_;
  std::vector<HWND> disabled_;
};

// The program cursor is the normal arrow while a box is up; whatever the
// program had set comes back when it closes.
class ArrowCursorWhileUp {
 public:
  ArrowCursorWhileUp() : previous_(Application::Instance().ProgramCursor()) {
    Application::Instance().SetProgramCursor(kCursorDefault);
  }
  ~ArrowCursorWhileUp() { Application::Instance().SetProgramCursor(previous_); }
  ArrowCursorWhileUp(const ArrowCursorWhileUp&) = delete;
  ArrowCursorWhileUp& operator=(const ArrowCursorWhileUp&) = delete;

 private:
  int previous_;
};

struct BoxButton {
  unsigned bit;
  const char* caption;
  MessageResult result;
};

// The buttons in the order they stand in the row.
constexpr BoxButton kBoxButtons[] = {
    {kButtonYes, "&Yes", MessageResult::Yes},
    {kButtonNo, "&No", MessageResult::No},
    {kButtonOk, "OK", MessageResult::Ok},
    {kButtonCancel, "Cancel", MessageResult::Cancel},
};
constexpr int kButtonCount = static_cast<int>(sizeof(kBoxButtons) / sizeof(kBoxButtons[0]));
constexpr unsigned kAllButtons = kButtonYes | kButtonNo | kButtonOk | kButtonCancel;

// Control ids of the box. The buttons do not use IDOK / IDCANCEL: the dialog
// manager sends IDCANCEL for Escape, which has rules of its own here.
constexpr int kTextId = 90;
constexpr int kIconId = 91;
constexpr int kFirstButtonId = 100;

LPCSTR IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return IDI_EXCLAMATION;
    case MessageKind::Error:
      return IDI_HAND;
    case MessageKind::Information:
      return IDI_ASTERISK;
    case MessageKind::Confirmation:
      return IDI_QUESTION;
    case MessageKind::Plain:
      break;
  }
  return nullptr;
}

// An empty dialog template: the box lays out its controls itself, in pixels,
// once it knows its font and text.
struct alignas(4) EmptyDialogTemplate {
  DLGTEMPLATE header;
  WORD menu;
  WORD windowClass;
  WORD title;
};

// One modal question on the screen.
class QuestionBox {
 public:
  QuestionBox(const std::string& text, MessageKind kind, unsigned buttons)
      : text_(MessageDialogText(text)),
        kind_(kind),
        buttons_((buttons & kAllButtons) != 0 ? buttons & kAllButtons : kButtonOk) {}

  // Shows the box until a button, Enter, Escape or the close box answers it.
  MessageResult Run() {
    HWND owner = GetActiveWindow();
    TopMostFormsStandBack standBack;
    others_ = std::make_unique<OtherWindowsDisabled>(owner);
    ArrowCursorWhileUp arrow;
    EmptyDialogTemplate dialogTemplate{};
    dialogTemplate.header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND | DS_NOIDLEMSG;
    const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &dialogTemplate.header, owner,
                                                   &QuestionBox::Procedure, reinterpret_cast<LPARAM>(this));
    others_.reset();
    if (result <= 0 || result > kButtonCount) return MessageResult::Cancel;
    return static_cast<MessageResult>(result - 1);
  }

 private:
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      reinterpret_cast<QuestionBox*>(lParam)->Build(dialog);
      return FALSE;  // Build gave the focus to the default button
    }
    auto* box = reinterpret_cast<QuestionBox*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (box == nullptr) return FALSE;
    switch (message) {
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDCANCEL) {
          // Escape presses Cancel, else No, else OK; a box with Yes alone
          // cannot be escaped.
          for (MessageResult answer : {MessageResult::Cancel, MessageResult::No, MessageResult::Ok}) {
            if (box->Offers(answer)) {
              box->Answer(dialog, answer);
              break;
            }
          }
          return TRUE;
        }
        if (id >= kFirstButtonId && id < kFirstButtonId + kButtonCount && HIWORD(wParam) == BN_CLICKED) {
          box->Answer(dialog, kBoxButtons[id - kFirstButtonId].result);
          return TRUE;
        }
        break;
      }
      case WM_CLOSE:
        // The title-bar close box (and Alt+F4) always answer Cancel.
        box->Answer(dialog, MessageResult::Cancel);
        return TRUE;
      default:
        break;
    }
    return FALSE;
  }

  bool Offers(MessageResult result) const {
    for (const BoxButton& button : kBoxButtons) {
      if (button.result == result) return (buttons_ & button.bit) != 0;
    }
    return false;
  }

  // The button Enter presses: OK where offered, else Yes, else the first one.
  MessageResult DefaultAnswer() const {
    if (Offers(MessageResult::Ok)) return MessageResult::Ok;
    if (Offers(MessageResult::Yes)) return MessageResult::Yes;
    for (const BoxButton& button : kBoxButtons) {
      if ((buttons_ & button.bit) != 0) return button.result;
    }
    return MessageResult::Ok;
  }

  void Answer(HWND dialog, MessageResult result) {
    if (others_) others_->Restore();
    EndDialog(dialog, static_cast<INT_PTR>(result) + 1);
  }

  // Creates the icon, the text and the buttons and sizes the box to them.
  void Build(HWND dialog) {
    SetWindowTextA(dialog, MessageDialogCaption(kind_).c_str());

    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
      font_ = FontHandle(metrics.lfMessageFont);
    }
    HFONT font = font_.Get() != nullptr ? font_.Get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    // Measure in the box's font: dialog units for the spacing, the text
    // wrapped at half the screen width, the widest button caption.
    HDC dc = GetDC(dialog);
    HGDIOBJ oldFont = SelectObject(dc, font);
    TEXTMETRICA textMetrics{};
    GetTextMetricsA(dc, &textMetrics);
    SIZE alphabet{};
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
    const int unitX = std::max(1, static_cast<int>((alphabet.cx / 26 + 1) / 2));
    const int unitY = std::max(1, static_cast<int>(textMetrics.tmHeight));
    auto dluX = [unitX](int units) { return MulDiv(units, unitX, 4); };
    auto dluY = [unitY](int units) { return MulDiv(units, unitY, 8); };

    RECT textRect{0, 0, std::max(dluX(100), GetSystemMetrics(SM_CXSCREEN) / 2), 0};
    DrawTextA(dc, text_.c_str(), -1, &textRect, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    // The static control draws its text a little wider than DrawText
    // measures it (Wine's, by a few pixels on long lines): one average
    // character more keeps the last one from being cut.
    const int textWidth = textRect.right - textRect.left + unitX * 2;
    const int textHeight = textRect.bottom - textRect.top;

    int buttonWidth = dluX(50);
    int buttons = 0;
    for (const BoxButton& button : kBoxButtons) {
      if ((buttons_ & button.bit) == 0) continue;
      ++buttons;
      RECT captionRect{0, 0, 0, 0};
      DrawTextA(dc, button.caption, -1, &captionRect, DT_CALCRECT | DT_SINGLELINE);
      buttonWidth = std::max(buttonWidth, static_cast<int>(captionRect.right - captionRect.left) + dluX(12));
    }
    SelectObject(dc, oldFont);
    ReleaseDC(dialog, dc);

    const LPCSTR iconName = IconOf(kind_);
    const int iconWidth = iconName != nullptr ? GetSystemMetrics(SM_CXICON) : 0;
    const int iconHeight = iconName != nullptr ? GetSystemMetrics(SM_CYICON) : 0;
    const int marginX = dluX(8);
    const int marginY = dluY(8);
    const int textLeft = marginX + (iconName != nullptr ? iconWidth + dluX(8) : 0);
    const int contentHeight = std::max(iconHeight, textHeight);
    const int buttonHeight = dluY(14);
    const int buttonGap = dluX(4);
    const int rowWidth = buttons * buttonWidth + (buttons - 1) * buttonGap;
    const int buttonsTop = marginY + contentHeight + dluY(10);
    const int clientWidth = std::max(textLeft + textWidth + marginX, rowWidth + 2 * marginX);
    const int clientHeight = buttonsTop + buttonHeight + marginY;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    auto child = [&](const char* className, const char* text, DWORD style, int id, int x, int y, int w, int h) {
      HWND hwnd = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
      SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      return hwnd;
    };

    if (iconName != nullptr) {
      HWND icon = child("STATIC", nullptr, SS_ICON, kIconId, marginX, marginY, iconWidth, iconHeight);
      SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, iconName)), 0);
    }
    child("STATIC", text_.c_str(), SS_LEFT | SS_NOPREFIX, kTextId, textLeft, marginY + (contentHeight - textHeight) / 2,
          textWidth, textHeight);

    const MessageResult defaultAnswer = DefaultAnswer();
    HWND defaultButton = nullptr;
    int x = (clientWidth - rowWidth) / 2;
    bool first = true;
    for (int i = 0; i < kButtonCount; ++i) {
      const BoxButton& button = kBoxButtons[i];
      if ((buttons_ & button.bit) == 0) continue;
      const bool isDefault = button.result == defaultAnswer;
      HWND hwnd = child("BUTTON", button.caption,
                        WS_TABSTOP | (first ? WS_GROUP : 0) | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                        kFirstButtonId + i, x, buttonsTop, buttonWidth, buttonHeight);
      if (isDefault) {
        defaultButton = hwnd;
        SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(kFirstButtonId + i), 0);
      }
      x += buttonWidth + buttonGap;
      first = false;
    }

    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (defaultButton != nullptr) SetFocus(defaultButton);
  }

  std::string text_;
  MessageKind kind_;
  unsigned buttons_;
  FontHandle font_;
  std::unique_ptr<OtherWindowsDisabled> others_;
};

bool RunFileDialog(bool save, FileDialogOptions& options, std::string& chosen) {
  if (const FileDialogScript& script = FileScriptSlot()) {
    std::optional<std::string> answer = script(save, options);
    if (!answer) return false;
    chosen = *answer;
    options.fileName = *answer;
    return true;
  }
  const std::string filter = FileDialogFilter(options.filter);
  std::vector<char> path(std::max<std::size_t>(4 * MAX_PATH, options.fileName.size() + 1), '\0');
  std::copy(options.fileName.begin(), options.fileName.end(), path.begin());

  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = options.owner != nullptr ? options.owner : GetActiveWindow();
  dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.Flags = FileDialogFlags(save, options);

  TopMostFormsStandBack standBack;
  OtherWindowsDisabled others(dialog.hwndOwner);
  const BOOL accepted = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
  others.Restore();
  if (!accepted) return false;
  chosen = path.data();
  options.fileName = chosen;
  return true;
}

}  // namespace

MessageResult ShowMessageDialog(const std::string& text, MessageKind kind, unsigned buttons) {
  if (const MessageDialogScript& script = MessageScriptSlot()) return script(text, kind, buttons);
  QuestionBox box(text, kind, buttons);
  return box.Run();
}

void SetMessageDialogScript(MessageDialogScript script) { MessageScriptSlot() = std::move(script); }

std::string MessageDialogCaption(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return "Warning";
    case MessageKind::Error:
      return "Error";
    case MessageKind::Information:
      return "Information";
    case MessageKind::Confirmation:
      return "Confirm";
    case MessageKind::Plain:
      break;
  }
  return Application::Instance().Title();
}

std::string MessageDialogText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      shown += c;
      continue;
    }
    const char partner = c == '\r' ? '\n' : '\r';
    if (i + 1 < text.size() && text[i + 1] == partner) ++i;
    shown += "\r\n";
  }
  return shown;
}

bool ShowOpenDialog(FileDialogOptions& options, std::string& chosen) { return RunFileDialog(false, options, chosen); }

bool ShowSaveDialog(FileDialogOptions& options, std::string& chosen) { return RunFileDialog(true, options, chosen); }

void SetFileDialogScript(FileDialogScript script) { FileScriptSlot() = std::move(script); }

std::string FileDialogFilter(const std::string& filter) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (!filter.empty()) {
    const std::size_t bar = filter.find('|', start);
    items.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (items.size() % 2 != 0) items.pop_back();
  if (items.empty()) return std::string();
  std::string list;
  for (const std::string& item : items) {
    list += item;
    list += '\0';
  }
  list += '\0';
  return list;
}

DWORD FileDialogFlags(bool save, const FileDialogOptions& options) {
  DWORD flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
  // The dialogs take any name: the commands report a file they cannot read
  // with their own message.
  if (options.overwritePrompt) flags |= OFN_OVERWRITEPROMPT;
  if (options.noReadOnlyReturn) flags |= OFN_NOREADONLYRETURN;
  return flags;
}

}  // namespace vexillor::platform
