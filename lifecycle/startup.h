// The start of the program: a second start hands its file to the running
// instance; otherwise the main window and the two panels are created and the
// message loop runs until the main window closes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexillor::lifecycle {

// Runs the program with its command-line arguments (without the program
// name); returns the exit code.
int RunVexillor(const std::vector<std::string>& arguments);

// What starts the temporary copy in uninstall mode, with "DELETE", in
// `folder`: true once it started, else false with the reason in `why`. The
// shell does it; tests put their own, and null puts the shell back.
using CopyStarter = std::function<bool(const std::string& copy, const std::string& folder, std::string& why)>;
void SetCopyStarter(CopyStarter starter);

}  // namespace vexillor::lifecycle
