#include "cli/cli.h"
#include "cli/console.h"

#include <cstdio>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/conversions.h"
#include "codec/epa2_256.h"
#include "codec/file_output.h"
#include "codec/messages.h"
#include "codec/paths.h"
#include "codec/version.h"
#include "fit/decode.h"
#include "fit/fit.h"
#include "fit/preview.h"
#include "fit/quantize.h"

namespace vexillor::cli {
namespace {

constexpr char kUsageText[] =
    "Usage:\n"
    "  vexillor-cli convert [--to 1.0|2.0] [--colours 16|256] [--keep-palette]\n"
    "                       [--dither none|diffusion] [--yes] INPUT OUTPUT\n"
    "  vexillor-cli info [--yes] FILE\n"
    "  vexillor-cli check --to 1.0 [--yes] FILE\n"
    "  vexillor-cli fit [--to 1.0|2.0] [--colours 16|256] [--dither none|diffusion]\n"
    "                   [--size WxH] [--background COLOUR] INPUT OUTPUT\n"
    "  vexillor-cli preview [--screen] [--full-screen] [--bios IMAGE] [--mark-cells]\n"
    "                       [--yes] FILE OUT.png\n"
    "  vexillor-cli bios list IMAGE\n"
    "  vexillor-cli bios extract [--full-screen | --module OFFSET] IMAGE OUTPUT\n"
    "  vexillor-cli bios replace [--full-screen | --module OFFSET] [--to 1.0|2.0] [--yes]\n"
    "                            IMAGE LOGO OUTPUT\n"
    "  vexillor-cli --help | --version\n"
    "\n"
    "Converts Award BIOS boot logos between Windows bitmaps (.bmp), EPA 1.0 and\n"
    "EPA 2.0. A file whose extension is .BMP in any letter case is a bitmap; every\n"
    "other file is an EPA file, its version told by its first four bytes. A file\n"
    "named .bmp that starts with \"AWBM\" is an EPA 2.0 logo and is read as one.\n"
    "\n"
    "  convert   bitmap -> EPA (2.0 unless --to 1.0), EPA -> bitmap (4-bit, the 16\n"
    "            standard colours), or EPA -> EPA (--to names the other version to\n"
    "            convert, otherwise the picture is saved again in its own version).\n"
    "            EPA 2.0 logos of 256 colours and 8-bit bitmaps convert to each\n"
    "            other exactly (the palette's 64 levels kept).\n"
    "  info      prints what the window's information labels show for FILE.\n"
    "  check     lists every 8 x 14 block of FILE that EPA 1.0 cannot hold (more\n"
    "            than two colours, or two bright ones), not only the first; exit\n"
    "            status 0 when there is none, 1 otherwise.\n"
    "  fit       any PNG, JPEG, GIF (first frame), TGA or bitmap -> a logo: OUTPUT\n"
    "            is a 4-bit bitmap when its extension is .BMP, otherwise EPA 2.0\n"
    "            (or 1.0 with --to 1.0). Transparency is laid on the background,\n"
    "            the picture scaled down to fit (EPA 2.0: 640 x 480; EPA 1.0:\n"
    "            136 x 126, padded to whole 8 x 14 blocks, at least 136 x 84) and\n"
    "            reduced: EPA 2.0 to the 16 best colours of its 6-bit palette,\n"
    "            EPA 1.0 to the best two standard colours of each block.\n"
    "  preview   FILE (a bitmap or an EPA file) as a PNG picture, in the colours\n"
    "            the BIOS shows it in: EPA 1.0 in the 16 EGA colours, EPA 2.0 in\n"
    "            its own palette, a bitmap in its palette. Also reads the EPA 1.0\n"
    "            logos of fewer than 6 rows of blocks that firmware holds.\n"
    "  bios list     the modules of an Award BIOS image (4.5x or 6.00PG style),\n"
    "                what its logo modules hold, the bytes free for the module\n"
    "                chain, which checksums hold, whether it shows EPA 2.0 logos,\n"
    "                and whether and where its BIOS shows each logo module.\n"
    "  bios extract  writes the POST-screen logo module's bytes (--full-screen:\n"
    "                the full-screen logo's) to OUTPUT, exactly. Of two modules\n"
    "                of a type, the last: the one the BIOS shows.\n"
    "  bios replace  IMAGE with LOGO in place of its POST-screen logo (or the\n"
    "                full-screen one) as OUTPUT: an EPA file as it is, a bitmap\n"
    "                converted to the version of the logo it replaces (or --to),\n"
    "                into the module the BIOS shows. A logo the POST corner of\n"
    "                this BIOS would cut is asked about (--yes puts it in).\n"
    "                The new image is read back and checked before it is written;\n"
    "                IMAGE itself is never written. Flash it at your own risk.\n"
    "  --to V    the EPA version to write: 1.0 or 2.0.\n"
    "  --colours 16|256\n"
    "            fit: 256 makes an EPA 2.0 logo of 256 colours (up to 800 x 600),\n"
    "            as later BIOSes hold for their full-screen logo; OUTPUT .BMP is\n"
    "            then an 8-bit bitmap. convert: 256 makes a logo of 16 colours one\n"
    "            of 256, exactly; 16 reduces a logo of 256 colours as fit reduces\n"
    "            a picture (--dither applies), with a note. The default is 16.\n"
    "  --dither none|diffusion\n"
    "            fit: map pixels to the nearest colour (none, the default) or\n"
    "            spread each pixel's error to its neighbours (diffusion).\n"
    "  --size WxH\n"
    "            fit: exactly this size, the picture scaled into it and centred\n"
    "            on the background (EPA 1.0: 136x84, 136x98, 136x112 or 136x126).\n"
    "  --background COLOUR\n"
    "            fit: #RRGGBB or a standard colour name (black, white, navy, ...);\n"
    "            default black.\n"
    "  --keep-palette\n"
    "            convert EPA -> bitmap: the bitmap keeps the colours the BIOS shows\n"
    "            the logo in (EPA 2.0: its own palette; EPA 1.0: the EGA colours)\n"
    "            instead of the 16 standard colours. Converted back to EPA 2.0,\n"
    "            such a bitmap gives the logo's bytes again.\n"
    "  --screen  preview: the boot screen as the BIOS draws it, FILE as the logo\n"
    "            of the POST screen (--full-screen: as the full-screen logo). EPA\n"
    "            1.0 at x 480, y 14 of a 640 x 350 EGA screen; EPA 2.0 (and a\n"
    "            bitmap, as the EPA 2.0 logo it becomes) at x 480, y 16 of a\n"
    "            640 x 480 screen in the logo's colour 0, a logo of any size kept\n"
    "            there and cut by the screen's edges; a full-screen logo repeated\n"
    "            across and down the screen from 0, 0. EPA 2.0 is drawn down to\n"
    "            row 463; rows 464-479 are the BIOS's message line. Those are\n"
    "            the most common builds; --bios draws the screen of one.\n"
    "  --module OFFSET\n"
    "            bios extract, bios replace: the module that starts at OFFSET, as\n"
    "            bios list prints it (0x09E0B); extract takes any module, replace\n"
    "            one that holds a logo (such as a dual-BIOS logo of type 4011).\n"
    "  --bios IMAGE\n"
    "            preview: the boot screen of the BIOS in IMAGE, as its own code\n"
    "            tells: the corner's x, a full-screen logo repeated or centred,\n"
    "            the rows it draws, its colours 6 and 15, and whether it draws\n"
    "            that logo at all; what it could not tell is said and assumed.\n"
    "  --full-screen\n"
    "            preview: FILE as the full-screen logo. bios: the full-screen\n"
    "            logo module (type 4000) instead of the POST screen's (4002).\n"
    "  --mark-cells\n"
    "            preview: outline in orange the 8 x 14 blocks EPA 1.0 cannot hold.\n"
    "  --yes     answers Yes to the questions about a doubtful file (non-standard\n"
    "            bitmap size, damaged EPA 1.0 header); without it they are No.\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success, 1 input refused or\n"
    "conversion failed, 2 usage error. OUTPUT is replaced only when complete.\n";

std::string Dimension(const char* label, std::int32_t value) {
  return label + std::to_string(value) + " pixels";
}


// BMP->EPA on the opened bitmap, read again from its file image. The window
// then renders the EPA picture for its panel; the console has no panel, and the
// file is written from the EPA record, so no rendering is made here.
bool BmpToEpa(const std::string& version, ConsoleHost& host) {
  if (!PackBitmapAsEpa(version, host)) return false;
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

// The bitmap of EPA->BMP again, its palette the colours the BIOS shows the
// logo in rather than the standard ones. The grid indices stay, so converting
// it back to EPA 2.0 writes this palette back into the very same entries.
void KeepLogoPalette() {
  RgbColor colors[16];
  if (workspace.epaVersion == "1.0") {
    for (int i = 0; i < 16; ++i) colors[i] = EgaPalette[MapColorIndex(static_cast<unsigned>(i))];
  } else {
    Epa2ShownColors(colors);
  }
  for (int i = 0; i < 16; ++i) {
    workspace.bmpImage.palette[i][0] = colors[i].blue;
    workspace.bmpImage.palette[i][1] = colors[i].green;
    workspace.bmpImage.palette[i][2] = colors[i].red;
    workspace.bmpImage.palette[i][3] = 0;
  }
  workspace.bmpStream.Clear();
  WriteBmpFileImage(workspace.bmpStream);
}

// A 16-colour logo or bitmap as a 256-colour logo: its pixels' indices and the
// colours it is shown in (an EPA 2.0 logo's own palette as the BIOS reads it,
// EPA 1.0's EGA colours, a bitmap's palette). False when the converter refuses it.
bool Read16AsLogo256(const std::string& path, bool bitmap, bool yes, Epa2Logo256& logo) {
  ConsoleHost host(yes);
  if (bitmap) {
    if (!OpenBmp(path, host)) return false;
  } else {
    std::size_t fileSize = 0;
    if (!OpenEpa(path, host, fileSize)) return false;
    EpaToBmp(host);
    KeepLogoPalette();
  }
  logo = WorkspaceAsLogo256();
  return true;
}

// Conversions that involve 256 colours: a 256-colour logo or an 8-bit bitmap
// in, or --colours 256 asked for. Their pixels and palette are kept exactly;
// --colours 16 reduces them as fit reduces a picture, with a note.
int ConvertWith256Colours(const Options& options, bool fromBitmap, bool toBitmap, bool in256) {
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  if (options.to == "1.0") {
    PrintRefusal(input, in256 ? "has 256 colours, and EPA 1.0 holds 16; convert --colours 16 makes an EPA 2.0 logo of "
                                "16 colours, which converts to EPA 1.0"
                              : "EPA 1.0 holds 16 colours, not 256");
    return kRefused;
  }
  Epa2Logo256 logo;
  if (in256) {
    MemoryStream file;
    if (!file.LoadFromFile(input)) {
      PrintRefusal(input, "cannot be read");
      return kRefused;
    }
    std::string why;
    if (fromBitmap ? !ReadBitmap8(file.Data(), file.Size(), logo, why) : !ReadEpa2Logo256(file.Data(), file.Size(), logo)) {
      PrintRefusal(input, why.empty() ? "is not a 256-colour logo" : why);
      return kRefused;
    }
  } else if (!Read16AsLogo256(input, fromBitmap, options.yes, logo)) {
    return kRefused;
  }

  if (options.colours == 16) {
    if (logo.width > kMaxWidth || logo.height > kMaxHeight) {
      PrintRefusal(input, "is " + std::to_string(logo.width) + " x " + std::to_string(logo.height) +
                              "; a logo of 16 colours holds at most 640 x 480 (fit --size makes a smaller one)");
      return kRefused;
    }
    fit::RgbPicture picture;
    picture.width = logo.width;
    picture.height = logo.height;
    picture.pixels.reserve(logo.pixels.size() * 3);
    for (std::uint8_t index : logo.pixels) {
      for (int c = 0; c < 3; ++c) picture.pixels.push_back(VgaDacLevel(logo.levels[index][c]));
    }
    const fit::IndexedPicture reduced = fit::QuantizeEpa2(picture, options.dither);
    MemoryStream out;
    std::string error;
    if (!fit::WriteFitted(reduced, fit::Target::Epa2, toBitmap ? fit::OutputFormat::Bitmap : fit::OutputFormat::Epa, out,
                          error)) {
      PrintRefusal(input, error);
      return kRefused;
    }
    std::fprintf(stderr, "vexillor-cli: note: \"%s\" has 256 colours; reduced to 16 as fit reduces a picture\n",
                 FileNameOf(input).c_str());
    return Save(output, out) ? kSuccess : kRefused;
  }
  return Save(output, toBitmap ? WriteBitmap8(logo) : WriteEpa2Logo256(logo)) ? kSuccess : kRefused;
}

int Convert(const Options& options) {
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  const bool fromBitmap = IsBitmapFile(input);
  const bool toBitmap = IsBitmapPath(output);
  if (fromBitmap && toBitmap) return UsageError("both files are bitmaps; one of them must be an EPA file");
  if (toBitmap && !options.to.empty()) return UsageError("--to names an EPA version; the output is a bitmap");
  if (options.keepPalette && (fromBitmap || !toBitmap)) {
    return UsageError("--keep-palette is for an EPA file converted to a bitmap");
  }

  const bool in256 = fromBitmap ? IsBitmap8File(input) : Is256ColourLogo(input);
  if (in256 || options.colours == 256) return ConvertWith256Colours(options, fromBitmap, toBitmap, in256);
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
    if (options.keepPalette) KeepLogoPalette();
    return Save(output, workspace.bmpStream) ? kSuccess : kRefused;
  }
  if (!options.to.empty() && options.to != workspace.epaVersion) {
    if (!EpaToEpa(host)) return kRefused;
  }
  return SaveEpa(output) ? kSuccess : kRefused;
}

// The console for `info`: it notes whether a question was answered Yes, that
// is, whether an EPA file was read as the converter reads a damaged one.
class InfoHost : public ConsoleHost {
 public:
  using ConsoleHost::ConsoleHost;
  MessageResult ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) override {
    const MessageResult answer = ConsoleHost::ShowMessage(text, kind, buttons);
    if ((buttons & kButtonYes) && (buttons & kButtonNo) && answer == MessageResult::Yes) readAnyway_ = true;
    return answer;
  }
  bool ReadAnyway() const { return readAnyway_; }

 private:
  bool readAnyway_ = false;
};

int Info(const Options& options) {
  const std::string& path = options.files[0];
  InfoHost host(options.yes);
  std::vector<std::string> lines;
  const bool bitmap = IsBitmapFile(path);
  // An EPA file as it stands, for the shapes only firmware holds; when it
  // cannot be read, OpenEpa says so.
  MemoryStream file;
  if (!bitmap) file.LoadFromFile(path);
  if (bitmap) {
    if (!OpenBmp(path, host)) return kRefused;
    const BmpInfoHeader& info = workspace.bmpImage.info;
    lines = {Dimension(" Width : ", info.biWidth), Dimension("Height : ", info.biHeight),
             info.biBitCount == 1 ? "No. colors : 2(1-bit color)" : "No. colors : 16(4-bit color)",
             "File size : " + std::to_string(workspace.bmpStream.Size()) + " bytes"};
  } else if (IsEpa2With256Colours(file.Data(), file.Size())) {
    const std::uint8_t* header = file.Data();
    lines = {Dimension(" Width : ", header[4] | (header[5] << 8)), Dimension("Height : ", header[6] | (header[7] << 8)),
             "Version : 2.0, 256 colours", "File size : " + std::to_string(file.Size()) + " bytes"};
  } else {
    std::size_t fileSize = 0;
    if (!OpenEpa(path, host, fileSize, EpaShapes::AsFirmwareHoldsThem)) return kRefused;
    const BmpInfoHeader& info = workspace.bmpImage.info;
    lines = {Dimension(" Width : ", info.biWidth), Dimension("Height : ", info.biHeight),
             "Version : " + workspace.epaVersion, "File size : " + std::to_string(fileSize) + " bytes"};
    // The shapes firmware holds that a logo file of the window never has.
    const std::size_t cells = ShortEpa1CellBytes(file.Data(), file.Size());
    if (cells != 0) {
      lines.push_back("Note : 17 x " + std::to_string(workspace.epa1Image.cellsDown) +
                      " cells, fewer rows than a logo file has (as firmware holds it); " +
                      std::to_string(file.Size() - cells) + " bytes after them, kept as they are");
    } else if (host.ReadAnyway() || !HoldsWholePicture(path)) {
      // Said plainly: such a file is never put into a BIOS image.
      lines.push_back(std::string("Note : damaged: ") +
                      (host.ReadAnyway() ? "read only as the converter reads a damaged file"
                                         : "the file ends inside its picture or its palette") +
                      "; never put into a BIOS image");
    } else if (workspace.epaVersion == "2.0" && !Epa2FileHasPalette(file.Data(), file.Size())) {
      lines.push_back("Note : no palette block; shown in the 16 standard colours, as the BIOS draws it");
    }
  }
  lines.push_back("Loaded :" + FileNameOf(path));
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return kSuccess;
}

int Check(const Options& options) {
  const std::string& path = options.files[0];
  const bool bitmap = IsBitmapFile(path);
  // EPA 1.0's rule is for pictures of 16 colours: it says nothing of 256.
  if (bitmap ? IsBitmap8File(path) : Is256ColourLogo(path)) {
    PrintRefusal(path, "has 256 colours: the EPA 1.0 check does not apply to it (EPA 1.0 holds 16; convert --colours 16 "
                       "makes a logo of 16 colours, which can be checked)");
    return kRefused;
  }
  ConsoleHost host(options.yes);
  std::size_t fileSize = 0;
  if (bitmap ? !OpenBmp(path, host) : !OpenEpa(path, host, fileSize)) return kRefused;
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

int Fit(const Options& options) {
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  fit::FitOptions fitOptions;
  fitOptions.target = options.to == "1.0" ? fit::Target::Epa1 : fit::Target::Epa2;
  fitOptions.dither = options.dither;
  fitOptions.background = options.background;
  const bool colours256 = options.colours == 256;
  if (colours256 && fitOptions.target == fit::Target::Epa1) {
    return UsageError("--colours 256 is for EPA 2.0; EPA 1.0 holds 16 colours");
  }
  if (colours256 && (options.size.width != 0 || options.size.height != 0)) {
    if (options.size.width < fit::kMinLogoWidth || options.size.height < fit::kMinLogoHeight ||
        options.size.width > kMax256Width || options.size.height > kMax256Height) {
      return UsageError("--size " + std::to_string(options.size.width) + "x" + std::to_string(options.size.height) +
                        ": a 256-colour logo is 136 to 800 pixels wide and 84 to 600 high");
    }
    fitOptions.exactSize = options.size;
  } else if (options.size.width != 0 || options.size.height != 0) {
    const std::string why = fit::CheckExactSize(fitOptions.target, options.size);
    if (!why.empty()) return UsageError("--size " + std::to_string(options.size.width) + "x" +
                                        std::to_string(options.size.height) + ": " + why);
    fitOptions.exactSize = options.size;
  }

  MemoryStream file;
  if (!file.LoadFromFile(input)) {
    PrintRefusal(input, "cannot be read");
    return kRefused;
  }
  fit::RgbaPicture picture;
  std::string error;
  if (IsEpa2With256Colours(file.Data(), file.Size())) return Refuse256ColourLogo(input);
  if (DetectEpaVersion(file.Data(), file.Size()) == "2.0") {
    // An EPA 2.0 logo (often named .bmp by the tools that take it out of a
    // BIOS image): its picture, in the colours the BIOS shows it in.
    if (IsBitmapPath(input)) NoteEpaNamedBitmap(input);
    ConsoleHost host(false);
    std::size_t fileSize = 0;
    if (!OpenEpa(input, host, fileSize)) return kRefused;
    const fit::BootScreen screen = Epa2FileHasPalette(file.Data(), file.Size())
                                       ? fit::BootScreen{}
                                       : fit::WithStandardColours(fit::BootScreen{});
    const fit::Rendering shown = fit::RenderLogo(
        fit::LogoKind::Epa2, fit::SlotForSize(workspace.bmpImage.info.biWidth, workspace.bmpImage.info.biHeight),
        screen);
    picture.width = shown.image.width;
    picture.height = shown.image.height;
    for (std::size_t i = 0; i < shown.image.pixels.size(); i += 3) {
      picture.pixels.insert(picture.pixels.end(), {shown.image.pixels[i], shown.image.pixels[i + 1],
                                                   shown.image.pixels[i + 2], 255});
    }
  } else if (!fit::DecodePicture(file.Data(), file.Size(), picture, error)) {
    PrintRefusal(input, error);
    return kRefused;
  }
  file = MemoryStream();  // the encoded picture is no longer needed

  const bool toBitmap = IsBitmapPath(output);
  if (colours256) {
    const fit::Indexed256 fitted = fit::Quantize256(fit::PrepareForTarget(picture, fitOptions), options.dither);
    Epa2Logo256 logo;
    logo.width = fitted.width;
    logo.height = fitted.height;
    logo.pixels = fitted.indices;
    for (std::size_t i = 0; i < fitted.levels.size(); ++i) {
      for (int c = 0; c < 3; ++c) logo.levels[i][c] = fitted.levels[i][static_cast<std::size_t>(c)];
    }
    if (!Save(output, toBitmap ? WriteBitmap8(logo) : WriteEpa2Logo256(logo))) return kRefused;
    std::printf("%s: %d x %d -> %s: %s, 256 colours, %d x %d\n", FileNameOf(input).c_str(), picture.width,
                picture.height, FileNameOf(output).c_str(), toBitmap ? "8-bit bitmap" : "EPA 2.0", logo.width,
                logo.height);
    return kSuccess;
  }
  const fit::IndexedPicture fitted = fit::FitPicture(picture, fitOptions);
  MemoryStream out;
  if (!fit::WriteFitted(fitted, fitOptions.target, toBitmap ? fit::OutputFormat::Bitmap : fit::OutputFormat::Epa,
                        out, error)) {
    PrintBoxText(error);
    return kRefused;
  }
  if (!Save(output, out)) return kRefused;
  std::printf("%s: %d x %d -> %s: %s, %d x %d\n", FileNameOf(input).c_str(), picture.width, picture.height,
              FileNameOf(output).c_str(),
              toBitmap ? (fitOptions.target == fit::Target::Epa1 ? "4-bit bitmap for EPA 1.0" : "4-bit bitmap")
                       : (fitOptions.target == fit::Target::Epa1 ? "EPA 1.0" : "EPA 2.0"),
              fitted.width, fitted.height);
  return kSuccess;
}

int Preview(const Options& options) {
  const std::string& path = options.files[0];
  const std::string& output = options.files[1];
  const fit::LogoSlot slot = options.fullScreen ? fit::LogoSlot::FullScreen : fit::LogoSlot::Post;
  fit::BootScreen screen;
  if (!options.bios.empty() && !ReadBiosScreen(options.bios, screen)) return kRefused;
  const bool bitmap = IsBitmapFile(path);
  // An EPA file as it stands, for the shapes only firmware holds; when it
  // cannot be read, OpenEpa says so.
  MemoryStream file;
  if (!bitmap) file.LoadFromFile(path);
  if (IsEpa2With256Colours(file.Data(), file.Size())) {
    const fit::Rendering shown = fit::RenderEpa2With256Colours(file.Data(), file.Size(), options.screen);
    std::printf("\"%s\" is an EPA 2.0 logo of 256 colours%s%s\n", FileNameOf(path).c_str(),
                options.screen ? "; drawn at the top left of the screen, where a full-screen logo goes (no board "
                                 "measured draws one yet)"
                               : "",
                options.markCells ? "; no blocks marked: EPA 1.0 cannot hold it" : "");
    MemoryStream out;
    return fit::EncodePng(shown.image, out) && Save(output, out) ? kSuccess : kRefused;
  }
  ConsoleHost host(options.yes);
  fit::LogoKind kind = fit::LogoKind::Bitmap;
  if (bitmap) {
    if (!OpenBmp(path, host)) return kRefused;
  } else {
    std::size_t fileSize = 0;
    if (!OpenEpa(path, host, fileSize, EpaShapes::AsFirmwareHoldsThem)) return kRefused;
    kind = workspace.epaVersion == "1.0" ? fit::LogoKind::Epa1 : fit::LogoKind::Epa2;
    // Without a palette block the BIOS leaves the VGA's own colours, which
    // no build's colour rules touch.
    if (kind == fit::LogoKind::Epa2 && !Epa2FileHasPalette(file.Data(), file.Size())) {
      screen = fit::WithStandardColours(screen);
    }
  }
  const std::int32_t width = workspace.bmpImage.info.biWidth;
  const std::int32_t height = workspace.bmpImage.info.biHeight;
  // The picture alone shows the colours of the slot asked for; without one,
  // of the slot its size suggests.
  const fit::LogoSlot colourSlot = options.fullScreen || options.screen ? slot : fit::SlotForSize(width, height);
  fit::Rendering rendering = options.screen ? fit::RenderBootScreen(kind, slot, screen)
                                            : fit::RenderLogo(kind, colourSlot, screen);
  if (options.screen) {
    for (const std::string& line : ScreenNotes(path, kind == fit::LogoKind::Epa1, width, height, slot, screen,
                                               !options.bios.empty())) {
      std::printf("%s\n", line.c_str());
    }
  }
  if (options.markCells) {
    if (width > 136 || height > 126) {
      std::printf("no blocks marked: \"%s\" is %d x %d, larger than EPA 1.0 holds\n", FileNameOf(path).c_str(),
                  static_cast<int>(width), static_cast<int>(height));
    } else {
      const int bad = fit::MarkBadCells(rendering);
      std::printf("%d block%s marked that EPA 1.0 cannot hold\n", bad, bad == 1 ? "" : "s");
    }
  }
  MemoryStream out;
  if (!fit::EncodePng(rendering.image, out)) {
    PrintRefusal(path, "its picture is empty; there is nothing to show");
    return kRefused;
  }
  return Save(output, out) ? kSuccess : kRefused;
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
    std::string error = ParseOptions(argc, argv, 2, kOptYes | kOptTo | kOptKeepPalette | kOptColours | kOptDither, options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 2) return UsageError("convert takes an INPUT and an OUTPUT file");
    return Convert(options);
  }
  if (command == "info") {
    std::string error = ParseOptions(argc, argv, 2, kOptYes, options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 1) return UsageError("info takes one FILE");
    return Info(options);
  }
  if (command == "check") {
    std::string error = ParseOptions(argc, argv, 2, kOptYes | kOptTo, options);
    if (!error.empty()) return UsageError(error);
    if (options.to != "1.0") return UsageError("check needs --to 1.0: only EPA 1.0 has a rule for blocks");
    if (options.files.size() != 1) return UsageError("check takes one FILE");
    return Check(options);
  }
  if (command == "fit") {
    std::string error =
        ParseOptions(argc, argv, 2, kOptTo | kOptDither | kOptSize | kOptBackground | kOptColours, options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 2) return UsageError("fit takes an INPUT picture and an OUTPUT file");
    return Fit(options);
  }
  if (command == "preview") {
    std::string error =
        ParseOptions(argc, argv, 2, kOptYes | kOptScreen | kOptMarkCells | kOptFullScreen | kOptBios, options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 2) return UsageError("preview takes a FILE and an OUT.png file");
    return Preview(options);
  }
  if (command == "bios") return RunBios(argc, argv);
  return UsageError("unknown command \"" + command + "\"");
}

}  // namespace vexillor::cli
