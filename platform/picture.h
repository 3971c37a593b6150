// The picture object: a bitmap held as the device-independent bitmap a file
// gave it (info header, palette and rows kept byte for byte, so that saving
// writes back what was loaded), and the 32-bit DIB sections it is shown and
// drawn on.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/memory_stream.h"

namespace vexillor::platform {

// Owns one 32-bit top-down DIB section: every picture is shown, copied with a
// transparent colour or drawn on in this form, whatever its own colour depth.
class DibSection {
 public:
  DibSection() = default;
  // A new section of `width` x `height` black pixels; empty when the system
  // cannot make one.
  DibSection(int width, int height);
  ~DibSection() { Reset(); }
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;
  DibSection(DibSection&& other) noexcept;
  DibSection& operator=(DibSection&& other) noexcept;

  HBITMAP Handle() const { return bitmap_; }
  bool Empty() const { return bitmap_ == nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The pixels of row `y` (top row 0) as words 0x00RRGGBB; the system may be
  // drawing into them, so call GdiFlush before reading after GDI drawing.
  std::uint32_t* Row(int y) const { return bits_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }

  // The colour of one pixel as a COLORREF, or CLR_INVALID outside the section.
  COLORREF Pixel(int x, int y) const;

  // Hands the bitmap over to the caller, who then owns it; the section is empty after.
  HBITMAP Release();
  // Deletes the bitmap.
  void Reset();

 private:
  HBITMAP bitmap_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// A 32-bit copy of `bitmap` as words 0x00RRGGBB; empty when the bitmap has no
// pixels or cannot be read.
DibSection CopyBitmap(HBITMAP bitmap);

class Picture {
 public:
  Picture() = default;

  // Loads the bitmap file image that starts at the stream's position (the
  // program rewinds the stream first); the position is not moved. Returns
  // false and keeps the current picture when the data is not a bitmap a
  // picture can show: the same acceptance rules as IsLoadableBitmap.
  bool LoadFromStream(const vexillor::MemoryStream& stream);
  // The same from a bitmap file image in memory.
  bool LoadFromBytes(const std::uint8_t* image, std::size_t size);

  // Drops the picture; the picture is empty after.
  void Clear();
  bool Empty() const { return info_.empty(); }

  // Size in pixels (the height is positive for top-down bitmaps too), 0 when empty.
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bits per pixel as the file declared them, 0 when empty.
  int BitCount() const { return bitCount_; }

  // Writes the picture as a bitmap file at the stream's position: a fresh
  // 14-byte file header ("BM", total size, reserved 0, offset of the rows)
  // followed by the info header, palette and rows as they were loaded. An
  // empty picture writes nothing.
  void SaveToStream(vexillor::MemoryStream& stream) const;

  // Writes the bitmap file image to `path`, replacing the file only once it is
  // complete. Returns false with `error` set (the target unchanged) when the
  // picture is empty or the file cannot be written.
  bool SaveToFile(const std::string& path, std::string& error) const;

  // A 32-bit top-down DIB section with the picture's colours; empty when the
  // picture is empty or the system cannot make one.
  DibSection CreateDib() const;
  // The same as a bitmap handle the caller owns and deletes; null when empty.
  HBITMAP CreateBitmapHandle() const { return CreateDib().Release(); }

 private:
  std::vector<std::uint8_t> info_;     // the info header, as in the file
  std::vector<std::uint8_t> palette_;  // colour table (and bit masks) after it
  std::vector<std::uint8_t> rows_;     // the pixel rows, file order
  int width_ = 0;
  int height_ = 0;
  int bitCount_ = 0;
};

}  // namespace vexillor::platform
