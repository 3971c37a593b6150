// Opening a document or address with the program the shell has for it (the
// Help button, the About box's links). Tests can stand in for the shell.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace vexillor::platform {

// Asks the shell to open `file` with the verb "open", shown normally, owned
// by `owner`. A failure is not reported.
void OpenDocument(HWND owner, const std::string& file);

// Whether `window` takes files dropped on it (WM_DROPFILES): the window
// style bit that the shell's DragAcceptFiles sets, set here so that the
// shell's DLLs are not loaded before the first drop.
void AcceptDroppedFiles(HWND window, bool accept);

// A stand-in for the shell: while installed, OpenDocument hands it the file
// instead. Null brings the shell back.
using OpenDocumentScript = std::function<void(HWND owner, const std::string& file)>;
void SetOpenDocumentScript(OpenDocumentScript script);

}  // namespace vexillor::platform
