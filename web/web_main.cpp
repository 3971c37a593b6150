// vexillor-cli inside the web page's worker: the same commands over files in
// the worker's memory file system. The page starts a fresh instance for every
// command, as a shell starts a fresh process, and reads the files it wrote.
// Boxes go to the page (Module.onBox) to be shown as its own dialogs; what the
// commands print goes to Module.print and Module.printErr.
#include <emscripten.h>

#include <string>

#include "cli/cli.h"
#include "cli/console.h"

// clang-format off
EM_JS(void, vx_show_box, (const char* text, int kind, unsigned buttons, int answer), {
  if (Module.onBox) Module.onBox(UTF8ToString(text), kind, buttons, answer);
});
// clang-format on

namespace {

void ShowBox(const std::string& text, vexillor::MessageKind kind, unsigned buttons, vexillor::MessageResult answer) {
  vx_show_box(text.c_str(), static_cast<int>(kind), buttons, static_cast<int>(answer));
}

}  // namespace

int main(int argc, char** argv) {
  vexillor::cli::ShowBoxesWith(ShowBox);
  return vexillor::cli::Run(argc, argv);
}
