#include "cli/cli.h"

#include <cstdio>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/conversions.h"
#include "codec/file_output.h"
#include "codec/messages.h"
#include "codec/version.h"

namespace vexillor::cli {
namespace {

constexpr char kUsageText[] =
    "Usage:\n"
    "  vexillor-cli convert [--to 1.0|2.0] [--yes] INPUT OUTPUT\n"
    "  vexillor-cli info [--yes] FILE\n"
    "  vexillor-cli check --to 1.0 [--yes] FILE\n"
    "  vexillor-cli --help | --version\n"
    "\n"
    "Converts Award BIOS boot logos between Windows bitmaps (.bmp), EPA 1.0 and\n"
    "EPA 2.0. A file whose extension is .BMP in any letter case is a bitmap; every\n"
    "other file is an EPA file, its version told by its first four bytes.\n"
    "\n"
    "  convert   bitmap -> EPA (2.0 unless --to 1.0), EPA -> bitmap (4-bit, the 16\n"
    "            standard colours), or EPA -> EPA (--to names the other version to\n"
    "            convert, otherwise the picture is saved again in its own version).\n"
    "  info      prints what the window's information labels show for FILE.\n"
    "  check     lists every 8 x 14 block of FILE that EPA 1.0 cannot hold (more\n"
    "            than two colours, or two bright ones), not only the first; exit\n"
    "            status 0 when there is none, 1 otherwise.\n"
    "  --to V    the EPA version to write: 1.0 or 2.0.\n"
    "  --yes     answers Yes to the questions about a doubtful file (non-standard\n"
    "            bitmap size, damaged EPA 1.0 header); without it they are No.\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success, 1 input refused or\n"
    "conversion failed, 2 usage error. OUTPUT is replaced only when complete.\n";

// Prints a box's text with each \r\n or \n\r pair as one newline.
void PrintBoxText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 1 < text.size() && ((text[i] == '\r' && text[i + 1] == '\n') || (text[i] == '\n' && text[i + 1] == '\r'))) {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  std::fprintf(stderr, "%s\n", out.c_str());
}

// The console stands in for the main window: boxes become lines on standard
// error, questions are answered from --yes, the panel accepts a rendering when
// a picture object could load it.
class ConsoleHost : public CodecHost {
 public:
  explicit ConsoleHost(bool yes) : yes_(yes) {}

  MessageResult ShowMessage(const std::string& text, MessageKind, unsigned buttons) override {
    PrintBoxText(text);
    if ((buttons & kButtonYes) && (buttons & kButtonNo)) return yes_ ? MessageResult::Yes : MessageResult::No;
    if (buttons & kButtonOk) return MessageResult::Ok;
    return MessageResult::Yes;
  }
  void ResetBmpSide() override { workspace.codecFailed = true; }
  void ResetEpaSide() override { workspace.codecFailed = true; }
  bool MessagesDisabled() const override { return false; }
  void SetEpa1Allowed(bool allowed) override { epa1Allowed_ = allowed; }
  bool ShowEpaRendering() override {
    return IsLoadableBitmap(workspace.epaStream.Data(), workspace.epaStream.Size());
  }

  bool Epa1Allowed() const { return epa1Allowed_; }

 private:
  bool yes_;
  bool epa1Allowed_ = false;
};

bool IsBitmapPath(const std::string& path) { return UpperCase(ExtensionOf(path)) == ".BMP"; }

void ShowError(CodecHost& host, const char* format, const std::string& path) {
  host.ShowMessage(FormatWithName(format, FileNameOf(path)), MessageKind::Error, kButtonOk);
}

std::string Dimension(const char* label, std::int32_t value) {
  return label + std::to_string(value) + " pixels";
}

// The open-bitmap steps of the window: load, accept, read the rows into the grid.
bool OpenBmp(const std::string& path, ConsoleHost& host) {
  InitBmpHeader();
  ClearPixelGrid();
  workspace.codecFailed = false;
  workspace.bmpStream.Clear();
  if (!workspace.bmpStream.LoadFromFile(path)) {
    ShowError(host, messages::kFileAccessError, path);
    host.ResetBmpSide();
    return false;
  }
  ReadBmpHeader();
  if (!CheckBmpHeader(path, host)) return false;
  ReadBmpRows();
  BmpToPixels();
  workspace.bmpUnsaved = false;
  workspace.codecFailed = false;
  return true;
}

// The open-EPA steps of the window: load, size minimum, version, read, render.
bool OpenEpa(const std::string& path, ConsoleHost& host, std::size_t& fileSize) {
  workspace.epaStream.Clear();
  if (!workspace.epaStream.LoadFromFile(path)) {
    ShowError(host, messages::kFileAccessError, path);
    host.ResetEpaSide();
    return false;
  }
  if (workspace.epaStream.Size() < EpaMinFileSize) {
    ShowError(host, messages::kInvalidEpa, path);
    host.ResetEpaSide();
    return false;
  }
  fileSize = workspace.epaStream.Size();
  workspace.epaVersion = DetectEpaVersion(workspace.epaStream.Data(), workspace.epaStream.Size());
  workspace.epaStream.Clear();
  ClearPixelGrid();
  if (workspace.epaVersion == "1.0") {
    ClearEpa1();
    ReadEpa1(path, host);
    if (workspace.codecFailed) return false;
    Epa1ToPixels();
  } else {
    ClearEpa2();
    ReadEpa2(path, host);
    if (workspace.codecFailed) return false;
    Epa2ToPixels();
  }
  BmpFromPixels(host);
  if (workspace.codecFailed) {
    ShowError(host, messages::kInvalidEpa, path);
    host.ResetEpaSide();
    return false;
  }
  workspace.epaUnsaved = false;
  return true;
}

// BMP->EPA on the opened bitmap, read again from its file image.
bool BmpToEpa(const std::string& version, ConsoleHost& host) {
  if (!PackBitmapAsEpa(version, host)) return false;
  BmpFromPixels(host);
  workspace.epaUnsaved = true;
  return true;
}

// EPA->BMP: the bitmap is the 4-bit rendering of the EPA picture.
void EpaToBmp(ConsoleHost& host) {
  if (EpaTooLargeForEpa1()) host.ShowMessage(messages::kImageNoEpa1, MessageKind::Information, kButtonOk);
  workspace.bmpStream.Clear();
  workspace.bmpStream.Write(workspace.epaStream.Data(), workspace.epaStream.Size());
  workspace.bmpUnsaved = true;
}

// EPA->EPA: into the other version.
bool EpaToEpa(ConsoleHost& host) {
  if (workspace.epaVersion == "2.0" && EpaTooLargeForEpa1()) {
    host.ShowMessage(messages::kCantConvertToEpa1, MessageKind::Information, kButtonOk);
    return false;
  }
  if (!ConvertEpaToOtherVersion(host)) return false;
  workspace.epaUnsaved = true;
  return true;
}

bool Save(const std::string& path, const MemoryStream& content) {
  std::string error;
  if (WriteFileReplacing(path, content, error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

bool SaveEpa(const std::string& path) {
  MemoryStream out;
  WriteEpaFile(out);
  return Save(path, out);
}

int UsageError(const std::string& why) {
  std::fprintf(stderr, "vexillor-cli: %s\nTry 'vexillor-cli --help'.\n", why.c_str());
  return kUsage;
}

struct Options {
  std::string to;  // "", "1.0" or "2.0"
  bool yes = false;
  std::vector<std::string> files;
};

// Parses the arguments after the command word; returns an error text or "".
std::string ParseOptions(int argc, char** argv, int first, bool allowTo, Options& options) {
  bool onlyFiles = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!onlyFiles && arg == "--") {
      onlyFiles = true;
    } else if (!onlyFiles && arg == "--yes") {
      options.yes = true;
    } else if (!onlyFiles && allowTo && arg == "--to") {
      if (i + 1 >= argc) return "--to needs a version, 1.0 or 2.0";
      options.to = argv[++i];
      if (options.to != "1.0" && options.to != "2.0") return "unknown EPA version \"" + options.to + "\"";
    } else if (!onlyFiles && arg.size() > 1 && arg[0] == '-') {
      return "unknown option \"" + arg + "\"";
    } else {
      options.files.push_back(arg);
    }
  }
  return "";
}

int Convert(const Options& options) {
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  const bool fromBitmap = IsBitmapPath(input);
  const bool toBitmap = IsBitmapPath(output);
  if (fromBitmap && toBitmap) return UsageError("both files are bitmaps; one of them must be an EPA file");
  if (toBitmap && !options.to.empty()) return UsageError("--to names an EPA version; the output is a bitmap");

  ConsoleHost host(options.yes);
  if (fromBitmap) {
    if (!OpenBmp(input, host)) return kRefused;
    const std::string version = options.to.empty() ? "2.0" : options.to;
    if (version == "1.0" && !host.Epa1Allowed()) {
      std::fprintf(stderr, "vexillor-cli: EPA 1.0 holds at most 136 x 126 pixels; \"%s\" has %d x %d\n",
                   FileNameOf(input).c_str(), static_cast<int>(workspace.bmpImage.info.biWidth),
                   static_cast<int>(workspace.bmpImage.info.biHeight));
      return kRefused;
    }
    if (!BmpToEpa(version, host)) return kRefused;
    return SaveEpa(output) ? kSuccess : kRefused;
  }

  std::size_t fileSize = 0;
  if (!OpenEpa(input, host, fileSize)) return kRefused;
  if (toBitmap) {
    EpaToBmp(host);
    return Save(output, workspace.bmpStream) ? kSuccess : kRefused;
  }
  if (!options.to.empty() && options.to != workspace.epaVersion) {
    if (!EpaToEpa(host)) return kRefused;
  }
  return SaveEpa(output) ? kSuccess : kRefused;
}

int Info(const Options& options) {
  const std::string& path = options.files[0];
  ConsoleHost host(options.yes);
  std::vector<std::string> lines;
  if (IsBitmapPath(path)) {
    if (!OpenBmp(path, host)) return kRefused;
    const BmpInfoHeader& info = workspace.bmpImage.info;
    lines = {Dimension(" Width : ", info.biWidth), Dimension("Height : ", info.biHeight),
             info.biBitCount == 1 ? "No. colors : 2(1-bit color)" : "No. colors : 16(4-bit color)",
             "File size : " + std::to_string(workspace.bmpStream.Size()) + " bytes"};
  } else {
    std::size_t fileSize = 0;
    if (!OpenEpa(path, host, fileSize)) return kRefused;
    const BmpInfoHeader& info = workspace.bmpImage.info;
    lines = {Dimension(" Width : ", info.biWidth), Dimension("Height : ", info.biHeight),
             "Version : " + workspace.epaVersion, "File size : " + std::to_string(fileSize) + " bytes"};
  }
  lines.push_back("Loaded :" + FileNameOf(path));
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return kSuccess;
}

// The names of the 16 standard colours, in PixelGrid order.
constexpr const char* kColorNames[16] = {"black", "maroon", "green", "olive",  "navy", "purple",  "teal", "silver",
                                         "gray",  "red",    "lime",  "yellow", "blue", "fuchsia", "aqua", "white"};

int Check(const Options& options) {
  const std::string& path = options.files[0];
  ConsoleHost host(options.yes);
  std::size_t fileSize = 0;
  if (IsBitmapPath(path) ? !OpenBmp(path, host) : !OpenEpa(path, host, fileSize)) return kRefused;
  const std::int32_t width = workspace.bmpImage.info.biWidth;
  const std::int32_t height = workspace.bmpImage.info.biHeight;
  if (width > 136 || height > 126) {
    std::fprintf(stderr, "vexillor-cli: EPA 1.0 holds at most 136 x 126 pixels; \"%s\" has %d x %d\n",
                 FileNameOf(path).c_str(), static_cast<int>(width), static_cast<int>(height));
    return kRefused;
  }
  const std::vector<Epa1CellProblem> problems = FindEpa1CellProblems();
  for (const Epa1CellProblem& p : problems) {
    std::string colors;
    for (int index : p.colors) colors += (colors.empty() ? "" : ", ") + std::string(kColorNames[index & 15]);
    std::printf("block [%d,%d]: %s: %s\n", p.column, p.row,
                p.moreThanTwoColors ? "more than two colors" : "two bright colors", colors.c_str());
  }
  if (problems.empty()) {
    std::printf("every block of \"%s\" fits EPA 1.0\n", FileNameOf(path).c_str());
    return kSuccess;
  }
  std::printf("%zu block%s of \"%s\" do%s not fit EPA 1.0\n", problems.size(), problems.size() == 1 ? "" : "s",
              FileNameOf(path).c_str(), problems.size() == 1 ? "es" : "");
  return kRefused;
}

}  // namespace

int Run(int argc, char** argv) {
  if (argc < 2) return UsageError("no command given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsageText, stdout);
    return kSuccess;
  }
  if (command == "--version") {
    std::printf("vexillor-cli %s\n", ProgramVersion);
    return kSuccess;
  }
  Options options;
  if (command == "convert") {
    std::string error = ParseOptions(argc, argv, 2, true, options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 2) return UsageError("convert takes an INPUT and an OUTPUT file");
    return Convert(options);
  }
  if (command == "info") {
    std::string error = ParseOptions(argc, argv, 2, false, options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 1) return UsageError("info takes one FILE");
    return Info(options);
  }
  if (command == "check") {
    std::string error = ParseOptions(argc, argv, 2, true, options);
    if (!error.empty()) return UsageError(error);
    if (options.to != "1.0") return UsageError("check needs --to 1.0: only EPA 1.0 has a rule for blocks");
    if (options.files.size() != 1) return UsageError("check takes one FILE");
    return Check(options);
  }
  return UsageError("unknown command \"" + command + "\"");
}

}  // namespace vexillor::cli
