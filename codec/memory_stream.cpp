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
  const auto* first = static_cast<const std::uint8_t*>(source);
  const std::size_t end = position_ + count;
  if (position_ == bytes_.size()) {
    // Appending, the usual case: no zero-fill of bytes about to be overwritten.
    bytes_.insert(bytes_.end(), first, first + count);
  } else {
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, first, count);
  }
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
  // Room for the whole file at once when its size can be told; the reading
  // goes on to the real end all the same, should the file have changed.
  bool ok = true;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) bytes_.reserve(static_cast<std::size_t>(size) + 1);
    ok = std::fseek(file, 0, SEEK_SET) == 0;
  } else {
    std::clearerr(file);  // not seekable: read it as it comes
  }
  while (ok) {
    const std::size_t chunk = bytes_.capacity() > bytes_.size() ? bytes_.capacity() - bytes_.size() : 65536;
    const std::size_t old = bytes_.size();
    bytes_.resize(old + chunk);
    const std::size_t got = std::fread(bytes_.data() + old, 1, chunk, file);
    bytes_.resize(old + got);
    if (got < chunk) {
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
