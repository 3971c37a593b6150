#include "platform/shell.h"

#include <shellapi.h>

namespace vexillor::platform {
namespace {

OpenDocumentScript& ScriptSlot() {
  static OpenDocumentScript script;
  return script;
}

}  // namespace

void OpenDocument(HWND owner, const std::string& file) {
  if (const OpenDocumentScript& script = ScriptSlot()) {
    script(owner, file);
    return;
  }
  ShellExecuteA(owner, "open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void AcceptDroppedFiles(HWND window, bool accept) {
  const LONG_PTR style = GetWindowLongPtrA(window, GWL_EXSTYLE);
  // Changes this one bit and keeps the other extended styles; an unchanged value is not written
  // back.
  const LONG_PTR wanted = accept ? style | WS_EX_ACCEPTFILES : style & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES);
  if (wanted != style) SetWindowLongPtrA(window, GWL_EXSTYLE, wanted);
}

void SetOpenDocumentScript(OpenDocumentScript script) { ScriptSlot() = std::move(script); }

}  // namespace vexillor::platform
