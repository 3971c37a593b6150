// vexillor-cli inside the web page's worker: the same commands over files in
// the worker's memory file system. The page starts a fresh instance for every
// command, as a shell starts a fresh process, and reads the files it wrote.
// Boxes go to the page (Module.onBox), which shows them as its own dialogs
// and gives the answers to its questions; what the commands print goes to
// Module.print and Module.printErr.
#include <emscripten.h>

#include <string>

#include "cli/cli.h"
#include "cli/console.h"

// clang-format off
EM_JS(int, vx_show_box, (const char* text, int kind, unsigned buttons, int answer), {
  return Module.onBox ? Module.onBox(UTF8ToString(text), kind, buttons, answer) : answer;
});
// clang-format on

namespace {

// The page answers the questions: Yes or No as the person did.
vexillor::MessageResult ShowBox(const std::string& text, vexillor::MessageKind kind, unsigned buttons,
                                vexillor::MessageResult answer) {
  using vexillor::MessageResult;
  const int given = vx_show_box(text.c_str(), static_cast<int>(kind), buttons, static_cast<int>(answer));
  switch (given) {
    case static_cast<int>(MessageResult::Yes): return MessageResult::Yes;
    case static_cast<int>(MessageResult::No): return MessageResult::No;
    case static_cast<int>(MessageResult::Ok): return MessageResult::Ok;
    case static_cast<int>(MessageResult::Cancel): return MessageResult::Cancel;
    default: return answer;
  }
}

}  // namespace

int main(int argc, char** argv) {
  vexillor::cli::ShowBoxesWith(ShowBox);
  return vexillor::cli::Run(argc, argv);
}
