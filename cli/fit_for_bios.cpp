// vexillor-cli fit, and the logo a picture becomes for one BIOS's slot.
#include "cli/fit_for_bios.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "codec/codec.h"
#include "codec/conversions.h"
#include "codec/epa2_256.h"
#include "codec/paths.h"
#include "fit/decode.h"
#include "fit/preview.h"
#include "fit/quantize.h"

namespace vexillor::cli {
namespace {

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// An EPA 1.0 logo is 6 to 9 rows of blocks; a height outside that becomes
// the nearest one it can have.
int Epa1Height(int height) {
  // Adding one less than the cell height makes the division round up, so a part row counts as a
  // whole one; the clamp then keeps 6 to 9 rows. With cells of 14 lines, 85 becomes 7 rows (98),
  // 60 becomes 6 (84) and 200 becomes 9 (126).
  const int rows = std::clamp((height + kEpa1CellHeight - 1) / kEpa1CellHeight, fit::kEpa1MinHeight / kEpa1CellHeight,
                              fit::kEpa1MaxHeight / kEpa1CellHeight);
  return rows * kEpa1CellHeight;
}

// Whether the BIOS would draw a logo of this version in the slot, as far as
// its image tells (a version it cannot tell of counts as drawn), and why not.
bool Draws(const SlotFacts& facts, bool epa1, std::string* why = nullptr) {
  // This test comes before the one on `modelled`, so it also rules out EPA 2.0 in a slot whose
  // screen is not modelled. KnowsEpa2::Unknown passes.
  if (!epa1 && facts.knowsEpa2 == KnowsEpa2::No) {
    if (why != nullptr) *why = "its system BIOS does not know EPA 2.0 logos (no \"AWBM\" in it)";
    return false;
  }
  if (!facts.modelled) return true;
  std::string reason;
  // Only a definite No counts against the logo; an answer of unknown is taken as drawn, so callers
  // do not warn on a guess.
  if (facts.screen.DrawnFor(epa1, facts.slot, &reason) != fit::Drawn::No) return true;
  // `why` is written only when the result is false, and it is given a general reason when DrawnFor
  // supplies none, so messages can put it in brackets unchecked.
  if (why != nullptr) *why = reason.empty() ? "this BIOS never draws it" : reason;
  return false;
}

std::string VersionOf(bool epa1) { return epa1 ? "1.0" : "2.0"; }

// The colours a 16-colour EPA 2.0 logo made by these rules has, in words.
std::string ColoursText(const SlotFit& made, const SlotFacts& facts) {
  if (made.colours256) return "256 colours";
  if (made.options.target == fit::Target::Epa1) return "two of the 16 EGA colours a block of 8 x 14, as the screen shows them";
  // Rules are set only for a modelled screen; without them the defaults of ScreenRules are
  // described, and the wording says "most BIOSes" instead of "this BIOS".
  const fit::ScreenRules rules = made.options.rules.value_or(fit::ScreenRules{});
  const std::string whose = facts.modelled ? "this BIOS" : "most BIOSes";
  // The case of both rules has to come first, or one of the single-rule tests below would catch
  // it. Of 16 entries, 15 is fixed white and 6 is lost, which leaves 14 free colours and white.
  if (rules.whiteFifteen && rules.sixShowsFour) {
    return "14 colours and white (" + whose + " shows colour 15 white and colour 6 in colour 4's palette entry, so " +
           "neither is given a colour of its own)";
  }
  if (rules.whiteFifteen) return "15 colours and white (" + whose + " shows colour 15 white whatever the palette says)";
  if (rules.sixShowsFour) {
    return "15 colours (" + whose + " shows colour 6 in colour 4's palette entry, so colour 6 is left unused)";
  }
  return "16 colours (" + whose + " shows every palette entry as it is)";
}

}  // namespace

// Works in stages that each overwrite the last: the slot's own version, size and depth, then the
// limits of EPA 1.0, then the person's options, and only then the FitOptions. Notes are worded
// from the values as they stand at that stage, so moving a stage changes both the logo and what is
// said about it.
SlotFit ChooseSlotFit(const SlotFacts& facts, const Options& options) {
  SlotFit made;
  const bool fullScreen = facts.slot == fit::LogoSlot::FullScreen;

  // What the BIOS asks for: the logo it holds there, in a version it draws.
  std::string version;
  // A width of 0 means that no size has to be kept, and the later steps test for it; the picture
  // then keeps its own shape inside a box.
  fit::Size size;
  bool colours256 = false;
  if (!facts.version.empty()) {
    version = facts.version;
    size = fit::Size{facts.width, facts.height};
    colours256 = facts.colours256;
    made.basis = facts.builtin ? "the version and size of the logo built into its system BIOS"
                               : "the version and size of the logo the image holds there";
    const bool epa1 = version == "1.0";
    // A full-screen logo is only ever drawn from EPA 2.0.
    if ((!Draws(facts, epa1) && Draws(facts, !epa1)) || (epa1 && fullScreen)) {
      // The text is built before `version` is switched, because it names the version the image
      // holds. The size is kept: a 136 x 84 EPA 1.0 logo becomes an EPA 2.0 logo of 136 x 84,
      // while a switch to 1.0 has its size adjusted further down.
      made.basis = "the image holds an EPA " + version + " logo there, which this BIOS does not draw; it draws EPA " +
                   VersionOf(!epa1);
      version = VersionOf(!epa1);
      colours256 = false;
    }
  } else {
    // With no logo to copy, EPA 2.0 is chosen for the full screen, or when the BIOS is known to
    // have it and is not known to leave it undrawn. KnowsEpa2::Unknown gives 1.0, and the size
    // stays 0 x 0.
    const bool epa2 = fullScreen || (facts.knowsEpa2 == KnowsEpa2::Yes && Draws(facts, false));
    version = epa2 ? "2.0" : "1.0";
    made.basis = std::string(facts.hasModule ? "its module there holds no logo this program reads" : "the image holds no such module") +
                 "; made as its code draws one";
  }
  if (version == "1.0" && size.width > 0) {
    // Applies to a logo already of EPA 1.0 as well as to one switched to it. A 200 x 100 logo
    // becomes 136 x 112, since 100 lines round up to 8 rows; a 136 x 56 one grows to 136 x 84.
    const int height = Epa1Height(size.height);
    if (height != size.height || size.width != fit::kEpa1LogoWidth) {
      made.notes.push_back("the image's logo there is " + SizeText(size.width, size.height) + "; an EPA 1.0 logo file is " +
                           "136 pixels wide and 84 to 126 high, so this one is " + SizeText(fit::kEpa1LogoWidth, height));
    }
    size = fit::Size{fit::kEpa1LogoWidth, height};
  }

  // What the person asked for wins, with a word where it goes against the BIOS.
  const bool wants256 = options.colours == 256;
  std::string wantedVersion = options.to;
  // Asking for 256 colours implies EPA 2.0. The implied version is kept apart from options.to, so
  // the "as asked" text further down lists only what was really typed.
  if (wantedVersion.empty() && wants256) wantedVersion = "2.0";
  // When the version asked for is the one already chosen, the block is skipped and the size and
  // depth of the image's logo stand.
  if (!wantedVersion.empty() && wantedVersion != version) {
    std::string why;
    if (!Draws(facts, wantedVersion == "1.0", &why)) {
      made.notes.push_back("this BIOS does not draw an EPA " + wantedVersion + " logo as its " + facts.kind + " (" + why +
                           "); it draws EPA " + version);
    }
    version = wantedVersion;
    // The depth belonged to the logo of the other version; a request for 256 colours sets it again
    // below.
    colours256 = false;
    // The slot's size survives the change of version if the new version can have it. Otherwise EPA
    // 1.0 takes its fixed width and the rounded height, and EPA 2.0 falls back to 0 x 0, the
    // picture's own shape.
    if (size.width > 0 && !fit::CheckExactSize(version == "1.0" ? fit::Target::Epa1 : fit::Target::Epa2, size).empty()) {
      size = version == "1.0" ? fit::Size{fit::kEpa1LogoWidth, Epa1Height(size.height)} : fit::Size{};
    }
  }
  if (wants256 && !colours256) {
    made.notes.push_back("nothing shows that this BIOS draws a logo of 256 colours (its " + facts.kind +
                         (facts.version.empty() ? "" : " has 16") + "); bios replace puts one only into an image that " +
                         "holds one");
    colours256 = true;
  } else if (options.colours == 16) {
    // Without --colours neither branch runs, and the depth of the image's logo is kept.
    colours256 = false;
  }
  // Comes after the adjustments above, so a size the person gave is never rounded here. It is not
  // checked here either: FitCommand checks it against the version chosen once this returns.
  if (options.size.width > 0) size = options.size;
  // What the person chose instead, said in place of where the BIOS's choice
  // came from.
  std::vector<std::string> chosen;
  if (!options.to.empty()) chosen.push_back("EPA " + options.to);
  if (options.colours != 0) chosen.push_back(std::to_string(options.colours) + " colours");
  if (options.size.width > 0) chosen.push_back(SizeText(options.size.width, options.size.height));
  if (!chosen.empty()) {
    std::string list;
    for (const std::string& c : chosen) list += (list.empty() ? "" : ", ") + c;
    // Replaces whatever basis was set above. For --to 2.0 --size 136x84 the list reads "EPA 2.0,
    // 136 x 84", followed by the image's own logo if it has a readable one.
    made.basis = "as asked: " + list + (facts.version.empty() ? std::string()
                                                              : "; the image's own logo there is EPA " + facts.version +
                                                                    " " + SizeText(facts.width, facts.height) +
                                                                    (facts.colours256 ? ", 256 colours" : ""));
  }

  fit::FitOptions& fitted = made.options;
  fitted.target = version == "1.0" ? fit::Target::Epa1 : fit::Target::Epa2;
  fitted.dither = options.dither;
  fitted.background = options.background;
  fitted.exactSize = size;
  made.colours256 = colours256;
  if (size.width == 0) {
    // No size to keep: the picture's own shape, as large as shows whole.
    fitted.box = fullScreen ? fit::Size{fit::kGraphicsScreenWidth, std::min(facts.screen.epa2Rows, fit::kGraphicsScreenHeight)}
                            : fit::Size{fit::kPostLogoMaxWidth, fit::kPostLogoMaxHeight};
  } else if (facts.modelled && !colours256) {
    // The picture goes into the part of the logo the screen shows.
    const fit::ShownPart part = fit::ShownOnScreen(version == "1.0", size.width, size.height, facts.slot, facts.screen);
    // An empty part, or one as large as the logo, leaves `shown` at its default, and the picture
    // then fills the whole logo.
    if (part.width > 0 && part.height > 0 && (part.width < size.width || part.height < size.height)) {
      fitted.shown = fit::Size{part.width, part.height};
      // The note is for a size the person chose; DescribeSlotFit mentions the visible part in
      // either case.
      if (options.size.width > 0) {
        made.notes.push_back("only " + SizeText(part.width, part.height) + " of a " + SizeText(size.width, size.height) +
                             " logo shows on this BIOS's screen; the picture is fitted into that part");
      }
    }
  }
  // Left unset for EPA 1.0, for 256 colours and for a screen that is not modelled, since these
  // rules concern the 16 palette entries of an EPA 2.0 logo on a known screen.
  if (version == "2.0" && !colours256 && facts.modelled) fitted.rules = fit::RulesOfScreen(facts.slot, facts.screen);

  std::string why;
  if (facts.modelled && wantedVersion.empty() && !Draws(facts, version == "1.0", &why)) {
    made.notes.push_back("this BIOS does not draw its " + facts.kind + " (" + why +
                         "); the logo is made as it would be shown");
  }
  // Tested before hasModule, because a built-in logo has no module either and would otherwise get
  // the less exact note.
  if (facts.builtin) {
    made.notes.push_back("this BIOS's " + facts.kind + " is built into its system BIOS, not kept in a module; bios "
                         "replace cannot put a logo there yet");
  } else if (!facts.hasModule) {
    made.notes.push_back("the image holds no " + facts.kind + " module, so bios replace has none to put this logo in");
  }
  return made;
}

// `width` and `height` are those of the logo as made, not of the options: when only a box was
// given, the final size is known only after fitting.
std::string DescribeSlotFit(const SlotFacts& facts, const SlotFit& made, int width, int height) {
  const bool epa1 = made.options.target == fit::Target::Epa1;
  std::string text = facts.image + "'s " + facts.kind + ": EPA " + VersionOf(epa1) + " " + SizeText(width, height) +
                     " (" + made.basis + "), " + ColoursText(made, facts);
  // Returns before facts.screen is used for the placement, which says nothing about a slot that is
  // not modelled.
  if (!facts.modelled) return text + "; the boot screen of such a module is not modelled";
  if (made.colours256) {
    return text + "; where a BIOS shows a logo of 256 colours is not known yet (no board tried so far draws one)";
  }
  text += (facts.slot == fit::LogoSlot::Post ? "; shown at " : "; shown on ") +
          DescribeLogoPlacement(epa1, width, height, facts.slot, facts.screen);
  const fit::Size shown = made.options.shown;
  if (shown.width > 0) {
    text += "; the picture fills the " + SizeText(shown.width, shown.height) + " of it that shows, the rest is background";
  }
  return text;
}

// Goes by content, not by name: the two EPA 2.0 kinds are recognised first, and the rest goes to
// the general decoder. Every failure prints its own refusal, so the caller only has to return its
// status.
bool ReadPictureToFit(const std::string& input, fit::RgbaPicture& picture) {
  MemoryStream file;
  if (!file.LoadFromFile(input)) {
    PrintRefusal(input, "cannot be read");
    return false;
  }
  std::string error;
  if (IsEpa2With256Colours(file.Data(), file.Size())) {
    Refuse256ColourLogo(input);
    return false;
  }
  if (DetectEpaVersion(file.Data(), file.Size()) == "2.0") {
    // An EPA 2.0 logo (often named .bmp by the tools that take it out of a
    // BIOS image): its picture, in the colours the BIOS shows it in.
    if (IsBitmapPath(input)) NoteEpaNamedBitmap(input);
    // OpenEpa reads the file again, into the shared workspace, so whatever the workspace held is
    // replaced. The size used for the slot below is valid only after it succeeds.
    ConsoleHost host(false);
    std::size_t fileSize = 0;
    if (!OpenEpa(input, host, fileSize)) return false;
    // A file without a palette block has no colours of its own, so it is shown in the standard
    // ones.
    const fit::BootScreen screen = Epa2FileHasPalette(file.Data(), file.Size())
                                       ? fit::BootScreen{}
                                       : fit::WithStandardColours(fit::BootScreen{});
    const fit::Rendering shown = fit::RenderLogo(
        fit::LogoKind::Epa2, fit::SlotForSize(workspace.bmpImage.info.biWidth, workspace.bmpImage.info.biHeight),
        screen);
    picture.width = shown.image.width;
    picture.height = shown.image.height;
    // The loop below appends, so pixels left in the caller's picture have to go first.
    picture.pixels.clear();
    // Turns three bytes a pixel into four, with 255 as opaque alpha: the second pixel is read from
    // bytes 3 to 5 and lands in bytes 4 to 7.
    for (std::size_t i = 0; i < shown.image.pixels.size(); i += 3) {
      picture.pixels.insert(picture.pixels.end(), {shown.image.pixels[i], shown.image.pixels[i + 1],
                                                   shown.image.pixels[i + 2], 255});
    }
    return true;
  }
  if (!fit::DecodePicture(file.Data(), file.Size(), picture, error)) {
    PrintRefusal(input, error);
    return false;
  }
  return true;
}

bool MakeFittedLogo(const fit::RgbaPicture& picture, const fit::FitOptions& options, bool colours256, bool toBitmap,
                    FittedLogo& logo) {
  // Recorded here because FitCommand drops the picture before it prints this size.
  logo.picture = fit::Size{picture.width, picture.height};
  if (colours256) {
    // The two depths share no path: 256 colours are prepared and quantized here and written by the
    // 256-colour writers, while 16 colours go through FitPicture and WriteFitted.
    const fit::Indexed256 fitted = fit::Quantize256(fit::PrepareForTarget(picture, options), options.dither);
    Epa2Logo256 made;
    made.width = fitted.width;
    made.height = fitted.height;
    made.pixels = fitted.indices;
    for (std::size_t i = 0; i < fitted.levels.size(); ++i) {
      for (int c = 0; c < 3; ++c) made.levels[i][c] = fitted.levels[i][static_cast<std::size_t>(c)];
    }
    logo.width = made.width;
    logo.height = made.height;
    logo.bytes = toBitmap ? WriteBitmap8(made) : WriteEpa2Logo256(made);
    return true;
  }
  const fit::IndexedPicture fitted = fit::FitPicture(picture, options);
  MemoryStream out;
  std::string error;
  if (!fit::WriteFitted(fitted, options.target, toBitmap ? fit::OutputFormat::Bitmap : fit::OutputFormat::Epa, out,
                        error)) {
    PrintBoxText(error);
    return false;
  }
  logo.width = fitted.width;
  logo.height = fitted.height;
  // The bytes are copied because the stream that holds them ends with this function.
  logo.bytes.assign(out.Data(), out.Data() + out.Size());
  return true;
}

bool IsPictureToFit(const std::string& path, bool slot256) {
  MemoryStream file;
  if (!file.LoadFromFile(path)) return false;  // the open step says what is wrong
  const std::uint8_t* d = file.Data();
  const std::size_t n = file.Size();
  // The length is compared first, so memcmp never reads past the end of a short file.
  auto starts = [&](const char* magic, std::size_t length) { return n >= length && std::memcmp(d, magic, length) == 0; };
  // Has to come before the bitmap test, or an EPA 2.0 logo named .BMP would have its bytes read as
  // a bitmap header.
  if (starts("AWBM", 4)) return false;
  if (IsBitmapPath(path) || starts("BM", 2)) {
    // Too short to tell: the converter's open step refuses it in its words.
    if (n < 34) return false;
    // The fields are little-endian: 28 00 00 00 gives 40. The top byte is cast to unsigned before
    // the shift, since 0x80 or more shifted by 24 does not fit an int. The furthest byte read is
    // d[33], hence the minimum of 34.
    const unsigned header = d[14] | (d[15] << 8) | (d[16] << 16) | (static_cast<unsigned>(d[17]) << 24);
    // Must precede the reads below, as the shorter header does not keep its depth and compression
    // at those offsets.
    if (header < 40) return true;  // an OS/2 bitmap, which only fit reads
    const unsigned bits = d[28] | (d[29] << 8);
    const unsigned compression = d[30] | (d[31] << 8) | (d[32] << 16) | (static_cast<unsigned>(d[33]) << 24);
    // A plain 4-bit bitmap goes in as it is; a compressed 4-bit one or a 24-bit one reaches the
    // final return and is fitted.
    if (compression == 0 && (bits == 1 || bits == 4)) return false;
    if (compression == 0 && bits == 8 && slot256) return false;
    return true;
  }
  if (starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) || starts("GIF8", 4)) return true;
  // TGA files have no signature at their start, so the name decides. Anything else, an EPA 1.0
  // file included, is not a picture to fit.
  return UpperCase(ExtensionOf(path)) == ".TGA";
}

// Expects two names in options.files and does not check for them. Options that contradict each
// other are refused before a file is read, and the output is written only once the logo is
// complete.
int FitCommand(const Options& options) {
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  const bool forBios = !options.bios.empty();
  if (options.fullScreen && !forBios) {
    return UsageError("--full-screen is for fit --bios IMAGE: a logo for that BIOS's full-screen slot");
  }
  if (options.colours == 256 && options.to == "1.0") {
    return UsageError("--colours 256 is for EPA 2.0; EPA 1.0 holds 16 colours");
  }
  // --size is checked against the version asked for; with --bios and no
  // --to, against the version the slot takes, once it is known.
  auto checkSize = [&](fit::Target target, bool colours256) {
    const fit::Size size = options.size;
    if (size.width == 0 && size.height == 0) return std::string();
    const std::string given = "--size " + std::to_string(size.width) + "x" + std::to_string(size.height) + ": ";
    if (colours256) {
      return size.width < fit::kMinLogoWidth || size.height < fit::kMinLogoHeight || size.width > kMax256Width ||
                     size.height > kMax256Height
                 ? given + "a 256-colour logo is 136 to 800 pixels wide and 84 to 600 high"
                 : std::string();
    }
    const std::string why = fit::CheckExactSize(target, size);
    return why.empty() ? why : given + why;
  };
  // The target is known without the image when there is no --bios, or when --to or 256 colours
  // settles it. With only --bios and --size, the check waits until ChooseSlotFit has picked the
  // version.
  if (!forBios || !options.to.empty() || options.colours == 256) {
    const std::string why =
        checkSize(options.to == "1.0" ? fit::Target::Epa1 : fit::Target::Epa2, options.colours == 256);
    if (!why.empty()) return UsageError(why);
  }

  SlotFacts facts;
  if (forBios && !ReadSlotFacts(options.bios, options.fullScreen, facts)) return kRefused;
  fit::RgbaPicture picture;
  if (!ReadPictureToFit(input, picture)) return kRefused;

  SlotFit made;
  if (forBios) {
    made = ChooseSlotFit(facts, options);
    // Checks against the version and depth really chosen, which may be the slot's and not the
    // person's.
    const std::string why = checkSize(made.options.target, made.colours256);
    if (!why.empty()) return UsageError(why);
  } else {
    // Without --to the logo is EPA 2.0. The part shown and the colour rules stay at their
    // defaults, as there is no screen to take them from.
    made.options.target = options.to == "1.0" ? fit::Target::Epa1 : fit::Target::Epa2;
    made.options.dither = options.dither;
    made.options.background = options.background;
    made.options.exactSize = options.size;
    made.colours256 = options.colours == 256;
  }

  const bool toBitmap = IsBitmapPath(output);
  FittedLogo logo;
  if (!MakeFittedLogo(picture, made.options, made.colours256, toBitmap, logo)) return kRefused;
  // Frees the decoded pixels, which are no longer needed; the size printed below comes from
  // `logo`.
  picture = fit::RgbaPicture();
  if (!Save(output, logo.bytes)) return kRefused;
  const bool epa1 = made.options.target == fit::Target::Epa1;
  const std::string what = made.colours256 ? std::string(toBitmap ? "8-bit bitmap" : "EPA 2.0") + ", 256 colours"
                           : toBitmap      ? (epa1 ? "4-bit bitmap for EPA 1.0" : "4-bit bitmap")
                                           : (epa1 ? "EPA 1.0" : "EPA 2.0");
  std::printf("%s: %d x %d -> %s: %s, %d x %d\n", FileNameOf(input).c_str(), logo.picture.width, logo.picture.height,
              FileNameOf(output).c_str(), what.c_str(), logo.width, logo.height);
  if (forBios) {
    std::printf("made for %s\n", DescribeSlotFit(facts, made, logo.width, logo.height).c_str());
    // Notes go to standard error, so standard output carries only the result.
    for (const std::string& note : made.notes) std::fprintf(stderr, "vexillor-cli: note: %s\n", note.c_str());
  }
  return kSuccess;
}

}  // namespace vexillor::cli
