#include "install/wininit.h"

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vexillor::install {
namespace {

constexpr char kSection[] = "RENAME";
constexpr char kLineBreak[] = "\r\n";

// The system's text for a Win32 error code, without the line break it ends with.
std::string SystemMessage(DWORD code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, DWORD code) {
  throw std::runtime_error(what + " " + path + ": " + SystemMessage(code));
}

// One open file handle, closed with the holder.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (Valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A temporary file, deleted with the holder unless it was kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!kept_) DeleteFileA(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// The whole content of the file at `path`; empty when there is no such file.
std::string ReadFileText(const std::string& path) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return std::string();
    Fail("Cannot read", path, code);
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr)) Fail("Cannot read", path, GetLastError());
    if (got == 0) return text;
    text.append(chunk, got);
  }
}

// Replaces the file at `path` with `text`, through a complete copy written
// beside it first: a failure leaves the old file as it was.
void ReplaceFileText(const std::string& path, const std::string& text) {
  const std::string::size_type slash = path.find_last_of("\\/:");
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  char name[MAX_PATH] = {};
  if (!GetTempFileNameA(folder.c_str(), "wii", 0, name)) Fail("Cannot write", path, GetLastError());
  TemporaryFile temporary(name);
  {
    FileHandle file(CreateFileA(temporary.Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) Fail("Cannot write", temporary.Path(), GetLastError());
    DWORD written = 0;
    if (!WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(file.Get())) {
      Fail("Cannot write", temporary.Path(), GetLastError());
    }
  }
  if (!MoveFileExA(temporary.Path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail("Cannot write", path, GetLastError());
  }
  temporary.Keep();
}

// One line of the file: its text and the line break after it ("\r\n", "\n",
// or nothing for a last line without one).
struct Line {
  std::string text;
  std::string end;
};

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  std::string::size_type start = 0;
  while (start < content.size()) {
    const std::string::size_type newline = content.find('\n', start);
    if (newline == std::string::npos) {
      lines.push_back({content.substr(start), ""});
      break;
    }
    const bool crlf = newline > start && content[newline - 1] == '\r';
    const std::string::size_type textEnd = crlf ? newline - 1 : newline;
    lines.push_back({content.substr(start, textEnd - start), crlf ? "\r\n" : "\n"});
    start = newline + 1;
  }
  return lines;
}

std::string Trimmed(const std::string& text) {
  const char* const space = " \t\r\f\v";
  const std::string::size_type first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The name of the section whose header `text` is; nullopt for any other line.
std::optional<std::string> SectionName(const std::string& text) {
  const std::string line = Trimmed(text);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::string::size_type close = line.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trimmed(line.substr(1, close - 1));
}

bool IsRenameHeader(const Line& line) {
  const std::optional<std::string> name = SectionName(line.text);
  return name && lstrcmpiA(name->c_str(), kSection) == 0;
}

// `content` with `entry` as a new last line of the [rename] section, made at
// the end when missing; every other byte stays as it was.
std::string WithRenameEntry(const std::string& content, const std::string& entry) {
  std::vector<Line> lines = SplitLines(content);
  std::vector<Line>::size_type header = 0;
  while (header < lines.size() && !IsRenameHeader(lines[header])) ++header;
  // The line the entry goes after.
  std::vector<Line>::size_type last = header;
  if (header == lines.size()) {
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = kLineBreak;
    lines.push_back({std::string("[") + kSection + "]", kLineBreak});
  } else {
    for (auto i = header + 1; i < lines.size() && !SectionName(lines[i].text); ++i) {
      if (!Trimmed(lines[i].text).empty()) last = i;
    }
    // Only the file's last line can lack a break; the entry must not join it.
    if (lines[last].end.empty()) lines[last].end = kLineBreak;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), Line{entry, kLineBreak});
  std::string result;
  for (const Line& line : lines) result += line.text + line.end;
  return result;
}

// wininit.ini in the Windows folder.
std::string WininitPath() {
  char folder[260] = {};
  const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) {
    throw std::runtime_error("Cannot find the Windows folder: " + SystemMessage(GetLastError()));
  }
  std::string path(folder, length);
  if (path.back() != '\\') path += '\\';
  return path + "wininit.ini";
}

}  // namespace

void ScheduleDeleteAtRestart(const std::string& path) { ScheduleDeleteAtRestart(path, WininitPath()); }

void ScheduleDeleteAtRestart(const std::string& path, const std::string& iniPath) {
  ReplaceFileText(iniPath, WithRenameEntry(ReadFileText(iniPath), "NUL=" + path));
}

}  // namespace vexillor::install
