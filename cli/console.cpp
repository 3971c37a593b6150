// The steps every command shares: the console in place of the window's
// boxes, the window's open steps, saving, and the command line's options.
#include "cli/console.h"
#include "cli/cli.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "codec/codec.h"
#include "codec/conversions.h"
#include "codec/file_output.h"
#include "codec/messages.h"
#include "codec/paths.h"

namespace vexillor::cli {

// Turns each CR LF or LF CR pair into one newline, so box text prints as ordinary lines. "a\r\nb"
// comes out as a, newline, b. A CR or LF without its partner is copied as it stands, and "\n\n"
// stays two newlines, so blank lines survive.
void PrintBoxText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 1 < text.size() && ((text[i] == '\r' && text[i + 1] == '\n') || (text[i] == '\n' && text[i + 1] == '\r'))) {
      out += '\n';
      // Skips the second half of the pair, which would otherwise be copied as a line break of its
      // own.
      ++i;
    } else {
      out += text[i];
    }
  }
  std::fprintf(stderr, "%s\n", out.c_str());
}

namespace {
// Shared by every ConsoleHost; while it is null, boxes go to standard error.
BoxShower boxShower = nullptr;
}  // namespace

// Takes effect for all hosts at once, and passing nullptr brings the printing back.
void ShowBoxesWith(BoxShower shower) { boxShower = shower; }

// Works out the answer from the buttons first: a Yes/No question follows yes_, a box with OK gets
// Ok, and anything else keeps the initial Yes. An installed shower receives that answer as a
// proposal, and what it returns is what the caller gets; nothing is printed here in that case.
MessageResult ConsoleHost::ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) {
  MessageResult answer = MessageResult::Yes;
  if ((buttons & kButtonYes) && (buttons & kButtonNo)) {
    answer = yes_ ? MessageResult::Yes : MessageResult::No;
  } else if (buttons & kButtonOk) {
    answer = MessageResult::Ok;
  }
  if (boxShower != nullptr) return boxShower(text, kind, buttons, answer);
  PrintBoxText(text);
  // A refusal should not look like a fault of the file alone.
  if (answer == MessageResult::No) std::fputs("vexillor-cli: answered No to that question; --yes answers Yes\n", stderr);
  return answer;
}

// Goes by the name alone, in any letter case; the file need not exist.
bool IsBitmapPath(const std::string& path) { return UpperCase(ExtensionOf(path)) == ".BMP"; }

// Checks the content behind a .bmp name, since an EPA 2.0 logo can carry one. Only a detected
// "2.0" turns the answer to false, with a note to the user; any other content still counts as a
// bitmap and is left to the open step to judge.
bool IsBitmapFile(const std::string& path) {
  if (!IsBitmapPath(path)) return false;
  std::uint8_t magic[4] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return true;  // the open step reports what is wrong
  const std::size_t got = std::fread(magic, 1, sizeof magic, file);
  std::fclose(file);
  // Passes the count really read, so a file shorter than four bytes is not judged by the zeros
  // that fill the rest of magic.
  if (DetectEpaVersion(magic, got) != "2.0") return true;
  NoteEpaNamedBitmap(path);
  return false;
}

void NoteEpaNamedBitmap(const std::string& path) {
  std::fprintf(stderr, "vexillor-cli: note: \"%s\" starts with \"AWBM\": it is an EPA 2.0 logo, read as one\n",
               FileNameOf(path).c_str());
}

// The format receives the file name without its folder.
void ShowError(CodecHost& host, const char* format, const std::string& path) {
  host.ShowMessage(FormatWithName(format, FileNameOf(path)), MessageKind::Error, kButtonOk);
}

// Loads the whole file into bmpStream, then takes header, check, rows and pixels in that order.
// The check has to come before ReadBmpRows, so that rows are read only under an accepted header. A
// false return after a failed load has already shown its box and reset the bitmap side.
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

// Fills the EPA side from the file, then the pixel grid, and from that the bitmap side. fileSize
// is set only once the file has passed the size check, so callers should use it only after a true
// return or initialise it themselves.
bool OpenEpa(const std::string& path, ConsoleHost& host, std::size_t& fileSize, EpaShapes shapes) {
  workspace.epaStream.Clear();
  if (!workspace.epaStream.LoadFromFile(path)) {
    ShowError(host, messages::kFileAccessError, path);
    host.ResetEpaSide();
    return false;
  }
  // The cell size is looked at only when the caller asks for the firmware's shapes; a nonzero
  // result exempts the file from the EpaMinFileSize limit below.
  const bool shortEpa1 = shapes == EpaShapes::AsFirmwareHoldsThem &&
                         ShortEpa1CellBytes(workspace.epaStream.Data(), workspace.epaStream.Size()) != 0;
  if (workspace.epaStream.Size() < EpaMinFileSize && !shortEpa1) {
    ShowError(host, messages::kInvalidEpa, path);
    host.ResetEpaSide();
    return false;
  }
  // Size and version must be taken now, because the 1.0 and 2.0 branches empty the stream before
  // they read the file again by its path.
  fileSize = workspace.epaStream.Size();
  workspace.epaVersion = DetectEpaVersion(workspace.epaStream.Data(), workspace.epaStream.Size());
  ClearPixelGrid();
  if (shortEpa1) {
    ClearEpa1();
    // This branch works on the bytes already loaded, so unlike the other two it must not clear
    // epaStream first.
    ReadShortEpa1FromStream();
    Epa1ToPixels();
  } else if (workspace.epaVersion == "1.0") {
    workspace.epaStream.Clear();
    ClearEpa1();
    ReadEpa1(path, host);
    if (workspace.codecFailed) return false;
    Epa1ToPixels();
  } else {
    workspace.epaStream.Clear();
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

namespace {

// Common end of both Save overloads; the writer's own error text goes to standard error, so
// callers need only the result.
bool SaveBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::string error;
  if (WriteFileReplacing(path, data, size, error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

}  // namespace

// Reads the whole file, up to largest bytes. On failure bytes is empty, and tooLarge tells a file
// over the limit from one that could not be read.
bool LoadBytes(const std::string& path, std::size_t largest, std::vector<std::uint8_t>& bytes, bool& tooLarge) {
  bytes.clear();
  tooLarge = false;
  std::error_code ignored;
  // On Linux fopen can open a folder for reading and fail only later. The error_code overload
  // keeps the test from throwing, and a path that can't be examined goes on to fopen.
  if (std::filesystem::is_directory(path, ignored)) return false;  // a folder is no file to read
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // Room for the size the file has now; the reading goes on to its real end
  // all the same, should it have grown meanwhile (or not be seekable).
  std::size_t expected = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    // ftell gives -1 on failure, which leaves expected at 0 and lets the loop find the size by
    // reading.
    if (size > 0) expected = static_cast<std::size_t>(size);
    if (std::fseek(file, 0, SEEK_SET) != 0) {
      std::fclose(file);
      return false;
    }
  } else {
    // An error flag left over from the failed seek would make the ferror test after the reading
    // report a failure.
    std::clearerr(file);
  }
  if (expected > largest) {
    std::fclose(file);
    tooLarge = true;
    return false;
  }
  // The spare byte lets one short read prove the end. With 100 bytes expected, the buffer holds
  // 101: reading 100 ends the loop, while a full 101 means the file has grown.
  bytes.resize(expected + 1);
  std::size_t size = 0;
  bool ok = true;
  for (;;) {
    const std::size_t got = std::fread(bytes.data() + size, 1, bytes.size() - size, file);
    size += got;
    if (size < bytes.size()) {
      ok = std::ferror(file) == 0;
      break;
    }
    // The buffer was filled, so there may be more. With largest at 100, the 101st byte is enough
    // to refuse the file without reading the rest.
    if (size > largest) {
      tooLarge = true;
      ok = false;
      break;
    }
    // Capped at one byte over the limit, just enough to notice an oversized file. An unseekable
    // file starts with a buffer of 1 byte and goes to 4098, unless the cap is lower.
    bytes.resize(std::min(largest + 1, bytes.size() * 2 + 4096));
  }
  std::fclose(file);
  // Drops the unused tail of the buffer, or everything after a failure.
  bytes.resize(ok ? size : 0);
  return ok;
}

bool Save(const std::string& path, const MemoryStream& content) { return SaveBytes(path, content.Data(), content.Size()); }

bool Save(const std::string& path, const std::vector<std::uint8_t>& content) {
  return SaveBytes(path, content.data(), content.size());
}

// Uses the workspace's own epaStream as the buffer, so bytes loaded there before are replaced by
// the newly written file, whether or not saving succeeds.
bool SaveEpa(const std::string& path) {
  MemoryStream& out = workspace.epaStream;
  out.Clear();
  WriteEpaFile(out);
  return Save(path, out);
}

// Returns the exit code so that a command can end with "return UsageError(...)".
int UsageError(const std::string& why) {
  std::fprintf(stderr, "vexillor-cli: %s\nTry 'vexillor-cli --help'.\n", why.c_str());
  return kUsage;
}

namespace {

// "WxH" (or "WXH") with two positive whole numbers of at most five digits.
bool ParseSize(const std::string& text, fit::Size& size) {
  const std::size_t x = text.find_first_of("xX");
  // Needs at least one character on each side of the x. The limit of five keeps each number at
  // 99999 or less, so the sum below can't overflow an int.
  if (x == std::string::npos || x == 0 || x + 1 >= text.size() || x > 5 || text.size() - x - 1 > 5) return false;
  int value[2] = {0, 0};
  const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
  for (int k = 0; k < 2; ++k) {
    for (char c : parts[k]) {
      // Also refuses signs, spaces and a second x: "1x2x3" leaves "2x3" as its second part.
      if (c < '0' || c > '9') return false;
      value[k] = value[k] * 10 + (c - '0');
    }
  }
  size = fit::Size{value[0], value[1]};
  return true;
}

// "#RRGGBB", "RRGGBB" or a standard colour name in any letter case.
bool ParseColor(const std::string& text, RgbColor& color) {
  const std::string upper = UpperCase(text);
  for (int i = 0; i < 16; ++i) {
    // Names are tried before hex digits; a name's index in kColorNames is also its index in
    // DefaultPalette.
    if (upper == UpperCase(kColorNames[i])) {
      color = DefaultPalette[i];
      return true;
    }
  }
  const std::string hex = !upper.empty() && upper[0] == '#' ? upper.substr(1) : upper;
  if (hex.size() != 6) return false;
  unsigned value = 0;
  for (char c : hex) {
    // Only A to F need testing, because the text is already in upper case.
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  // The casts keep the low eight bits of each shift: "#FF8000" gives 0xFF8000, hence red 0xFF,
  // green 0x80 and blue 0x00.
  color = RgbColor{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(value)};
  return true;
}

}  // namespace

// Returns an empty string on success, otherwise the reason, ready for UsageError. Options read
// before an error stay set. An option whose bit is missing from allowed falls through to the
// unknown option branch, so each command accepts only its own; after "--" everything is a file.
std::string ParseOptions(int argc, char** argv, int first, unsigned allowed, Options& options) {
  bool onlyFiles = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so "--to --yes" offers
    // "--yes" as the version, which is then refused.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (!onlyFiles && arg == "--") {
      onlyFiles = true;
    } else if (!onlyFiles && (allowed & kOptYes) && arg == "--yes") {
      options.yes = true;
    } else if (!onlyFiles && (allowed & kOptTo) && arg == "--to") {
      if (!value(options.to)) return "--to needs a version, 1.0 or 2.0";
      if (options.to != "1.0" && options.to != "2.0") return "unknown EPA version \"" + options.to + "\"";
    } else if (!onlyFiles && (allowed & kOptDither) && arg == "--dither") {
      if (!value(text)) return "--dither needs none or diffusion";
      if (text == "none") {
        options.dither = fit::Dither::None;
      } else if (text == "diffusion") {
        options.dither = fit::Dither::Diffusion;
      } else {
        return "unknown dither \"" + text + "\"; none or diffusion";
      }
    } else if (!onlyFiles && (allowed & kOptSize) && arg == "--size") {
      if (!value(text)) return "--size needs WIDTHxHEIGHT, for instance 136x84";
      if (!ParseSize(text, options.size)) return "\"" + text + "\" is not a size like 136x84";
    } else if (!onlyFiles && (allowed & kOptBackground) && arg == "--background") {
      if (!value(text)) return "--background needs a colour, #RRGGBB or a name such as black";
      if (!ParseColor(text, options.background)) return "\"" + text + "\" is not a colour: #RRGGBB or a name such as black";
    } else if (!onlyFiles && (allowed & kOptScreen) && arg == "--screen") {
      options.screen = true;
    } else if (!onlyFiles && (allowed & kOptMarkCells) && arg == "--mark-cells") {
      options.markCells = true;
    } else if (!onlyFiles && (allowed & kOptKeepPalette) && arg == "--keep-palette") {
      options.keepPalette = true;
    } else if (!onlyFiles && (allowed & kOptFullScreen) && arg == "--full-screen") {
      options.fullScreen = true;
    } else if (!onlyFiles && (allowed & kOptModule) && arg == "--module") {
      if (!value(text)) return "--module needs the offset a module starts at, as bios list prints it (0x0A917)";
      char* end = nullptr;
      errno = 0;
      // Base 0 lets the prefix choose: 0x means hexadecimal and a plain leading 0 octal, so "010"
      // is 8 and "08" is refused at its 8.
      const unsigned long long offset = std::strtoull(text.c_str(), &end, 0);
      // strtoull would accept "-1" and wrap it to a huge number, hence the test for the sign.
      // errno was zeroed before the call so that it can show an overflow here.
      if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0) {
        return "\"" + text + "\" is not an offset like 0x0A917";
      }
      options.hasModule = true;
      options.module = static_cast<std::size_t>(offset);
    } else if (!onlyFiles && (allowed & kOptColours) && (arg == "--colours" || arg == "--colors")) {
      if (!value(text)) return "--colours needs 16 or 256";
      if (text != "16" && text != "256") return "\"" + text + "\" colours: a logo has 16 or 256";
      options.colours = text == "16" ? 16 : 256;
    } else if (!onlyFiles && (allowed & kOptBios) && arg == "--bios") {
      if (!value(options.bios)) return "--bios needs the BIOS image whose boot screen to draw";
    } else if (!onlyFiles && (allowed & kOptKeepLogo) && arg == "--keep-logo") {
      if (!value(options.keepLogo)) return "--keep-logo needs the file to keep the fitted logo in";
    } else if (!onlyFiles && (allowed & kOptJson) && arg == "--json") {
      // A lone "-" fails the length test of the next branch and so counts as a file name.
      options.json = true;
    } else if (!onlyFiles && arg.size() > 1 && arg[0] == '-') {
      return "unknown option \"" + arg + "\"";
    } else {
      options.files.push_back(arg);
    }
  }
  return "";
}

// A file that can't be loaded also gives false, so false doesn't mean the file is a readable logo
// of another kind.
bool Is256ColourLogo(const std::string& path) {
  MemoryStream file;
  return file.LoadFromFile(path) && IsEpa2With256Colours(file.Data(), file.Size());
}

bool IsBitmap8File(const std::string& path) {
  MemoryStream file;
  return file.LoadFromFile(path) && IsBitmap8(file.Data(), file.Size());
}

// Copies the picture the workspace holds into the 256-colour form. Pixel values are kept as they
// are and only the first 16 levels are filled, so the grid is expected to hold indices from 0 to
// 15.
Epa2Logo256 WorkspaceAsLogo256() {
  Epa2Logo256 logo;
  logo.width = workspace.bmpImage.info.biWidth;
  logo.height = workspace.bmpImage.info.biHeight;
  for (int y = 0; y < logo.height; ++y) {
    // Grid rows are fixed storage; only the first width entries belong to the picture, and
    // appending them leaves the pixels packed row after row.
    logo.pixels.insert(logo.pixels.end(), workspace.PixelGrid[y], workspace.PixelGrid[y] + logo.width);
  }
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* entry = workspace.bmpImage.palette[i];  // blue, green, red
    // The palette entry runs blue, green, red while levels run red, green, blue, so the indices
    // are reversed.
    logo.levels[i][0] = Level6(entry[2]);
    logo.levels[i][1] = Level6(entry[1]);
    logo.levels[i][2] = Level6(entry[0]);
  }
  return logo;
}

// Prints the reason and hands back the exit code, for a command to return directly.
int Refuse256ColourLogo(const std::string& path) {
  PrintRefusal(path, "is an EPA 2.0 logo of 256 colours, which this command cannot keep yet (convert, info, preview, "
                     "bios list and bios extract read it; convert --colours 16 makes a 16-colour logo of it)");
  return kRefused;
}

void PrintRefusal(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "vexillor-cli: \"%s\": %s\n", FileNameOf(path).c_str(), why.c_str());
}

// Whether the EPA file the workspace holds was whole: every cell (EPA 1.0),
// every plane row and, where it has one, its palette block (EPA 2.0).
bool HoldsWholePicture(const std::string& path) {
  // Loads the file afresh, since epaStream need not hold its bytes any more after OpenEpa. The
  // version and dimensions come from the workspace, so path must name the file that was opened
  // last.
  MemoryStream file;
  if (!file.LoadFromFile(path)) return false;
  if (workspace.epaVersion == "1.0") {
    return file.Size() >= Epa1CellsEnd(workspace.epa1Image.cellsAcross, workspace.epa1Image.cellsDown);
  }
  const Epa2Image& epa = workspace.epa2Image;
  const std::size_t planes = Epa2PlanesEnd(epa.width, epa.height);
  // A file may end exactly after the planes, without a palette, or carry four bytes and the
  // palette after them. A size in between means that block was cut short.
  return file.Size() == planes || file.Size() >= planes + 4 + sizeof epa.palette;
}

}  // namespace vexillor::cli
