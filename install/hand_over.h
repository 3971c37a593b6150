// Handing a file from a second start of the program to the running instance:
// the text travels in a WM_COPYDATA message, in a 261-byte buffer (at most 260
// bytes of text and a zero byte) on each side.
#pragma once

#include <windows.h>

#include <string>

namespace vexillor::install {

constexpr std::size_t kHandOverBufferSize = 261;

// The window class a second start looks for.
constexpr char kMainWindowClass[] = "TVexillorForm";

// The system-wide name of the marker that says a normal instance runs.
constexpr char kInstanceMarkerName[] = "Vexillor.InstanceMarker.1";

// What the sender puts in its buffer and record. A text that does not fit
// the buffer is handed over empty: the running instance then comes to the
// front and opens nothing, rather than opening a cut-off path.
struct HandOverMessage {
  char buffer[kHandOverBufferSize] = {};
  COPYDATASTRUCT record{};

  explicit HandOverMessage(const std::string& argument);
};

// The text the receiver takes from a record: the bytes up to the first zero
// within the buffer's size; data without a zero byte there counts as empty.
std::string ReceiveHandOver(const COPYDATASTRUCT& record);

}  // namespace vexillor::install
