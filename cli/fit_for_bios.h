// A picture made into the logo one BIOS shows in one slot: the version, size
// and depth of the logo its image holds there (or, where it holds none, what
// its code draws), in the colours its boot screen really shows, fitted into
// the part of the screen that shows. `fit --bios` writes such a logo;
// `bios replace` makes one from a picture and puts it in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/console.h"
#include "fit/boot_screen.h"
#include "fit/fit.h"
#include "fit/picture.h"

namespace vexillor::cli {

// Whether the system BIOS knows EPA 2.0 logos: every one that draws them
// carries the format's "AWBM" text.
enum class KnowsEpa2 { Yes, No, Unknown };

// What a BIOS image holds and shows in one logo slot.
struct SlotFacts {
  std::string image;  // the image's file name, for the messages
  fit::LogoSlot slot = fit::LogoSlot::Post;
  std::string kind;        // "POST-screen logo", "full-screen logo", or a module of another type's
  bool modelled = true;    // the boot screen is known for this slot (not for a module of another type)
  bool hasModule = false;  // the image holds a module there
  bool builtin = false;    // its logo there is built into the system BIOS (older builds; no module)
  // The logo that module holds: version "" for another format (or none).
  std::string version;
  int width = 0, height = 0;
  bool colours256 = false;
  KnowsEpa2 knowsEpa2 = KnowsEpa2::Unknown;
  fit::BootScreen screen;
};

// Reads what the image at `path` holds and shows in the POST-screen slot (or
// the full-screen one); false, with the refusal printed, when it is no Award
// image this program reads.
bool ReadSlotFacts(const std::string& path, bool fullScreen, SlotFacts& facts);

// The logo a picture becomes for that slot.
struct SlotFit {
  fit::FitOptions options;  // version, size, the part shown, the screen's colour rules
  bool colours256 = false;
  std::string basis;               // where the version and size come from, in words
  std::vector<std::string> notes;  // where the person's choices (or the slot) go against that BIOS
};

// --to, --size and --colours in `options` win over what the slot asks for,
// with a note where they go against the BIOS; --dither and --background are
// taken as they are.
SlotFit ChooseSlotFit(const SlotFacts& facts, const Options& options);

// "board.bin's POST-screen logo: EPA 2.0 136 x 84, 15 colours and white
// (...), at ..." for a logo of `width` x `height` made by `made`.
std::string DescribeSlotFit(const SlotFacts& facts, const SlotFit& made, int width, int height);

// A fitted logo's file image and what it is.
struct FittedLogo {
  std::vector<std::uint8_t> bytes;
  int width = 0, height = 0;
  fit::Size picture;  // the picture's own size
};

// Reads INPUT as fit reads pictures (any PNG, JPEG, GIF, TGA or bitmap, or
// an EPA 2.0 logo in the colours the BIOS shows it in); false, with the
// refusal printed, when it cannot.
bool ReadPictureToFit(const std::string& input, fit::RgbaPicture& picture);

// The picture fitted as `options` and `colours256` say, as an EPA file (or
// the bitmap that holds it when `toBitmap`); false with the refusal printed.
bool MakeFittedLogo(const fit::RgbaPicture& picture, const fit::FitOptions& options, bool colours256, bool toBitmap,
                    FittedLogo& logo);

// Whether the file at `path` is a picture that `bios replace` fits rather
// than puts in as it is: any picture but an EPA file, the 1- and 4-bit
// uncompressed bitmaps the converter opens and, into a slot of 256 colours,
// an uncompressed 8-bit bitmap.
bool IsPictureToFit(const std::string& path, bool slot256);

// Where a logo of `slot` stands on `screen`, in words ("the POST corner at
// x 480, y 16 of a 640 x 480 screen").
std::string DescribeLogoPlacement(bool epa1, int width, int height, fit::LogoSlot slot, const fit::BootScreen& screen);

// vexillor-cli fit.
int FitCommand(const Options& options);

}  // namespace vexillor::cli
