#include "platform/hint_window.h"

namespace vexillor::platform {

HintWindow::HintWindow() = default;
HintWindow::~HintWindow() = default;
void HintWindow::MouseMoved(HWND, POINT) {}
void HintWindow::Cancel() {}
bool HintWindow::Showing() const { return false; }
LRESULT HintWindow::HandleMessage(UINT, WPARAM, LPARAM) { return 0; }
void HintWindow::ShowFor(HWND, POINT) {}
void HintWindow::Hide() {}
std::string HintDisplayText(const std::string& hint) { return hint; }

}  // namespace vexillor::platform
