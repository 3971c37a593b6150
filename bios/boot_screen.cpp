#include "bios/boot_screen.h"

#include "bios/builtin_logo.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vexillor::bios {
namespace {

using fit::BootScreen;

// A byte pattern of the code, -1 standing for any byte.
struct Pattern {
  const int* bytes;
  std::size_t size;
};
template <std::size_t N>
constexpr Pattern Of(const int (&bytes)[N]) {
  return {bytes, N};
}

bool MatchesAt(const std::vector<std::uint8_t>& code, std::size_t at, Pattern p) {
  if (at + p.size > code.size()) return false;
  for (std::size_t i = 0; i < p.size; ++i) {
    if (p.bytes[i] >= 0 && code[at + i] != p.bytes[i]) return false;
  }
  return true;
}

// Where `p` first occurs in code[from, to), or `to`.
std::size_t Find(const std::vector<std::uint8_t>& code, Pattern p, std::size_t from = 0,
                 std::size_t to = static_cast<std::size_t>(-1)) {
  to = std::min(to, code.size());
  for (std::size_t at = from; at + p.size <= to; ++at) {
    if (MatchesAt(code, at, p)) return at;
  }
  return to;
}

std::string Hex(std::size_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%zX", value);
  return text;
}

// The EPA 1.0 logo is drawn as user-font characters from text row 1 and
// column C of the 80-column EGA screen: its code loads the row into DH and
// the column into DL just before it reads the logo's width in cells from
// the module's segment (mov dh,1; mov dl,C; mov cl,es:[0]).
constexpr int kEpa1Corner[] = {0xB6, 0x01, 0xB2, -1, 0x26, 0x8A, 0x0E, 0x00, 0x00};

// The EPA 2.0 drawing loop steps across the screen by the logo's width
// (add cx,[4]; cmp cx,640). Shortly before it, the POST logo's branch,
// guarded by the POST-logo flag (cmp byte [bp+..],0AAh; jne) and loading
// its y (mov dx,16), loads its x into CX: mov cx,X, or mov cx,640 followed
// by sub cx,[4] (640 less the width). The full-screen branch centres with
// the same two instructions and a halving (shr cx,1) after them.
constexpr int kEpa2Loop[] = {0x03, 0x0E, 0x04, 0x00, 0x81, 0xF9, 0x80, 0x02};
constexpr int kPostFlagTest[] = {0xAA, 0x75, -1};
constexpr int kPostTop[] = {0xBA, 0x10, 0x00};
constexpr int kLessWidth[] = {0x2B, 0x0E, 0x04, 0x00};
constexpr int kHalve[] = {0xD1, 0xE9};
constexpr int kMovCx640LessWidthHalved[] = {0xB9, 0x80, 0x02, 0x2B, 0x0E, 0x04, 0x00, 0xD1, 0xE9};
constexpr std::size_t kPostBranchReach = 64;

void ReadEpa1Corner(const std::vector<std::uint8_t>& code, BootScreen& screen) {
  const std::size_t at = Find(code, Of(kEpa1Corner));
  // Older builds draw a logo built into the system BIOS (and read no logo
  // module): its cells are written from the column its cell loop sets.
  BuiltinLogo builtin;
  if (at == code.size() && FindBuiltinLogo(code, builtin) && builtin.cellLoop != 0 &&
      builtin.column < fit::kEgaScreenWidth / 8) {
    screen.epa1Left = builtin.column * 8;
    screen.epa1Post = fit::Drawn::Yes;
    screen.Told(BootScreen::About::Epa1Post, "the EPA 1.0 corner at x " + std::to_string(screen.epa1Left) +
                                                 ": the logo built into the system BIOS is written from text column " +
                                                 std::to_string(builtin.column) + " (code at " + Hex(builtin.cellLoop) +
                                                 ")");
    return;
  }
  if (at == code.size() || code[at + 3] >= fit::kEgaScreenWidth / 8) {
    screen.Assumed(BootScreen::About::Epa1Post, "the EPA 1.0 corner at x " + std::to_string(screen.epa1Left) +
                                                    ", as most builds (no EPA 1.0 drawing code of a known shape)");
    return;
  }
  screen.epa1Left = code[at + 3] * 8;
  screen.Told(BootScreen::About::Epa1Post, "the EPA 1.0 corner at x " + std::to_string(screen.epa1Left) +
                                               ": its drawing code starts at text column " +
                                               std::to_string(code[at + 3]) + " (code at " + Hex(at) + ")");
}

void ReadEpa2Corner(const std::vector<std::uint8_t>& code, BootScreen& screen) {
  for (std::size_t loop = Find(code, Of(kEpa2Loop)); loop < code.size(); loop = Find(code, Of(kEpa2Loop), loop + 1)) {
    const std::size_t from = loop > kPostBranchReach ? loop - kPostBranchReach : 0;
    for (std::size_t at = from; at < loop; ++at) {
      const bool afterFlag = at >= 3 && MatchesAt(code, at - 3, Of(kPostFlagTest));
      const bool afterTop = at >= 3 && MatchesAt(code, at - 3, Of(kPostTop));
      if (code[at] != 0xB9 || !(afterFlag || afterTop) || at + 3 > code.size()) continue;
      const int x = code[at + 1] | (code[at + 2] << 8);
      if (x > fit::kGraphicsScreenWidth) continue;  // no x of a screen: not the branch looked for
      if (MatchesAt(code, at + 3, Of(kLessWidth)) && !MatchesAt(code, at + 7, Of(kHalve))) {
        screen.epa2FlushRight = true;
        screen.Told(BootScreen::About::Epa2Post,
                    "the EPA 2.0 corner at x " + std::to_string(x) +
                        " less the logo's width: its drawing code computes it so (code at " + Hex(at) + ")");
        return;
      }
      screen.epa2Left = x;
      screen.Told(BootScreen::About::Epa2Post, "the EPA 2.0 corner at x " + std::to_string(x) +
                                                   ": its drawing code loads it (code at " + Hex(at) + ")");
      return;
    }
  }
  screen.Assumed(BootScreen::About::Epa2Post, "the EPA 2.0 corner at x " + std::to_string(screen.epa2Left) +
                                                  ", as most builds (no EPA 2.0 POST-logo code of a known shape)");
}

// The EPA 2.0 palette: the code compares the bytes after the planes with
// "RGB " (cmp dword [si],'RGB '). Builds that then put the DAC into 16-colour
// pages (int 10h ax=1013h, bx=0100h) and load its first page show VGA colour 6
// through attribute register 6, 0x14, that is DAC register 4: unless they
// also rewrite the attribute registers to 0..15 (a loop storing 0 to 15 for
// int 10h ax=1002h). Builds without paging look each colour's attribute up
// (ax=1007h) and load the DAC register it names: colour 6 is its own. White
// is forced into colour 15 either by a dword 3F3F3F3F over the last entry or
// by loading 3F, 3F, 3F into it.
constexpr int kPaletteTagTest[] = {0x66, 0x81, 0x3C, 0x52, 0x47, 0x42, 0x20};
constexpr int kDacPaging[] = {0xB8, 0x13, 0x10, 0xBB, 0x00, 0x01, 0xCD, 0x10};
constexpr int kIdentityAttributes[] = {0x32, 0xC0, 0xAA, 0xFE, 0xC0, 0x3C, 0x0F, 0x76, 0xF9};
constexpr int kWhiteEntry[] = {0x66, 0xC7, 0x04, 0x3F, 0x3F, 0x3F, 0x3F};
constexpr int kWhiteRegister[] = {0xB9, 0x3F, 0x3F, 0xB6, 0x3F};

void ReadPaletteRules(const std::vector<std::uint8_t>& code, BootScreen& screen) {
  const std::size_t tag = Find(code, Of(kPaletteTagTest));
  if (tag == code.size()) {
    screen.Assumed(BootScreen::About::Epa2Post,
                   "colour 15 white and colour 6 its own on the POST screen, as most "
                   "builds (no EPA 2.0 palette code of a known shape)");
    screen.Assumed(BootScreen::About::FullScreen,
                   "colour 6 in the colour of colour 4 on the full screen, as most "
                   "builds (no EPA 2.0 palette code of a known shape)");
    return;
  }
  const bool paging = Find(code, Of(kDacPaging)) != code.size();
  const bool identity = Find(code, Of(kIdentityAttributes)) != code.size();
  const bool white = Find(code, Of(kWhiteEntry)) != code.size() || Find(code, Of(kWhiteRegister)) != code.size();
  const fit::ColourSix six = paging && !identity ? fit::ColourSix::ShowsEntryFour : fit::ColourSix::ShowsItsOwn;
  screen.postSix = screen.fullScreenSix = six;
  screen.postWhite = screen.fullScreenWhite = white;
  const std::string sixText =
      six == fit::ColourSix::ShowsEntryFour
          ? "colour 6 shows palette entry 4: the palette is loaded with the DAC in 16-colour pages and the "
            "attribute registers left as they are"
          : std::string("colour 6 shows its own entry: ") +
                (paging ? "the attribute registers are rewritten to 0-15" : "each colour's DAC register is looked up");
  const std::string whiteText =
      white ? "colour 15 is always white: the palette loader writes white into it" : "colour 15 shows its own entry";
  screen.Told(BootScreen::About::Epa2, sixText);
  screen.Told(BootScreen::About::Epa2, whiteText);
}

// Where a full-screen logo goes: builds of one family centre a smaller one
// (mov dx,464; sub dx,[6]; shr dx,1 for y, the same with 640 and the width
// for x); the others step the loop above across and then down the screen
// (add dx,[6]; cmp dx,ROWS), repeating the logo. The routine that draws a
// copy stops at a row (add di,80; cmp di,ROWS*80): 464 on most builds, which
// keeps the bottom 16 rows for the BIOS's message line, 480 on some.
constexpr int kCentreDown[] = {0xBA, -1, -1, 0x2B, 0x16, 0x06, 0x00, 0xD1, 0xEA};
constexpr int kTileDown[] = {0x03, 0x16, 0x06, 0x00, 0x81, 0xFA, -1, -1};
constexpr int kLastRow[] = {0x83, 0xC7, 0x50, 0x81, 0xFF, -1, -1};

void ReadFullScreenPlace(const std::vector<std::uint8_t>& code, BootScreen& screen) {
  const std::size_t rows = Find(code, Of(kLastRow));
  const int lastRow = rows == code.size() ? 0 : (code[rows + 5] | (code[rows + 6] << 8)) / 80;
  if (lastRow == fit::kLogoRowsOfMostBuilds || lastRow == fit::kGraphicsScreenHeight) {
    screen.epa2Rows = lastRow;
    screen.Told(BootScreen::About::Epa2,
                "EPA 2.0 logos are drawn on rows 0-" + std::to_string(lastRow - 1) +
                    (lastRow == fit::kGraphicsScreenHeight ? " (no message line below a full-screen logo)"
                                                           : " (rows 464-479 kept for the BIOS's message line)") +
                    ": its drawing routine stops there (code at " + Hex(rows) + ")");
  } else {
    screen.Assumed(BootScreen::About::Epa2,
                   "EPA 2.0 logos drawn on rows 0-463, rows 464-479 kept for the BIOS's message line, as most builds");
  }
  const bool centred =
      Find(code, Of(kMovCx640LessWidthHalved)) != code.size() && Find(code, Of(kCentreDown)) != code.size();
  if (centred) {
    screen.fullScreenLayout = fit::FullScreenLayout::Centred;
    screen.Told(BootScreen::About::FullScreen,
                "a full-screen logo smaller than the screen is drawn once, in the middle: its drawing code halves what "
                "the width and height leave");
  } else if (Find(code, Of(kTileDown)) != code.size()) {
    screen.Told(BootScreen::About::FullScreen,
                "a full-screen logo smaller than the screen is repeated across and down it: its drawing code steps by "
                "the logo's width and height");
  } else {
    screen.Assumed(BootScreen::About::FullScreen,
                   "a full-screen logo smaller than the screen repeated across and down it, as most builds");
  }
}

// A near call's target (the call's first byte at `at`), in the same 64 KiB
// half of the code as the call; or code.size() when it is not one.
std::size_t CallTarget(const std::vector<std::uint8_t>& code, std::size_t at) {
  if (at + 3 > code.size() || code[at] != 0xE8) return code.size();
  const auto relative = static_cast<std::int16_t>(code[at + 1] | (code[at + 2] << 8));
  const std::size_t half = at & ~std::size_t{0xFFFF};
  return half + ((at + 3 + static_cast<std::size_t>(static_cast<std::uint16_t>(relative))) & 0xFFFF);
}

// The text of one of the BIOS's display strings at `at`: 05 col row moves
// the cursor, 06, 07, 08 and 12 choose a colour, 04 col row ptr draws
// another string of the same half, 00 ends it.
std::string DisplayText(const std::vector<std::uint8_t>& code, std::size_t at, int depth = 0) {
  std::string text;
  const std::size_t half = at & ~std::size_t{0xFFFF};
  for (std::size_t i = at; i < code.size() && i < at + 200;) {
    const std::uint8_t c = code[i];
    if (c == 0) break;
    if (c == 0x05) {
      i += 3;
    } else if (c == 0x04) {
      if (i + 5 > code.size()) break;
      if (depth == 0) text += DisplayText(code, half + (code[i + 3] | (code[i + 4] << 8)), 1);
      i += 5;
    } else {
      if (c >= 0x20 && c < 0x7F) text += static_cast<char>(c);
      ++i;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The message a build writes under a full-screen logo: a display string put
// at column C, row 29 of the 80 x 30 text grid (05 C 1D ...), that tells of
// the TAB key (the other one, after a resume from disk, is not the usual).
void ReadMessageLine(const std::vector<std::uint8_t>& code, BootScreen& screen) {
  constexpr int kLoadString[] = {0xBE, -1, -1, 0xE8};
  for (std::size_t at = Find(code, Of(kLoadString)); at < code.size(); at = Find(code, Of(kLoadString), at + 1)) {
    const std::size_t text = (at & ~std::size_t{0xFFFF}) + (code[at + 1] | (code[at + 2] << 8));
    if (text + 3 > code.size() || code[text] != 0x05 || code[text + 2] != 0x1D) continue;
    const std::string line = DisplayText(code, text);
    if (line.find("TAB") == std::string::npos || line.find("Resuming") != std::string::npos) continue;
    screen.messageLine = line;
    screen.Told(BootScreen::About::FullScreen,
                "below a full-screen logo the BIOS writes \"" + line + "\" on row 29 of its text grid (rows 464-479)");
    return;
  }
}

// Whether the logos are drawn at all.
//
// A setup item may switch a logo off: the code reads the item (mov si,ITEM;
// call; or al,al; jz) right before it loads the full-screen module (mov
// di,4), the POST module (mov di,0Ch) or draws the EPA 1.0 cells. The item
// is a record of the F000 half of the system BIOS: its name (a pointer at
// +2, when +4 is FFFFh), its CMOS mask at +9 and its two default values at
// +13h and +15h; a logo whose item defaults to off is not drawn until the
// person turns it on in setup.
//
// After a full-screen logo, 4.5x builds go back to text mode (mov ax,3;
// int 10h, then the text kept aside is copied back), so the POST logo is
// never drawn; some 6.00PG builds set the graphics mode again and draw the
// POST screen with its logo, but only where the end of the POST calls that
// routine (a key press calls it on the others). Older builds read the
// full-screen module first (mov ebx,40000000h) and, when it is an EPA 2.0
// logo, draw it and skip the POST module; they read the POST module only as
// EPA 1.0. A vendor's splash screen, where the code has one, takes the
// logo routine's place (a call that tests bit 1 of 0:4B7h and jumps over
// the logo routine).
struct SetupItem {
  bool found = false;
  bool on = false;
  std::string name;
};

SetupItem ReadSetupGate(const std::vector<std::uint8_t>& code, Pattern target) {
  constexpr int kReadItem[] = {0xBE, -1, -1, 0xE8, -1, -1, 0x0A, 0xC0, 0x74, -1};
  SetupItem item;
  for (std::size_t at = Find(code, Of(kReadItem)); at < code.size(); at = Find(code, Of(kReadItem), at + 1)) {
    if (!MatchesAt(code, at + 10, target)) continue;
    if (code.size() < 0x10000) return item;
    const std::size_t f000 = code.size() - 0x10000;
    const std::size_t record = f000 + (code[at + 1] | (code[at + 2] << 8));
    if (record + 27 > code.size()) return item;
    const auto word = [&](std::size_t offset) { return code[record + offset] | (code[record + offset + 1] << 8); };
    item.found = true;
    const int mask = word(9);
    item.on = (word(0x13) & mask) != 0 || (word(0x15) & mask) != 0;
    if (word(4) == 0xFFFF) {
      for (std::size_t i = f000 + static_cast<std::size_t>(word(2)); i < code.size() && item.name.size() < 40; ++i) {
        const char c = static_cast<char>(code[i]);
        if (c == 0) break;
        if (c < 0x20 || c > 0x7E) {
          item.name.clear();
          break;
        }
        item.name += c;
      }
      while (!item.name.empty() && (item.name.back() == ' ' || item.name.back() == ':')) item.name.pop_back();
    }
    return item;
  }
  return item;
}

std::string ItemName(const SetupItem& item) {
  return item.name.empty() ? "a setup item" : "its setup item \"" + item.name + "\"";
}

// A logo the code draws: Yes, unless the setup item the code reads before
// `target` is off by default (No, and why).
void DrawnUnlessSwitchedOff(const std::vector<std::uint8_t>& code, Pattern target, fit::Drawn& drawn, std::string& why,
                            BootScreen& screen, BootScreen::About about, const std::string& what) {
  drawn = fit::Drawn::Yes;
  const SetupItem item = ReadSetupGate(code, target);
  if (!item.found) return;
  if (item.on) {
    screen.Told(about, what + " is drawn: " + ItemName(item) + " is on by default");
    return;
  }
  drawn = fit::Drawn::No;
  why = ItemName(item) + " is off by default: the BIOS draws " + what + " only once it is turned on in setup";
}

bool FullScreenModuleIsEpa2(const AwardImage& image) {
  const Module* shown = ShownModuleOfType(image, kFullScreenLogoType);
  if (shown == nullptr) return false;
  std::vector<std::uint8_t> content;
  std::string error;
  return UnpackModule(image, *shown, content, error) && content.size() >= 4 && content[0] == 'A' && content[1] == 'W' &&
         content[2] == 'B' && content[3] == 'M';
}

void ReadWhatIsDrawn(const AwardImage& image, const std::vector<std::uint8_t>& code, BootScreen& screen) {
  constexpr int kLoadFullScreen[] = {0xBF, 0x04, 0x00};
  constexpr int kLoadPost[] = {0xBF, 0x0C, 0x00};
  constexpr int kEpa1Cells[] = {0xB8, 0x00, 0x40, 0x8E, 0xC0, 0xBF, 0x02, 0x00, 0xB0, 0x80, 0xB6};
  constexpr int kOldFullScreenFirst[] = {0x66, 0xBB, 0x00, 0x00, 0x00, 0x40, 0xE8};
  constexpr int kTextAgain[] = {0xFA, 0x1E, 0x06, 0x60, 0xB8, 0x03, 0x00, 0xCD, 0x10};
  constexpr int kTextAgainMarked[] = {0xFA, 0x1E, 0x06, 0x60, 0x80, 0x8E, -1, -1, 0x10, 0xB8, 0x03, 0x00, 0xCD, 0x10};
  constexpr int kGraphicsAgain[] = {0x1E, 0x06, 0x66, 0x60, 0xC6, 0x86, -1,   -1,   0x00, 0x80,
                                    0xA6, -1,   -1,   0xF7, 0xB8, 0x12, 0x00, 0xCD, 0x10};
  constexpr int kEndOfPostHook[] = {0x80, 0xBE, -1, -1, 0x55, 0x75, 0x03, 0xE8, -1, -1, 0x1E, 0x68, 0x00, 0xF0, 0x1F};
  constexpr int kLogoRoutine[] = {0x80, 0x8E, -1, -1, 0x10, 0xF6, 0x46, 0x14, 0x30, 0x74, 0x01, 0xC3};
  constexpr int kSplashOrLogo[] = {0xE8, -1, -1, 0x73, 0x03, 0xE8, -1, -1};
  constexpr int kSplashTest[] = {0xF6, 0x06, 0xB7, 0x04, 0x02};

  const bool knowsEpa2 = FindText(code.data(), code.size(), "AWBM") != code.size();
  const bool oldBuild = Find(code, Of(kOldFullScreenFirst)) != code.size();
  const bool textAgain = Find(code, Of(kTextAgain)) != code.size() || Find(code, Of(kTextAgainMarked)) != code.size();
  const std::size_t graphics = Find(code, Of(kGraphicsAgain));
  bool postAfterFullScreen = false;
  for (std::size_t at = Find(code, Of(kEndOfPostHook)); at < code.size(); at = Find(code, Of(kEndOfPostHook), at + 1)) {
    const std::size_t target = CallTarget(code, at + 7);
    if (graphics != code.size() && graphics >= target && graphics <= target + 0x20) postAfterFullScreen = true;
  }
  bool splash = false;
  const std::size_t logoRoutine = Find(code, Of(kLogoRoutine));
  for (std::size_t at = Find(code, Of(kSplashOrLogo)); logoRoutine < code.size() && at < code.size();
       at = Find(code, Of(kSplashOrLogo), at + 1)) {
    const std::size_t gate = CallTarget(code, at);
    if (CallTarget(code, at + 5) == logoRoutine && Find(code, Of(kSplashTest), gate, gate + 0x20) < gate + 0x20) {
      splash = true;
    }
  }

  // The full-screen logo.
  using fit::Drawn;
  if (!knowsEpa2) {
    screen.fullScreen = screen.epa2Post = Drawn::No;
    screen.epa2PostWhy = "its code knows no EPA 2.0 logos (no \"AWBM\" in it)";
    screen.fullScreenWhy = screen.epa2PostWhy + ", and a full-screen logo is always an EPA 2.0 one";
  } else {
    DrawnUnlessSwitchedOff(code, Of(kLoadFullScreen), screen.fullScreen, screen.fullScreenWhy, screen,
                           BootScreen::About::FullScreen, "the full-screen logo");
  }
  const bool fullScreenShows = screen.fullScreen == Drawn::Yes && FullScreenModuleIsEpa2(image);

  // The POST logo in EPA 2.0.
  if (knowsEpa2) {
    if (oldBuild) {
      screen.epa2Post = Drawn::No;
      screen.epa2PostWhy = "its code draws EPA 2.0 only as a full-screen logo; the POST logo it reads as EPA 1.0";
    } else {
      DrawnUnlessSwitchedOff(code, Of(kLoadPost), screen.epa2Post, screen.epa2PostWhy, screen,
                             BootScreen::About::Epa2Post, "the POST logo");
    }
  }
  // The POST logo in EPA 1.0. Its routine missing is told only where the
  // code has the routines that draw EPA 2.0 logos: a build of those, that
  // reads the POST module as EPA 2.0 alone.
  const bool drawsEpa2 = Find(code, Of(kEpa2Loop)) != code.size() && Find(code, Of(kLastRow)) != code.size();
  if (Find(code, Of(kEpa1Corner)) == code.size()) {
    if (drawsEpa2) {
      screen.epa1Post = Drawn::No;
      screen.epa1PostWhy = "its code has no routine that draws an EPA 1.0 logo";
    }
  } else {
    DrawnUnlessSwitchedOff(code, Of(kEpa1Cells), screen.epa1Post, screen.epa1PostWhy, screen,
                           BootScreen::About::Epa1Post, "the POST logo");
  }
  // What comes before the POST screen.
  std::string before;
  if (oldBuild && fullScreenShows) {
    before = "it draws the full-screen logo of this image and then skips the POST logo";
  } else if (fullScreenShows && !postAfterFullScreen && (textAgain || graphics != code.size())) {
    before = textAgain ? "after the full-screen logo of this image it goes back to text mode for the POST screen"
                       : "after the full-screen logo of this image it shows the POST screen again only when a key is "
                         "pressed";
  } else if (splash && !postAfterFullScreen && textAgain) {
    before = "its own splash screen takes the logo's place, then the POST screen is in text mode";
  }
  if (!before.empty()) {
    for (auto [drawn, why] :
         {std::pair{&screen.epa1Post, &screen.epa1PostWhy}, {&screen.epa2Post, &screen.epa2PostWhy}}) {
      if (*drawn == Drawn::Yes) {
        *drawn = Drawn::No;
        *why = before;
      }
    }
  } else if (fullScreenShows && postAfterFullScreen) {
    screen.Told(BootScreen::About::Epa2Post,
                "the POST logo is drawn after the full-screen logo: the end of the POST "
                "sets the graphics mode again");
  }
}

}  // namespace

const Module* ShownModuleOfType(const AwardImage& image, std::uint16_t type) {
  const Module* shown = nullptr;
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    for (const Module& m : *members) {
      if (m.type == type && (shown == nullptr || m.offset > shown->offset)) shown = &m;
    }
  }
  return shown;
}

int CountModulesOfType(const AwardImage& image, std::uint16_t type) {
  int count = 0;
  for (const std::vector<Module>* members : {&image.chain, &image.fixedMembers}) {
    for (const Module& m : *members) count += m.type == type ? 1 : 0;
  }
  return count;
}

fit::BootScreen ReadBootScreen(const AwardImage& image, const std::vector<std::uint8_t>& code) {
  BootScreen screen;
  if (code.empty()) {
    screen.Assumed(BootScreen::About::Everything, "the screen most builds draw: the system BIOS could not be read");
    return screen;
  }
  ReadEpa1Corner(code, screen);
  ReadEpa2Corner(code, screen);
  ReadFullScreenPlace(code, screen);
  ReadPaletteRules(code, screen);
  ReadMessageLine(code, screen);
  ReadWhatIsDrawn(image, code, screen);
  // What had to be assumed about logos this BIOS never draws is not worth a line.
  using fit::Drawn;
  const auto never = [&](BootScreen::About about) {
    switch (about) {
      case BootScreen::About::Epa1Post:
        return screen.epa1Post == Drawn::No;
      case BootScreen::About::Epa2Post:
        return screen.epa2Post == Drawn::No;
      case BootScreen::About::FullScreen:
        return screen.fullScreen == Drawn::No;
      case BootScreen::About::Epa2:
        return screen.epa2Post == Drawn::No && screen.fullScreen == Drawn::No;
      case BootScreen::About::Everything:
        return false;
    }
    return false;
  };
  screen.findings.erase(std::remove_if(screen.findings.begin(), screen.findings.end(),
                                       [&](const BootScreen::Finding& f) { return !f.told && never(f.about); }),
                        screen.findings.end());
  return screen;
}

}  // namespace vexillor::bios
