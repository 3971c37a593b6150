// The logo built into older system BIOSes, as bios list, bios extract and
// preview --screen --bios show it, on images made here.
#include "bios/builtin_logo.h"
#include "tests/support/award_images.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/json.h"

namespace {

using namespace vexillor::cli_test;
namespace images = vexillor::fixtures;

// A drawing of 84 rows of 17 bytes: a frame and a diagonal.
Bytes Drawing() {
  Bytes rows(vexillor::bios::kBuiltinPictureBytes, 0);
  for (int y = 0; y < 84; ++y) {
    for (int x = 0; x < 136; ++x) {
      if (y == 0 || y == 83 || x == 0 || x == 135 || x == y) {
        rows[static_cast<std::size_t>(y) * 17 + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return rows;
}

// An image of the usual layout with no logo module, its system BIOS
// drawing the built-in logo; with `postModule`, a POST-screen logo module too.
Bytes BuiltinImage(bool nibbles, std::uint8_t first = 0x0E, std::uint8_t second = 0x0A, bool postModule = false) {
  images::ImageSpec board = images::SystemFirstImage(Epa1(CellPicture(136, 84)), false);
  if (!postModule) board.chain.erase(board.chain.begin() + 2);
  board.chain[0].content = images::SystemBiosContent(
      false, images::drawing::BuiltinLogoPieces(vexillor::bios::PackBuiltinRows(Drawing()), nibbles, 14, 60, first,
                                                second));
  return images::AwardImageBytes(board);
}

TEST_F(CliTest, TheLogoBuiltIntoTheSystemBiosIsListedTakenOutAndDrawn) {
  const struct {
    bool nibbles;
    std::uint8_t first, second;
    const char* colours;
    std::array<int, 3> firstShown, secondShown;  // the EGA colours of the two foregrounds
  } cases[] = {
      {false, 0x0E, 0x0A, "cell rows 1-5 yellow on black, row 6 light green on black", {255, 255, 85}, {85, 255, 85}},
      {true, 0x0E, 0x0A, "cell rows 1-5 yellow on black, row 6 light green on black", {255, 255, 85}, {85, 255, 85}},
      {false, 0x1E, 0x4F, "cell rows 1-5 yellow on blue, row 6 white on red", {255, 255, 85}, {255, 255, 255}},
  };
  const Bytes rows = Drawing();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colours + std::string(c.nibbles ? ", nibbles" : ""));
    WriteFile("old.bin", BuiltinImage(c.nibbles, c.first, c.second));
    Result r = Run({"bios", "list", "old.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("  POST-screen logo: built into the system BIOS (its block at 0x01200 of it): "
                                     "136 x 84, ") +
                         c.colours + "; shown at the POST corner at x 480, y 14 of a 640 x 350 EGA screen\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("told by the image: the EPA 1.0 corner at x 480: the logo built into the system BIOS is "
                         "written from text column 60"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("no logo module"), std::string::npos) << r.out;

    r = Run({"bios", "list", "--json", "old.bin"});
    vexillor::json_test::Value listed;
    std::string error;
    ASSERT_TRUE(vexillor::json_test::Parse(r.out, listed, error)) << error;
    EXPECT_EQ(listed["builtinLogo"]["block"].number, 0x1200);
    EXPECT_EQ(listed["builtinLogo"]["cellRowAttributes"][5].number, c.second);

    r = Run({"bios", "extract", "old.bin", "logo.epa"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("POST-screen logo built into the system BIOS"), std::string::npos) << r.out;
    EXPECT_EQ(Run({"info", "logo.epa"}).out,
              " Width : 136 pixels\nHeight : 84 pixels\nVersion : 1.0\nFile size : 1602 bytes\nLoaded :logo.epa\n");

    // On its screen: each band in its colours, the picture's pixels in the
    // foreground and the rest in the background.
    ASSERT_EQ(Run({"preview", "--screen", "--bios", "old.bin", "logo.epa", "screen.png"}).status, 0);
    const Decoded screen = DecodePng(ReadFile("screen.png"));
    ASSERT_EQ(screen.width, 640);
    int off = 0;
    for (int y = 0; y < 84; ++y) {
      for (int x = 0; x < 136; ++x) {
        const bool set = (rows[static_cast<std::size_t>(y) * 17 + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
        const std::uint8_t attribute = y >= 70 ? c.second : c.first;
        const std::array<int, 3> background = attribute >> 4 == 1 ? std::array<int, 3>{0, 0, 170}
                                              : attribute >> 4 == 4 ? std::array<int, 3>{170, 0, 0}
                                                                    : std::array<int, 3>{0, 0, 0};
        const std::array<int, 3> want = set ? (y >= 70 ? c.secondShown : c.firstShown) : background;
        off += screen.At(480 + x, 14 + y) == want ? 0 : 1;
      }
    }
    EXPECT_EQ(off, 0);
  }

  // A logo module, where there is one, is the POST-screen logo.
  WriteFile("both.bin", BuiltinImage(false, 0x0E, 0x0A, true));
  const Result r = Run({"bios", "list", "both.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("POST-screen logo: built into the system BIOS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("<- POST-screen logo: EPA 1.0 136 x 84"), std::string::npos) << r.out;
}

// An image without modules (the system BIOS as it runs, E000 then F000, the
// F000 half summing to 0), its E000 half drawing the built-in logo.
Bytes UncompressedImage(bool sumHolds = true) {
  Bytes image = images::SystemBiosContent(
      false, images::drawing::BuiltinLogoPieces(vexillor::bios::PackBuiltinRows(Drawing()), false));
  Bytes f000(0x10000, 0xFF);
  const std::string text = "Award Software, Inc.";
  std::copy(text.begin(), text.end(), f000.begin() + 0x2000);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 1 < f000.size(); ++i) sum = static_cast<std::uint8_t>(sum + f000[i]);
  f000.back() = static_cast<std::uint8_t>(0x100 - sum + (sumHolds ? 0 : 1));
  image.insert(image.end(), f000.begin(), f000.end());
  return image;
}

// An image without modules is read as the system BIOS it is; a logo built
// into the system BIOS is listed and taken out, and bios replace says plainly
// that it cannot put a logo there yet, writing nothing.
TEST_F(CliTest, ImagesWithoutModulesAndBuiltInLogosWhereReplaceCannotGo) {
  WriteFile("plain.bin", UncompressedImage());
  Result r = Run({"bios", "list", "plain.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("plain.bin: Award BIOS image, 131072 bytes, uncompressed: no modules, the system BIOS is the "
                        "image itself\nchecksums: the F000 half (0x10000-0x1FFFF) sums to 0, as it must\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("  POST-screen logo: built into the system BIOS (its block at 0x01200 of it): 136 x 84, cell "
                       "rows 1-5 yellow on black, row 6 light green on black;"),
            std::string::npos)
      << r.out;
  ASSERT_EQ(Run({"bios", "extract", "plain.bin", "logo.epa"}).status, 0);
  EXPECT_EQ(ReadFile("logo.epa").size(), 1602u);
  // --json: the keys of an image with modules, in their order.
  r = Run({"bios", "list", "--json", "plain.bin"});
  vexillor::json_test::Value listed;
  std::string error;
  ASSERT_TRUE(vexillor::json_test::Parse(r.out, listed, error)) << error;
  EXPECT_EQ(listed.Keys(), (std::vector<std::string>{"file", "bytes", "family", "layout", "decompressionBlock", "chain",
                                                     "systemBiosOffset", "modules", "free", "checksums", "epa2",
                                                     "epa2Why", "builtinLogo", "screen", "slots"}));
  EXPECT_EQ(listed["layout"].text, "uncompressed");
  EXPECT_EQ(listed["builtinLogo"]["block"].Int(), 0x1200);
  EXPECT_TRUE(listed["checksums"]["c4"].boolean);

  // The F000 half's sum is the image's: one that fails is said, and fails.
  WriteFile("bad.bin", UncompressedImage(false));
  r = Run({"bios", "list", "bad.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("checksums: the F000 half (0x10000-0x1FFFF) does not sum to 0"), std::string::npos) << r.out;

  WriteFile("old.bin", BuiltinImage(false));
  WriteFile("photo.png", Photo(200, 150));
  for (const char* image : {"plain.bin", "old.bin"}) {
    SCOPED_TRACE(image);
    for (const char* logo : {"logo.epa", "photo.png"}) {
      r = Run({"bios", "replace", image, logo, "new.bin"});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("its POST-screen logo is built into the system BIOS (136 x 84, cell rows 1-5 yellow on "
                           "black, row 6 light green on black), not kept in a logo module; putting a new logo there is "
                           "not offered yet"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(fs::exists(Path("new.bin")));
    }
    // fit --bios makes the logo that BIOS draws, and says where it cannot go.
    r = Run({"fit", "--bios", image, "photo.png", "fitted.epa"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("-> fitted.epa: EPA 1.0, 136 x 84\nmade for "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("built into its system BIOS, not kept in a module; bios replace cannot put a logo there yet"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
