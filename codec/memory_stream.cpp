#include "codec/memory_stream.h"

#include <cstdio>
#include <cstring>

namespace vexillor {

std::size_t MemoryStream::Read(void* target, std::size_t count) {
  if (position_ >= bytes_.size()) return 0;
  std::size_t available = bytes_.size() - position_;
  if (count > available) count = available;
  std::memcpy(target, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

void MemoryStream::Write(const void* source, std::size_t count) {
  if (count == 0) return;
  std::size_t end = position_ + count;
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, source, count);
  position_ = end;
}

void MemoryStream::Assign(const void* source, std::size_t count) {
  const auto* first = static_cast<const std::uint8_t*>(source);
  bytes_.assign(first, first + count);
  position_ = 0;
}

bool MemoryStream::LoadFromFile(const std::string& path) {
  Clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = true;
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got > 0) {
      bytes_.insert(bytes_.end(), chunk, chunk + got);
    }
    if (got < sizeof chunk) {
      ok = std::ferror(file) == 0;
      break;
    }
  }
  std::fclose(file);
  if (!ok) bytes_.clear();
  position_ = 0;
  return ok;
}

}  // namespace vexillor
