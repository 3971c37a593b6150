// vexillor-cli bios: the logo inside an Award BIOS image. `list` shows the
// image's modules and sums, `extract` writes a logo module's bytes, `replace`
// puts a logo in and writes the new image only after reading it back.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "bios/award_image.h"
#include "bios/boot_screen.h"
#include "bios/builtin_logo.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/json.h"
#include "cli/fit_for_bios.h"
#include "codec/codec.h"
#include "codec/epa2_256.h"
#include "codec/conversions.h"
#include "codec/paths.h"
#include "fit/preview.h"

namespace vexillor::cli {
namespace {

using bios::AwardImage;
using bios::Module;

// Images are 128 KiB to a few MiB; anything far larger is not one.
constexpr std::size_t kLargestImage = 16u << 20;

// Answers every question No and shows nothing: for looking at module
// contents through the codec without a word on the console.
class SilentHost : public CodecHost {
 public:
  MessageResult ShowMessage(const std::string&, MessageKind, unsigned buttons) override {
    return (buttons & kButtonNo) ? MessageResult::No : MessageResult::Ok;
  }
  void ResetBmpSide() override { workspace.codecFailed = true; }
  void ResetEpaSide() override { workspace.codecFailed = true; }
  bool MessagesDisabled() const override { return true; }
  void SetEpa1Allowed(bool) override {}
  bool ShowEpaRendering() override { return true; }
};

// What a logo module holds, told by reading it as the converter would, or,
// for the shapes firmware holds that the converter does not open, as the BIOS
// would.
struct LogoContent {
  std::string version;  // "1.0", "2.0" or "" for another format
  int width = 0, height = 0;
  std::size_t shortEpa1Rest = 0;  // an EPA 1.0 logo of fewer than 6 cell rows: the bytes after its cells
  bool shortEpa1 = false;
  bool noPalette = false;         // an EPA 2.0 logo without its "RGB " block
  bool colours256 = false;        // an EPA 2.0 logo of 256 colours, one byte a pixel
  std::string Describe() const {
    if (version.empty()) return "another format";
    std::string text = "EPA " + version + " " + std::to_string(width) + " x " + std::to_string(height);
    if (shortEpa1) {
      text += " (17 x " + std::to_string(height / kEpa1CellHeight) + " cells, fewer rows than a logo file has; " +
              std::to_string(shortEpa1Rest) + " bytes after them)";
    }
    if (noPalette) text += " (no palette block: the 16 standard colours)";
    if (colours256) text += ", 256 colours";
    return text;
  }
};

LogoContent ReadLogoContent(const std::vector<std::uint8_t>& bytes) {
  LogoContent content;
  if (IsEpa2With256Colours(bytes.data(), bytes.size())) {
    content.version = "2.0";
    content.width = bytes[4] | (bytes[5] << 8);
    content.height = bytes[6] | (bytes[7] << 8);
    content.colours256 = true;
    return content;
  }
  const std::size_t shortCells = ShortEpa1CellBytes(bytes.data(), bytes.size());
  if (bytes.size() < EpaMinFileSize && shortCells == 0) return content;
  SilentHost host;
  workspace.epaStream.Assign(bytes.data(), bytes.size());
  const std::string version = DetectEpaVersion(bytes.data(), bytes.size());
  if (shortCells != 0) {
    ClearEpa1();
    ReadShortEpa1FromStream();
    content.width = workspace.epa1Image.cellsAcross * kEpa1CellWidth;
    content.height = workspace.epa1Image.cellsDown * kEpa1CellHeight;
    content.shortEpa1 = true;
    content.shortEpa1Rest = bytes.size() - shortCells;
  } else if (version == "2.0") {
    ClearEpa2();
    ReadEpa2FromStream("logo", host);
    if (workspace.codecFailed) return content;
    content.width = workspace.epa2Image.width;
    content.height = workspace.epa2Image.height;
    content.noPalette = !Epa2FileHasPalette(bytes.data(), bytes.size());
  } else {
    ClearEpa1();
    ReadEpa1FromStream("logo", host);
    if (workspace.codecFailed) return content;
    content.width = workspace.epa1Image.cellsAcross * kEpa1CellWidth;
    content.height = workspace.epa1Image.cellsDown * kEpa1CellHeight;
  }
  content.version = version;
  return content;
}

std::string Hex(std::size_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*zX", digits, value);
  return text;
}

bool LoadImage(const std::string& path, AwardImage& image) {
  std::vector<std::uint8_t> bytes;
  bool tooLarge = false;
  if (!LoadBytes(path, kLargestImage, bytes, tooLarge)) {
    PrintRefusal(path, tooLarge ? "not an Award BIOS image: it is far larger than one (over " +
                                      std::to_string(kLargestImage >> 20) + " MiB)"
                                : "cannot be read");
    return false;
  }
  std::string error;
  if (!bios::ReadAwardImage(std::move(bytes), image, error)) {
    PrintRefusal(path, error);
    return false;
  }
  return true;
}

// Whether the system BIOS can show an EPA 2.0 logo (see KnowsEpa2).
KnowsEpa2 CodeKnowsEpa2(const std::vector<std::uint8_t>& code) {
  return bios::FindText(code.data(), code.size(), "AWBM") != code.size() ? KnowsEpa2::Yes : KnowsEpa2::No;
}


std::string LogoKindName(std::uint16_t type) {
  if (type == bios::kFullScreenLogoType) return "full-screen logo";
  if (type == bios::kPostLogoType) return "POST-screen logo";
  char text[40];
  std::snprintf(text, sizeof text, "logo in a module of type %04X", type);
  return text;
}

bool IsLogoSlot(std::uint16_t type) { return type == bios::kPostLogoType || type == bios::kFullScreenLogoType; }

// Whether the content of a module of another type is a logo: an EPA file of
// exactly the length its header gives (an EPA 2.0 one with or without its
// palette block, an EPA 1.0 one with or without the 70 bytes after its
// cells), which code or tables hardly ever are by chance.
bool LooksLikeLogo(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= 8 && bytes[0] == 'A' && bytes[1] == 'W' && bytes[2] == 'B' && bytes[3] == 'M') {
    const unsigned width = bytes[4] | (bytes[5] << 8), height = bytes[6] | (bytes[7] << 8);
    const std::size_t planes = Epa2PlanesEnd(width, height);
    return width > 0 && height > 0 && width <= kMaxWidth && height <= kMaxHeight &&
           (bytes.size() == planes || bytes.size() == planes + 4 + sizeof workspace.epa2Image.palette);
  }
  if (bytes.size() < 2 || bytes[0] != kEpa1MaxAcross || bytes[1] < 1 || bytes[1] > kEpa1MaxDown) return false;
  const std::size_t cells = Epa1CellsEnd(bytes[0], bytes[1]);
  return bytes.size() == cells || bytes.size() == cells + kEpa1TrailerSize;
}

// The logo built into the system BIOS, in words: its size and the colours
// of its bands of cell rows ("136 x 84, cell rows 1-5 yellow on black, row 6
// light green on black").
std::string DescribeBuiltin(const bios::BuiltinLogo& logo) {
  std::string text = std::to_string(bios::kBuiltinLogoWidth) + " x " + std::to_string(bios::kBuiltinLogoHeight);
  for (int row = 0; row < bios::kBuiltinCellRows;) {
    int last = row;
    while (last + 1 < bios::kBuiltinCellRows && logo.Attribute(last + 1) == logo.Attribute(row)) ++last;
    text += ", " + std::string(last > row ? "cell rows " : row == 0 ? "cell row " : "row ") +
            std::to_string(row + 1) + (last > row ? "-" + std::to_string(last + 1) : "") + " " +
            bios::AttributeName(logo.Attribute(row));
    row = last + 1;
  }
  return text;
}

// The built-in logo of an image whose BIOS draws it: one that holds no
// POST-screen logo module, and whose system BIOS carries such a logo.
bool ImageBuiltinLogo(const AwardImage& image, const std::vector<std::uint8_t>& code, bios::BuiltinLogo& logo) {
  return bios::ShownModuleOfType(image, bios::kPostLogoType) == nullptr && bios::FindBuiltinLogo(code, logo);
}

// Where a logo of `slot` stands on `screen`, in words.
std::string DescribePlacement(bool epa1, int width, int height, fit::LogoSlot slot, const fit::BootScreen& screen) {
  if (epa1) {
    return "the POST corner at x " + std::to_string(screen.epa1Left) + ", y " + std::to_string(fit::kEpa1LogoTop) +
           " of a 640 x 350 EGA screen";
  }
  const fit::Placement at = fit::PlaceLogo(false, width, height, slot, screen);
  const std::string below = "; rows " + std::to_string(screen.epa2Rows) + "-479 ";
  const std::string rows = screen.epa2Rows >= fit::kGraphicsScreenHeight ? ""
                           : screen.messageLine.empty()
                               ? below + "stay colour 0"
                               : below + "are the BIOS's message line (\"" + screen.messageLine + "\")";
  if (slot == fit::LogoSlot::Post) {
    const std::string x = screen.epa2FlushRight
                              ? "640 less its width (" + std::to_string(at.copies[0].first) + ")"
                              : std::to_string(screen.epa2Left);
    return "the POST corner at x " + x + ", y " + std::to_string(fit::kEpa2PostLogoTop) + " of a 640 x 480 screen" +
           (fit::kEpa2PostLogoTop + height > screen.epa2Rows ? ", drawn down to row " + std::to_string(screen.epa2Rows - 1)
                                                             : "");
  }
  std::string text = "the full 640 x 480 screen";
  if (screen.fullScreenLayout == fit::FullScreenLayout::Centred) {
    text += at.copies.empty() ? "" : ", at x " + std::to_string(at.copies[0].first) + ", y " +
                                         std::to_string(at.copies[0].second) + " (centred)";
  } else if (at.copies.size() > 1) {
    text += ", repeated " + std::to_string(at.copies.size()) + " times across and down it from the top-left corner";
  } else {
    text += ", from its top-left corner";
  }
  return text + (rows.empty() ? "; its own rows to the bottom (no message line)" : rows);
}

// The findings of `screen` about `about` (all of them for Everything), what
// the image told first, then what was assumed, one line each.
std::vector<std::string> Findings(const fit::BootScreen& screen, fit::BootScreen::About about) {
  std::vector<std::string> lines;
  for (bool told : {true, false}) {
    for (const fit::BootScreen::Finding& f : screen.findings) {
      const bool epa2 = about == fit::BootScreen::About::Epa2Post || about == fit::BootScreen::About::FullScreen;
      const bool relevant = about == fit::BootScreen::About::Everything || f.about == about ||
                            f.about == fit::BootScreen::About::Everything ||
                            (epa2 && f.about == fit::BootScreen::About::Epa2);
      if (f.told == told && relevant) {
        lines.push_back((told ? "told by the image: " : "assumed (nothing in the image tells): ") + f.text);
      }
    }
  }
  return lines;
}

// Whether and where the BIOS shows a logo module: in a word (as --json
// names it: "yes", "ifDrawn", "no", "notThisOne" or "unknown") and in words.
struct Place {
  const char* shown;
  std::string text;
};

// Whether and where the BIOS shows logo module `m` holding `content`.
Place LogoPlace(const AwardImage& image, const Module& m, const LogoContent& content, const fit::BootScreen& screen) {
  if (!IsLogoSlot(m.type)) return {"unknown", "a module of a type this program does not know the BIOS's use of"};
  const Module* shown = bios::ShownModuleOfType(image, m.type);
  if (shown != &m) {
    return {"notThisOne", "not shown: the later module of the same type at " + Hex(shown->offset, 5) +
                              " is the one shown (the BIOS keeps the last module of each type it meets in the chain)"};
  }
  if (content.version.empty()) {
    return {"unknown", "not a logo this program reads; whether the BIOS shows it cannot be told"};
  }
  const fit::LogoSlot slot = m.type == bios::kPostLogoType ? fit::LogoSlot::Post : fit::LogoSlot::FullScreen;
  const bool epa1 = content.version == "1.0";
  const std::string why = NotDrawnWhy(epa1, slot, screen);
  if (!why.empty()) return {"no", "never shown: " + why};
  const fit::Drawn drawn = screen.DrawnFor(epa1, slot);
  std::string text = std::string(drawn == fit::Drawn::Yes ? "shown" : "shown, if this BIOS draws it,") + " at " +
                     DescribePlacement(epa1, content.width, content.height, slot, screen);
  const fit::ShownPart part = fit::ShownOnScreen(epa1, content.width, content.height, slot, screen);
  if (part.width < content.width || part.height < content.height) {
    text += "; only " + std::to_string(part.width) + " x " + std::to_string(part.height) + " of it";
  }
  return {drawn == fit::Drawn::Yes ? "yes" : "ifDrawn", text};
}

// The refusal for OUTPUT naming IMAGE: the input is never written.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  // A name that names nothing yet is no file that exists (the usual case
  // for OUTPUT), and is told without resolving both paths.
  std::error_code missing;
  if (!std::filesystem::exists(b, missing) && !missing) return false;
  const auto x = std::filesystem::weakly_canonical(a, error);
  const auto y = std::filesystem::weakly_canonical(b, error);
  return !error && x == y;
}

}  // namespace

std::string NotDrawnWhy(bool epa1, fit::LogoSlot slot, const fit::BootScreen& screen) {
  std::string why;
  if (screen.DrawnFor(epa1, slot, &why) != fit::Drawn::No) return "";
  return why.empty() ? "this BIOS never draws it" : why;
}

const char* DrawnName(fit::Drawn drawn) {
  return drawn == fit::Drawn::Yes ? "yes" : drawn == fit::Drawn::No ? "no" : "unknown";
}

Json ScreenJson(const fit::BootScreen& screen) {
  const auto colours = [](fit::ColourSix six, bool white) {
    return Json::Object()
        .Set("colourSix", six == fit::ColourSix::ShowsEntryFour ? "showsEntryFour" : "showsItsOwn")
        .Set("whiteFifteen", white);
  };
  // The three logos the screen knows of, as their fields name them.
  const struct {
    const char* name;
    bool epa1;
    fit::LogoSlot slot;
  } logos[] = {{"epa1Post", true, fit::LogoSlot::Post},
               {"epa2Post", false, fit::LogoSlot::Post},
               {"fullScreen", false, fit::LogoSlot::FullScreen}};
  Json drawn = Json::Object(), why = Json::Object();
  for (const auto& logo : logos) {
    drawn.Set(logo.name, DrawnName(screen.DrawnFor(logo.epa1, logo.slot)));
    why.Set(logo.name, Json::TextOrNull(NotDrawnWhy(logo.epa1, logo.slot, screen)));
  }
  Json findings = Json::Array();
  for (const fit::BootScreen::Finding& f : screen.findings) {
    const char* about = f.about == fit::BootScreen::About::Epa1Post     ? "epa1Post"
                        : f.about == fit::BootScreen::About::Epa2Post   ? "epa2Post"
                        : f.about == fit::BootScreen::About::FullScreen ? "fullScreen"
                        : f.about == fit::BootScreen::About::Epa2       ? "epa2"
                                                                        : "everything";
    findings.Push(Json::Object().Set("about", about).Set("told", f.told).Set("text", f.text));
  }
  return Json::Object()
      .Set("epa1Left", screen.epa1Left)
      .Set("epa2Left", screen.epa2Left)
      .Set("epa2FlushRight", screen.epa2FlushRight)
      .Set("fullScreenLayout", screen.fullScreenLayout == fit::FullScreenLayout::Centred ? "centred" : "tiled")
      .Set("epa2Rows", screen.epa2Rows)
      .Set("messageLine", Json::TextOrNull(screen.messageLine))
      .Set("post", colours(screen.postSix, screen.postWhite))
      .Set("fullScreen", colours(screen.fullScreenSix, screen.fullScreenWhite))
      .Set("drawn", drawn)
      .Set("notDrawnWhy", why)
      .Set("findings", findings);
}

namespace {

// The unpacked system BIOS, or nothing when there is none or it is damaged.
std::vector<std::uint8_t> SystemCode(const AwardImage& image) {
  if (image.layout == bios::ImageLayout::Uncompressed) return image.bytes;
  std::vector<std::uint8_t> code;
  std::string why;
  const Module* system = image.SystemBios();
  if (system != nullptr && !bios::UnpackModule(image, *system, code, why)) code.clear();
  return code;
}

}  // namespace

bool ReadBiosScreen(const std::string& path, fit::BootScreen& screen) {
  AwardImage image;
  if (!LoadImage(path, image)) return false;
  screen = bios::ReadBootScreen(image, SystemCode(image));
  return true;
}

namespace {

// The facts of the slot whose logo module is `logo` (null: the image holds
// none there) and whose logo holds `content` (empty where there is none),
// once the image has been read.
SlotFacts FactsOfSlot(const std::string& path, const Module* logo, const LogoContent& content,
                      KnowsEpa2 knows, const fit::BootScreen& screen, bool fullScreen) {
  SlotFacts facts;
  facts.image = FileNameOf(path);
  facts.slot = fullScreen ? fit::LogoSlot::FullScreen : fit::LogoSlot::Post;
  facts.kind = LogoKindName(fullScreen ? bios::kFullScreenLogoType : bios::kPostLogoType);
  if (logo != nullptr) {
    facts.hasModule = true;
    facts.kind = LogoKindName(logo->type);
    facts.modelled = IsLogoSlot(logo->type);
    if (facts.modelled) facts.slot = logo->type == bios::kFullScreenLogoType ? fit::LogoSlot::FullScreen : fit::LogoSlot::Post;
  }
  facts.version = content.version;
  facts.width = content.width;
  facts.height = content.height;
  facts.colours256 = content.colours256;
  facts.knowsEpa2 = knows;
  facts.screen = screen;
  return facts;
}

}  // namespace

std::string DescribeLogoPlacement(bool epa1, int width, int height, fit::LogoSlot slot, const fit::BootScreen& screen) {
  return DescribePlacement(epa1, width, height, slot, screen);
}

bool ReadSlotFacts(const std::string& path, bool fullScreen, SlotFacts& facts) {
  AwardImage image;
  if (!LoadImage(path, image)) return false;
  const std::vector<std::uint8_t> code = SystemCode(image);
  const KnowsEpa2 knows = code.empty() ? KnowsEpa2::Unknown : CodeKnowsEpa2(code);
  const Module* logo = bios::ShownModuleOfType(image, fullScreen ? bios::kFullScreenLogoType : bios::kPostLogoType);
  LogoContent content;
  std::vector<std::uint8_t> bytes;
  std::string why;
  bios::BuiltinLogo builtin;
  if (!fullScreen && ImageBuiltinLogo(image, code, builtin)) {
    // The logo its code draws is the one built into it: EPA 1.0's 17 x 6 cells.
    content.version = "1.0";
    content.width = bios::kBuiltinLogoWidth;
    content.height = bios::kBuiltinLogoHeight;
    facts = FactsOfSlot(path, nullptr, content, knows, bios::ReadBootScreen(image, code), fullScreen);
    facts.builtin = true;
    return true;
  }
  // A module that does not unpack holds nothing this program can read; the
  // logo is then made as the code draws one.
  if (logo != nullptr && bios::UnpackModule(image, *logo, bytes, why)) content = ReadLogoContent(bytes);
  facts = FactsOfSlot(path, logo, content, knows, bios::ReadBootScreen(image, code), fullScreen);
  return true;
}

std::vector<std::string> ScreenNotes(const std::string& logoPath, bool epa1, int width, int height, fit::LogoSlot slot,
                                     const fit::BootScreen& screen, bool fromImage) {
  std::vector<std::string> notes;
  if (fromImage) {
    notes.push_back("boot screen of this BIOS: " + DescribePlacement(epa1, width, height, slot, screen));
    for (const std::string& line : Findings(screen, fit::AboutLogo(epa1, slot))) notes.push_back("  " + line);
    const std::string why = NotDrawnWhy(epa1, slot, screen);
    if (!why.empty()) {
      notes.push_back(std::string("this BIOS does not draw ") + (epa1 ? "an EPA 1.0" : "an EPA 2.0") + " logo as its " +
                      (slot == fit::LogoSlot::Post ? "POST-screen" : "full-screen") + " logo: " + why +
                      "; the screen is drawn without it");
      return notes;
    }
  }
  const fit::ShownPart shown = fit::ShownOnScreen(epa1, width, height, slot, screen);
  if (shown.width < width || shown.height < height) {
    notes.push_back("only " + std::to_string(shown.width) + " x " + std::to_string(shown.height) + " of the " +
                    std::to_string(width) + " x " + std::to_string(height) + " logo \"" + FileNameOf(logoPath) +
                    "\" shows on this screen (" + DescribePlacement(epa1, width, height, slot, screen) + ")" +
                    (slot == fit::LogoSlot::Post && !epa1 ? "; --full-screen shows it as a full-screen logo" : ""));
  }
  return notes;
}

namespace {

// What the two image-wide sums are called in an image of this layout.
struct SumNames {
  std::string c4, c5;
};
SumNames NamesOfSums(const AwardImage& image) {
  if (image.layout != bios::ImageLayout::ChainAt128KiB) return {"C4", "C5"};
  return {"the sum at " + Hex(image.C4Offset(), 5), "its copy at " + Hex(image.C5Offset(), 5)};
}

// printf, but only for the text of a command: nothing with --json.
void PrintText(bool json, const char* format, ...) {
  if (json) return;
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

// A logo's content as --json gives it (without where it shows).
Json LogoJson(std::uint16_t type, const LogoContent& content, const std::string& description) {
  const bool read = !content.version.empty();
  return Json::Object()
      .Set("kind", type == bios::kPostLogoType         ? "post"
                   : type == bios::kFullScreenLogoType ? "fullScreen"
                                                       : "other")
      .Set("version", Json::TextOrNull(content.version))
      .Set("width", read ? Json(content.width) : Json())
      .Set("height", read ? Json(content.height) : Json())
      .Set("colours", read ? Json(content.colours256 ? 256 : 16) : Json())
      .Set("noPalette", content.noPalette)
      .Set("shortEpa1", content.shortEpa1)
      .Set("description", description);
}

// The line of bios list for the logo built into the system BIOS, and its
// entry of --json; false when the image has none.
bool ListBuiltinLogo(bool json, Json& out, const AwardImage& image, const std::vector<std::uint8_t>& code,
                     const fit::BootScreen& screen) {
  bios::BuiltinLogo builtin;
  const bool hasBuiltin = ImageBuiltinLogo(image, code, builtin);
  if (hasBuiltin) {
    const std::string where = "shown at " + DescribePlacement(true, bios::kBuiltinLogoWidth, bios::kBuiltinLogoHeight,
                                                              fit::LogoSlot::Post, screen);
    PrintText(json, "  POST-screen logo: built into the system BIOS (its block at %s of it): %s; %s\n",
              Hex(builtin.block, 5).c_str(), DescribeBuiltin(builtin).c_str(), where.c_str());
    if (json) {
      Json bands = Json::Array();
      for (int row = 0; row < bios::kBuiltinCellRows; ++row) bands.Push(builtin.Attribute(row));
      out.Set("builtinLogo", Json::Object()
                                 .Set("block", builtin.block)
                                 .Set("width", bios::kBuiltinLogoWidth)
                                 .Set("height", bios::kBuiltinLogoHeight)
                                 .Set("cellRowAttributes", bands)
                                 .Set("attributesAt", builtin.cellWriter == 0
                                                          ? Json()
                                                          : Json(Json::Array()
                                                                     .Push(builtin.firstAttributeAt)
                                                                     .Push(builtin.secondAttributeAt)))
                                 .Set("description", "built into the system BIOS: " + DescribeBuiltin(builtin))
                                 .Set("where", where));
    }
    return true;
  }
  if (json) out.Set("builtinLogo", Json());
  return false;
}

// bios list of an image without modules: the system BIOS as it runs.
int ListUncompressed(const Options& options, const AwardImage& image) {
  const std::string& path = options.files[0];
  const bool json = options.json;
  Json out = Json::Object();
  PrintText(json, "%s: Award BIOS image, %zu bytes, uncompressed: no modules, the system BIOS is the image itself\n",
            FileNameOf(path).c_str(), image.bytes.size());
  const bool holds = bios::CheckSums(image).c4;
  PrintText(json, "checksums: the F000 half (0x10000-0x1FFFF) %s\n", holds ? "sums to 0, as it must" : "does not sum to 0");
  const KnowsEpa2 knows = CodeKnowsEpa2(image.bytes);
  PrintText(json, knows == KnowsEpa2::Yes ? "EPA 2.0 logos: shown (the system BIOS holds \"AWBM\")\n"
                                          : "EPA 2.0 logos: not known to this system BIOS (no \"AWBM\" in it); EPA 1.0 only\n");
  if (json) {
    // The keys in the order of an image with modules; those found below
    // take their places.
    out.Set("file", FileNameOf(path))
        .Set("bytes", image.bytes.size())
        .Set("family", "4.5x")
        .Set("layout", "uncompressed")
        .Set("decompressionBlock", Json())
        .Set("chain", "none")
        .Set("systemBiosOffset", Json())
        .Set("modules", Json::Array())
        .Set("free", Json())
        .Set("checksums", Json::Object()
                              .Set("c3", Json())
                              .Set("c4", holds)
                              .Set("c5", holds)
                              .Set("c4Name", "the sum of the F000 half")
                              .Set("c5Name", "the sum of the F000 half"))
        .Set("epa2", knows == KnowsEpa2::Yes ? "yes" : "no")
        .Set("epa2Why", Json())
        .Set("builtinLogo", Json())
        .Set("screen", Json())
        .Set("slots", Json::Object().Set("post", Json()).Set("fullScreen", Json()));
  }
  const fit::BootScreen screen = bios::ReadBootScreen(image, image.bytes);
  PrintText(json, "on the boot screen, as far as the image tells:\n");
  if (!ListBuiltinLogo(json, out, image, image.bytes, screen)) {
    PrintText(json, "  no logo built into it that this program knows\n");
  }
  for (const std::string& line : Findings(screen, fit::BootScreen::About::Everything)) PrintText(json, "  %s\n", line.c_str());
  if (json) {
    out.Set("screen", ScreenJson(screen));
    PrintJson(out);
  }
  return holds ? kSuccess : kRefused;
}

int List(const Options& options) {
  const std::string& path = options.files[0];
  AwardImage image;
  if (!LoadImage(path, image)) return kRefused;
  if (image.layout == bios::ImageLayout::Uncompressed) return ListUncompressed(options, image);

  // The text is printed as it is found; with --json the same findings go
  // into one object, printed at the end.
  const bool json = options.json;
  Json out = Json::Object();
  const bool award45 = image.family == bios::AwardFamily::Award45;
  PrintText(json, "%s: Award BIOS image, %zu bytes, %s (decompression block at %s)\n", FileNameOf(path).c_str(),
            image.bytes.size(), award45 ? "4.5x-style" : "6.00PG-style", Hex(image.decompressionBlock, 5).c_str());
  out.Set("file", FileNameOf(path))
      .Set("bytes", image.bytes.size())
      .Set("family", award45 ? "4.5x" : "6.00PG")
      .Set("layout", image.layout == bios::ImageLayout::ChainAt128KiB ? "i815" : "usual")
      .Set("decompressionBlock", image.decompressionBlock);
  const Module* system = image.SystemBios();
  if (image.layout == bios::ImageLayout::ChainAt128KiB) {
    PrintText(json, "layout: 512 KiB of the i815 era, the chain from 0x20000 (below it 0xFF but for a data area)\n");
  }
  if (image.shape == bios::ChainShape::SystemBiosFirst) {
    PrintText(json, "chain: the system BIOS first, then the other modules\n");
    out.Set("chain", "systemBiosFirst");
  } else if (system != nullptr) {
    PrintText(json, "chain: the other modules; the system BIOS stands at %s\n", Hex(system->offset, 5).c_str());
    out.Set("chain", "systemBiosAt");
  } else {
    PrintText(json, "chain: no system BIOS module found\n");
    out.Set("chain", "noSystemBios");
  }
  out.Set("systemBiosOffset", system != nullptr ? Json(system->offset) : Json());
  out.Set("modules", nullptr);  // here among the members; filled in at the end
  PrintText(json, "offset   type  method  packed  original  CRC   name\n");
  bool allGood = true;
  std::vector<std::uint8_t> code;  // the system BIOS, for what it shows and draws
  std::string codeWhy = "no system BIOS module was found";  // why there is none
  struct ListedLogo {
    const Module* module;
    LogoContent content;
    std::size_t entry;  // its place in `modules`
    Json json;          // what it holds, where it shows still to come
  };
  std::vector<ListedLogo> logos;
  std::vector<Json> modules;
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    for (const Module& m : *members) {
      std::vector<std::uint8_t> bytes;
      std::string why;
      const bool good = bios::UnpackModule(image, m, bytes, why);
      allGood = allGood && good;
      if (&m == system) {
        if (good) code = bytes;
        codeWhy = why;
      }
      // Names are the raw bytes: the text shows them printable, the JSON
      // string escapes what is not UTF-8.
      Json entry = Json::Object()
                       .Set("offset", m.offset)
                       .Set("type", m.type)
                       .Set("method", m.method)
                       .Set("packed", m.compressedSize)
                       .Set("original", m.originalSize)
                       .Set("good", good)
                       .Set("name", m.name)
                       .Set("systemBios", m.IsSystemBios())
                       .Set("fixed", m.fixed)
                       .Set("logo", nullptr);
      std::string what;
      if (IsLogoSlot(m.type) || (good && !m.IsSystemBios() && LooksLikeLogo(bytes))) {
        LogoContent content;
        if (good) content = ReadLogoContent(bytes);
        const std::string description = good ? content.Describe() : "?";
        what = "  <- " + LogoKindName(m.type) + ": " + description;
        logos.push_back({&m, content, modules.size(), LogoJson(m.type, content, description)});
      } else if (m.IsSystemBios()) {
        what = "  <- system BIOS";
      }
      if (m.fixed) what += " (fixed place)";
      PrintText(json, "%s  %04X  %-6s %7u  %8u  %-4s  %s%s\n", Hex(m.offset, 5).c_str(), m.type,
                bios::PrintableName(m.method).c_str(), m.compressedSize, m.originalSize, good ? "good" : "bad",
                bios::PrintableName(m.name).c_str(), what.c_str());
      modules.push_back(std::move(entry));
    }
  }
  PrintText(json, "free for the chain: %zu bytes (%s to %s)\n", image.FreeBytes(), Hex(image.chainEnd, 5).c_str(),
            Hex(image.freeEnd, 5).c_str());
  out.Set("free", Json::Object().Set("bytes", image.FreeBytes()).Set("from", image.chainEnd).Set("to", image.freeEnd));
  const bios::Checksums sums = bios::CheckSums(image);
  auto state = [](bool holds) { return holds ? "holds" : "does not hold"; };
  const SumNames names = NamesOfSums(image);
  PrintText(json, "checksums: C3 %s, %s %s, %s %s\n", sums.hasC3 ? state(sums.c3) : "(no system BIOS)",
            names.c4.c_str(), state(sums.c4), names.c5.c_str(), state(sums.c5));
  out.Set("checksums", Json::Object()
                           .Set("c3", sums.hasC3 ? Json(sums.c3) : Json())
                           .Set("c4", sums.c4)
                           .Set("c5", sums.c5)
                           .Set("c4Name", names.c4)
                           .Set("c5Name", names.c5));
  switch (code.empty() ? KnowsEpa2::Unknown : CodeKnowsEpa2(code)) {
    case KnowsEpa2::Yes:
      PrintText(json, "EPA 2.0 logos: shown (the system BIOS holds \"AWBM\")\n");
      out.Set("epa2", "yes").Set("epa2Why", nullptr);
      break;
    case KnowsEpa2::No:
      PrintText(json, "EPA 2.0 logos: not known to this system BIOS (no \"AWBM\" in it); EPA 1.0 only\n");
      out.Set("epa2", "no").Set("epa2Why", nullptr);
      break;
    case KnowsEpa2::Unknown:
      PrintText(json, "EPA 2.0 logos: cannot tell (%s)\n", codeWhy.c_str());
      out.Set("epa2", "unknown").Set("epa2Why", codeWhy);
      break;
  }
  const fit::BootScreen screen = bios::ReadBootScreen(image, code);
  PrintText(json, "on the boot screen, as far as the image tells:\n");
  const bool hasBuiltin = ListBuiltinLogo(json, out, image, code, screen);
  if (logos.empty() && !hasBuiltin) PrintText(json, "  no logo module (a BIOS may still draw a logo of its own)\n");
  for (ListedLogo& logo : logos) {
    const Place place = LogoPlace(image, *logo.module, logo.content, screen);
    PrintText(json, "  %s %s: %s\n", Hex(logo.module->offset, 5).c_str(), LogoKindName(logo.module->type).c_str(),
              place.text.c_str());
    modules[logo.entry].Set("logo", logo.json.Set("shown", place.shown).Set("where", place.text));
  }
  for (const std::string& line : Findings(screen, fit::BootScreen::About::Everything)) {
    PrintText(json, "  %s\n", line.c_str());
  }
  if (json) {
    Json list = Json::Array();
    for (Json& entry : modules) list.Push(std::move(entry));
    const auto slot = [&](std::uint16_t type) {
      const Module* shown = bios::ShownModuleOfType(image, type);
      return shown != nullptr ? Json(shown->offset) : Json();
    };
    out.Set("modules", list)
        .Set("screen", ScreenJson(screen))
        .Set("slots", Json::Object()
                          .Set("post", slot(bios::kPostLogoType))
                          .Set("fullScreen", slot(bios::kFullScreenLogoType)));
    PrintJson(out);
  }
  // A module that does not unpack is listed all the same, and fails the command.
  return allGood ? kSuccess : kRefused;
}

// The module asked for (--module OFFSET, else the logo module of the slot
// the BIOS shows), and its place in `place`; null when the image has none.
const Module* LogoModule(const AwardImage& image, const Options& options, bios::MemberAt& place) {
  const Module* chosen = nullptr;
  if (options.hasModule) {
    for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
      for (const Module& m : *members) {
        if (m.offset == options.module) chosen = &m;
      }
    }
  } else {
    chosen = bios::ShownModuleOfType(image, options.fullScreen ? bios::kFullScreenLogoType : bios::kPostLogoType);
  }
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    for (std::size_t i = 0; i < members->size(); ++i) {
      if (&(*members)[i] == chosen) place = bios::MemberAt(i, members == &image.fixedMembers);
    }
  }
  return chosen;
}

// When the image holds more than one module of `logo`'s type, which one a
// command takes and why; "" when there is only the one.
std::string WhichOfSeveral(const AwardImage& image, const Module& logo, const char* verb) {
  const int count = bios::CountModulesOfType(image, logo.type);
  if (count < 2) return "";
  return std::string("; the image holds ") + std::to_string(count) + " modules of this type: " + verb +
         " the last, at " + Hex(logo.offset, 5) + ", the one the BIOS shows (it keeps the last module of each type " +
         "it meets in the chain); the others are left as they are";
}

void RefuseMissingLogo(const std::string& path, const Options& options) {
  if (options.hasModule) {
    PrintRefusal(path, "no module starts at " + Hex(options.module, 5) + " (bios list prints where each one starts)");
    return;
  }
  const std::uint16_t type = options.fullScreen ? bios::kFullScreenLogoType : bios::kPostLogoType;
  PrintRefusal(path, "has no " + LogoKindName(type) + " module (type " + Hex(type, 4).substr(2) +
                         "); adding one is not offered" +
                         (options.fullScreen ? "" : " (--full-screen takes the full-screen logo)"));
}

// The same, with the refusal printed when there is none.
const Module* FindLogo(const AwardImage& image, const std::string& path, const Options& options) {
  bios::MemberAt place(0);
  const Module* logo = LogoModule(image, options, place);
  if (logo == nullptr) RefuseMissingLogo(path, options);
  return logo;
}

int Extract(const Options& options) {
  const std::string& path = options.files[0];
  const std::string& output = options.files[1];
  if (SameFile(path, output)) {
    PrintRefusal(output, "is the image itself; it is never written over");
    return kRefused;
  }
  AwardImage image;
  if (!LoadImage(path, image)) return kRefused;
  if (!options.hasModule && !options.fullScreen) {
    // No POST-screen logo module, but a logo built into the system BIOS:
    // taken out as the EPA 1.0 logo it draws.
    const std::vector<std::uint8_t> code = SystemCode(image);
    bios::BuiltinLogo builtin;
    if (ImageBuiltinLogo(image, code, builtin)) {
      const std::vector<std::uint8_t> file = bios::BuiltinLogoAsEpa1(code, builtin);
      if (!Save(output, file)) return kRefused;
      std::printf("%s: POST-screen logo built into the system BIOS (%s), as an EPA 1.0 logo of %zu bytes -> %s\n",
                  FileNameOf(path).c_str(), DescribeBuiltin(builtin).c_str(), file.size(), FileNameOf(output).c_str());
      return kSuccess;
    }
  }
  const Module* logo = FindLogo(image, path, options);
  if (logo == nullptr) return kRefused;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!bios::UnpackModule(image, *logo, bytes, error)) {
    PrintRefusal(path, error);
    return kRefused;
  }
  if (!Save(output, bytes)) return kRefused;
  const std::string kind = IsLogoSlot(logo->type) || LooksLikeLogo(bytes)
                               ? LogoKindName(logo->type)
                               : "module of type " + Hex(logo->type, 4).substr(2);
  std::printf("%s: %s \"%s\", %zu bytes (%s) -> %s%s\n", FileNameOf(path).c_str(), kind.c_str(),
              bios::PrintableName(logo->name).c_str(), bytes.size(), ReadLogoContent(bytes).Describe().c_str(),
              FileNameOf(output).c_str(), WhichOfSeveral(image, *logo, "took").c_str());
  return kSuccess;
}

// The console for an EPA file on its way into firmware: the converter's
// questions are all about damage there, so each is shown and answered No.
class FirmwareLogoHost : public ConsoleHost {
 public:
  using ConsoleHost::ConsoleHost;
  MessageResult ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) override {
    if (!((buttons & kButtonYes) && (buttons & kButtonNo))) return ConsoleHost::ShowMessage(text, kind, buttons);
    damaged_ = true;
    PrintBoxText(text);
    return MessageResult::No;
  }
  bool Damaged() const { return damaged_; }

 private:
  bool damaged_ = false;
};

// The depth of the slot a logo goes into, and of the image's logos.
struct Depths {
  bool slot256 = false;   // the module replaced holds a 256-colour logo
  bool image256 = false;  // some module of the image holds one
};

// A 256-colour LOGO (an EPA file or an 8-bit bitmap) as the EPA file to put
// in, only into an image that holds a 256-colour logo: nothing else shows
// that its BIOS draws one. Empty on refusal.
std::vector<std::uint8_t> Prepare256ColourLogo(const std::string& path, bool bitmap, const Depths& depths) {
  if (!depths.image256) {
    PrintRefusal(path, "has 256 colours, and this image holds no 256-colour logo: nothing shows that its BIOS draws "
                       "one (convert --colours 16 makes a logo of 16 colours)");
    return {};
  }
  MemoryStream file;
  if (!file.LoadFromFile(path)) {
    PrintRefusal(path, "cannot be read");
    return {};
  }
  if (!bitmap) return std::vector<std::uint8_t>(file.Data(), file.Data() + file.Size());
  Epa2Logo256 logo;
  std::string why;
  if (!ReadBitmap8(file.Data(), file.Size(), logo, why)) {
    PrintRefusal(path, why);
    return {};
  }
  return WriteEpa2Logo256(logo);
}

// LOGO as the EPA file to put in: an EPA file as it is (once the converter
// accepted it, and never a damaged one), a bitmap converted as `convert`
// would (or, into a slot of 256 colours, made a logo of 256). Empty on
// refusal.
std::vector<std::uint8_t> PrepareLogo(const Options& options, const std::function<std::string()>& replacedVersion,
                                      const Depths& depths) {
  const std::string& path = options.files[1];
  const bool bitmap = IsBitmapFile(path);
  if (bitmap ? IsBitmap8File(path) : Is256ColourLogo(path)) return Prepare256ColourLogo(path, bitmap, depths);
  ConsoleHost host(options.yes);
  if (bitmap && depths.slot256 && options.to != "1.0") {
    // The slot's own depth: a bitmap of 16 colours goes in as a logo of 256.
    if (!OpenBmp(path, host)) return {};
    return WriteEpa2Logo256(WorkspaceAsLogo256());
  }
  if (bitmap) {
    const std::string version = !options.to.empty() ? options.to : replacedVersion();
    if (version.empty()) {
      PrintRefusal(path, "the logo module holds another format: say which EPA version to write, --to 1.0 or --to 2.0");
      return {};
    }
    if (!OpenBmp(path, host)) return {};
    if (version == "1.0" && !host.Epa1Allowed()) {
      PrintRefusal(path, "EPA 1.0 holds at most 136 x 126 pixels; the bitmap has " +
                             std::to_string(workspace.bmpImage.info.biWidth) + " x " +
                             std::to_string(workspace.bmpImage.info.biHeight));
      return {};
    }
    if (!PackBitmapAsEpa(version, host)) return {};
    MemoryStream& out = workspace.epaStream;
    out.Clear();
    WriteEpaFile(out);
    return std::vector<std::uint8_t>(out.Data(), out.Data() + out.Size());
  }
  // An EPA file the converter opens only after a question about damage, or
  // whose picture the file does not hold whole, never goes into firmware:
  // whatever --yes says, the question is answered No here.
  FirmwareLogoHost firmware(options.yes);
  std::size_t fileSize = 0;
  const bool opened = OpenEpa(path, firmware, fileSize);
  if (firmware.Damaged() || (opened && !HoldsWholePicture(path))) {
    PrintRefusal(path, "a damaged logo is never put into firmware (--yes or not); " +
                           std::string(opened ? "the file ends inside its picture or its palette"
                                              : "the converter could read it only as a damaged file"));
    return {};
  }
  if (!opened) return {};
  if (!options.to.empty() && options.to != workspace.epaVersion) {
    PrintRefusal(path, "is an EPA " + workspace.epaVersion + " file, not " + options.to +
                           "; convert it first (vexillor-cli convert --to " + options.to + ")");
    return {};
  }
  std::vector<std::uint8_t> bytes;
  bool tooLarge = false;
  if (!LoadBytes(path, fileSize, bytes, tooLarge) || bytes.size() != fileSize) {
    PrintRefusal(path, "cannot be read (or it changed while it was read)");
    return {};
  }
  return bytes;
}

int Replace(const Options& options) {
  const std::string& path = options.files[0];
  const std::string& output = options.files[2];
  if (SameFile(path, output)) {
    PrintRefusal(output, "is the image itself; write the new image to another file (the input is never written over)");
    return kRefused;
  }
  AwardImage image;
  if (!LoadImage(path, image)) return kRefused;
  // Every member must unpack with its CRC before anything is moved; on the
  // way the system BIOS is looked at and the old logo's content kept.
  bios::MemberAt place(0);
  const Module* old = LogoModule(image, options, place);
  const Module* system = image.SystemBios();
  std::vector<std::uint8_t> oldLogo;  // what the old logo module holds
  Depths depths;
  KnowsEpa2 knows = KnowsEpa2::Unknown;
  fit::BootScreen screen;
  {
    std::vector<std::uint8_t> unpacked;  // freed before the new image is made, whose read-back uses it again
    std::vector<std::uint8_t> code;
    for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
      for (const Module& m : *members) {
        std::string error;
        if (!bios::UnpackModule(image, m, unpacked, error)) {
          PrintRefusal(path, error);
          return kRefused;
        }
        if (&m == system) {
          knows = CodeKnowsEpa2(unpacked);
          code = unpacked;
        }
        if (IsEpa2With256Colours(unpacked.data(), unpacked.size())) depths.image256 = true;
        if (&m == old) oldLogo.swap(unpacked);
      }
    }
    screen = bios::ReadBootScreen(image, code);
  }
  if (old == nullptr) {
    bios::BuiltinLogo builtin;
    if (!options.hasModule && !options.fullScreen && ImageBuiltinLogo(image, SystemCode(image), builtin)) {
      PrintRefusal(path, "its POST-screen logo is built into the system BIOS (" + DescribeBuiltin(builtin) +
                             "), not kept in a logo module; putting a new logo there is not offered yet, so the "
                             "image is left as it is");
      return kRefused;
    }
    RefuseMissingLogo(path, options);
    return kRefused;
  }
  // --module may name any module; only one that holds a logo is replaced.
  if (!IsLogoSlot(old->type) && (old->IsSystemBios() || !LooksLikeLogo(oldLogo))) {
    PrintRefusal(path, "the module at " + Hex(old->offset, 5) + " (" + bios::PrintableName(old->name) +
                           ") holds no logo; only a module that holds one is replaced");
    return kRefused;
  }

  depths.slot256 = IsEpa2With256Colours(oldLogo.data(), oldLogo.size());
  // A picture is fitted for the slot as fit --bios fits it; a logo goes in
  // as it is.
  const bool fitted = IsPictureToFit(options.files[1], depths.slot256);
  if (!fitted && !options.keepLogo.empty()) {
    return UsageError("--keep-logo keeps the logo made from a picture; \"" + FileNameOf(options.files[1]) +
                      "\" is a logo already and goes in as it is");
  }
  std::vector<std::uint8_t> logo;
  if (fitted) {
    fit::RgbaPicture picture;
    if (!ReadPictureToFit(options.files[1], picture)) return kRefused;
    const SlotFacts facts = FactsOfSlot(path, old, ReadLogoContent(oldLogo), knows, screen, options.fullScreen);
    const SlotFit made = ChooseSlotFit(facts, options);
    FittedLogo fittedLogo;
    if (!MakeFittedLogo(picture, made.options, made.colours256, false, fittedLogo)) return kRefused;
    std::printf("fitted for %s\n", DescribeSlotFit(facts, made, fittedLogo.width, fittedLogo.height).c_str());
    for (const std::string& note : made.notes) std::fprintf(stderr, "vexillor-cli: note: %s\n", note.c_str());
    logo.swap(fittedLogo.bytes);
  } else {
    logo = PrepareLogo(options, [&] { return ReadLogoContent(oldLogo).version; }, depths);
  }
  if (logo.empty()) return kRefused;
  const LogoContent now = ReadLogoContent(logo);
  if (now.version == "2.0") {
    if (knows != KnowsEpa2::Yes) {
      PrintRefusal(path, knows == KnowsEpa2::No
                             ? "its system BIOS does not know EPA 2.0 logos (no \"AWBM\" in it); put in an EPA 1.0 "
                               "logo (--to 1.0)"
                             : "cannot tell whether its system BIOS shows EPA 2.0 logos: no system BIOS module was "
                               "found");
      return kRefused;
    }
  }

  // A logo of a version this BIOS does not draw in that slot, where it
  // draws the other, would never show (or show as garbage): refused.
  // The boot screen is modelled for the two slots the BIOS draws logos from;
  // what it does with a logo in a module of another type is not known.
  const bool modelled = IsLogoSlot(old->type);
  const fit::LogoSlot slot = old->type == bios::kFullScreenLogoType ? fit::LogoSlot::FullScreen : fit::LogoSlot::Post;
  const bool epa1 = now.version == "1.0";
  std::string notThisVersion;
  if (modelled && screen.DrawnFor(epa1, slot, &notThisVersion) == fit::Drawn::No &&
      screen.DrawnFor(!epa1, slot) == fit::Drawn::Yes) {
    PrintRefusal(path, std::string("its BIOS does not draw an EPA ") + now.version + " logo there (" + notThisVersion +
                           "); put in an EPA " + (epa1 ? "2.0" : "1.0") + " logo (--to " + (epa1 ? "2.0" : "1.0") + ")");
    return kRefused;
  }
  // A logo the screen would cut is put in only when the person says so.
  const std::string placement = DescribePlacement(epa1, now.width, now.height, slot, screen);
  // A fitted picture lies in the part that shows: nothing to ask.
  if (modelled && slot == fit::LogoSlot::Post && !fitted) {
    const fit::ShownPart part = fit::ShownOnScreen(epa1, now.width, now.height, slot, screen);
    if (part.width < now.width || part.height < now.height) {
      ConsoleHost host(options.yes);
      const std::string question = "\"" + FileNameOf(options.files[1]) + "\" is " + std::to_string(now.width) + " x " +
                                   std::to_string(now.height) + "; at " + placement + ", only " +
                                   std::to_string(part.width) + " x " + std::to_string(part.height) +
                                   " of it will show; put it in anyway?";
      if (host.ShowMessage(question, MessageKind::Confirmation, kButtonYes | kButtonNo) != MessageResult::Yes) {
        PrintRefusal(path, "left as it was; a logo of at most " + std::to_string(part.width) + " x " +
                               std::to_string(std::min(now.height, part.height)) +
                               " shows whole there (--full-screen puts a logo into the full-screen slot)");
        return kRefused;
      }
    }
  }

  std::string error;
  std::vector<std::uint8_t> result;
  std::size_t streamSize = 0;
  if (!bios::ReplaceMember(image, place, logo, result, error, &streamSize)) {
    PrintRefusal(path, error);
    return kRefused;
  }
  // Read back as any image is, then compared with the old one.
  AwardImage written;
  const std::string differs = !bios::ReadAwardImage(std::move(result), written, error)
                                  ? "the new image cannot be read back: " + error
                                  : bios::VerifyReplacement(image, place, logo, written,
                                                            bios::OldMembers::kAllUnpacked);
  if (!differs.empty()) {
    std::fprintf(stderr, "vexillor-cli: the new image failed its check, nothing written: %s\n", differs.c_str());
    return kRefused;
  }
  const std::vector<std::uint8_t>& bytes = written.bytes;
  if (!Save(output, bytes)) return kRefused;
  if (!options.keepLogo.empty()) {
    if (!Save(options.keepLogo, logo)) return kRefused;
    std::printf("the fitted logo is kept in %s\n", FileNameOf(options.keepLogo).c_str());
  }

  const Module& placed = written.Member(place);
  const bios::Checksums sums = bios::CheckSums(image);
  std::string told;
  const SumNames sumNames = NamesOfSums(image);
  const struct {
    const char* name;
    bool held;
    std::size_t at;
  } checks[] = {{sumNames.c4.c_str(), sums.c4, image.C4Offset()}, {sumNames.c5.c_str(), sums.c5, image.C5Offset()}};
  for (const auto& c : checks) {
    if (!c.held) {
      told += std::string("; ") + c.name + " left as it was (it did not hold)";
    } else if (bytes[c.at] != image.bytes[c.at]) {
      told += std::string("; ") + c.name + " made anew";
    }
  }
  // Where it stands: in the chain, what is left free after it; at a fixed
  // place, what is left of its room, or the padding that keeps the next
  // module of its group where it was.
  std::string room = std::to_string(written.FreeBytes()) + " bytes left free";
  if (place.fixed) {
    const bios::FixedRoom fixedRoom = image.RoomOfFixed(place.index);
    room = fixedRoom.exact ? "in its fixed place, " + std::to_string(placed.compressedSize - streamSize) +
                                 " bytes of 0x00 after the stream keep the next module where it was"
                           : "in its fixed place, " + std::to_string(fixedRoom.end - placed.Next()) +
                                 " bytes of its room left";
  }
  std::printf("%s -> %s: %s \"%s\" now %s (%zu bytes, packed %zu, was %u); %s%s%s\n", FileNameOf(path).c_str(),
              FileNameOf(output).c_str(), LogoKindName(old->type).c_str(), bios::PrintableName(old->name).c_str(),
              now.Describe().c_str(), logo.size(), streamSize, old->compressedSize, room.c_str(), told.c_str(),
              WhichOfSeveral(image, *old, "replaced").c_str());
  if (!modelled) {
    std::printf("boot screen: not modelled for a module of type %s\n", Hex(old->type, 4).substr(2).c_str());
    return kSuccess;
  }
  std::printf("boot screen modelled: %s\n", placement.c_str());
  for (const std::string& line : Findings(screen, fit::AboutLogo(epa1, slot))) std::printf("  %s\n", line.c_str());
  const std::string notDrawn = NotDrawnWhy(epa1, slot, screen);
  if (!notDrawn.empty()) {
    std::printf("note: this BIOS does not draw its %s: %s\n", LogoKindName(old->type).c_str(), notDrawn.c_str());
  }
  return kSuccess;
}

}  // namespace

int RunBios(int argc, char** argv) {
  if (argc < 3) return UsageError("bios needs list, extract or replace");
  const std::string verb = argv[2];
  Options options;
  if (verb == "list") {
    const std::string error = ParseOptions(argc, argv, 3, kOptJson, options);
    if (!error.empty()) return UsageError(error);
    if (options.files.size() != 1) return UsageError("bios list takes one IMAGE");
    return List(options);
  }
  if (verb == "extract") {
    const std::string error = ParseOptions(argc, argv, 3, kOptFullScreen | kOptModule, options);
    if (!error.empty()) return UsageError(error);
    if (options.hasModule && options.fullScreen) return UsageError("--module names the module itself; leave --full-screen out");
    if (options.files.size() != 2) return UsageError("bios extract takes an IMAGE and an OUTPUT file");
    return Extract(options);
  }
  if (verb == "replace") {
    const std::string error = ParseOptions(
        argc, argv, 3, kOptFullScreen | kOptModule | kOptTo | kOptYes | kOptKeepLogo | kOptDither | kOptBackground, options);
    if (!error.empty()) return UsageError(error);
    if (options.hasModule && options.fullScreen) return UsageError("--module names the module itself; leave --full-screen out");
    if (options.files.size() != 3) return UsageError("bios replace takes an IMAGE, a LOGO and an OUTPUT file");
    // OUTPUT and the kept logo may both be new names: told apart by their
    // paths as well as by the files they name.
    auto same = [](const std::string& a, const std::string& b) {
      std::error_code error;
      return SameFile(a, b) || std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
    };
    if (!options.keepLogo.empty() && (same(options.files[0], options.keepLogo) ||
                                      same(options.files[1], options.keepLogo) || same(options.files[2], options.keepLogo))) {
      return UsageError("--keep-logo names a file of the command itself; give it a file of its own");
    }
    return Replace(options);
  }
  return UsageError("unknown bios command \"" + verb + "\"; list, extract or replace");
}

}  // namespace vexillor::cli
