// vexillor-cli: the converter without a window, for batch use. It runs the
// same open, convert and save steps as the window's commands, prints what the
// window would show in its boxes to standard error, and answers the window's
// questions itself (Yes only when --yes is given).
#pragma once

namespace vexillor::cli {

// Exit codes.
constexpr int kSuccess = 0;
constexpr int kRefused = 1;  // the input was refused or a conversion failed
constexpr int kUsage = 2;

int Run(int argc, char** argv);

}  // namespace vexillor::cli
