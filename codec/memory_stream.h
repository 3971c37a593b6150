// A growable in-memory byte buffer with one read/write position, the way the
// program holds whole file images while it reads or builds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexillor {

class MemoryStream {
 public:
  MemoryStream() = default;

  // Drops the content and rewinds; the buffer keeps its capacity.
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }

  // Copies up to `count` bytes from the position on; returns how many were there.
  std::size_t Read(void* target, std::size_t count);

  // Writes at the position, growing the stream when the write runs past its end.
  void Write(const void* source, std::size_t count);

  // Moves the position; a position past the end is allowed (a read there yields nothing).
  void Seek(std::size_t position) { position_ = position; }

  std::size_t Position() const { return position_; }
  std::size_t Size() const { return bytes_.size(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  // Makes room for `count` bytes in all, so that writing up to them moves nothing.
  void Reserve(std::size_t count) { bytes_.reserve(count); }

  // Replaces the content by a copy of `count` bytes and rewinds.
  void Assign(const void* source, std::size_t count);

  // Replaces the content by the whole file and rewinds. Returns false (content
  // emptied) when the file cannot be opened or read to its end.
  bool LoadFromFile(const std::string& path);

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace vexillor
