// vexillor.exe: a Windows GUI program; the arguments come as the C runtime
// parsed them from the command line.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lifecycle/startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::vector<std::string> arguments;
  for (int i = 1; i < __argc; ++i) arguments.emplace_back(__argv[i]);
  return vexillor::lifecycle::RunVexillor(arguments);
}
