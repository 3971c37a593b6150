// fit --bios and bios replace of a picture: a logo made for the slot one
// BIOS shows, in the colours its screen really shows, on images made here
// whose system BIOS holds the drawing and palette code of real builds.
#include <set>

#include "tests/support/award_images.h"
#include "tests/support/cli_fixture.h"

namespace {

using namespace vexillor::cli_test;
namespace images = vexillor::fixtures;
namespace drawing = vexillor::fixtures::drawing;

// An EPA 2.0 logo file of the size given, in the standard colours.
Bytes Epa2Logo(int width, int height) { return Epa2(CellPicture(width, height), Standard6()); }

// The pixels of a 4-bit bitmap the program wrote: its palette and each
// pixel's index, rows top first.
struct Bitmap4Pixels {
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> palette;  // red, green, blue
  std::vector<int> indices;
  int At(int x, int y) const { return indices[static_cast<std::size_t>(y) * width + x]; }
};

Bitmap4Pixels ReadBitmap4(const Bytes& file) {
  Bitmap4Pixels b;
  if (file.size() < 54 + 64 || file[28] != 4) return b;
  auto u32 = [&](std::size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24; };
  b.width = static_cast<int>(u32(18));
  b.height = static_cast<int>(u32(22));
  const std::size_t offset = u32(10);
  for (int i = 0; i < 16; ++i) b.palette.push_back({file[54 + 4 * i + 2], file[54 + 4 * i + 1], file[54 + 4 * i]});
  const std::size_t stride = ((static_cast<std::size_t>(b.width) * 4 + 31) / 32) * 4;
  b.indices.resize(static_cast<std::size_t>(b.width) * b.height);
  for (int y = 0; y < b.height; ++y) {
    const std::size_t row = offset + stride * static_cast<std::size_t>(b.height - 1 - y);
    for (int x = 0; x < b.width; ++x) {
      const std::uint8_t byte = file[row + static_cast<std::size_t>(x) / 2];
      b.indices[static_cast<std::size_t>(y) * b.width + x] = x % 2 == 0 ? byte >> 4 : byte & 15;
    }
  }
  return b;
}

// A 24-bit bitmap of the photo's colours (no palette: only fit reads it).
Bytes Bitmap24(int width, int height) {
  const Decoded photo = DecodePng(Photo(width, height));
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  Bytes out(54 + stride * height, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  out[26] = 1;
  out[28] = 24;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto c = photo.At(x, y);
      std::uint8_t* p = &out[54 + stride * static_cast<std::size_t>(height - 1 - y) + static_cast<std::size_t>(x) * 3];
      p[0] = static_cast<std::uint8_t>(c[2]);
      p[1] = static_cast<std::uint8_t>(c[1]);
      p[2] = static_cast<std::uint8_t>(c[0]);
    }
  }
  return out;
}

// An image whose system BIOS draws EPA 2.0 logos at x 480 (rows down to
// `rows`) and loads the palette as the build given does, holding `post` as
// its POST-screen logo and, if not empty, `full` as its full-screen logo.
Bytes BoardImage(bool paging, bool white, const Bytes& post, const Bytes& full = {}, int rows = 464,
                 bool knowsEpa2 = true) {
  images::ImageSpec board = images::SystemFirstImage(post, knowsEpa2);
  board.chain[0].content = images::SystemBiosContent(
      knowsEpa2, {{0x1200, drawing::Epa2Corner(480)}, {0x1400, drawing::LastRow(rows)},
                  {0x1600, drawing::PaletteLoader(paging, false, white)}, {0x1800, drawing::Epa1Corner(60)}});
  if (!full.empty()) board.chain.push_back({0x4000, "backg.bmp", full});
  return images::AwardImageBytes(board);
}

// Every build's rules, for both slots: the logo fit --bios makes relies on no
// palette entry the screen does not show, and what the booted screen shows
// (preview --screen --bios, which equals the boot) is what the fit chose,
// pixel for pixel. Today's fit, which goes by the logo's size alone, is
// shown other colours than it chose on the builds that differ from most.
TEST_F(CliTest, FitForABiosReliesOnlyOnTheColoursItsScreenShows) {
  WriteFile("photo.png", Photo(300, 200));
  const struct {
    bool paging, white;
  } builds[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& build : builds) {
    WriteFile("board.bin", BoardImage(build.paging, build.white, Epa2Logo(136, 84), Epa2Logo(320, 200)));
    for (bool fullScreen : {false, true}) {
      SCOPED_TRACE(std::string(build.paging ? "colour 6 as entry 4" : "colour 6 its own") +
                   (build.white ? ", 15 white" : ", 15 its own") + (fullScreen ? ", full screen" : ", POST"));
      const std::vector<std::string> slot = fullScreen ? std::vector<std::string>{"--full-screen"} : std::vector<std::string>{};
      std::vector<std::string> args = {"fit", "--bios", "board.bin"};
      args.insert(args.end(), slot.begin(), slot.end());
      args.insert(args.end(), {"photo.png", "logo.bmp"});
      Result r = Run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      args.back() = "logo.epa";
      r = Run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find(fullScreen ? "-> logo.epa: EPA 2.0, 320 x 200\nmade for board.bin's full-screen logo: "
                                      : "-> logo.epa: EPA 2.0, 136 x 84\nmade for board.bin's POST-screen logo: "),
                std::string::npos)
          << r.out;

      const Bitmap4Pixels fitted = ReadBitmap4(ReadFile("logo.bmp"));
      ASSERT_EQ(fitted.width, fullScreen ? 320 : 136);
      const std::set<int> used(fitted.indices.begin(), fitted.indices.end());
      if (build.paging) EXPECT_EQ(used.count(3), 0u) << "index 3 shows index 1's entry on this build";
      if (build.white) {
        EXPECT_EQ(fitted.palette[15], (std::array<int, 3>{255, 255, 255}));
      }
      // The picture has far more colours than a logo: every entry the
      // screen leaves is used.
      const std::size_t free = 16 - (build.paging ? 1 : 0) - (build.white ? 1 : 0);
      std::size_t own = used.size() - (build.white && used.count(15) ? 1 : 0);
      EXPECT_EQ(own, free);

      std::vector<std::string> preview = {"preview", "--screen", "--bios", "board.bin"};
      preview.insert(preview.end(), slot.begin(), slot.end());
      preview.insert(preview.end(), {"logo.epa", "screen.png"});
      ASSERT_EQ(Run(preview).status, 0);
      const Decoded screen = DecodePng(ReadFile("screen.png"));
      ASSERT_EQ(screen.width, 640);
      const int left = fullScreen ? 0 : 480, top = fullScreen ? 0 : 16;
      int off = 0;
      for (int y = 0; y < fitted.height; ++y) {
        for (int x = 0; x < fitted.width; ++x) {
          const auto shown = screen.At(left + x, top + y);
          const auto chosen = fitted.palette[static_cast<std::size_t>(fitted.At(x, y))];
          // The palette's 6-bit levels, widened to 8 bits by the bitmap and
          // by the screen: at most one apart.
          for (int c = 0; c < 3; ++c) off += std::abs(shown[c] - chosen[c]) > 1 ? 1 : 0;
        }
      }
      EXPECT_EQ(off, 0) << "pixels shown in another colour than the fit chose";

      // Today's fit, at the same size: on the builds that differ from what
      // its size suggests, the screen shows some pixels in other colours.
      for (const char* plainFile : {"plain.bmp", "plain.epa"}) {
        ASSERT_EQ(Run({"fit", "--size", fullScreen ? "320x200" : "136x84", "photo.png", plainFile}).status, 0);
      }
      preview[preview.size() - 2] = "plain.epa";
      ASSERT_EQ(Run(preview).status, 0);
      const Decoded plainScreen = DecodePng(ReadFile("screen.png"));
      const Bitmap4Pixels plain = ReadBitmap4(ReadFile("plain.bmp"));
      int plainOff = 0;
      for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
          const auto shown = plainScreen.At(left + x, top + y);
          const auto chosen = plain.palette[static_cast<std::size_t>(plain.At(x, y))];
          bool differs = false;
          for (int c = 0; c < 3; ++c) differs = differs || std::abs(shown[c] - chosen[c]) > 1;
          plainOff += differs ? 1 : 0;
        }
      }
      const bool mostBuilds = fullScreen ? build.paging && !build.white : !build.paging && build.white;
      if (mostBuilds) {
        EXPECT_EQ(plainOff, 0);
      } else if (fullScreen ? build.white : build.paging) {
        // Only a rule the size-based choice relies on shows: a full-screen
        // fit uses 15 for a colour of its own, a POST fit uses index 3.
        EXPECT_GT(plainOff, 0);
      }
    }
  }
}

// The version, size and depth come from what the image holds in the slot,
// or from what its code draws; the person's options win, with a note where
// they go against that BIOS; the picture lies in the rows that show.
TEST_F(CliTest, FitForABiosTakesTheSlotsVersionSizeAndRows) {
  WriteFile("photo.png", Photo(900, 700));  // taller than the rows above the message line leave
  WriteFile("epa1.bin", BoardImage(false, true, Epa1(CellPicture(136, 98))));
  WriteFile("noawbm.bin", BoardImage(false, true, Epa2Logo(136, 84), {}, 464, false));
  WriteFile("full.bin", BoardImage(true, false, Epa2Logo(136, 84), Epa2Logo(640, 480)));
  WriteFile("full480.bin", BoardImage(true, false, Epa2Logo(136, 84), Epa2Logo(640, 480), 480));
  WriteFile("post.bin", BoardImage(false, true, Epa2Logo(136, 84)));
  Bytes deep = {'A', 'W', 'B', 'M', 0x40, 0x01, 0xC8, 0x00};  // 320 x 200, 256 colours
  for (int i = 0; i < 320 * 200; ++i) deep.push_back(static_cast<std::uint8_t>(i % 7));
  deep.insert(deep.end(), {'R', 'G', 'B', ' '});
  for (int i = 0; i < 256 * 3; ++i) deep.push_back(static_cast<std::uint8_t>(i % 64));
  WriteFile("deep.bin", BoardImage(true, false, Epa2Logo(136, 84), deep));

  const struct {
    std::vector<std::string> options;
    const char* image;
    const char* made;   // the first line's end
    const char* says;   // in the second line, or "" for none
    const char* note;   // on standard error, or "" for none
  } cases[] = {
      {{}, "epa1.bin", "EPA 1.0, 136 x 98", "EPA 1.0 136 x 98 (the version and size of the logo the image holds there), two of the 16 EGA", ""},
      {{}, "noawbm.bin", "EPA 1.0, 136 x 84", "which this BIOS does not draw; it draws EPA 1.0", ""},
      {{"--full-screen"}, "full.bin", "EPA 2.0, 640 x 480", "the picture fills the 640 x 464 of it that shows", ""},
      {{"--full-screen"}, "full480.bin", "EPA 2.0, 640 x 480", "(the version and size of the logo the image holds there), 15 colours", ""},
      {{"--full-screen"}, "post.bin", "EPA 2.0, 597 x 464", "made as its code draws one",
       "the image holds no full-screen logo module, so bios replace has none to put this logo in"},
      {{"--full-screen"}, "deep.bin", "EPA 2.0, 256 colours, 320 x 200", "256 colours", ""},
      {{"--to", "2.0"}, "noawbm.bin", "EPA 2.0, 136 x 84", "",
       "this BIOS does not draw an EPA 2.0 logo as its POST-screen logo (its system BIOS does not know EPA 2.0 logos"},
      {{"--colours", "256"}, "post.bin", "EPA 2.0, 256 colours, 136 x 84", "",
       "nothing shows that this BIOS draws a logo of 256 colours"},
      {{"--size", "200x120"}, "post.bin", "EPA 2.0, 200 x 120", "the picture fills the 160 x 120 of it that shows",
       "only 160 x 120 of a 200 x 120 logo shows on this BIOS's screen"},
      {{"--to", "1.0", "--size", "136x126"}, "post.bin", "EPA 1.0, 136 x 126",
       "EPA 1.0 136 x 126 (as asked: EPA 1.0, 136 x 126; the image's own logo there is EPA 2.0 136 x 84)", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"fit", "--bios", c.image, "--background", "white"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"photo.png", "logo.epa"});
    SCOPED_TRACE(std::string(c.image) + " " + (c.options.empty() ? "" : c.options[0]));
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("photo.png: 900 x 700 -> logo.epa: ") + c.made + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("made for ") + c.image + "'s "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    if (*c.note == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(std::string("vexillor-cli: note: ") + c.note), std::string::npos) << r.err;
    }
  }

  // Rows 464-479 are the message line's: the picture stays above them.
  ASSERT_EQ(Run({"fit", "--bios", "full.bin", "--full-screen", "--background", "white", "photo.png", "full.bmp"}).status, 0);
  const Bitmap4Pixels full = ReadBitmap4(ReadFile("full.bmp"));
  ASSERT_EQ(full.height, 480);
  int whiteBelow = 0, notWhiteAbove = 0;
  for (int x = 0; x < 640; ++x) {
    for (int y = 440; y < 480; ++y) {
      const bool white = full.palette[static_cast<std::size_t>(full.At(x, y))] == std::array<int, 3>{255, 255, 255};
      if (y >= 464) whiteBelow += white ? 1 : 0;
      if (y < 464 && x > 100) notWhiteAbove += white ? 0 : 1;
    }
  }
  EXPECT_EQ(whiteBelow, 640 * 16);
  EXPECT_GT(notWhiteAbove, 0);

  // What cannot be done is said before anything is written.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* error;
  } refusals[] = {
      {{"fit", "--full-screen", "photo.png", "x.epa"}, 2, "--full-screen is for fit --bios IMAGE"},
      {{"fit", "--bios", "missing.bin", "photo.png", "x.epa"}, 1, "missing.bin"},
      {{"fit", "--bios", "photo.png", "photo.png", "x.epa"}, 1, "photo.png"},
      {{"fit", "--bios", "epa1.bin", "--size", "200x100", "photo.png", "x.epa"}, 2,
       "an EPA 1.0 logo is 136 pixels wide and 84, 98, 112 or 126 high"},
  };
  for (const auto& c : refusals) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.epa")));
  }
}

// bios replace takes any picture fit reads and fits it for the slot, as fit
// --bios does; EPA files and the 16-colour bitmaps go in as they are.
TEST_F(CliTest, BiosReplaceFitsAPictureForItsSlot) {
  WriteFile("board.bin", BoardImage(true, true, Epa2Logo(136, 84)));
  WriteFile("photo.png", Photo(320, 240));
  WriteFile("photo.bmp", Bitmap24(200, 150));
  images::BmpSpec eight;
  eight.width = 200;
  eight.height = 150;
  eight.bitCount = 8;
  for (int i = 0; i < 256; ++i) {
    eight.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 7), 0});
  }
  eight.stored = [](int x, int y) { return (x + 2 * y) % 256; };
  WriteFile("eight.bmp", images::BmpFile(eight));
  WriteFile("sixteen.bmp", Bitmap4(CellPicture(136, 84)));

  for (const char* picture : {"photo.png", "photo.bmp", "eight.bmp"}) {
    SCOPED_TRACE(picture);
    fs::remove(Path("out.bin"));
    Result r = Run({"bios", "replace", "--keep-logo", "kept.epa", "board.bin", picture, "out.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("fitted for board.bin's POST-screen logo: EPA 2.0 136 x 84 (the version and size of the logo the image holds there), "
                          "14 colours and white",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("the fitted logo is kept in kept.epa\n"), std::string::npos) << r.out;
    ASSERT_EQ(Run({"bios", "extract", "out.bin", "got.epa"}).status, 0);
    EXPECT_EQ(ReadFile("got.epa"), ReadFile("kept.epa"));
    // The very logo fit --bios makes of the picture.
    ASSERT_EQ(Run({"fit", "--bios", "board.bin", picture, "same.epa"}).status, 0);
    EXPECT_EQ(ReadFile("same.epa"), ReadFile("kept.epa"));
  }

  // A 16-colour bitmap is converted as before, not fitted.
  Result r = Run({"bios", "replace", "board.bin", "sixteen.bmp", "out.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("fitted for"), std::string::npos) << r.out;
  ASSERT_EQ(Run({"bios", "extract", "out.bin", "got.epa"}).status, 0);
  ASSERT_EQ(Run({"convert", "sixteen.bmp", "ref.epa"}).status, 0);
  EXPECT_EQ(ReadFile("got.epa"), ReadFile("ref.epa"));

  // --keep-logo is for a picture, and for a file of its own.
  fs::remove(Path("out.bin"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"bios", "replace", "--keep-logo", "k.epa", "board.bin", "ref.epa", "out.bin"},
        {"bios", "replace", "--keep-logo", "out.bin", "board.bin", "photo.png", "out.bin"},
        {"bios", "replace", "--keep-logo", "board.bin", "board.bin", "photo.png", "out.bin"}}) {
    r = Run(args);
    EXPECT_EQ(r.status, 2) << args[3] << ": " << r.err;
    EXPECT_FALSE(fs::exists(Path("out.bin")));
    EXPECT_FALSE(fs::exists(Path("k.epa")));
  }
}

}  // namespace
