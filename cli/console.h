// The steps every command of vexillor-cli shares: the console standing in for
// the window's boxes, the window's open and save steps, and the options.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/epa2_256.h"
#include "codec/codec.h"
#include "fit/boot_screen.h"
#include "fit/scale.h"

namespace vexillor::cli {

// Prints a box's text with each \r\n or \n\r pair as one newline.
void PrintBoxText(const std::string& text);

// Where the boxes go when a front end shows them itself (the web page, which
// turns each into a dialog of its own): the text, its kind and buttons, and
// the answer --yes gives; it returns the answer to give instead. Null (the
// default): they are lines on standard error.
using BoxShower = MessageResult (*)(const std::string& text, MessageKind kind, unsigned buttons, MessageResult answer);
void ShowBoxesWith(BoxShower shower);

// The console stands in for the main window: boxes become lines on standard
// error, questions are answered from --yes, the panel accepts a rendering when
// a picture object could load it.
class ConsoleHost : public CodecHost {
 public:
  explicit ConsoleHost(bool yes) : yes_(yes) {}

  MessageResult ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) override;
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

// A name the program writes as a bitmap: its extension is .BMP in any case.
bool IsBitmapPath(const std::string& path);

// A file to read as a bitmap: named .BMP, unless its first four bytes are
// "AWBM". Tools that take logos out of BIOS images name EPA 2.0 logos
// "AwardBmp.bmp" or "LOGO.BMP", so such a file is read as the EPA 2.0 logo it
// is, with a note on standard error saying so.
bool IsBitmapFile(const std::string& path);

// Whether the EPA file at `path`, as the workspace holds it after OpenEpa,
// was whole: every cell (EPA 1.0), every plane row and, where it has one,
// its palette block (EPA 2.0). A file cut short is read by the converter
// with what is missing left empty.
bool HoldsWholePicture(const std::string& path);

// The note IsBitmapFile prints.
void NoteEpaNamedBitmap(const std::string& path);

void ShowError(CodecHost& host, const char* format, const std::string& path);

// The open-bitmap steps of the window: load, accept, read the rows into the grid.
bool OpenBmp(const std::string& path, ConsoleHost& host);

// Which EPA files OpenEpa reads: those the window opens, or also the EPA 1.0
// logos of fewer than six rows of cells that firmware holds (for looking at
// them; conversions keep the window's rules).
enum class EpaShapes { AsTheWindowOpensThem, AsFirmwareHoldsThem };

// The open-EPA steps of the window: load, size minimum, version, read, render.
bool OpenEpa(const std::string& path, ConsoleHost& host, std::size_t& fileSize,
             EpaShapes shapes = EpaShapes::AsTheWindowOpensThem);

// The whole file in `bytes`, read straight into the vector (large files are
// read once into fresh memory, not once into a stream and again in a copy).
// False when it cannot be opened or read to its end, and, with `tooLarge`
// set, without reading it when it holds more than `largest` bytes.
bool LoadBytes(const std::string& path, std::size_t largest, std::vector<std::uint8_t>& bytes, bool& tooLarge);

// Writes `content` to `path` through a temporary file; prints why not.
bool Save(const std::string& path, const MemoryStream& content);
bool Save(const std::string& path, const std::vector<std::uint8_t>& content);

// Writes the EPA record to a file; the file image is built in the workspace's
// EPA stream (its fixed room), which then holds the file as saved.
bool SaveEpa(const std::string& path);

// Prints the reason and the hint to --help; returns the usage exit status.
int UsageError(const std::string& why);

// One line on standard error: the file's name and what is wrong with it.
void PrintRefusal(const std::string& path, const std::string& why);

// The names of the 16 standard colours, in PixelGrid order.
constexpr const char* kColorNames[16] = {"black", "maroon", "green", "olive",  "navy", "purple",  "teal", "silver",
                                         "gray",  "red",    "lime",  "yellow", "blue", "fuchsia", "aqua", "white"};

// The options a command takes besides its files.
enum OptionBit : unsigned {
  kOptYes = 1u << 0,
  kOptTo = 1u << 1,
  kOptDither = 1u << 2,
  kOptSize = 1u << 3,
  kOptBackground = 1u << 4,
  kOptScreen = 1u << 5,
  kOptMarkCells = 1u << 6,
  kOptKeepPalette = 1u << 7,
  kOptFullScreen = 1u << 8,
  kOptBios = 1u << 9,
  kOptModule = 1u << 10,
  kOptColours = 1u << 11,
  kOptKeepLogo = 1u << 12,
  kOptJson = 1u << 13,
};

struct Options {
  std::string to;  // "", "1.0" or "2.0"
  bool yes = false;
  fit::Dither dither = fit::Dither::None;
  fit::Size size;  // 0 x 0 when not given
  RgbColor background = {0, 0, 0};
  bool screen = false;
  bool markCells = false;
  bool keepPalette = false;
  bool fullScreen = false;
  std::string bios;  // --bios IMAGE: the BIOS image whose boot screen to draw
  bool hasModule = false;  // --module OFFSET: the module that starts there
  std::size_t module = 0;
  int colours = 0;  // --colours 16 or 256; 0 when not given
  std::string keepLogo;  // --keep-logo FILE: where bios replace keeps the logo it fitted
  bool json = false;  // --json: what the command found as one JSON object on standard output
  std::vector<std::string> files;
};

// Parses the arguments after the command word, allowing the options in
// `allowed`; returns an error text or "".
std::string ParseOptions(int argc, char** argv, int first, unsigned allowed, Options& options);

// The bios command: list, extract and replace the logo inside a BIOS image.
int RunBios(int argc, char** argv);

// Whether the file at `path` is a 256-colour EPA 2.0 logo.
bool Is256ColourLogo(const std::string& path);

// Whether the file at `path` is a bitmap of 8 bits a pixel.
bool IsBitmap8File(const std::string& path);

// The picture the workspace holds (PixelGrid at the bitmap record's size, in
// the record's palette: after OpenBmp, or a logo made a bitmap) as a
// 256-colour logo of the same pixels, its colours in the BIOS's 64 levels.
Epa2Logo256 WorkspaceAsLogo256();

// The refusal of a command that cannot keep a 256-colour logo; returns
// kRefused.
int Refuse256ColourLogo(const std::string& path);

// What the BIOS of the image at `path` draws; false, with the refusal
// printed, when it is no Award image this program reads.
bool ReadBiosScreen(const std::string& path, fit::BootScreen& screen);

// What a person reads beside a boot-screen picture of a `width` x `height`
// logo (EPA 1.0 or not) in `slot`: the screen modelled, what was told and
// what assumed (with an image), whether the BIOS draws that slot at all, and
// how much of the logo the screen cuts away.
std::vector<std::string> ScreenNotes(const std::string& logoPath, bool epa1, int width, int height,
                                     fit::LogoSlot slot, const fit::BootScreen& screen, bool fromImage);

// Whether the BIOS of `screen` draws a logo of this version in `slot`, as ""
// when it does (or cannot be told) and otherwise why not.
std::string NotDrawnWhy(bool epa1, fit::LogoSlot slot, const fit::BootScreen& screen);

// fit::Drawn as --json names it: "yes", "no" or "unknown".
const char* DrawnName(fit::Drawn drawn);

// Every field of `screen` as --json prints it (the manual page lists them).
class Json;
Json ScreenJson(const fit::BootScreen& screen);

}  // namespace vexillor::cli
