#include "codec/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vexillor {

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
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    writeErrno = errno;
  }
  std::error_code ignored;
  if (!ok) {
    std::filesystem::remove(temporary, ignored);
    error = std::string("Cannot write file ") + path + ": " + std::strerror(writeErrno);
    return false;
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, path, renamed);
  if (renamed) {
    std::filesystem::remove(temporary, ignored);
    error = std::string("Cannot replace file ") + path + ": " + renamed.message();
    return false;
  }
  return true;
}

}  // namespace vexillor
