#include "codec/memory_stream.h"

#include <filesystem>
#include <system_error>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vexillor {

MemoryStream::MemoryStream(const MemoryStream& other) {
  Assign(other.data_, other.size_);
  position_ = other.position_;
}

MemoryStream::MemoryStream(MemoryStream&& other) noexcept { *this = std::move(other); }

MemoryStream& MemoryStream::operator=(const MemoryStream& other) {
  if (this != &other) {
    Assign(other.data_, other.size_);
    position_ = other.position_;
  }
  return *this;
}

MemoryStream& MemoryStream::operator=(MemoryStream&& other) noexcept {
  if (this == &other) return *this;
  if (other.owned_) {
    // Takes the other's own buffer; ours goes, the fixed one stays ours.
    owned_ = std::move(other.owned_);
    data_ = other.data_;
    capacity_ = other.capacity_;
    size_ = other.size_;
  } else {
    // The content sits in the other's fixed buffer (or there is none): our
    // own buffer is let go and the content copied, into the fixed one when
    // it fits there.
    owned_.reset();
    data_ = fixed_;
    capacity_ = fixedCapacity_;
    Assign(other.data_, other.size_);
  }
  position_ = other.position_;
  other.data_ = other.fixed_;
  other.capacity_ = other.fixedCapacity_;
  other.size_ = 0;
  other.position_ = 0;
  return *this;
}

std::size_t MemoryStream::Read(void* target, std::size_t count) {
  if (position_ >= size_) return 0;
  std::size_t available = size_ - position_;
  if (count > available) count = available;
  std::memcpy(target, data_ + position_, count);
  position_ += count;
  return count;
}

void MemoryStream::Write(const void* source, std::size_t count) {
  if (count == 0) return;
  const std::size_t end = position_ + count;
  if (end > capacity_) {
    // A new buffer first, filled while `source` is still valid (it may lie
    // in the old one), then the old one goes.
    const std::size_t capacity = std::max(end, capacity_ * 2);
    std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[capacity]);
    if (size_ != 0) std::memcpy(fresh.get(), data_, std::min(size_, position_));
    if (position_ > size_) std::memset(fresh.get() + size_, 0, position_ - size_);
    std::memcpy(fresh.get() + position_, source, count);
    owned_ = std::move(fresh);
    data_ = owned_.get();
    capacity_ = capacity;
  } else {
    if (position_ > size_) std::memset(data_ + size_, 0, position_ - size_);
    std::memmove(data_ + position_, source, count);
  }
  size_ = std::max(size_, end);
  position_ = end;
}

void MemoryStream::Reserve(std::size_t count) {
  if (count <= capacity_) return;
  std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[count]);
  if (size_ != 0) std::memcpy(fresh.get(), data_, size_);
  owned_ = std::move(fresh);
  data_ = owned_.get();
  capacity_ = count;
}

void MemoryStream::Resize(std::size_t size) {
  if (size > capacity_) Reserve(std::max(size, capacity_ * 2));
  size_ = size;
}

void MemoryStream::Assign(const void* source, std::size_t count) {
  if (count > capacity_) {
    std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[count]);
    std::memcpy(fresh.get(), source, count);
    owned_ = std::move(fresh);
    data_ = owned_.get();
    capacity_ = count;
  } else if (count != 0) {
    std::memmove(data_, source, count);
  }
  size_ = count;
  position_ = 0;
}

bool MemoryStream::LoadFromFile(const std::string& path) {
  Clear();
  // A folder opens for reading on some systems and tells a size no memory
  // holds: it is no file to read.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // Room for the whole file at once when its size can be told; the reading
  // goes on to the real end all the same, should the file have changed.
  bool ok = true;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) Reserve(static_cast<std::size_t>(size) + 1);
    ok = std::fseek(file, 0, SEEK_SET) == 0;
  } else {
    std::clearerr(file);  // not seekable: read it as it comes
  }
  while (ok) {
    const std::size_t chunk = capacity_ > size_ ? capacity_ - size_ : 65536;
    const std::size_t old = size_;
    Resize(old + chunk);
    const std::size_t got = std::fread(data_ + old, 1, chunk, file);
    size_ = old + got;
    if (got < chunk) {
      ok = std::ferror(file) == 0;
      break;
    }
  }
  std::fclose(file);
  if (!ok) size_ = 0;
  position_ = 0;
  return ok;
}

}  // namespace vexillor
