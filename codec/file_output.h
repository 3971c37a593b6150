// Writing a finished file image so that a failure never costs the user the
// file that was there: the bytes go to a temporary file beside the target,
// which replaces the target only once every write, the flush to the disk and
// the close succeeded. The folder is flushed after the rename, so that a
// power cut right after a save leaves the old file or the new one, whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/memory_stream.h"

namespace vexillor {

// Returns true when `path` now holds exactly `content`, on the disk. On
// failure `error` says why, the target is unchanged and no temporary file is
// left; only when the folder cannot be flushed after the rename ("Cannot
// flush the folder of file ...") does the target already hold `content`.
bool WriteFileReplacing(const std::string& path, const MemoryStream& content, std::string& error);
bool WriteFileReplacing(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& error);

// The temporary name used beside `path` while it is written.
std::string TemporaryNameFor(const std::string& path);

}  // namespace vexillor
