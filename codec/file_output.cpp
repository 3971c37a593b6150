#include "codec/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vexillor {

namespace {

// The file's bytes on the disk itself, not only in the system's cache: the
// new name must never point at an empty or cut file after a power cut.
bool FlushToDisk(std::FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

// Puts the temporary file in place of `path`. On Windows the move itself is
// written through to the disk; there is no folder to flush there.
bool MoveOver(const std::string& temporary, const std::string& path, std::string& error) {
#ifdef _WIN32
  if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  error = std::string("Cannot replace file ") + path + ": " +
          std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
  return false;
#else
  if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  error = std::string("Cannot replace file ") + path + ": " + std::strerror(errno);
  return false;
#endif
}

// The folder's entries on the disk, so that the rename outlasts a power cut.
// A folder that cannot be opened, or a file system that flushes no folders,
// leaves nothing more to do: the file is in place either way.
bool FlushFolderOf(const std::string& path, std::string& error) {
#ifdef _WIN32
  (void)path;
  (void)error;
  return true;
#else
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return true;
  const bool flushed = fsync(descriptor) == 0;
  const int flushErrno = errno;
  close(descriptor);
  if (flushed || flushErrno == EINVAL || flushErrno == ENOTSUP || flushErrno == EOPNOTSUPP) return true;
  error = std::string("Cannot flush the folder of file ") + path + ": " + std::strerror(flushErrno) +
          " (the file is in place, but may not outlast a power cut)";
  return false;
#endif
}

}  // namespace

std::string TemporaryNameFor(const std::string& path) { return path + ".vexillor-tmp"; }

bool WriteFileReplacing(const std::string& path, const MemoryStream& content, std::string& error) {
  return WriteFileReplacing(path, content.Data(), content.Size(), error);
}

bool WriteFileReplacing(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& error) {
  const std::string temporary = TemporaryNameFor(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = std::string("Cannot create file ") + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  int writeErrno = ok ? 0 : errno;
  if (std::fflush(file) != 0 && ok) {
    ok = false;
    writeErrno = errno;
  }
  if (ok && !FlushToDisk(file)) {
    ok = false;
    writeErrno = errno;
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    writeErrno = errno;
  }
  if (!ok) {
    std::remove(temporary.c_str());
    error = std::string("Cannot write file ") + path + ": " + std::strerror(writeErrno);
    return false;
  }
  if (!MoveOver(temporary, path, error)) {
    std::remove(temporary.c_str());
    return false;
  }
  return FlushFolderOf(path, error);
}

}  // namespace vexillor
