// uninstall.exe: the entry for the list of installed programs and the Start
// menu. It only starts vexillor.exe from its own folder with UNINSTALL, so the
// program removes itself; this launcher shows nothing and waits for nothing.
// Plain buffers rather than the C++ library keep it a few kilobytes.
#include <windows.h>
#include <shellapi.h>

namespace {

constexpr char kProgram[] = "vexillor.exe";
// The longest path Windows knows.
constexpr DWORD kLongestPath = 32768;

// The length of the folder part of `path`, with its final backslash (or the
// drive's colon); 0 when the path names no folder.
DWORD FolderLength(const char* path, DWORD length) {
  while (length > 0 && path[length - 1] != '\\' && path[length - 1] != ':') --length;
  return length;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  static char target[kLongestPath + sizeof kProgram];
  const DWORD length = GetModuleFileNameA(nullptr, target, kLongestPath);
  lstrcpyA(target + FolderLength(target, length), kProgram);
  // The result is not looked at: the program reports its own troubles, and
  // without the program there is nothing to uninstall.
  ShellExecuteA(nullptr, "open", target, "UNINSTALL", "", SW_HIDE);
  return 0;
}
