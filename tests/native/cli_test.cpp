// Runs the built vexillor-cli as a process and checks its output files byte
// for byte against files built here from the format layouts, its messages on
// standard error and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>

#include "tests/support/award_images.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/fixtures.h"

namespace {

using namespace vexillor::cli_test;

TEST_F(CliTest, BitmapToEpaWritesTheChosenVersion) {
  const Picture picture = CellPicture(136, 126);
  WriteFile("logo.bmp", Bitmap4(picture));

  Result two = Run({"convert", "logo.bmp", "logo2.epa"});
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.err, "");
  EXPECT_EQ(ReadFile("logo2.epa"), Epa2(picture, Standard6()));

  Result one = Run({"convert", "--to", "1.0", "logo.bmp", "logo1.epa"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(ReadFile("logo1.epa"), Epa1(picture));
}

TEST_F(CliTest, EpaToBitmapIsTheFourBitRendering) {
  const Picture picture = CellPicture(136, 84);
  WriteFile("a.epa", Epa1(picture));
  // An EPA 2.0 picture with a palette of its own still renders in the standard colours.
  std::array<std::uint8_t, 48> odd{};
  for (int i = 0; i < 48; ++i) odd[i] = static_cast<std::uint8_t>(63 - i / 3);
  const Picture wide{200, 100, [](int x, int y) { return (x * 7 + y * 3) % 16; }};
  WriteFile("b.bit", Epa2(wide, odd));

  for (const auto& [input, expected] : {std::pair{"a.epa", Bitmap4(picture)}, {"b.bit", Bitmap4(wide)}}) {
    Result r = Run({"convert", input, "out.BMP"});
    EXPECT_EQ(r.status, 0) << input << ": " << r.err;
    EXPECT_EQ(ReadFile("out.BMP"), expected) << input;
  }
  // A picture too large for EPA 1.0 tells so, as the window does.
  Result r = Run({"convert", "b.bit", "x.bmp"});
  EXPECT_EQ(r.err, "Image height>126 or widh>136.\nEPA1.0 option will be disabled. See Help for details.\n");
}

TEST_F(CliTest, EpaToEpaConvertsOrSavesAgain) {
  const Picture picture = CellPicture(136, 126);
  Bytes epa1 = Epa1(picture);
  epa1.insert(epa1.end(), 5, 0xEE);  // bytes after the trailer are not carried over
  WriteFile("in1.lay", epa1);
  std::array<std::uint8_t, 48> odd{};
  for (int i = 0; i < 48; ++i) odd[i] = static_cast<std::uint8_t>(i / 3 * 4);
  WriteFile("in2.epa", Epa2(picture, odd));

  struct Case {
    std::vector<std::string> args;
    Bytes expected;
  };
  const Case cases[] = {
      {{"convert", "--to", "2.0", "in1.lay", "out.epa"}, Epa2(picture, Standard6())},
      {{"convert", "in1.lay", "out.epa"}, Epa1(picture)},
      {{"convert", "--to", "1.0", "in1.lay", "out.epa"}, Epa1(picture)},
      {{"convert", "--to", "1.0", "in2.epa", "out.epa"}, Epa1(picture)},
      {{"convert", "in2.epa", "out.epa"}, Epa2(picture, odd)},
  };
  for (const Case& c : cases) {
    fs::remove(Path("out.epa"));
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[2] << " " << r.err;
    EXPECT_EQ(ReadFile("out.epa"), c.expected) << c.args[2] << " " << c.args[3];
  }
}

TEST_F(CliTest, InfoPrintsTheLabelLines) {
  WriteFile("pic.bmp", Bitmap4(CellPicture(136, 84)));
  WriteFile("pic.epa", Epa2(CellPicture(136, 126), Standard6()));
  Result bmp = Run({"info", "pic.bmp"});
  EXPECT_EQ(bmp.status, 0);
  EXPECT_EQ(bmp.out, " Width : 136 pixels\nHeight : 84 pixels\nNo. colors : 16(4-bit color)\n"
                     "File size : 5830 bytes\nLoaded :pic.bmp\n");
  Result epa = Run({"info", Path("pic.epa")});
  EXPECT_EQ(epa.status, 0);
  EXPECT_EQ(epa.out, " Width : 136 pixels\nHeight : 126 pixels\nVersion : 2.0\nFile size : 8628 bytes\n"
                     "Loaded :pic.epa\n");
}

TEST_F(CliTest, RefusalsLeaveTheTargetUntouched) {
  // 200 x 100: non-standard, too large for EPA 1.0.
  WriteFile("odd.bmp", Bitmap4({200, 100, [](int x, int) { return x % 16; }}));
  Bytes shortEpa(1601, 0);
  shortEpa[0] = 17;
  shortEpa[1] = 6;
  WriteFile("short.epa", shortEpa);
  // A cell with red and blue: two bright colours in cell column 1, row 0.
  WriteFile("bright.bmp", Bitmap4({136, 84, [](int x, int y) { return x >= 8 && x < 16 && y < 14 ? 9 + 3 * (x % 2) : 0; }}));
  Bytes implausible = Epa1(CellPicture(136, 84));
  implausible[0] = 16;
  WriteFile("bad.epa", implausible);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"convert", "odd.bmp", "out.epa"},
       "Non-standard image dimensions: \"odd.bmp\"!\nLoad anyway?\n"
       "vexillor-cli: answered No to that question; --yes answers Yes\n"},
      {{"convert", "--yes", "--to", "1.0", "odd.bmp", "out.epa"},
       "Non-standard image dimensions: \"odd.bmp\"!\nLoad anyway?\nAre you REALY sure?\n"
       "Bitmap height>126 or widh>136.\nEPA1.0 option will be disabled. See Help for details.\n"
       "vexillor-cli: EPA 1.0 holds at most 136 x 126 pixels; \"odd.bmp\" has 200 x 100\n"},
      {{"convert", "short.epa", "out.epa"}, "Invalid file format of \"short.epa\"!\nFile must be a EPA-logo format\n"},
      {{"convert", "missing.epa", "out.bmp"}, "\"missing.epa\": file access error!\n"},
      {{"convert", "--to", "1.0", "bright.bmp", "out.epa"},
       "Bitmap: Two bright colors in block [1,0]. \nSee Help for details\n"},
      {{"convert", "bad.epa", "out.epa"},
       "Corrupted file or wrong file format: \"bad.epa\"!\nTry to load anyway?\n"
       "vexillor-cli: answered No to that question; --yes answers Yes\n"},
      {{"convert", "--to", "1.0", "in.bmp", "out.epa"}, "\"in.bmp\": file access error!\n"},
  };
  const Bytes before = {'o', 'l', 'd'};
  for (const Case& c : cases) {
    WriteFile("out.epa", before);
    WriteFile("out.bmp", before);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile("out.epa"), before);
    EXPECT_EQ(ReadFile("out.bmp"), before);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"bad.epa", "bright.bmp", "odd.bmp", "out.bmp", "out.epa", "short.epa"}));
}

TEST_F(CliTest, YesAcceptsDoubtfulFiles) {
  const Picture odd{200, 100, [](int x, int y) { return (x + y) % 16; }};
  WriteFile("odd.bmp", Bitmap4(odd));
  Result r = Run({"convert", "--yes", "odd.bmp", "odd.epa"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("odd.epa"), Epa2(odd, Standard6()));

  // An implausible EPA 1.0 header read anyway is taken as 17 x 9 cells, and
  // said to be read as a damaged file.
  Bytes bad = Epa1(CellPicture(136, 126));
  bad[1] = 10;
  WriteFile("bad.epa", bad);
  Result info = Run({"info", "--yes", "bad.epa"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, " Width : 136 pixels\nHeight : 126 pixels\nVersion : 1.0\nFile size : 2367 bytes\n"
                      "Note : damaged: read only as the converter reads a damaged file; never put into a BIOS image\n"
                      "Loaded :bad.epa\n");
}

TEST_F(CliTest, WriteErrorsLeaveNothingBehind) {
  WriteFile("pic.bmp", Bitmap4(CellPicture(136, 84)));
  Result r = Run({"convert", "pic.bmp", Path("no-such-dir/out.epa")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("out.epa"), std::string::npos) << r.err;
  // A directory in the way of the rename: the write fails, the temporary goes.
  fs::create_directory(Path("taken.epa"));
  fs::create_directory(Path("taken.epa/keep"));
  Result blocked = Run({"convert", "pic.bmp", "taken.epa"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(fs::is_directory(Path("taken.epa/keep")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"pic.bmp", "taken.epa"}));
}

TEST_F(CliTest, UsageErrors) {
  WriteFile("a.bmp", Bitmap4(CellPicture(136, 84)));
  WriteFile("a.epa", Epa1(CellPicture(136, 84)));
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"convert", "a.bmp"},
      {"convert", "a.bmp", "b.bmp"},
      {"convert", "--to", "3.0", "a.bmp", "b.epa"},
      {"convert", "--to"},
      {"convert", "--to", "1.0", "a.epa", "b.bmp"},
      {"convert", "--force", "a.bmp", "b.epa"},
      {"info"},
      {"info", "a.bmp", "a.epa"},
      {"info", "--to", "1.0", "a.epa"},
      {"convert", "--keep-palette", "a.bmp", "b.epa"},
      {"convert", "--keep-palette", "a.epa", "b.epa"},
      {"preview", "--keep-palette", "a.epa", "b.png"},
  };
  for (const auto& args : cases) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(r.err.find("vexillor-cli --help"), std::string::npos);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "a.epa"}));

  Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("vexillor-cli convert [--to 1.0|2.0] [--colours 16|256] [--keep-palette]\n"
                           "                       [--dither none|diffusion] [--yes] INPUT OUTPUT"),
            std::string::npos);
  Result version = Run({"--version"});
  EXPECT_EQ(version.out, "vexillor-cli 1.50\n");
}

TEST_F(CliTest, CheckListsEveryBlockThatEpa1CannotHold) {
  // Two-colour cells everywhere, then three planted faults: three colours in
  // block [2,1], two bright colours (red and white) in [16,8], and
  // three colours, one of them bright, in [0,0].
  const Picture base = CellPicture(136, 126);
  const Picture planted{136, 126, [base](int x, int y) {
                          const int c = x / 8, r = y / 14;
                          if (c == 2 && r == 1) return x % 8 == 0 ? 2 : (y % 14 == 0 ? 4 : 0);
                          if (c == 16 && r == 8) return x % 2 == 0 ? 9 : 15;
                          if (c == 0 && r == 0) return x < 3 ? 12 : (x < 5 ? 1 : 0);
                          return base.At(x, y);
                        }};
  WriteFile("bad.bmp", Bitmap4(planted));
  Result bad = Run({"check", "--to", "1.0", "bad.bmp"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "block [0,0]: more than two colors: black, maroon, blue\n"
            "block [2,1]: more than two colors: black, green, navy\n"
            "block [16,8]: two bright colors: red, white\n"
            "3 blocks of \"bad.bmp\" do not fit EPA 1.0\n");
  // The window's own conversion stops at the first of them.
  Result convert = Run({"convert", "--to", "1.0", "bad.bmp", "bad.epa"});
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("block [0,0]"), std::string::npos) << convert.err;

  WriteFile("good.bmp", Bitmap4(base));
  WriteFile("good.epa", Epa1(CellPicture(136, 84)));
  for (const char* good : {"good.bmp", "good.epa"}) {
    Result ok = Run({"check", "--to", "1.0", good});
    EXPECT_EQ(ok.status, 0) << good;
    EXPECT_EQ(ok.out, std::string("every block of \"") + good + "\" fits EPA 1.0\n");
  }

  const Picture wide{200, 100, [](int x, int y) { return (x + y) % 16; }};
  WriteFile("wide.bmp", Bitmap4(wide));
  Result large = Run({"check", "--to", "1.0", "--yes", "wide.bmp"});
  EXPECT_EQ(large.status, 1);
  EXPECT_NE(large.err.find("at most 136 x 126"), std::string::npos) << large.err;
  EXPECT_EQ(large.out, "");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "good.bmp"}, {"check", "--to", "2.0", "good.bmp"},
        {"check", "--to", "1.0"}, {"check", "--to", "1.0", "good.bmp", "bad.bmp"}}) {
    EXPECT_EQ(Run(args).status, 2);
  }
}

TEST_F(CliTest, FitMakesLogosTheConverterOpens) {
  WriteFile("photo.png", Photo(900, 600));

  Result two = Run({"fit", "photo.png", "logo.epa"});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out, "photo.png: 900 x 600 -> logo.epa: EPA 2.0, 640 x 427\n");
  Result info = Run({"info", "logo.epa"});
  EXPECT_EQ(info.out, " Width : 640 pixels\nHeight : 427 pixels\nVersion : 2.0\nFile size : 136700 bytes\nLoaded :logo.epa\n");
  EXPECT_EQ(Run({"convert", "logo.epa", "back.bmp"}).status, 0);

  // The bitmap fit writes converts to the very bytes fit writes as EPA.
  Result bitmap = Run({"fit", "--dither", "diffusion", "photo.png", "logo.bmp"});
  ASSERT_EQ(bitmap.status, 0) << bitmap.err;
  ASSERT_EQ(Run({"fit", "--dither", "diffusion", "photo.png", "direct.epa"}).status, 0);
  Result via = Run({"convert", "--yes", "logo.bmp", "via.epa"});  // 640 x 427 is not a standard size
  ASSERT_EQ(via.status, 0) << via.err;
  EXPECT_EQ(ReadFile("via.epa"), ReadFile("direct.epa"));

  // EPA 1.0: 136 wide, whole blocks, every block within the rule.
  for (const char* dither : {"none", "diffusion"}) {
    Result one = Run({"fit", "--to", "1.0", "--dither", dither, "--background", "navy", "photo.png", "one.epa"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "photo.png: 900 x 600 -> one.epa: EPA 1.0, 136 x 98\n");
    Result check = Run({"check", "--to", "1.0", "one.epa"});
    EXPECT_EQ(check.status, 0) << check.out;
    Result two = Run({"convert", "--to", "2.0", "one.epa", "one2.epa"});
    EXPECT_EQ(two.status, 0) << dither << ": " << two.err;
  }
  // An exact size: the picture scaled into it and padded.
  Result exact = Run({"fit", "--to", "1.0", "--size", "136x126", "photo.png", "tall.bmp"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(Run({"info", "tall.bmp"}).out.substr(0, 38), " Width : 136 pixels\nHeight : 126 pixel");
  Result tallToOne = Run({"convert", "--to", "1.0", "tall.bmp", "tall.epa"});
  EXPECT_EQ(tallToOne.status, 0) << tallToOne.err;
}

TEST_F(CliTest, FitLeavesAPictureThatAlreadyFitsAsItIs) {
  // Standard colours, two per block with a dark background, 136 x 84: the
  // EPA 1.0 logo fit makes is the one convert makes from the same bitmap.
  const Picture picture = CellPicture(136, 84);
  const Bytes png = Png(136, 84, [&picture](int x, int y) {
    const auto& c = fixtures::kStandardColours[picture.At(x, y)];
    return std::array<std::uint8_t, 4>{c[0], c[1], c[2], 255};
  });
  WriteFile("cells.png", png);
  for (const char* dither : {"none", "diffusion"}) {
    ASSERT_EQ(Run({"fit", "--to", "1.0", "--dither", dither, "cells.png", "fit.epa"}).status, 0);
    EXPECT_EQ(ReadFile("fit.epa"), Epa1(picture)) << dither;
  }
}

TEST_F(CliTest, FitKeepsTheColoursTheBootScreenShowsExact) {
  // Colours that six bits a channel can show, in blocks: the EPA 2.0 logo
  // shows every pixel in its own colour as the DAC makes it of six bits. The
  // full screen shows fifteen colours of the logo's own, the POST screen
  // fifteen and white.
  auto expand = [](int v6) { return static_cast<std::uint8_t>((v6 << 2) | (v6 >> 4)); };
  auto dac = [](int v6) { return v6 * 255 / 63; };
  struct Case {
    int width, height, colours;
    bool white;
  } cases[] = {{200, 150, 15, false}, {136, 126, 16, true}};
  for (const Case& c : cases) {
    std::vector<std::array<int, 3>> six(static_cast<std::size_t>(c.colours));
    for (int i = 0; i < c.colours; ++i) six[i] = {i * 4 + 1, 63 - i * 3, (i * 23) % 63};
    if (c.white) six.back() = {63, 63, 63};
    auto colourAt = [&](int x, int y) { return (x / 25 + 8 * (y / 75)) % c.colours; };
    WriteFile("many.png", Png(c.width, c.height, [&](int x, int y) {
                const auto& v = six[colourAt(x, y)];
                return std::array<std::uint8_t, 4>{expand(v[0]), expand(v[1]), expand(v[2]), 255};
              }));
    for (const char* dither : {"none", "diffusion"}) {
      SCOPED_TRACE(std::to_string(c.width) + " " + dither);
      ASSERT_EQ(Run({"fit", "--dither", dither, "many.png", "many.epa"}).status, 0);
      ASSERT_EQ(Run({"preview", "many.epa", "shown.png"}).status, 0);
      const Decoded shown = DecodePng(ReadFile("shown.png"));
      ASSERT_EQ(shown.width, c.width);
      ASSERT_EQ(shown.height, c.height);
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const auto& v = six[colourAt(x, y)];
          ASSERT_EQ(shown.At(x, y), (std::array<int, 3>{dac(v[0]), dac(v[1]), dac(v[2])})) << x << "," << y;
        }
      }
    }
  }
}

// fit --colours 256: a picture of at most 256 colours the DAC can show keeps
// every one exactly; a photo comes out much nearer its picture than in 16
// colours; the 8-bit bitmap it writes converts to the very logo; the sizes
// and versions it takes.
TEST_F(CliTest, FitMakesLogosOf256Colours) {
  auto expand = [](int v6) { return static_cast<std::uint8_t>((v6 << 2) | (v6 >> 4)); };
  auto dac = [](int v6) { return v6 * 255 / 63; };
  // 240 colours in blocks of 8 x 8.
  auto six = [](int i) { return std::array<int, 3>{(i * 5) % 64, (i * 11 + 7) % 64, 63 - (i % 64)}; };
  auto colourAt = [](int x, int y) { return (x / 8 + 20 * (y / 8)) % 240; };
  WriteFile("many.png", Png(160, 96, [&](int x, int y) {
              const auto v = six(colourAt(x, y));
              return std::array<std::uint8_t, 4>{expand(v[0]), expand(v[1]), expand(v[2]), 255};
            }));
  for (const char* dither : {"none", "diffusion"}) {
    SCOPED_TRACE(dither);
    Result r = Run({"fit", "--colours", "256", "--dither", dither, "many.png", "many.epa"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "many.png: 160 x 96 -> many.epa: EPA 2.0, 256 colours, 160 x 96\n");
    EXPECT_NE(Run({"info", "many.epa"}).out.find("Version : 2.0, 256 colours"), std::string::npos);
    ASSERT_EQ(Run({"preview", "many.epa", "shown.png"}).status, 0);
    const Decoded shown = DecodePng(ReadFile("shown.png"));
    ASSERT_EQ(shown.width, 160);
    for (int y = 0; y < 96; ++y) {
      for (int x = 0; x < 160; ++x) {
        const auto v = six(colourAt(x, y));
        ASSERT_EQ(shown.At(x, y), (std::array<int, 3>{dac(v[0]), dac(v[1]), dac(v[2])})) << x << "," << y;
      }
    }
  }

  // Smooth shading, as in a photo: far nearer its picture in 256 colours than in 16.
  WriteFile("photo.png", Png(640, 480, [](int x, int y) {
              const int dx = x - 320, dy = y - 240;
              const int r = dx * dx + dy * dy < 150 * 150 ? 250 - (dx * dx + dy * dy) / 200 : 255 * x / 640;
              return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(60 + 120 * y / 480),
                                                 static_cast<std::uint8_t>(255 - (x + y) / 5), 255};
            }));
  ASSERT_EQ(Run({"fit", "--colours", "256", "photo.png", "p256.epa"}).status, 0);
  ASSERT_EQ(Run({"fit", "photo.png", "p16.epa"}).status, 0);
  ASSERT_EQ(Run({"preview", "p256.epa", "p256.png"}).status, 0);
  ASSERT_EQ(Run({"preview", "p16.epa", "p16.png"}).status, 0);
  const Decoded want = DecodePng(ReadFile("photo.png"));
  auto error = [&](const Decoded& got) {
    double sum = 0;
    for (std::size_t i = 0; i < got.rgb.size(); ++i) sum += (got.rgb[i] - want.rgb[i]) * (got.rgb[i] - want.rgb[i]);
    return sum / static_cast<double>(got.rgb.size());
  };
  const double e256 = error(DecodePng(ReadFile("p256.png"))), e16 = error(DecodePng(ReadFile("p16.png")));
  EXPECT_LT(e256 * 3, e16) << "256 colours " << e256 << ", 16 colours " << e16;

  // As an 8-bit bitmap: the same logo through convert.
  ASSERT_EQ(Run({"fit", "--colours", "256", "photo.png", "p256.bmp"}).status, 0);
  ASSERT_EQ(Run({"convert", "--colours", "256", "p256.bmp", "via.epa"}).status, 0);
  EXPECT_EQ(ReadFile("via.epa"), ReadFile("p256.epa"));

  // Sizes up to 800 x 600; EPA 1.0 has no 256 colours.
  Result big = Run({"fit", "--colours", "256", "--size", "800x600", "photo.png", "big.epa"});
  ASSERT_EQ(big.status, 0) << big.err;
  EXPECT_NE(Run({"info", "big.epa"}).out.find(" Width : 800 pixels\nHeight : 600 pixels"), std::string::npos);
  for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"fit", "--colours", "256", "--size", "801x600", "photo.png", "x.epa"}, "136 to 800 pixels wide"},
           {{"fit", "--colours", "256", "--to", "1.0", "photo.png", "x.epa"}, "EPA 1.0 holds 16 colours"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
  }
}

TEST_F(CliTest, FitRefusesWhatItCannotRead) {
  const Bytes png = Photo(60, 40);
  // A PNG header that declares 20000 x 10 pixels and nothing after it.
  Bytes huge(png.begin(), png.begin() + 33);
  const std::uint8_t size[8] = {0, 0, 0x4E, 0x20, 0, 0, 0, 10};  // IHDR width and height, big-endian
  std::copy(size, size + 8, huge.begin() + 16);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"empty.png", {}, "the file is empty"},
      {"text.png", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a picture this program reads"},
      {"cut.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), "truncated"},
      {"huge.png", huge, "the picture is 20000 x 10 pixels"},
  };
  for (const Case& c : cases) {
    WriteFile(c.name, c.bytes);
    Result r = Run({"fit", c.name, "out.epa"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind(std::string("vexillor-cli: \"") + c.name + "\": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(Run({"fit", "missing.png", "out.epa"}).status, 1);
  EXPECT_FALSE(fs::exists(Path("out.epa")));

  WriteFile("ok.png", png);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"fit", "ok.png"}, {"fit", "--to", "1.0", "--size", "136x70", "ok.png", "o.epa"},
        {"fit", "--size", "641x10", "ok.png", "o.epa"}, {"fit", "--size", "12", "ok.png", "o.epa"},
        {"fit", "--dither", "ordered", "ok.png", "o.epa"}, {"fit", "--background", "mauve", "ok.png", "o.epa"},
        {"fit", "--yes", "ok.png", "o.epa"}, {"preview", "--dither", "none", "ok.png", "o.png"},
        {"preview", "ok.png"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_NE(r.err.find("vexillor-cli --help"), std::string::npos) << args[1];
  }
  EXPECT_FALSE(fs::exists(Path("o.epa")));
}

TEST_F(CliTest, PreviewShowsTheLogoWhereAndHowTheBiosDrawsIt) {
  // EPA 1.0: x 480, y 14 of the 640 x 350 EGA screen, cells without gaps, the
  // EGA's colours (white block [0,0], then green and black stripes).
  const Picture picture{136, 84, [](int x, int y) { return x / 8 == 0 && y / 14 == 0 ? 15 : (x + y) % 2 ? 0 : 2; }};
  WriteFile("one.epa", Epa1(picture));
  Result screen = Run({"preview", "--screen", "one.epa", "screen.png"});
  ASSERT_EQ(screen.status, 0) << screen.err;
  const Decoded s = DecodePng(ReadFile("screen.png"));
  ASSERT_EQ(s.width, 640);
  ASSERT_EQ(s.height, 350);
  const std::array<int, 3> white{255, 255, 255}, black{0, 0, 0}, egaGreen{0, 170, 0};
  EXPECT_EQ(s.At(480, 14), white);
  EXPECT_EQ(s.At(487, 27), white);
  EXPECT_EQ(s.At(479, 14), black);
  EXPECT_EQ(s.At(480, 13), black);
  EXPECT_EQ(s.At(488, 14), egaGreen);  // block [1,0] right after, no gap
  EXPECT_EQ(s.At(615, 14 + 83), egaGreen);  // the last pixel of the logo
  EXPECT_EQ(s.At(616, 14 + 83), black);
  EXPECT_EQ(s.At(615, 14 + 84), black);

  // Without --screen: the picture alone, pixel for pixel, in the EGA colours.
  ASSERT_EQ(Run({"preview", "one.epa", "plain.png"}).status, 0);
  const Decoded plain = DecodePng(ReadFile("plain.png"));
  ASSERT_EQ(plain.width, 136);
  ASSERT_EQ(plain.height, 84);
  for (int y = 0; y < 84; ++y) {
    for (int x = 0; x < 136; ++x) {
      const int index = picture.At(x, y);
      ASSERT_EQ(plain.At(x, y), index == 15 ? white : index == 2 ? egaGreen : black) << x << "," << y;
    }
  }

  // EPA 2.0 in its own palette read as the BIOS reads it: grid index 5 is VGA
  // colour 5, its entry blue, green, red. With --full-screen, 160 x 100 is a
  // full-screen logo, repeated across and down the screen down to row 463;
  // the rows below are colour 0.
  std::array<std::uint8_t, 48> palette{};
  palette[3 * 5 + 0] = 63, palette[3 * 5 + 1] = 32, palette[3 * 5 + 2] = 1;
  palette[0] = 10, palette[1] = 20, palette[2] = 30;
  WriteFile("two.epa", Epa2(Picture{160, 100, [](int, int) { return 5; }}, palette));
  ASSERT_EQ(Run({"preview", "--screen", "--full-screen", "two.epa", "two.png"}).status, 0);
  const Decoded t = DecodePng(ReadFile("two.png"));
  ASSERT_EQ(t.width, 640);
  ASSERT_EQ(t.height, 480);
  const std::array<int, 3> five{4, 129, 255}, zero{121, 80, 40};
  EXPECT_EQ(t.At(0, 0), five);
  EXPECT_EQ(t.At(159, 99), five);
  EXPECT_EQ(t.At(160, 0), five);
  EXPECT_EQ(t.At(639, 463), five);
  EXPECT_EQ(t.At(0, 464), zero);
  EXPECT_EQ(t.At(639, 479), zero);

  // Without it, a logo larger than the corner shows stays at the corner, cut
  // by the screen's right edge (never moved to 0, 0), and the person is told.
  WriteFile("wide.epa", Epa2(Picture{200, 100, [](int, int) { return 5; }}, palette));
  const Result cut = Run({"preview", "--screen", "wide.epa", "cut.png"});
  ASSERT_EQ(cut.status, 0);
  EXPECT_NE(cut.out.find("only 160 x 100 of the 200 x 100"), std::string::npos) << cut.out;
  const Decoded c = DecodePng(ReadFile("cut.png"));
  EXPECT_EQ(c.At(480, 16), five);
  EXPECT_EQ(c.At(639, 115), five);
  EXPECT_EQ(c.At(0, 0), zero);
  EXPECT_EQ(c.At(480, 116), zero);

  // The same picture at 136 x 126 is the POST screen's logo at x 480, y 16.
  WriteFile("post.epa", Epa2(Picture{136, 126, [](int, int) { return 5; }}, palette));
  ASSERT_EQ(Run({"preview", "--screen", "post.epa", "post.png"}).status, 0);
  const Decoded p = DecodePng(ReadFile("post.png"));
  ASSERT_EQ(p.width, 640);
  EXPECT_EQ(p.At(480, 16), five);
  EXPECT_EQ(p.At(615, 141), five);
  EXPECT_EQ(p.At(479, 16), zero);
  EXPECT_EQ(p.At(480, 15), zero);
  EXPECT_EQ(p.At(616, 141), zero);
  EXPECT_EQ(p.At(480, 142), zero);
}

TEST_F(CliTest, KeepPaletteCarriesTheLogosColoursThroughABitmapAndBack) {
  // An EPA 2.0 logo with a palette of its own (every entry different, every
  // 6-bit value used somewhere), an odd width so that the bits past it matter
  // too, and noise over every index.
  std::array<std::uint8_t, 48> palette{};
  for (int i = 0; i < 48; ++i) palette[i] = static_cast<std::uint8_t>((i * 41 + 7) % 64);
  std::uint32_t seed = 99;
  std::vector<int> noise(208 * 91);
  for (int& v : noise) v = static_cast<int>((seed = seed * 1664525u + 1013904223u) >> 28);
  fixtures::Epa2Spec layout;
  layout.width = 203;
  layout.height = 91;
  layout.pixel = [&](int x, int y) { return noise[y * 208 + x]; };  // columns 203 to 207 too
  layout.palette = palette;
  const Bytes logo = fixtures::Epa2File(layout);
  WriteFile("vendor.epa", logo);

  ASSERT_EQ(Run({"convert", "--keep-palette", "vendor.epa", "vendor.bmp"}).status, 0);
  // The bitmap's colours are those the BIOS shows: grid index i takes entry i
  // with bits 0 and 2 swapped, read blue, green, red, six bits made eight.
  const Bytes bitmap = ReadFile("vendor.bmp");
  ASSERT_GE(bitmap.size(), 54u + 64u);
  for (int i = 0; i < 16; ++i) {
    const int entry = fixtures::kEpaToGrid[i];
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(bitmap[54 + 4 * i + k], palette[3 * entry + k] * 255 / 63) << "colour " << i << " byte " << k;
    }
  }
  // Back to EPA 2.0: the logo's very bytes.
  ASSERT_EQ(Run({"convert", "--yes", "vendor.bmp", "again.epa"}).status, 0);
  EXPECT_EQ(ReadFile("again.epa"), logo);

  // Without the option the bitmap is in the standard colours, as the window
  // exports it; converted back, its palette is the standard one.
  ASSERT_EQ(Run({"convert", "vendor.epa", "standard.bmp"}).status, 0);
  ASSERT_EQ(Run({"convert", "--yes", "standard.bmp", "standard.epa"}).status, 0);
  layout.palette = Standard6();
  EXPECT_EQ(ReadFile("standard.epa"), fixtures::Epa2File(layout));

  // EPA 1.0 keeps the EGA colours it is shown in.
  WriteFile("one.epa", Epa1(CellPicture(136, 84)));
  ASSERT_EQ(Run({"convert", "--keep-palette", "one.epa", "one.bmp"}).status, 0);
  const Bytes one = ReadFile("one.bmp");
  ASSERT_GE(one.size(), 54u + 64u);
  EXPECT_EQ((std::array<int, 3>{one[54 + 4 * 12 + 2], one[54 + 4 * 12 + 1], one[54 + 4 * 12]}),
            (std::array<int, 3>{85, 85, 255}));  // grid 12 is EPA colour 9: bright blue
  EXPECT_EQ((std::array<int, 3>{one[54 + 4 * 3 + 2], one[54 + 4 * 3 + 1], one[54 + 4 * 3]}),
            (std::array<int, 3>{170, 85, 0}));  // grid 3 is EPA colour 6: brown
}

TEST_F(CliTest, PreviewMarksTheBlocksEpa1CannotHold) {
  const Picture base = CellPicture(136, 84);
  const Picture planted{136, 84, [base](int x, int y) {
                          if (x / 8 == 4 && y / 14 == 3) return x % 3 == 0 ? 9 : (x % 3 == 1 ? 2 : 0);
                          return base.At(x, y);
                        }};
  WriteFile("bad.bmp", Bitmap4(planted));
  Result r = Run({"preview", "--mark-cells", "bad.bmp", "marked.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 block marked that EPA 1.0 cannot hold\n");
  const Decoded d = DecodePng(ReadFile("marked.png"));
  ASSERT_EQ(d.width, 136);
  const std::array<int, 3> orange{255, 128, 0};
  EXPECT_EQ(d.At(32, 42), orange);
  EXPECT_EQ(d.At(39, 55), orange);
  EXPECT_NE(d.At(31, 42), orange);
  EXPECT_NE(d.At(40, 55), orange);
  for (int x = 0; x < 136; ++x) EXPECT_NE(d.At(x, 0), orange) << x;
}

// ------------------------------------------------------------ BIOS images

// An EPA 1.0 or 2.0 logo file of the size given, as the converter writes it.
Bytes LogoFile(bool epa2, int width, int height) {
  const Picture picture = CellPicture(width, height);
  return epa2 ? Epa2(picture, Standard6()) : Epa1(picture);
}

TEST_F(CliTest, BiosListShowsTheModulesTheLogoAndTheSums) {
  vexillor::fixtures::ImageSpec board = vexillor::fixtures::SystemFixedImage(LogoFile(true, 136, 84));
  board.c4 = false;
  WriteFile("board.bin", vexillor::fixtures::AwardImageBytes(board));
  Result r = Run({"bios", "list", "board.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {
           "board.bin: Award BIOS image, 262144 bytes, 6.00PG-style (decompression block at 0x37400)",
           "chain: the other modules; the system BIOS stands at 0x20000",
           "0x00000  4001  -lh5- ",
           "  good  LOGO.BMP\\x00\\x00  <- POST-screen logo: EPA 2.0 136 x 84",
           "0x20000  5000  -lh5- ",
           "6BX.BIN  <- system BIOS (fixed place)",
           "asus.bmp (fixed place)",
           "checksums: C3 holds, C4 does not hold, C5 holds",
           "EPA 2.0 logos: shown (the system BIOS holds \"AWBM\")",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  EXPECT_NE(r.out.find("free for the chain: "), std::string::npos);

  // A 512 KiB image of the i815 era: its chain from 0x20000 and its own sum.
  WriteFile("i815.bin", vexillor::fixtures::AwardImageBytes(vexillor::fixtures::ChainAt128KiBImage(LogoFile(true, 136, 84))));
  r = Run({"bios", "list", "i815.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"layout: 512 KiB of the i815 era, the chain from 0x20000",
                           "0x20000  5000  -lh5- ", "<- POST-screen logo: EPA 2.0 136 x 84",
                           "checksums: C3 holds, the sum at 0x6FFFE holds, its copy at 0x6FFFF holds"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  WriteFile("mine.epa", LogoFile(true, 160, 100));
  r = Run({"bios", "replace", "--yes", "i815.bin", "mine.epa", "i815-new.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("the sum at 0x6FFFE made anew; its copy at 0x6FFFF made anew"), std::string::npos) << r.out;

  // An EPA 1.0 logo in a system BIOS that does not know EPA 2.0.
  WriteFile("old.bin", vexillor::fixtures::AwardImageBytes(vexillor::fixtures::SystemFirstImage(LogoFile(false, 136, 126), false)));
  r = Run({"bios", "list", "old.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"4.5x-style", "chain: the system BIOS first, then the other modules",
                           "<- POST-screen logo: EPA 1.0 136 x 126", "-lh0- ",
                           "EPA 2.0 logos: not known to this system BIOS"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

// A board whose code draws both corners at x 504 (or, without `epa1`, only
// EPA 2.0 logos) and holds two identical full-screen modules with another
// module between them.
Bytes Board504(const Bytes& post, const Bytes& full, bool epa1 = true) {
  namespace drawing = vexillor::fixtures::drawing;
  vexillor::fixtures::ImageSpec board = vexillor::fixtures::SystemFirstImage(post);
  std::vector<std::pair<std::size_t, Bytes>> code = {{0x2000, drawing::Epa2Corner(504)}, {0x2400, drawing::LastRow(464)}};
  if (epa1) code.push_back({0x1200, drawing::Epa1Corner(0x3F)});
  board.chain[0].content = vexillor::fixtures::SystemBiosContent(true, code);
  board.chain.push_back({0x4000, "first.bmp", full});
  board.chain.push_back({0x4003, "acpi.bin", vexillor::fixtures::LogoLike(2000, 4)});
  board.chain.push_back({0x4000, "second.bmp", full});
  return vexillor::fixtures::AwardImageBytes(board);
}

TEST_F(CliTest, TheImagesBootScreenDecidesWhereItsLogosShow) {
  const Bytes post = LogoFile(true, 136, 84), full = LogoFile(true, 640, 480);
  WriteFile("board.bin", Board504(post, full));
  Result r = Run({"bios", "list", "board.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {
           "POST-screen logo: shown at the POST corner at x 504, y 16 of a 640 x 480 screen",
           "full-screen logo: not shown: the later module of the same type at ",
           "full-screen logo: shown at the full 640 x 480 screen",
           "told by the image: the EPA 2.0 corner at x 504: its drawing code loads it",
           "told by the image: the EPA 1.0 corner at x 504: its drawing code starts at text column 63",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }

  // The preview draws the logo where this BIOS does.
  WriteFile("post.epa", post);
  r = Run({"preview", "--screen", "--bios", "board.bin", "post.epa", "screen.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("boot screen of this BIOS: the POST corner at x 504, y 16"), std::string::npos) << r.out;
  ASSERT_EQ(Run({"preview", "--screen", "post.epa", "default.png"}).status, 0);
  const Decoded here = DecodePng(ReadFile("screen.png")), usual = DecodePng(ReadFile("default.png"));
  for (int y = 16; y < 16 + 84; y += 7) {
    for (int x = 0; x < 136; x += 3) ASSERT_EQ(here.At(504 + x, y), usual.At(480 + x, y)) << x << "," << y;
  }
  EXPECT_EQ(here.At(503, 16), usual.At(479, 16));

  // A replacement goes into the module the BIOS shows, the other left as it was.
  const Bytes mine = LogoFile(true, 320, 200);
  WriteFile("mine.epa", mine);
  r = Run({"bios", "replace", "--full-screen", "board.bin", "mine.epa", "out.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("the image holds 2 modules of this type: replaced the last"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("boot screen modelled: the full 640 x 480 screen"), std::string::npos) << r.out;
  vexillor::bios::AwardImage image;
  std::string error;
  ASSERT_TRUE(vexillor::bios::ReadAwardImage(ReadFile("out.bin"), image, error)) << error;
  std::vector<Bytes> fulls;
  for (const vexillor::bios::Module& m : image.chain) {
    if (m.type != 0x4000) continue;
    Bytes content;
    ASSERT_TRUE(vexillor::bios::UnpackModule(image, m, content, error)) << error;
    fulls.push_back(content);
  }
  ASSERT_EQ(fulls.size(), 2u);
  EXPECT_EQ(fulls[0], full);
  EXPECT_EQ(fulls[1], mine);
  ASSERT_EQ(Run({"bios", "extract", "--full-screen", "out.bin", "shown.epa"}).status, 0);
  EXPECT_EQ(ReadFile("shown.epa"), mine);

  // Into the POST corner at 504 a 160-wide logo shows cut: asked about.
  WriteFile("wide.epa", LogoFile(true, 160, 100));
  r = Run({"bios", "replace", "board.bin", "wide.epa", "cut.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("only 136 x 100 of it will show; put it in anyway?"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("cut.bin")));
  r = Run({"bios", "replace", "--yes", "board.bin", "wide.epa", "cut.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("boot screen modelled: the POST corner at x 504, y 16 of a 640 x 480 screen"),
            std::string::npos) << r.out;

  // A version the BIOS does not draw in the slot, where it draws the other,
  // would never show: refused.
  WriteFile("epa2only.bin", Board504(post, full, false));
  WriteFile("one.epa", LogoFile(false, 136, 84));
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"bios", "replace", "epa2only.bin", "one.epa", "out1.bin"},
       "its BIOS does not draw an EPA 1.0 logo there (its code has no routine that draws an EPA 1.0 logo); put in an "
       "EPA 2.0 logo (--to 2.0)"},
      {{"bios", "replace", "--full-screen", "board.bin", "one.epa", "out1.bin"},
       "a full-screen logo is drawn only from an EPA 2.0 file"},
  };
  for (const Case& c : cases) {
    r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("out1.bin")));
  }
  // Where it draws EPA 1.0 too, an EPA 1.0 logo goes in.
  EXPECT_EQ(Run({"bios", "replace", "board.bin", "one.epa", "out1.bin"}).status, 0);
}

TEST_F(CliTest, ModuleChoosesAnyOneModuleAndOtherModulesHoldingALogoAreListed) {
  // A dual-BIOS logo (type 4011, 136 x 42) besides the POST logo.
  const Bytes post = LogoFile(true, 136, 84), dual = LogoFile(true, 136, 42);
  vexillor::fixtures::ImageSpec board = vexillor::fixtures::SystemFirstImage(post);
  board.chain.insert(board.chain.begin() + 2, {0x4011, "dbios.bmp", dual});
  WriteFile("board.bin", vexillor::fixtures::AwardImageBytes(board));
  vexillor::bios::AwardImage image;
  std::string error;
  ASSERT_TRUE(vexillor::bios::ReadAwardImage(ReadFile("board.bin"), image, error)) << error;
  char offset[16], system[16];
  std::snprintf(offset, sizeof offset, "0x%05zX", image.chain[2].offset);
  std::snprintf(system, sizeof system, "0x%05zX", image.chain[0].offset);

  Result r = Run({"bios", "list", "board.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("dbios.bmp  <- logo in a module of type 4011: EPA 2.0 136 x 42"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("pci32.rom  <-"), std::string::npos) << r.out;  // code is no logo

  ASSERT_EQ(Run({"bios", "extract", "--module", offset, "board.bin", "dual.epa"}).status, 0);
  EXPECT_EQ(ReadFile("dual.epa"), dual);
  ASSERT_EQ(Run({"bios", "extract", "--module", system, "board.bin", "system.bin"}).status, 0);
  EXPECT_EQ(ReadFile("system.bin").size(), 0x10000u);  // any module comes out

  // Another 136 x 42 logo into that module; the POST logo stays.
  Bytes mine = Epa2(Picture{136, 42, [](int x, int y) { return (x / 8 + y / 6) % 16; }}, Standard6());
  WriteFile("mine.epa", mine);
  r = Run({"bios", "replace", "--module", offset, "board.bin", "mine.epa", "out.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("boot screen: not modelled for a module of type 4011"), std::string::npos) << r.out;
  ASSERT_EQ(Run({"bios", "extract", "--module", offset, "out.bin", "again.epa"}).status, 0);
  EXPECT_EQ(ReadFile("again.epa"), mine);
  ASSERT_EQ(Run({"bios", "extract", "out.bin", "post.epa"}).status, 0);
  EXPECT_EQ(ReadFile("post.epa"), post);

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* error;
  } cases[] = {
      {{"bios", "replace", "--module", system, "board.bin", "mine.epa", "x.bin"}, 1, "holds no logo"},
      {{"bios", "replace", "--module", "0x00001", "board.bin", "mine.epa", "x.bin"}, 1, "no module starts at 0x00001"},
      {{"bios", "extract", "--module", "12x", "board.bin", "x.epa"}, 2, "is not an offset"},
      {{"bios", "extract", "--module", offset, "--full-screen", "board.bin", "x.epa"}, 2, "leave --full-screen out"},
  };
  for (const Case& c : cases) {
    r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[3];
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.bin")));
  }
}

// A 256-colour EPA 2.0 logo: one byte a pixel, then "RGB " and 256 entries
// of red, green, blue in six bits.
Bytes Epa2With256Colours(int width, int height) {
  Bytes out = {'A', 'W', 'B', 'M', static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
               static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(static_cast<std::uint8_t>((x + 3 * y) % 256));
  out.insert(out.end(), {'R', 'G', 'B', ' '});
  for (int i = 0; i < 256; ++i) out.insert(out.end(), {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4), 63});
  return out;
}

TEST_F(CliTest, LogosOf256ColoursAreReadAndShown) {
  const Bytes logo = Epa2With256Colours(320, 200);
  WriteFile("many.epa", logo);
  Result r = Run({"info", "many.epa"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" Width : 320 pixels\nHeight : 200 pixels\nVersion : 2.0, 256 colours"), std::string::npos)
      << r.out;

  // In its colours: index i shows entry i, red, green, blue through the DAC.
  ASSERT_EQ(Run({"preview", "many.epa", "many.png"}).status, 0);
  const Decoded plain = DecodePng(ReadFile("many.png"));
  ASSERT_EQ(plain.width, 320);
  ASSERT_EQ(plain.height, 200);
  for (auto [x, y] : {std::pair{0, 0}, {5, 7}, {255, 0}, {319, 199}}) {
    const int i = (x + 3 * y) % 256;
    EXPECT_EQ(plain.At(x, y), (std::array<int, 3>{(i % 64) * 255 / 63, (i / 4) * 255 / 63, 255})) << x << "," << y;
  }
  ASSERT_EQ(Run({"preview", "--screen", "many.epa", "screen.png"}).status, 0);
  const Decoded screen = DecodePng(ReadFile("screen.png"));
  ASSERT_EQ(screen.width, 640);
  EXPECT_EQ(screen.At(5, 7), plain.At(5, 7));
  EXPECT_EQ(screen.At(639, 479), plain.At(0, 0));

  // What cannot keep its colours refuses it in one line.
  WriteFile("board.bin", vexillor::fixtures::AwardImageBytes(vexillor::fixtures::SystemFirstImage(LogoFile(true, 136, 84))));
  r = Run({"fit", "many.epa", "fitted.epa"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is an EPA 2.0 logo of 256 colours, which this command cannot keep yet"), std::string::npos)
      << r.err;
  r = Run({"check", "--to", "1.0", "many.epa"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has 256 colours: the EPA 1.0 check does not apply to it"), std::string::npos) << r.err;

  // In an image: listed as such, taken out exactly.
  vexillor::fixtures::ImageSpec board = vexillor::fixtures::SystemFirstImage(LogoFile(true, 136, 84));
  board.chain.push_back({0x4000, "backg.bmp", logo});
  WriteFile("board256.bin", vexillor::fixtures::AwardImageBytes(board));
  r = Run({"bios", "list", "board256.bin"});
  EXPECT_NE(r.out.find("<- full-screen logo: EPA 2.0 320 x 200, 256 colours"), std::string::npos) << r.out;
  ASSERT_EQ(Run({"bios", "extract", "--full-screen", "board256.bin", "out256.epa"}).status, 0);
  EXPECT_EQ(ReadFile("out256.epa"), logo);
}

// 256 colours converted: to and from 8-bit bitmaps exactly, a 16-colour
// logo made one of 256 exactly, and 256 reduced to 16 as fit reduces.
TEST_F(CliTest, LogosOf256ColoursConvertExactlyAndReduceTo16) {
  const Bytes logo = Epa2With256Colours(320, 200);
  WriteFile("many.epa", logo);
  Result r = Run({"convert", "many.epa", "many.bmp"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes bitmap = ReadFile("many.bmp");
  ASSERT_EQ(bitmap.size(), 14u + 40 + 1024 + 320 * 200);
  EXPECT_EQ(bitmap[28], 8);
  ASSERT_EQ(Run({"convert", "--colours", "256", "many.bmp", "back.epa"}).status, 0);
  EXPECT_EQ(ReadFile("back.epa"), logo);
  ASSERT_EQ(Run({"convert", "many.epa", "again.epa"}).status, 0);
  EXPECT_EQ(ReadFile("again.epa"), logo);

  // A 16-colour logo and a 4-bit bitmap as 256-colour logos: the picture
  // their EPA 2.0 logo of 16 colours shows (the bitmap's 8-bit levels go to
  // the 64 a BIOS palette has, as there).
  WriteFile("sixteen.epa", LogoFile(true, 136, 84));
  WriteFile("sixteen.bmp", Bitmap4(CellPicture(136, 84)));
  for (const char* name : {"sixteen.epa", "sixteen.bmp"}) {
    SCOPED_TRACE(name);
    r = Run({"convert", "--colours", "256", name, "wide.epa"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Run({"info", "wide.epa"}).out.find("Version : 2.0, 256 colours"), std::string::npos);
    ASSERT_EQ(Run({"convert", "--to", "2.0", name, "ref.epa"}).status, 0);
    ASSERT_EQ(Run({"preview", "ref.epa", "a.png"}).status, 0);
    ASSERT_EQ(Run({"preview", "wide.epa", "b.png"}).status, 0);
    EXPECT_EQ(ReadFile("a.png"), ReadFile("b.png"));
    // Back to 16: a picture of at most 16 colours keeps every one.
    r = Run({"convert", "--colours", "16", "wide.epa", "narrow.epa"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: \"wide.epa\" has 256 colours; reduced to 16 as fit reduces a picture"), std::string::npos);
    ASSERT_EQ(Run({"preview", "narrow.epa", "c.png"}).status, 0);
    EXPECT_EQ(ReadFile("c.png"), ReadFile("a.png"));
  }

  // Reduced: a 16-colour EPA 2.0 logo, and what cannot be.
  r = Run({"convert", "--colours", "16", "--dither", "diffusion", "many.epa", "few.epa"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Run({"info", "few.epa"}).out.find("Version : 2.0\n"), std::string::npos);
  WriteFile("huge.epa", Epa2With256Colours(800, 600));
  const struct {
    std::vector<std::string> args;
    const char* error;
  } refusals[] = {
      {{"convert", "--colours", "16", "huge.epa", "x.epa"}, "a logo of 16 colours holds at most 640 x 480"},
      {{"convert", "--to", "1.0", "many.epa", "x.epa"}, "has 256 colours, and EPA 1.0 holds 16"},
      {{"convert", "--colours", "32", "many.epa", "x.epa"}, "a logo has 16 or 256"},
      {{"convert", "many.bmp", "x.bmp"}, "both files are bitmaps"},
  };
  for (const auto& c : refusals) {
    r = Run(c.args);
    EXPECT_NE(r.status, 0) << c.args[1];
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.epa")));
  }
}

// bios replace keeps the depth of the slot: a 256-colour logo goes only into
// an image that holds one (an 8-bit bitmap is fitted to 16 colours for any
// other); a bitmap of 16 colours becomes 256 in a slot of 256; an EPA file
// of 16 colours goes in as it is.
TEST_F(CliTest, BiosReplaceKeepsTheDepthOfTheSlot) {
  const Bytes many = Epa2With256Colours(320, 200);
  WriteFile("many.epa", many);
  ASSERT_EQ(Run({"convert", "many.epa", "many.bmp"}).status, 0);
  WriteFile("sixteen.bmp", Bitmap4(CellPicture(136, 84)));
  WriteFile("sixteen.epa", LogoFile(true, 136, 84));
  vexillor::fixtures::ImageSpec board = vexillor::fixtures::SystemFirstImage(LogoFile(true, 136, 84));
  WriteFile("plain.bin", vexillor::fixtures::AwardImageBytes(board));
  board.chain.push_back({0x4000, "backg.bmp", Epa2With256Colours(640, 480)});
  WriteFile("deep.bin", vexillor::fixtures::AwardImageBytes(board));

  struct Case {
    std::vector<std::string> args;
    const char* extracted;  // the file the module then holds, or null where refused
    const char* says;       // in the refusal, or in info of what was put in
  } cases[] = {
      {{"--full-screen", "deep.bin", "many.epa"}, "many.epa", "256 colours"},
      {{"--full-screen", "deep.bin", "many.bmp"}, "many.epa", "256 colours"},
      {{"--full-screen", "deep.bin", "sixteen.bmp"}, nullptr, "Version : 2.0, 256 colours"},
      {{"--full-screen", "deep.bin", "sixteen.epa"}, "sixteen.epa", "Version : 2.0\n"},
      {{"deep.bin", "many.epa"}, "many.epa", "256 colours"},  // the image shows that its BIOS draws 256
      {{"plain.bin", "many.epa"}, nullptr, "this image holds no 256-colour logo"},
      // An 8-bit bitmap is a picture like any other there: fitted to 16 colours.
      {{"plain.bin", "many.bmp"}, nullptr, "Version : 2.0\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"bios", "replace", "--yes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("out.bin");
    const std::string trace = c.args[c.args.size() - 2] + " " + c.args.back();
    fs::remove(Path("out.bin"));
    const Result r = Run(args);
    const bool refused = std::string(c.says).find("holds no") != std::string::npos;
    if (refused) {
      EXPECT_EQ(r.status, 1) << trace;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << trace << ": " << r.err;
      EXPECT_FALSE(fs::exists(Path("out.bin"))) << trace;
      continue;
    }
    ASSERT_EQ(r.status, 0) << trace << ": " << r.err;
    std::vector<std::string> extract = {"bios", "extract"};
    if (c.args[0] == "--full-screen") extract.push_back("--full-screen");
    extract.insert(extract.end(), {"out.bin", "got.epa"});
    ASSERT_EQ(Run(extract).status, 0) << trace;
    if (c.extracted != nullptr) EXPECT_EQ(ReadFile("got.epa"), ReadFile(c.extracted)) << trace;
    EXPECT_NE(Run({"info", "got.epa"}).out.find(c.says), std::string::npos) << trace;
  }
  // The 16-colour bitmap in 256 colours shows as its EPA 2.0 logo of 16 does.
  ASSERT_EQ(Run({"bios", "replace", "--full-screen", "deep.bin", "sixteen.bmp", "out16.bin"}).status, 0);
  ASSERT_EQ(Run({"bios", "extract", "--full-screen", "out16.bin", "wide.epa"}).status, 0);
  ASSERT_EQ(Run({"convert", "--to", "2.0", "sixteen.bmp", "ref.epa"}).status, 0);
  ASSERT_EQ(Run({"preview", "wide.epa", "a.png"}).status, 0);
  ASSERT_EQ(Run({"preview", "ref.epa", "b.png"}).status, 0);
  EXPECT_EQ(ReadFile("a.png"), ReadFile("b.png"));
}

TEST_F(CliTest, LogosAsFirmwareHoldsThemAreShown) {
  // EPA 1.0 of 17 x 2 cells: info and preview read it, convert keeps the
  // converter's rule and refuses it.
  const Bytes small = Epa1(CellPicture(136, 28));
  ASSERT_EQ(small.size(), 582u);
  WriteFile("small.epa", small);
  Result r = Run({"info", "small.epa"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Height : 28 pixels"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("17 x 2 cells, fewer rows than a logo file has (as firmware holds it); 70 bytes after them"),
            std::string::npos) << r.out;
  WriteFile("board.bin", Board504(LogoFile(true, 136, 84), LogoFile(true, 640, 480)));
  ASSERT_EQ(Run({"preview", "--screen", "--bios", "board.bin", "small.epa", "small.png"}).status, 0);
  const Decoded shown = DecodePng(ReadFile("small.png"));
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 350);
  const Picture picture = CellPicture(136, 28);
  const std::array<int, 3> black{0, 0, 0};
  int logoPixels = 0;
  for (int y = 0; y < 28; ++y) {
    for (int x = 0; x < 136; ++x) {
      const bool lit = picture.At(x, y) != 0;
      logoPixels += lit;
      ASSERT_EQ(shown.At(504 + x, 14 + y) != black, lit) << x << "," << y;
    }
  }
  EXPECT_GT(logoPixels, 1000);
  EXPECT_EQ(Run({"convert", "small.epa", "small.bmp"}).status, 1);

  // EPA 2.0 ending after its planes: the standard colours, whatever the
  // build does with a palette (this one shows colour 6 as entry 4).
  fixtures::Epa2Spec bare;
  bare.width = 640;
  bare.height = 464;
  bare.pixel = [](int x, int) { return x < 320 ? 3 : 12; };  // grid 3 is VGA colour 6, brown; 12 bright blue
  Bytes planes = fixtures::Epa2File(bare);
  planes.resize(8 + 4 * 80 * 464);
  WriteFile("bare.epa", planes);
  r = Run({"info", "bare.epa"});
  EXPECT_NE(r.out.find("no palette block"), std::string::npos) << r.out;
  ASSERT_EQ(Run({"preview", "--screen", "--full-screen", "--bios", "board.bin", "bare.epa", "bare.png"}).status, 0);
  const Decoded b = DecodePng(ReadFile("bare.png"));
  EXPECT_EQ(b.At(0, 0), (std::array<int, 3>{170, 85, 0}));
  EXPECT_EQ(b.At(639, 463), (std::array<int, 3>{85, 85, 255}));
}

TEST_F(CliTest, BiosExtractWritesTheLogoModuleExactly) {
  const Bytes logo = LogoFile(true, 136, 84);
  vexillor::fixtures::ImageSpec board = vexillor::fixtures::SystemFirstImage(logo);
  const Bytes full = LogoFile(true, 640, 480);
  board.chain.push_back({0x4000, "LOGO.BMP", full});
  WriteFile("board.bin", vexillor::fixtures::AwardImageBytes(board));
  Result r = Run({"bios", "extract", "board.bin", "AwardBmp.bmp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("AwardBmp.bmp"), logo);
  EXPECT_NE(r.out.find("POST-screen logo \"AwardBmp.bmp\", 5772 bytes (EPA 2.0 136 x 84)"), std::string::npos) << r.out;
  ASSERT_EQ(Run({"bios", "extract", "--full-screen", "board.bin", "full.epa"}).status, 0);
  EXPECT_EQ(ReadFile("full.epa"), full);

  // What the tools name such a file: a ".bmp" that is an EPA 2.0 logo. Every
  // command reads it as one and says so.
  Result info = Run({"info", "AwardBmp.bmp"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Version : 2.0"), std::string::npos) << info.out;
  EXPECT_NE(info.err.find("\"AwardBmp.bmp\" starts with \"AWBM\": it is an EPA 2.0 logo, read as one"), std::string::npos)
      << info.err;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"convert", "AwardBmp.bmp", "logo.epa"},
                                             {"check", "--to", "1.0", "AwardBmp.bmp"},
                                             {"preview", "AwardBmp.bmp", "shown.png"},
                                             {"fit", "AwardBmp.bmp", "fitted.epa"}}) {
    Result each = Run(args);
    EXPECT_EQ(each.status, 0) << args[0] << ": " << each.err;
    EXPECT_NE(each.err.find("it is an EPA 2.0 logo, read as one"), std::string::npos) << args[0];
    // Once, however many steps look at the file.
    const std::size_t first = each.err.find("read as one");
    EXPECT_EQ(each.err.find("read as one", first + 1), std::string::npos) << args[0] << ": " << each.err;
  }
  EXPECT_EQ(ReadFile("logo.epa"), logo);
  EXPECT_EQ(ReadFile("fitted.epa").size(), logo.size());

  // No logo of the kind asked for: said so, nothing written.
  vexillor::fixtures::ImageSpec bare = vexillor::fixtures::SystemFirstImage(logo);
  bare.chain.erase(bare.chain.begin() + 2);
  WriteFile("bare.bin", vexillor::fixtures::AwardImageBytes(bare));
  r = Run({"bios", "extract", "bare.bin", "none.epa"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has no POST-screen logo module (type 4002); adding one is not offered"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("none.epa")));
}

TEST_F(CliTest, BiosReplacePutsTheLogoInAndChecksTheImage) {
  const Bytes oldLogo = LogoFile(true, 136, 84);
  const Bytes image = vexillor::fixtures::AwardImageBytes(vexillor::fixtures::SystemFixedImage(oldLogo));
  WriteFile("board.bin", image);

  // An EPA file, taken as it is.
  const Bytes newLogo = LogoFile(true, 136, 126);
  WriteFile("new.epa", newLogo);
  Result r = Run({"bios", "replace", "board.bin", "new.epa", "mine.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("board.bin -> mine.bin: POST-screen logo \"LOGO.BMP\\x00\\x00\" now EPA 2.0 136 x 126"),
            std::string::npos) << r.out;
  EXPECT_EQ(ReadFile("board.bin"), image);
  ASSERT_EQ(Run({"bios", "extract", "mine.bin", "back.epa"}).status, 0);
  EXPECT_EQ(ReadFile("back.epa"), newLogo);
  Result list = Run({"bios", "list", "mine.bin"});
  EXPECT_NE(list.out.find("checksums: C3 holds, C4 holds, C5 holds"), std::string::npos) << list.out;

  // A bitmap, converted to the version of the logo it replaces, as convert does.
  const Picture picture = CellPicture(136, 84);
  WriteFile("mine.bmp", Bitmap4(picture));
  ASSERT_EQ(Run({"bios", "replace", "board.bin", "mine.bmp", "from-bitmap.bin"}).status, 0);
  ASSERT_EQ(Run({"bios", "extract", "from-bitmap.bin", "got.epa"}).status, 0);
  ASSERT_EQ(Run({"convert", "mine.bmp", "want.epa"}).status, 0);
  EXPECT_EQ(ReadFile("got.epa"), ReadFile("want.epa"));
  // ... or to the version --to names.
  ASSERT_EQ(Run({"bios", "replace", "--to", "1.0", "board.bin", "mine.bmp", "one.bin"}).status, 0);
  ASSERT_EQ(Run({"bios", "extract", "one.bin", "one.epa"}).status, 0);
  EXPECT_EQ(ReadFile("one.epa"), Epa1(picture));

  // The old logo back gives the image's bytes again but for the stream,
  // which is ours: every module unpacks to what it held.
  WriteFile("old.epa", oldLogo);
  ASSERT_EQ(Run({"bios", "replace", "mine.bin", "old.epa", "again.bin"}).status, 0);
  ASSERT_EQ(Run({"bios", "extract", "again.bin", "again.epa"}).status, 0);
  EXPECT_EQ(ReadFile("again.epa"), oldLogo);
}

// A logo in a group of modules at a fixed place: made anew in its place,
// the next module left where it is; one that does not fit is refused by the
// bytes it lacks.
TEST_F(CliTest, BiosReplacePutsALogoAtAFixedPlaceInItsRoom) {
  const Bytes image = vexillor::fixtures::AwardImageBytes(vexillor::fixtures::FixedGroupImage(LogoFile(true, 136, 84)));
  WriteFile("board.bin", image);
  const Bytes plain = Epa2(Picture{136, 84, [](int x, int) { return x < 68 ? 1 : 4; }}, Standard6());
  WriteFile("plain.epa", plain);
  Result r = Run({"bios", "replace", "board.bin", "plain.epa", "mine.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("POST-screen logo \"AwardBmp.bmp\" now EPA 2.0 136 x 84"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("in its fixed place, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" bytes of 0x00 after the stream keep the next module where it was; C4 made anew"),
            std::string::npos)
      << r.out;
  ASSERT_EQ(Run({"bios", "extract", "mine.bin", "back.epa"}).status, 0);
  EXPECT_EQ(ReadFile("back.epa"), plain);
  const Result list = Run({"bios", "list", "mine.bin"});
  EXPECT_EQ(list.status, 0) << list.out;
  for (const char* line : {"0x10000  4100", "AwardBmp.bmp  <- POST-screen logo: EPA 2.0 136 x 84 (fixed place)",
                           "65545.002 (fixed place)", "checksums: C3 holds, C4 holds, C5 holds"}) {
    EXPECT_NE(list.out.find(line), std::string::npos) << line << "\n" << list.out;
  }
  // The chain and the group's first module are byte for byte the old ones.
  const Bytes after = ReadFile("mine.bin");
  ASSERT_EQ(after.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x10000 + 0x100, after.begin()));

  // The image's own logo packs into more than the plain one leaves; a logo
  // that packs into more than the room is refused, nothing written.
  WriteFile("big.epa", LogoFile(true, 136, 126));
  r = Run({"bios", "replace", "--yes", "board.bin", "big.epa", "big.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bytes longer than the room its fixed place at 0x1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(up to the next module at 0x1"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("big.bin")));
}

TEST_F(CliTest, BiosReplaceRefusesAndWritesNothing) {
  const Bytes logo = LogoFile(true, 136, 84);
  WriteFile("board.bin", vexillor::fixtures::AwardImageBytes(vexillor::fixtures::SystemFirstImage(logo)));
  WriteFile("old.bin", vexillor::fixtures::AwardImageBytes(vexillor::fixtures::SystemFirstImage(LogoFile(false, 136, 84), false)));
  vexillor::fixtures::ImageSpec tight = vexillor::fixtures::SystemFirstImage(logo);
  {
    // Code three bytes after the chain: two bytes to grow by.
    vexillor::bios::AwardImage image;
    std::string error;
    ASSERT_TRUE(vexillor::bios::ReadAwardImage(vexillor::fixtures::AwardImageBytes(tight), image, error)) << error;
    tight.codeAt = image.chainEnd + 3;
  }
  WriteFile("tight.bin", vexillor::fixtures::AwardImageBytes(tight));
  Bytes notAward(0x20000, 0xFF);
  WriteFile("not.bin", notAward);
  WriteFile("huge.bin", Bytes((16u << 20) + 1, 0xFF));  // past the largest image there is
  WriteFile("logo.epa", logo);
  WriteFile("big.epa", LogoFile(true, 640, 480));
  WriteFile("short.epa", Bytes(100, 1));
  fixtures::Epa1Spec odd;
  odd.across = 16;  // an implausible header: the converter asks about it
  WriteFile("odd.epa", fixtures::Epa1File(odd));
  // Random bytes, and logos cut short: the converter reads them (asking, or
  // with the missing bytes zero), but not into firmware.
  Bytes noise(3000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  WriteFile("noise.epa", noise);
  const Bytes whole = LogoFile(true, 136, 84);
  WriteFile("cut.epa", Bytes(whole.begin(), whole.end() - 10));
  const Bytes whole1 = LogoFile(false, 136, 126);
  WriteFile("cut1.epa", Bytes(whole1.begin(), whole1.begin() + 2000));
  WriteFile("wide.bmp", Bitmap4(CellPicture(200, 100)));  // a non-standard size: asked about
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"bios", "replace", "board.bin", "logo.epa", "board.bin"}, "is the image itself"},
      {{"bios", "replace", "board.bin", "logo.epa", "./board.bin"}, "is the image itself"},
      {{"bios", "replace", "not.bin", "logo.epa", "out.bin"}, "not an Award BIOS image"},
      {{"bios", "replace", "huge.bin", "logo.epa", "out.bin"}, "not an Award BIOS image: it is far larger than one"},
      {{"bios", "replace", "--full-screen", "board.bin", "logo.epa", "out.bin"},
       "has no full-screen logo module (type 4000); adding one is not offered"},
      {{"bios", "replace", "old.bin", "logo.epa", "out.bin"}, "does not know EPA 2.0 logos"},
      {{"bios", "replace", "--yes", "tight.bin", "big.epa", "out.bin"}, "longer than the free area holds"},
      {{"bios", "replace", "board.bin", "big.epa", "out.bin"}, "only 160 x 448 of it will show; put it in anyway?"},
      {{"bios", "replace", "board.bin", "short.epa", "out.bin"}, "Invalid"},
      {{"bios", "replace", "board.bin", "odd.epa", "out.bin"}, "a damaged logo is never put into firmware (--yes or not)"},
      {{"bios", "replace", "--yes", "board.bin", "odd.epa", "out.bin"}, "a damaged logo is never put into firmware"},
      {{"bios", "replace", "--yes", "board.bin", "noise.epa", "out.bin"}, "a damaged logo is never put into firmware"},
      {{"bios", "replace", "--yes", "board.bin", "cut.epa", "out.bin"},
       "a damaged logo is never put into firmware (--yes or not); the file ends inside its picture or its palette"},
      {{"bios", "replace", "--yes", "board.bin", "cut1.epa", "out.bin"}, "the file ends inside its picture"},
      {{"bios", "replace", "board.bin", "wide.bmp", "out.bin"}, "answered No to that question; --yes answers Yes"},
      {{"bios", "replace", "--to", "1.0", "board.bin", "logo.epa", "out.bin"}, "is an EPA 2.0 file, not 1.0"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[3];
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args[3] << ": " << r.err;
    EXPECT_FALSE(fs::exists(Path("out.bin"))) << c.args[3];
  }
  // info says so of each damaged logo, and of no whole one.
  const struct {
    const char* file;
    const char* note;
  } notes[] = {{"noise.epa", "Note : damaged: read only as the converter reads a damaged file; never put into a BIOS image"},
               {"odd.epa", "Note : damaged: read only as"},
               {"cut.epa", "Note : damaged: the file ends inside its picture or its palette; never put into a BIOS image"},
               {"cut1.epa", "Note : damaged: the file ends inside its picture"},
               {"logo.epa", nullptr}};
  for (const auto& n : notes) {
    const Result info = Run({"info", "--yes", n.file});
    EXPECT_EQ(info.status, 0) << n.file << ": " << info.err;
    if (n.note != nullptr) {
      EXPECT_NE(info.out.find(n.note), std::string::npos) << n.file << ": " << info.out;
    } else {
      EXPECT_EQ(info.out.find("Note"), std::string::npos) << n.file << ": " << info.out;
    }
  }
  // --yes answers the converter's questions as in convert.
  EXPECT_EQ(Run({"bios", "replace", "--yes", "board.bin", "wide.bmp", "out.bin"}).status, 0);
  // A damaged image: a module's CRC fails.
  Bytes damaged = ReadFile("board.bin");
  vexillor::bios::AwardImage image;
  std::string error;
  ASSERT_TRUE(vexillor::bios::ReadAwardImage(damaged, image, error)) << error;
  damaged[image.chain[3].DataOffset() + 10] ^= 1;  // the stored member
  WriteFile("damaged.bin", damaged);
  Result r = Run({"bios", "replace", "damaged.bin", "logo.epa", "fixed.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("its CRC fails"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("fixed.bin")));
  Result usage = Run({"bios", "replace", "board.bin", "logo.epa"});
  EXPECT_EQ(usage.status, 2);
}

}  // namespace
