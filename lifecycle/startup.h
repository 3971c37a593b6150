// The start of the program: a second start hands its file to the running
// instance; otherwise the main window and the two panels are created and the
// message loop runs until the main window closes.
#pragma once

#include <string>
#include <vector>

namespace vexillor::lifecycle {

// Runs the program with its command-line arguments (without the program
// name); returns the exit code.
int RunVexillor(const std::vector<std::string>& arguments);

}  // namespace vexillor::lifecycle
