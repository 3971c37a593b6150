#include "bios/boot_screen.h"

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
  if (at == code.size()) {
    screen.Assumed(BootScreen::About::Epa1Post, "the EPA 1.0 corner at x " + std::to_string(screen.epa1Left) +
                             ", as most builds (no EPA 1.0 drawing code of a known shape)");
    return;
  }
  screen.epa1Left = code[at + 3] * 8;
  screen.Told(BootScreen::About::Epa1Post, "the EPA 1.0 corner at x " + std::to_string(screen.epa1Left) + ": its drawing code starts at text column " +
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
      if (MatchesAt(code, at + 3, Of(kLessWidth)) && !MatchesAt(code, at + 7, Of(kHalve))) {
        screen.epa2FlushRight = true;
        screen.Told(BootScreen::About::Epa2Post, "the EPA 2.0 corner at x " + std::to_string(x) +
                              " less the logo's width: its drawing code computes it so (code at " + Hex(at) + ")");
        return;
      }
      screen.epa2Left = x;
      screen.Told(BootScreen::About::Epa2Post, "the EPA 2.0 corner at x " + std::to_string(x) + ": its drawing code loads it (code at " +
                            Hex(at) + ")");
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
    screen.Assumed(BootScreen::About::Epa2Post, "colour 15 white and colour 6 its own on the POST screen, as most "
                                                "builds (no EPA 2.0 palette code of a known shape)");
    screen.Assumed(BootScreen::About::FullScreen, "colour 6 in the colour of colour 4 on the full screen, as most "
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
  const std::string whiteText = white ? "colour 15 is always white: the palette loader writes white into it"
                                      : "colour 15 shows its own entry";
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
  const bool centred = Find(code, Of(kMovCx640LessWidthHalved)) != code.size() && Find(code, Of(kCentreDown)) != code.size();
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
  (void)image;
  if (code.empty()) {
    screen.Assumed(BootScreen::About::Everything, "the screen most builds draw: the system BIOS could not be read");
    return screen;
  }
  ReadEpa1Corner(code, screen);
  ReadEpa2Corner(code, screen);
  ReadFullScreenPlace(code, screen);
  ReadPaletteRules(code, screen);
  return screen;
}

}  // namespace vexillor::bios
