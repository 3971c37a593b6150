// A growable in-memory byte buffer with one read/write position, the way the
// program holds whole file images while it reads or builds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexillor {

class MemoryStream {
 public:
  MemoryStream() = default;

  // A stream that holds its content in `fixed` (`capacity` bytes, owned by
  // the caller and outliving the stream) for as long as it fits there, and in
  // memory of its own once it grows past it. The workspace's file images use
  // this, so the usual pictures need no allocation.
  MemoryStream(std::uint8_t* fixed, std::size_t capacity)
      : data_(fixed), capacity_(capacity), fixed_(fixed), fixedCapacity_(capacity) {}

  // Copies and moves carry the content and the position; a stream never
  // takes over another's fixed buffer.
  MemoryStream(const MemoryStream& other);
  MemoryStream(MemoryStream&& other) noexcept;
  MemoryStream& operator=(const MemoryStream& other);
  MemoryStream& operator=(MemoryStream&& other) noexcept;
  ~MemoryStream() = default;

  // Drops the content and rewinds; the buffer keeps its capacity.
  void Clear() {
    size_ = 0;
    position_ = 0;
  }

  // Copies up to `count` bytes from the position on; returns how many were there.
  std::size_t Read(void* target, std::size_t count);

  // Writes at the position, growing the stream when the write runs past its
  // end. A position left past the end by Seek is reached through zeros.
  void Write(const void* source, std::size_t count);

  // Moves the position; a position past the end is allowed (a read there yields nothing).
  void Seek(std::size_t position) { position_ = position; }

  std::size_t Position() const { return position_; }
  std::size_t Size() const { return size_; }
  const std::uint8_t* Data() const { return data_; }
  std::size_t Capacity() const { return capacity_; }

  // A copy of the content.
  std::vector<std::uint8_t> Bytes() const { return std::vector<std::uint8_t>(data_, data_ + size_); }

  // Makes room for `count` bytes in all, so that writing up to them moves nothing.
  void Reserve(std::size_t count);

  // Replaces the content by a copy of `count` bytes and rewinds.
  void Assign(const void* source, std::size_t count);

  // Replaces the content by the whole file and rewinds. Returns false (content
  // emptied) when the file cannot be opened or read to its end.
  bool LoadFromFile(const std::string& path);

 private:
  // Sets the size, growing the buffer (contents kept, new bytes not cleared).
  void Resize(std::size_t size);

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t position_ = 0;
  std::unique_ptr<std::uint8_t[]> owned_;  // the buffer once the content left the fixed one
  std::uint8_t* fixed_ = nullptr;
  std::size_t fixedCapacity_ = 0;
};

}  // namespace vexillor
