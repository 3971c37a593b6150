/*
 * Packs a text and its zero byte into a record, and unpacks such a record by looking for that
 * zero.
 */
#include "install/hand_over.h"

#include <cstring>

namespace vexillor::install {

HandOverMessage::HandOverMessage(const std::string& argument) {
  const std::string text = argument.size() < kHandOverBufferSize ? argument : std::string();
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  record.dwData = 0;
  record.cbData = static_cast<DWORD>(text.size() + 1);
  // Points into this object itself, so it must stay alive and unmoved until the record has been
  // used.
  record.lpData = buffer;
}

std::string ReceiveHandOver(const COPYDATASTRUCT& record) {
  char received[kHandOverBufferSize] = {};
  const std::size_t count = record.cbData < kHandOverBufferSize ? record.cbData : kHandOverBufferSize;
  if (record.lpData != nullptr && count > 0) std::memcpy(received, record.lpData, count);
  // Searches only the copied bytes: the zero-filled rest of the array would make unterminated data
  // look complete.
  const void* zero = std::memchr(received, '\0', count);
  if (zero == nullptr) return std::string();
  return std::string(received, static_cast<const char*>(zero) - received);
}

}  // namespace vexillor::install
