// Shell shortcuts (.lnk files) on the desktop and in the Start menu's
// Programs folder: made by the first-run dialog, removed by the uninstaller.
//
// Each shell step goes through one thin layer that a test can make fail with
// SetShellFaultInjector, so the failure paths can be exercised on a shell
// (Wine's) that would otherwise accept everything.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace vexillor::install {

// The two folders shortcuts go to; the values are the shell's folder ids.
enum class ShortcutFolder { Desktop = CSIDL_DESKTOP, Programs = CSIDL_PROGRAMS };

// A shell or component step that failed; the message is the system's text
// for the failure code.
class ShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes (or replaces) the link `name`.lnk to `target` in `folder` (for the
// Programs folder, in its subfolder "Vexillor"); raises ShellError.
void CreateShortcut(const std::string& target, const std::string& name, ShortcutFolder folder);

// Deletes the link `name`.lnk from `folder` (Programs: from "Vexillor", and
// the subfolder too once it is empty). True when no such link remains.
bool DeleteShortcut(const std::string& name, ShortcutFolder folder);

// The file system path of `folder` (no trailing backslash); raises ShellError
// when the shell has none for it.
std::string ShortcutFolderPath(ShortcutFolder folder);

// The shell steps that can be made to fail.
enum class ShellStep {
  CreateLinkObject,  // CoCreateInstance of the shell link (IShellLinkA)
  PersistFile,       // its IPersistFile interface
  FolderLocation,    // SHGetSpecialFolderLocation
  FolderPath,        // SHGetPathFromIDListA
  ConvertPath,       // MultiByteToWideChar of the link path
  SaveLink,          // IPersistFile::Save
};

// Asked before each of those steps; a failure code (FAILED(result)) makes
// that step fail with it without calling the shell.
using ShellFaultInjector = std::function<HRESULT(ShellStep step)>;

// Installs the injector for every shortcut operation; null removes it.
void SetShellFaultInjector(ShellFaultInjector injector);

}  // namespace vexillor::install
