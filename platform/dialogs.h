// The program's modal questions and its file dialogs. Every message box goes
// through ShowMessageDialog and every file dialog through ShowOpenDialog or
// ShowSaveDialog, so that tests can stand in for the user with a script.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "codec/host.h"

namespace vexillor::platform {

// Shows a modal box of the kind with the text and the buttons (MessageButton
// bits; none counts as OK alone) and returns the button pressed. The box is
// owned by the program's active window, every other window of the program is
// disabled while it is up, and the program cursor is the arrow meanwhile.
MessageResult ShowMessageDialog(const std::string& text, MessageKind kind, unsigned buttons);

// A stand-in for the user: while installed, ShowMessageDialog calls it
// instead of showing a box. Null brings the real box back.
using MessageDialogScript = std::function<MessageResult(const std::string& text, MessageKind kind, unsigned buttons)>;
void SetMessageDialogScript(MessageDialogScript script);

// The caption of a box of the kind ("Warning", ..., the application title).
std::string MessageDialogCaption(MessageKind kind);

// The text as the box shows it: "\r\n", "\n\r" and a lone "\r" or "\n" each
// become one "\r\n" line break.
std::string MessageDialogText(const std::string& text);

// What a file dialog shows and what it checks.
struct FileDialogOptions {
  // "description|pattern|description|pattern..."; empty shows every file.
  std::string filter;
  // The name shown when the dialog opens; the chosen path once it closed with OK.
  std::string fileName;
  // Ask before replacing an existing file.
  bool overwritePrompt = false;
  // Refuse a read-only file.
  bool noReadOnlyReturn = false;
  // The window the dialog belongs to; null takes the program's active window.
  HWND owner = nullptr;
};

// The open dialog: true with the chosen existing file, false when cancelled.
bool ShowOpenDialog(FileDialogOptions& options, std::string& chosen);
// The save dialog: true with the chosen path, false when cancelled.
bool ShowSaveDialog(FileDialogOptions& options, std::string& chosen);

// A stand-in for the user of the file dialogs: gets whether it is the save
// dialog and its options, returns the chosen path or nullopt for Cancel.
using FileDialogScript = std::function<std::optional<std::string>(bool save, const FileDialogOptions& options)>;
void SetFileDialogScript(FileDialogScript script);

// The "|" separated filter as the system dialogs want it: every item ended by
// a zero and the list by a second one; an unpaired last description is
// dropped and an empty filter stays empty.
std::string FileDialogFilter(const std::string& filter);

// The OFN_ flags of an open (save = false) or save dialog with the options.
DWORD FileDialogFlags(bool save, const FileDialogOptions& options);

}  // namespace vexillor::platform
