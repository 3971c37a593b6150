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

void SetOpenDocumentScript(OpenDocumentScript script) { ScriptSlot() = std::move(script); }

}  // namespace vexillor::platform
