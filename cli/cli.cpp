/*
 * Runs the command-line converter: Run takes the command word, parses the rest against the options
 * that command allows, checks the number of files and calls one handler, whose result becomes the
 * exit status. Most handlers open a file into the shared workspace through a console host that
 * answers the questions, convert or render what lies there, and save it. Since each step works on
 * what the last one left in the workspace, the order open, convert, replace the palette, save has
 * to be kept. Logos of 256 colours are read into an Epa2Logo256 or rendered straight from the
 * file's bytes instead.
 */
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/json.h"
#include "cli/fit_for_bios.h"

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

// Printed by --help with fputs, so a percent sign here would need no doubling. The literals join
// into one string, so each line has to bring its own \n. The limits quoted here are also tested in
// code and have to change together with it: 136 x 126 in Check and Preview, 640 x 480 in
// ConvertWith256Colours, the command and option names in Run.
constexpr char kUsageText[] =
    "Usage:\n"
    "  vexillor-cli convert [--to 1.0|2.0] [--colours 16|256] [--keep-palette]\n"
    "                       [--dither none|diffusion] [--yes] INPUT OUTPUT\n"
    "  vexillor-cli info [--yes] [--json] FILE\n"
    "  vexillor-cli check --to 1.0 [--yes] FILE\n"
    "  vexillor-cli fit [--bios IMAGE [--full-screen]] [--to 1.0|2.0]\n"
    "                   [--colours 16|256] [--dither none|diffusion] [--size WxH]\n"
    "                   [--background COLOUR] INPUT OUTPUT\n"
    "  vexillor-cli preview [--screen] [--full-screen] [--bios IMAGE] [--mark-cells]\n"
    "                       [--yes] [--json] FILE OUT.png\n"
    "  vexillor-cli bios list [--json] IMAGE\n"
    "  vexillor-cli bios extract [--full-screen | --module OFFSET] IMAGE OUTPUT\n"
    "  vexillor-cli bios replace [--full-screen | --module OFFSET] [--to 1.0|2.0] [--yes]\n"
    "                            [--keep-logo FILE] [--dither none|diffusion]\n"
    "                            [--background COLOUR] IMAGE LOGO OUTPUT\n"
    "  vexillor-cli --help | --version\n"
    "\n"
    "Converts Award BIOS boot logos between Windows bitmaps (.bmp), EPA 1.0 and\n"
    "EPA 2.0. A file whose extension is .BMP in any letter case is a bitmap; every\n"
    "other file is an EPA file, its version told by its first four bytes. A file\n"
    "named .bmp that starts with \"AWBM\" is an EPA 2.0 logo and is read as one.\n"
    "\n"
    "Your picture on your PC's boot screen, in one command (IMAGE is never\n"
    "written; the new image is checked before it is):\n"
    "  vexillor-cli bios replace board.bin photo.png new.bin\n"
    "\n"
    "  convert   bitmap -> EPA (2.0 unless --to 1.0), EPA -> bitmap (4-bit, the 16\n"
    "            standard colours), or EPA -> EPA (--to names the other version to\n"
    "            convert, otherwise the picture is saved again in its own version).\n"
    "            An EPA 2.0 logo of 256 colours converts to an 8-bit bitmap and\n"
    "            back (--colours 256) exactly, the palette's 64 levels kept;\n"
    "            without --colours an 8-bit bitmap is refused, as in the window.\n"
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
    "            With --bios IMAGE: the logo that BIOS shows in its POST-screen\n"
    "            slot (--full-screen: its full-screen slot), in the version, size\n"
    "            and depth of the logo the image holds there (where it holds none,\n"
    "            what its code draws), the picture in the part of it that shows,\n"
    "            and in the colours that build really shows: no palette entry it\n"
    "            shows as another (colour 15 always white, colour 6 in colour\n"
    "            4's entry). --to, --size and --colours still win, with a note\n"
    "            where they go against that BIOS.\n"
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
    "                full-screen one) as OUTPUT: a picture (PNG, JPEG, GIF, TGA,\n"
    "                a bitmap of any other depth) fitted for that slot as fit\n"
    "                --bios fits it, an EPA file as it is, a bitmap of 16 colours\n"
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
    "            of 256, exactly, and reads an 8-bit bitmap as a logo of 256; 16\n"
    "            reduces a logo of 256 colours as fit reduces a picture (--dither\n"
    "            applies), with a note. The default is 16.\n"
    "  --dither none|diffusion\n"
    "            fit, bios replace: map pixels to the nearest colour (none, the\n"
    "            default) or spread each pixel's error to its neighbours (diffusion).\n"
    "  --size WxH\n"
    "            fit: exactly this size, the picture scaled into it and centred\n"
    "            on the background (EPA 1.0: 136x84, 136x98, 136x112 or 136x126).\n"
    "  --background COLOUR\n"
    "            fit, bios replace: #RRGGBB or a standard colour name (black, white,\n"
    "            navy, ...); default black.\n"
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
    "  --keep-logo FILE\n"
    "            bios replace: also write the logo fitted from the picture (an EPA\n"
    "            file) to FILE, once the new image is written.\n"
    "  --bios IMAGE\n"
    "            fit: make the logo for the BIOS in IMAGE (see fit above).\n"
    "            preview: the boot screen of the BIOS in IMAGE, as its own code\n"
    "            tells: the corner's x, a full-screen logo repeated or centred,\n"
    "            the rows it draws, its colours 6 and 15, and whether it draws\n"
    "            that logo at all; what it could not tell is said and assumed.\n"
    "  --full-screen\n"
    "            preview: FILE as the full-screen logo. fit --bios: a logo for\n"
    "            the full-screen slot. bios: the full-screen logo module (type\n"
    "            4000) instead of the POST screen's (4002).\n"
    "  --mark-cells\n"
    "            preview: outline in orange the 8 x 14 blocks EPA 1.0 cannot hold.\n"
    "  --json    info, bios list, preview --screen: what the command found as one\n"
    "            JSON object on standard output in place of its text (the manual\n"
    "            page lists the keys); messages still go to standard error.\n"
    "  --yes     answers Yes to the questions about a doubtful file (non-standard\n"
    "            bitmap size, damaged EPA 1.0 header); without it they are No.\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success, 1 input refused or\n"
    "conversion failed, 2 usage error. OUTPUT is replaced only when complete.\n";

// Builds one label line: Dimension("Height : ", 480) gives "Height : 480 pixels". The label brings
// its own spacing and colon.
std::string Dimension(const char* label, std::int32_t value) {
  return label + std::to_string(value) + " pixels";
}


// BMP->EPA on the opened bitmap, read again from its file image. The window
// then renders the EPA picture for its panel; the console has no panel, and the
// file is written from the EPA record, so no rendering is made here.
bool BmpToEpa(const std::string& version, ConsoleHost& host) {
  // On failure the workspace's unsaved flag is left as it was, and the caller returns kRefused
  // without saving.
  if (!PackBitmapAsEpa(version, host)) return false;
  workspace.epaUnsaved = true;
  return true;
}

// EPA->BMP: the bitmap is the 4-bit rendering of the EPA picture.
void EpaToBmp(ConsoleHost& host) {
  // Merely a notice: a picture too large for EPA 1.0 still becomes a bitmap. EpaToEpa makes the
  // same test but stops there, because its target is EPA 1.0 itself.
  if (EpaTooLargeForEpa1()) host.ShowMessage(messages::kImageNoEpa1, MessageKind::Information, kButtonOk);
  // The stream is emptied first so that nothing of an earlier bitmap stays in front of or behind
  // the new bytes. KeepLogoPalette may rewrite this stream afterwards, so it has to be called
  // after this function.
  workspace.bmpStream.Clear();
  workspace.bmpStream.Write(workspace.epaStream.Data(), workspace.epaStream.Size());
  workspace.bmpUnsaved = true;
}

// EPA->EPA: into the other version.
bool EpaToEpa(ConsoleHost& host) {
  // The size matters in one direction alone: going from 2.0 to 1.0 can fail on it, while a 1.0
  // logo on its way to 2.0 skips the test.
  if (workspace.epaVersion == "2.0" && EpaTooLargeForEpa1()) {
    host.ShowMessage(messages::kCantConvertToEpa1, MessageKind::Information, kButtonOk);
    return false;
  }
  // The target is not passed but follows from the version in the workspace, so the caller has to
  // make sure first that the version asked for differs from the present one. Convert does so by
  // comparing options.to with workspace.epaVersion.
  if (!ConvertEpaToOtherVersion(host)) return false;
  workspace.epaUnsaved = true;
  return true;
}

// The bitmap of EPA->BMP again, its palette the colours the BIOS shows the
// logo in rather than the standard ones. The grid indices stay, so converting
// it back to EPA 2.0 writes this palette back into the very same entries.
void KeepLogoPalette() {
  // One colour per grid index, 0 to 15, filled from one of two sources and then copied into the
  // bitmap's palette by a single loop.
  RgbColor colors[16];
  if (workspace.epaVersion == "1.0") {
    // Index i is taken through MapColorIndex before the EGA table is read, because the pixels keep
    // their grid indices. Reading EgaPalette[i] directly would tie the pixels to the wrong entries
    // wherever the two orders differ.
    for (int i = 0; i < 16; ++i) colors[i] = EgaPalette[MapColorIndex(static_cast<unsigned>(i))];
  } else {
    Epa2ShownColors(colors);
  }
  // A bitmap palette entry is four bytes in the order blue, green, red, reserved, so the fields
  // are stored in reverse and the last byte is 0. A colour of red 255, green 128, blue 0 is stored
  // as 0, 128, 255, 0.
  for (int i = 0; i < 16; ++i) {
    workspace.bmpImage.palette[i][0] = colors[i].blue;
    workspace.bmpImage.palette[i][1] = colors[i].green;
    workspace.bmpImage.palette[i][2] = colors[i].red;
    workspace.bmpImage.palette[i][3] = 0;
  }
  // EpaToBmp has already filled this stream with the bitmap in its standard colours. It is cleared
  // and written anew from the changed palette; without this the saved file would still hold the
  // old colours.
  workspace.bmpStream.Clear();
  WriteBmpFileImage(workspace.bmpStream);
}

// A 16-colour logo or bitmap as a 256-colour logo: its pixels' indices and the
// colours it is shown in (an EPA 2.0 logo's own palette as the BIOS reads it,
// EPA 1.0's EGA colours, a bitmap's palette). False when the converter refuses it.
bool Read16AsLogo256(const std::string& path, bool bitmap, bool yes, Epa2Logo256& logo) {
  // This host lives for the one read. Any question about a doubtful file is answered from the yes
  // argument, as in the plain 16-colour conversions.
  ConsoleHost host(yes);
  if (bitmap) {
    if (!OpenBmp(path, host)) return false;
  } else {
    std::size_t fileSize = 0;
    if (!OpenEpa(path, host, fileSize)) return false;
    // The order counts: EpaToBmp prepares the bitmap side of the workspace, KeepLogoPalette then
    // puts the shown colours into its palette, and only after that is the workspace taken as a
    // logo. A bitmap needs neither step, as its palette is already the one wanted.
    EpaToBmp(host);
    KeepLogoPalette();
  }
  // Written on success alone, so after a false result the caller's logo is as it was before the
  // call.
  logo = WorkspaceAsLogo256();
  return true;
}

// Conversions that involve 256 colours: a 256-colour logo in, an 8-bit bitmap
// read with --colours 256, or --colours 256 asked for. Their pixels and palette
// are kept exactly; --colours 16 reduces them as fit reduces a picture, with
// a note.
int ConvertWith256Colours(const Options& options, bool fromBitmap, bool toBitmap, bool in256) {
  // Convert calls this when the input has 256 colours or --colours 256 was given. So when in256 is
  // false, options.colours is 256, and the reduction to 16 below is reached with a 256-colour
  // input alone.
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  // Tested before the input is loaded, as no content could make this conversion possible. The two
  // texts differ because a 256-colour input has a way round through a 16-colour EPA 2.0 logo,
  // while a 16-colour input was merely asked for too many colours.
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
    // Filled by the bitmap reader alone. The EPA reader gives no reason, so an empty text is
    // replaced by a general one in the refusal below.
    std::string why;
    if (fromBitmap ? !ReadBitmap8(file.Data(), file.Size(), logo, why) : !ReadEpa2Logo256(file.Data(), file.Size(), logo)) {
      PrintRefusal(input, why.empty() ? "is not a 256-colour logo" : why);
      return kRefused;
    }
  } else if (!Read16AsLogo256(input, fromBitmap, options.yes, logo)) {
    return kRefused;
  }

  if (options.colours == 16) {
    // The bound belongs to the 16-colour form, so it is tested inside this branch: an 800 x 600
    // logo is refused here, yet the same file goes through unchanged when no reduction is asked
    // for.
    if (logo.width > kMaxWidth || logo.height > kMaxHeight) {
      PrintRefusal(input, "is " + std::to_string(logo.width) + " x " + std::to_string(logo.height) +
                              "; a logo of 16 colours holds at most 640 x 480 (fit --size makes a smaller one)");
      return kRefused;
    }
    // The quantizer takes plain colours rather than indices, so each pixel is looked up in the
    // logo's palette and spread to three bytes. A 640 x 480 logo has 307,200 indices and becomes
    // 921,600 bytes, reserved at once to spare the vector from growing.
    fit::RgbPicture picture;
    picture.width = logo.width;
    picture.height = logo.height;
    picture.pixels.reserve(logo.pixels.size() * 3);
    for (std::uint8_t index : logo.pixels) {
      // The palette holds levels as the VGA's DAC takes them, not 8-bit colour values, so each one
      // goes through VgaDacLevel first. The three channels keep their order, which the picture's
      // pixel layout relies on.
      for (int c = 0; c < 3; ++c) picture.pixels.push_back(VgaDacLevel(logo.levels[index][c]));
    }
    const fit::IndexedPicture reduced = fit::QuantizeEpa2(picture, options.dither);
    MemoryStream out;
    std::string error;
    // The logo is built whole in memory before anything touches the output path, so a failure here
    // leaves an existing output file alone. The target stays EPA 2.0 for both formats; the
    // output's extension merely selects the wrapping.
    if (!fit::WriteFitted(reduced, fit::Target::Epa2, toBitmap ? fit::OutputFormat::Bitmap : fit::OutputFormat::Epa, out,
                          error)) {
      PrintRefusal(input, error);
      return kRefused;
    }
    // Sent to standard error, and only once the reduced logo has been built, so a refused input
    // does not also claim to have been reduced.
    std::fprintf(stderr, "vexillor-cli: note: \"%s\" has 256 colours; reduced to 16 as fit reduces a picture\n",
                 FileNameOf(input).c_str());
    return Save(output, out) ? kSuccess : kRefused;
  }
  // No quantizing on this path: indices and palette levels go into the output as they were read,
  // which is what makes the conversion exact in both directions.
  return Save(output, toBitmap ? WriteBitmap8(logo) : WriteEpa2Logo256(logo)) ? kSuccess : kRefused;
}

// Chooses the route from the kinds of the two files. Option clashes are turned down first as usage
// errors, then anything with 256 colours is handed to ConvertWith256Colours, and what is left has
// 16 colours or fewer and goes through the workspace.
int Convert(const Options& options) {
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  // The two tests differ on purpose: the input exists and is judged as a file, so a .bmp that
  // starts with "AWBM" can count as EPA, while the output may not exist yet and is judged by its
  // path.
  const bool fromBitmap = IsBitmapFile(input);
  const bool toBitmap = IsBitmapPath(output);
  if (fromBitmap && toBitmap) return UsageError("both files are bitmaps; one of them must be an EPA file");
  if (toBitmap && !options.to.empty()) return UsageError("--to names an EPA version; the output is a bitmap");
  // Of the four combinations of input and output, EPA to bitmap alone has a palette to keep, so a
  // bitmap input or an EPA output is an error here.
  if (options.keepPalette && (fromBitmap || !toBitmap)) {
    return UsageError("--keep-palette is for an EPA file converted to a bitmap");
  }

  // An 8-bit bitmap is read as the 256-colour logo it may hold only with
  // --colours 256; otherwise it is refused as the window refuses it.
  const bool in256 = fromBitmap ? options.colours == 256 && IsBitmap8File(input) : Is256ColourLogo(input);
  if (in256 || options.colours == 256) return ConvertWith256Colours(options, fromBitmap, toBitmap, in256);
  ConsoleHost host(options.yes);
  if (fromBitmap) {
    if (!OpenBmp(input, host)) return kRefused;
    // Without --to a bitmap becomes EPA 2.0.
    const std::string version = options.to.empty() ? "2.0" : options.to;
    // The host is asked after OpenBmp has run with it, since the answer depends on the bitmap now
    // open. The message prints the size from the workspace for the same reason.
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
    // Has to stand between EpaToBmp and Save: it replaces the stream the one has written and the
    // other is about to store.
    if (options.keepPalette) KeepLogoPalette();
    return Save(output, workspace.bmpStream) ? kSuccess : kRefused;
  }
  // When --to is missing or names the version the file already has, no conversion is made and the
  // picture is saved again in its own version. Without the comparison, --to 2.0 on a 2.0 logo
  // would turn it into 1.0.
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
    // A message counts as a question when it offers both Yes and No, so one with just an OK button
    // does not set the flag. Once set it stays set, so one Yes among several questions is enough
    // for ReadAnyway.
    if ((buttons & kButtonYes) && (buttons & kButtonNo) && answer == MessageResult::Yes) readAnyway_ = true;
    return answer;
  }
  bool ReadAnyway() const { return readAnyway_; }

 private:
  bool readAnyway_ = false;
};

// What `info` tells of a file: what the window's labels show, and notes on
// the shapes only firmware holds and on damage. Found once, then printed as
// the label lines or, with --json, as one object.
struct FileFacts {
  std::string version;  // "1.0" or "2.0"; "" for a bitmap
  int width = 0, height = 0;
  // 16 by default; Info sets 2 for a 1-bit bitmap and 256 for a 256-colour logo.
  int colours = 16;
  std::size_t fileSize = 0;
  std::vector<std::string> notes;
  // Not set together with shortEpa1: Info treats the short form as a shape of its own, not as
  // damage.
  bool damaged = false;
  bool shortEpa1 = false;  // EPA 1.0 of fewer than 6 rows of cells
  bool noPalette = false;  // EPA 2.0 without its palette block
};

void PrintFacts(const std::string& path, const FileFacts& facts, bool json) {
  if (json) {
    // The notes go into the object as a plain array, without the "Note : " prefix that the text
    // form puts before each of them. A file without notes gives an empty array, so the key is
    // present either way.
    Json notes = Json::Array();
    for (const std::string& note : facts.notes) notes.Push(note);
    PrintJson(Json::Object()
                  .Set("file", FileNameOf(path))
                  .Set("format", facts.version.empty() ? "bitmap" : "epa")
                  .Set("version", Json::TextOrNull(facts.version))
                  .Set("width", facts.width)
                  .Set("height", facts.height)
                  .Set("colours", facts.colours)
                  .Set("fileSize", facts.fileSize)
                  .Set("damaged", facts.damaged)
                  .Set("notes", notes)
                  .Set("shortEpa1", facts.shortEpa1)
                  .Set("noPalette", facts.noPalette));
    return;
  }
  // The space before "Width" makes its colon stand under that of "Height", so it is part of the
  // layout. All lines are gathered first and printed by the one loop at the end.
  std::vector<std::string> lines = {Dimension(" Width : ", facts.width), Dimension("Height : ", facts.height)};
  if (facts.version.empty()) {
    // Reached for bitmaps, which Info gives 2 or 16 colours. The wording and spacing follow the
    // window's label, so they are best left alone even where they differ from the other lines.
    lines.push_back(facts.colours == 2 ? "No. colors : 2(1-bit color)" : "No. colors : 16(4-bit color)");
  } else {
    lines.push_back("Version : " + facts.version + (facts.colours == 256 ? ", 256 colours" : ""));
  }
  lines.push_back("File size : " + std::to_string(facts.fileSize) + " bytes");
  for (const std::string& note : facts.notes) lines.push_back("Note : " + note);
  lines.push_back("Loaded :" + FileNameOf(path));
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

// Gathers the facts along one of three routes and prints them in one place. Bitmaps are opened
// into the workspace, 256-colour EPA logos are read from their header bytes without it, and other
// EPA files are opened there with the firmware's shapes allowed.
int Info(const Options& options) {
  const std::string& path = options.files[0];
  InfoHost host(options.yes);
  FileFacts facts;
  const bool bitmap = IsBitmapFile(path);
  // An EPA file as it stands, for the shapes only firmware holds; when it
  // cannot be read, OpenEpa says so.
  MemoryStream file;
  if (!bitmap) file.LoadFromFile(path);
  if (bitmap) {
    if (!OpenBmp(path, host)) return kRefused;
    const BmpInfoHeader& info = workspace.bmpImage.info;
    facts.width = info.biWidth;
    facts.height = info.biHeight;
    facts.colours = info.biBitCount == 1 ? 2 : 16;
    facts.fileSize = workspace.bmpStream.Size();
  } else if (IsEpa2With256Colours(file.Data(), file.Size())) {
    const std::uint8_t* header = file.Data();
    facts.version = "2.0";
    // Width and height are 16-bit values with the low byte first, put together by hand so that
    // neither alignment nor the machine's byte order matters. Bytes 0x80 0x02 give 128 + 2 * 256 =
    // 640.
    facts.width = header[4] | (header[5] << 8);
    facts.height = header[6] | (header[7] << 8);
    facts.colours = 256;
    facts.fileSize = file.Size();
  } else {
    // Opening an EPA file also fills in the bitmap header of its picture, which is why the size
    // below comes from workspace.bmpImage just as it does for a bitmap. The file size is returned
    // through the third argument.
    if (!OpenEpa(path, host, facts.fileSize, EpaShapes::AsFirmwareHoldsThem)) return kRefused;
    const BmpInfoHeader& info = workspace.bmpImage.info;
    facts.version = workspace.epaVersion;
    facts.width = info.biWidth;
    facts.height = info.biHeight;
    // Asked of version 2.0 alone, so an EPA 1.0 logo is not reported as lacking a palette.
    facts.noPalette = facts.version == "2.0" && !Epa2FileHasPalette(file.Data(), file.Size());
    // The shapes firmware holds that a logo file of the window never has.
    const std::size_t cells = ShortEpa1CellBytes(file.Data(), file.Size());
    facts.shortEpa1 = cells != 0;
    // The short form is ruled out first. Otherwise a file is damaged when a question had to be
    // answered Yes to read it, or when its picture is not complete; the file is examined by
    // HoldsWholePicture only if no such Yes was given.
    facts.damaged = !facts.shortEpa1 && (host.ReadAnyway() || !HoldsWholePicture(path));
    // At most one of these notes is added, in order of weight: a damaged file that also lacks its
    // palette gets the damage note alone, while the noPalette field still tells the rest in the
    // JSON form.
    if (facts.shortEpa1) {
      facts.notes.push_back("17 x " + std::to_string(workspace.epa1Image.cellsDown) +
                            " cells, fewer rows than a logo file has (as firmware holds it); " +
                            std::to_string(file.Size() - cells) + " bytes after them, kept as they are");
    } else if (facts.damaged) {
      // Said plainly: such a file is never put into a BIOS image.
      facts.notes.push_back(std::string("damaged: ") +
                            (host.ReadAnyway() ? "read only as the converter reads a damaged file"
                                               : "the file ends inside its picture or its palette") +
                            "; never put into a BIOS image");
    } else if (facts.noPalette) {
      facts.notes.push_back("no palette block; shown in the 16 standard colours, as the BIOS draws it");
    }
  }
  PrintFacts(path, facts, options.json);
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
  // Each branch carries its own negation, so the condition is true when the opener that was used
  // has failed. The firmware's short shapes are not asked for here, unlike in Info and Preview.
  if (bitmap ? !OpenBmp(path, host) : !OpenEpa(path, host, fileSize)) return kRefused;
  const std::int32_t width = workspace.bmpImage.info.biWidth;
  const std::int32_t height = workspace.bmpImage.info.biHeight;
  // 136 x 126 is 17 columns of 8 pixels by 9 rows of 14. A larger picture cannot be an EPA 1.0
  // logo whatever its colours, so it is refused before its blocks are examined.
  if (width > 136 || height > 126) {
    std::fprintf(stderr, "vexillor-cli: EPA 1.0 holds at most 136 x 126 pixels; \"%s\" has %d x %d\n",
                 FileNameOf(path).c_str(), static_cast<int>(width), static_cast<int>(height));
    return kRefused;
  }
  const std::vector<Epa1CellProblem> problems = FindEpa1CellProblems();
  for (const Epa1CellProblem& p : problems) {
    std::string colors;
    // The separator goes before each name but the first, giving for instance "red, blue". The mask
    // keeps the index within 0 to 15, so the table of names is not read past its 16 entries.
    for (int index : p.colors) colors += (colors.empty() ? "" : ", ") + std::string(kColorNames[index & 15]);
    std::printf("block [%d,%d]: %s: %s\n", p.column, p.row,
                p.moreThanTwoColors ? "more than two colors" : "two bright colors", colors.c_str());
  }
  if (problems.empty()) {
    std::printf("every block of \"%s\" fits EPA 1.0\n", FileNameOf(path).c_str());
    return kSuccess;
  }
  // Singular and plural are settled by two endings: one problem gives "1 block of ... does not
  // fit", three give "3 blocks of ... do not fit".
  std::printf("%zu block%s of \"%s\" do%s not fit EPA 1.0\n", problems.size(), problems.size() == 1 ? "" : "s",
              FileNameOf(path).c_str(), problems.size() == 1 ? "es" : "");
  return kRefused;
}

// Where a logo stands on its screen (fit::PlaceLogo), as --json prints it.
Json PlacementJson(const fit::Placement& at) {
  // Each copy becomes a two-element array, left before top, so a logo drawn once at 480, 16 is
  // printed as [[480,16]].
  Json copies = Json::Array();
  for (const auto& [left, top] : at.copies) copies.Push(Json::Array().Push(left).Push(top));
  return Json::Object()
      .Set("screenWidth", at.screenWidth)
      .Set("screenHeight", at.screenHeight)
      .Set("copies", copies)
      .Set("clipWidth", at.clipWidth)
      .Set("clipHeight", at.clipHeight);
}

// What `preview --screen --json` prints first: the file, the slot, the logo
// (its format, version, size and colours) and the screen it is drawn on.
Json PreviewJson(const Options& options, const char* slot, const std::string& version, int width, int height,
                 int colours, const fit::BootScreen& screen) {
  // Returns the object unfinished: Preview adds the keys that depend on the drawing, and the notes
  // last. A missing version or BIOS image is written as null rather than left out, so a reader
  // finds the same keys each time.
  return Json::Object()
      .Set("file", FileNameOf(options.files[0]))
      .Set("slot", slot)
      .Set("logo", Json::Object()
                       .Set("format", version.empty() ? "bitmap" : "epa")
                       .Set("version", Json::TextOrNull(version))
                       .Set("width", width)
                       .Set("height", height)
                       .Set("colours", colours))
      .Set("bios", options.bios.empty() ? Json() : Json(FileNameOf(options.bios)))
      .Set("screen", ScreenJson(screen));
}

// Draws the file as a picture and saves it as PNG. 256-colour logos take a short route of their
// own and return early; everything else is opened into the workspace and rendered from there. The
// text form prints its notes before the file is written, the JSON form prints its object after.
int Preview(const Options& options) {
  const std::string& path = options.files[0];
  const std::string& output = options.files[1];
  const fit::LogoSlot slot = options.fullScreen ? fit::LogoSlot::FullScreen : fit::LogoSlot::Post;
  fit::BootScreen screen;
  // Read first, so that an unusable BIOS image ends the command before the logo is opened or any
  // question is asked. Without --bios the screen keeps its default values.
  if (!options.bios.empty() && !ReadBiosScreen(options.bios, screen)) return kRefused;
  const bool bitmap = IsBitmapFile(path);
  // An EPA file as it stands, for the shapes only firmware holds; when it
  // cannot be read, OpenEpa says so.
  MemoryStream file;
  if (!bitmap) file.LoadFromFile(path);
  // What is printed beside the picture: the lines of text before it is
  // written, or with --json, once it is written, one object that holds them.
  std::vector<std::string> notes;
  Json json;
  // For a bitmap nothing was loaded, so the stream is empty and the test is expected to fail,
  // leaving the file to the code further down.
  if (IsEpa2With256Colours(file.Data(), file.Size())) {
    const fit::Rendering shown = fit::RenderEpa2With256Colours(file.Data(), file.Size(), options.screen);
    notes.push_back("\"" + FileNameOf(path) + "\" is an EPA 2.0 logo of 256 colours" +
                    (options.screen ? "; drawn at the top left of the screen, where a full-screen logo goes (no board "
                                      "measured draws one yet)"
                                    : "") +
                    (options.markCells ? "; no blocks marked: EPA 1.0 cannot hold it" : ""));
    if (options.json) {
      const int width = file.Data()[4] | (file.Data()[5] << 8), height = file.Data()[6] | (file.Data()[7] << 8);
      // Made by hand instead of through fit::PlaceLogo: one copy at 0, 0, with the clip set to the
      // whole rendered image. Run lets --json through only with --screen, so that image is the
      // screen.
      fit::Placement at;
      at.screenWidth = at.clipWidth = shown.image.width;
      at.screenHeight = at.clipHeight = shown.image.height;
      at.copies = {{0, 0}};
      json = PreviewJson(options, "fullScreen", "2.0", width, height, 256, screen);
      // "drawn" is "unknown" and has no reason beside it, in keeping with the note that no
      // measured board draws such a logo. The slot above is given as fullScreen whether or not
      // --full-screen was passed.
      json.Set("drawn", "unknown")
          .Set("notDrawnWhy", nullptr)
          .Set("placement", PlacementJson(at))
          .Set("shown", Json::Object().Set("width", width).Set("height", height).Set("copies", 1))
          .Set("cut", false);
      // The key is present just when --mark-cells was given, and is 0 here because no block is
      // examined. The 16-colour route below follows the same rule.
      if (options.markCells) json.Set("markedCells", 0);
    } else {
      for (const std::string& line : notes) std::printf("%s\n", line.c_str());
    }
    MemoryStream out;
    // The PNG is encoded in memory before Save is called, so a failed encoding does not touch the
    // output file. The JSON object follows only after both have succeeded, and so also tells that
    // the picture was written.
    if (!fit::EncodePng(shown.image, out) || !Save(output, out)) return kRefused;
    if (options.json) {
      Json lines = Json::Array();
      for (const std::string& line : notes) lines.Push(line);
      PrintJson(json.Set("notes", lines));
    }
    return kSuccess;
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
      // Has to happen before the rendering below, which takes its colours from screen. The changed
      // screen is also the one the notes and the JSON describe.
      screen = fit::WithStandardColours(screen);
    }
  }
  const std::int32_t width = workspace.bmpImage.info.biWidth;
  const std::int32_t height = workspace.bmpImage.info.biHeight;
  const bool epa1 = kind == fit::LogoKind::Epa1;
  // The picture alone shows the colours of the slot asked for; without one,
  // of the slot its size suggests.
  const fit::LogoSlot colourSlot = options.fullScreen || options.screen ? slot : fit::SlotForSize(width, height);
  // Kept modifiable, because MarkBadCells draws its outlines into it before it is encoded.
  fit::Rendering rendering = options.screen ? fit::RenderBootScreen(kind, slot, screen)
                                            : fit::RenderLogo(kind, colourSlot, screen);
  if (options.screen) {
    // Assigning rather than appending loses nothing: the notes are still empty here, as the
    // 256-colour route, which adds its own, has returned.
    notes = ScreenNotes(path, epa1, width, height, slot, screen, !options.bios.empty());
  }
  if (options.json) {
    // A bitmap is drawn as the EPA 2.0 logo it becomes.
    const fit::ShownPart part = fit::ShownOnScreen(epa1, width, height, slot, screen);
    // The version is left empty for a bitmap on purpose, as PreviewJson reads that as the format
    // "bitmap". Colours are 2 for a 1-bit bitmap and 16 for everything else on this route.
    json = PreviewJson(options, options.fullScreen ? "fullScreen" : "post", bitmap ? "" : workspace.epaVersion, width,
                       height, bitmap && workspace.bmpImage.info.biBitCount == 1 ? 2 : 16, screen);
    json.Set("drawn", DrawnName(screen.DrawnFor(epa1, slot)))
        .Set("notDrawnWhy", Json::TextOrNull(NotDrawnWhy(epa1, slot, screen)))
        .Set("placement", PlacementJson(fit::PlaceLogo(epa1, width, height, slot, screen)))
        .Set("shown", Json::Object().Set("width", part.width).Set("height", part.height).Set("copies", part.copies))
        .Set("cut", part.width < width || part.height < height);
  }
  if (options.markCells) {
    // Stays 0 for a picture too large for EPA 1.0, so markedCells 0 alone does not mean that the
    // logo would fit; the note added beside it tells the two cases apart.
    int bad = 0;
    if (width > 136 || height > 126) {
      notes.push_back("no blocks marked: \"" + FileNameOf(path) + "\" is " + std::to_string(width) + " x " +
                      std::to_string(height) + ", larger than EPA 1.0 holds");
    } else {
      // Both counts the blocks and changes the image, so it has to run before EncodePng. It also
      // comes before the notes are printed, as its count is one of them.
      bad = fit::MarkBadCells(rendering);
      notes.push_back(std::to_string(bad) + " block" + (bad == 1 ? "" : "s") + " marked that EPA 1.0 cannot hold");
    }
    if (options.json) json.Set("markedCells", bad);
  }
  // Printed once the screen and block notes are complete, but before encoding and saving, so these
  // lines can appear on standard output even when the command then fails.
  if (!options.json) {
    for (const std::string& line : notes) std::printf("%s\n", line.c_str());
  }
  MemoryStream out;
  // A failure here is reported as an empty picture, and the output path has not been touched yet.
  if (!fit::EncodePng(rendering.image, out)) {
    PrintRefusal(path, "its picture is empty; there is nothing to show");
    return kRefused;
  }
  if (!Save(output, out)) return kRefused;
  // The notes are added last because the list is complete only now, and nothing is printed when
  // saving has failed. Standard output then holds the one object and no text lines, so it can be
  // parsed as it stands.
  if (options.json) {
    Json lines = Json::Array();
    for (const std::string& line : notes) lines.Push(line);
    PrintJson(json.Set("notes", lines));
  }
  return kSuccess;
}

}  // namespace

// Each command follows the same steps: parse from index 2, past the program and command names,
// with a mask of the options it accepts, turn an error text into a usage error, check the number
// of files, then call the handler. A new option has to be added to the mask of each command that
// takes it.
int Run(int argc, char** argv) {
  // Has to stand before argv[1] is read, since without arguments there is no string there to build
  // the command from.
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
    // ParseOptions returns an empty text on success, so the text itself is the flag. The options
    // given are not to be used when it is not empty.
    std::string error = ParseOptions(argc, argv, 2, kOptYes | kOptTo | kOptKeepPalette | kOptColours | kOptDither, options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 2) return UsageError("convert takes an INPUT and an OUTPUT file");
    return Convert(options);
  }
  if (command == "info") {
    std::string error = ParseOptions(argc, argv, 2, kOptYes | kOptJson, options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 1) return UsageError("info takes one FILE");
    return Info(options);
  }
  if (command == "check") {
    std::string error = ParseOptions(argc, argv, 2, kOptYes | kOptTo, options);
    if (!error.empty()) return UsageError(error);
    // --to is required although 1.0 is the one value accepted, so both a missing --to and --to 2.0
    // end here as usage errors.
    if (options.to != "1.0") return UsageError("check needs --to 1.0: only EPA 1.0 has a rule for blocks");
    if (options.files.size() != 1) return UsageError("check takes one FILE");
    return Check(options);
  }
  if (command == "fit") {
    std::string error = ParseOptions(argc, argv, 2,
                                     kOptTo | kOptDither | kOptSize | kOptBackground | kOptColours | kOptBios | kOptFullScreen,
                                     options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 2) return UsageError("fit takes an INPUT picture and an OUTPUT file");
    return FitCommand(options);
  }
  if (command == "preview") {
    std::string error =
        ParseOptions(argc, argv, 2, kOptYes | kOptScreen | kOptMarkCells | kOptFullScreen | kOptBios | kOptJson,
                     options);
    if (!error.empty()) return UsageError(error);
    // PreviewJson and the keys added to it describe a screen and a placement, which a picture
    // drawn alone does not have. Preview relies on this test and does not repeat it.
    if (options.json && !options.screen) return UsageError("--json describes the boot screen; add --screen");
    if (options.files.size() != 2) return UsageError("preview takes a FILE and an OUT.png file");
    return Preview(options);
  }
  // Gets the raw arguments, because the word after "bios" is a subcommand with options of its own;
  // the options object above stays unused on this path.
  if (command == "bios") return RunBios(argc, argv);
  return UsageError("unknown command \"" + command + "\"");
}

}  // namespace vexillor::cli
