// --json of info, bios list and preview --screen: the object each prints is
// parsed back (it must be valid JSON, whatever bytes the names hold) and its
// values checked against the text the same command prints without --json.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bios/award_image.h"
#include "tests/support/award_images.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/json.h"

namespace {

using namespace vexillor::cli_test;
using vexillor::json_test::Latin1ToUtf8;
using vexillor::json_test::Value;
namespace fx = vexillor::fixtures;

// Standard output parsed as JSON; the test fails when it is not JSON.
Value JsonOf(const Result& r) {
  // A bad parse is recorded without stopping the test: gtest's ASSERT macros need a function that
  // returns void, and this one returns the value. The caller goes on with whatever Parse left in
  // it, so the failures that follow this message may only be its consequences.
  Value value;
  std::string error;
  if (!vexillor::json_test::Parse(r.out, value, error)) ADD_FAILURE() << "not JSON: " << error << "\n" << r.out;
  return value;
}

// Splits at each newline and leaves the newlines out. Text after the last newline is dropped:
// "a\nb" gives just "a", and empty text gives no lines. Output compared through this must
// therefore end its last line, or that line goes missing from the list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // `end` is set by the condition itself, and `start` moves past the newline found, so two
  // newlines in a row give an empty line rather than being merged.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The lines of `text` that start with `prefix`, without it.
std::vector<std::string> After(const std::string& text, const std::string& prefix) {
  // The result keeps the order of the text. Comparing it with a vector of one element checks the
  // wording and also that the line appears exactly once; an absent line gives an empty vector, not
  // an error.
  std::vector<std::string> found;
  for (const std::string& line : Lines(text)) {
    // A line shorter than the prefix compares unequal, so the substr is reached only when the
    // whole prefix is there. A line equal to the prefix gives an empty string.
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

// Writes an offset as the text output does, with upper-case digits padded to five: 0x1200 becomes
// "0x01200" and 0x20000 stays "0x20000". Five is a minimum, so larger offsets grow wider.
std::string Hex5(long long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%05llX", value);
  return text;
}

// ---------------------------------------------------------------- info

TEST_F(CliTest, InfoJsonHoldsWhatTheLabelsShow) {
  WriteFile("pic.bmp", Bitmap4(CellPicture(136, 84)));
  fx::BmpSpec mono;
  mono.bitCount = 1;
  // A chequerboard of 8 x 14 cells. The modulo keeps each value at 0 or 1, the two indices that
  // one bit per pixel can hold.
  mono.stored = [](int x, int y) { return (x / 8 + y / 14) % 2; };
  WriteFile("mono.bmp", fx::BmpFile(mono));
  WriteFile("one.epa", Epa1(CellPicture(136, 126)));
  Bytes implausible = Epa1(CellPicture(136, 126));
  // Byte 1 counts the rows of 14-pixel cells. The picture has 126 / 14 = 9 of them, so the header
  // now claims one more than the data holds; the table below still expects a height of 126.
  implausible[1] = 10;  // 10 rows of cells: read anyway only with --yes
  WriteFile("implausible.epa", implausible);
  WriteFile("short.epa", Epa1(CellPicture(136, 28)));  // 17 x 2 cells, as firmware holds them
  Bytes bare = Epa2(CellPicture(136, 84), Standard6());
  // Eight header bytes, then four planes of 84 rows at 136 / 8 = 17 bytes: 8 + 5712 = 5720 bytes.
  // Cutting exactly there leaves the picture whole, so the file counts as lacking a palette and
  // not as damaged.
  bare.resize(8 + 4 * 17 * 84);  // the planes, no palette block
  WriteFile("bare.epa", bare);
  Bytes cut = Epa2(CellPicture(136, 126), Standard6());
  // The planes of a 136 x 126 logo end at 8 + 4 * 17 * 126 = 8576, so 6000 bytes stop well inside
  // them.
  cut.resize(6000);  // ends inside the planes
  WriteFile("cut.epa", cut);
  Bytes many = {'A', 'W', 'B', 'M', 200, 0, 100, 0};
  // resize fills only the bytes it adds, so the header stays and 200 x 100 pixels of index 7
  // follow it, one byte each.
  many.resize(8 + 200 * 100, 7);
  many.insert(many.end(), {'R', 'G', 'B', ' '});
  // The new size is worked out before the resize: 768 bytes are added after the "RGB " mark, three
  // for each of the 256 colours.
  many.resize(many.size() + 3 * 256, 21);
  WriteFile("many.epa", many);

  // One row for each file: what both forms of info must say of it. The three flags are independent
  // of one another, and a file with any of them set also carries exactly one note.
  const struct {
    const char* file;
    const char* version;  // null: a bitmap
    int width, height, colours;
    bool damaged, shortEpa1, noPalette;
    const char* note;  // how the one note starts, or null when there is none
  } cases[] = {
      {"pic.bmp", nullptr, 136, 84, 16, false, false, false, nullptr},
      {"mono.bmp", nullptr, 136, 84, 2, false, false, false, nullptr},
      {"one.epa", "1.0", 136, 126, 16, false, false, false, nullptr},
      {"implausible.epa", "1.0", 136, 126, 16, true, false, false, "damaged: read only as the converter reads"},
      {"short.epa", "1.0", 136, 28, 16, false, true, false, "17 x 2 cells, fewer rows than a logo file has"},
      {"bare.epa", "2.0", 136, 84, 16, false, false, true, "no palette block; shown in the 16 standard colours"},
      {"cut.epa", "2.0", 136, 126, 16, true, false, false, "damaged: the file ends inside its picture"},
      {"many.epa", "2.0", 200, 100, 256, false, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The run without --json is the reference for the other. Both get --yes because
    // implausible.epa is refused without it, as the next test checks.
    const Result text = Run({"info", "--yes", c.file});
    const Result json = Run({"info", "--json", "--yes", c.file});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, text.err);  // the questions and notes still go to standard error
    const Value v = JsonOf(json);
    // The keys are compared as an ordered list, so one that is renamed, added, dropped or moved
    // fails here even if its value is right.
    EXPECT_EQ(v.Keys(), (std::vector<std::string>{"file", "format", "version", "width", "height", "colours",
                                                  "fileSize", "damaged", "notes", "shortEpa1", "noPalette"}));
    EXPECT_EQ(v["file"].text, c.file);
    EXPECT_EQ(v["format"].text, c.version ? "epa" : "bitmap");
    if (c.version) {
      EXPECT_EQ(v["version"].text, c.version);
    } else {
      // A bitmap keeps the "version" key with a null value, so readers can rely on the same keys
      // for both formats.
      EXPECT_TRUE(v["version"].IsNull());
    }
    EXPECT_EQ(v["width"].Int(), c.width);
    EXPECT_EQ(v["height"].Int(), c.height);
    EXPECT_EQ(v["colours"].Int(), c.colours);
    EXPECT_EQ(v["damaged"].boolean, c.damaged);
    EXPECT_EQ(v["shortEpa1"].boolean, c.shortEpa1);
    EXPECT_EQ(v["noPalette"].boolean, c.noPalette);
    // The same facts as the label lines say them.
    EXPECT_EQ(After(text.out, " Width : "), std::vector<std::string>{std::to_string(c.width) + " pixels"});
    EXPECT_EQ(After(text.out, "Height : "), std::vector<std::string>{std::to_string(c.height) + " pixels"});
    // The table holds no file sizes. The number from the JSON is put back into the label's
    // wording, which ties the two outputs to each other.
    EXPECT_EQ(After(text.out, "File size : "),
              std::vector<std::string>{std::to_string(v["fileSize"].Int()) + " bytes"});
    EXPECT_EQ(After(text.out, "Loaded :"), std::vector<std::string>{c.file});
    // For files without notes both sides are empty. For the others the text must match word for
    // word, while the table checks only how it starts.
    EXPECT_EQ(v["notes"].Texts(), After(text.out, "Note : "));
    if (c.note) {
      // This has to be an ASSERT, since the next line indexes the first note.
      ASSERT_EQ(v["notes"].size(), 1u);
      EXPECT_EQ(v["notes"][0].text.rfind(c.note, 0), 0u) << v["notes"][0].text;
    } else {
      EXPECT_EQ(v["notes"].size(), 0u);
    }
  }
  // The text labels word the colour count in their own way, "2.0, 256 colours" or "2(1-bit
  // color)", where the JSON gives a bare number. That wording is checked here, apart from the
  // loop.
  EXPECT_EQ(After(Run({"info", "many.epa"}).out, "Version : "), std::vector<std::string>{"2.0, 256 colours"});
  EXPECT_EQ(After(Run({"info", "mono.bmp"}).out, "No. colors : "), std::vector<std::string>{"2(1-bit color)"});
}

TEST_F(CliTest, InfoJsonPrintsNothingWhenTheFileIsRefused) {
  // The same file as in the test above, but run without --yes, which turns it from a damaged logo
  // that is read into a refusal with status 1.
  Bytes implausible = Epa1(CellPicture(136, 126));
  implausible[1] = 10;
  WriteFile("implausible.epa", implausible);
  // Six bytes: the mark and a width, with the height missing, so the file ends inside its own
  // header.
  WriteFile("tiny.epa", Bytes{'A', 'W', 'B', 'M', 1, 0});
  for (const char* file : {"implausible.epa", "tiny.epa", "missing.epa"}) {
    const Result text = Run({"info", file});
    const Result json = Run({"info", "--json", file});
    EXPECT_EQ(text.status, 1) << file;
    EXPECT_EQ(json.status, 1) << file;
    EXPECT_EQ(json.out, "") << file;
    EXPECT_EQ(json.err, text.err) << file;
    // Without this check the comparison above would also pass if both runs failed silently.
    EXPECT_NE(json.err, "") << file;
  }
}

// ------------------------------------------------------------ bios list

// A board whose code draws the EPA 2.0 corner (and, with `epa1`, the EPA 1.0
// one) at x 504, holding a POST logo, two full-screen logos (the later one
// shown), a dual-BIOS logo in a module of type 4011, and a module named `odd`.
Bytes Board(bool epa1, const std::string& odd = "acpi.bin") {
  namespace drawing = fx::drawing;
  // The chain starts with four modules, the system BIOS at index 0 and the POST logo at index 2.
  // The modules pushed below therefore become 4 to 7, and the tests refer to them by those
  // indices: adding or moving a module here means changing the numbers there.
  fx::ImageSpec board = fx::SystemFirstImage(Epa2(CellPicture(136, 84), Standard6()));
  std::vector<std::pair<std::size_t, Bytes>> code = {{0x2000, drawing::Epa2Corner(504)},
                                                     {0x2400, drawing::LastRow(464)}};
  // The EPA 1.0 routine is given a text column and not a pixel: 0x3F is column 63, and 63 * 8 =
  // 504, the same x as the EPA 2.0 corner. Without this piece the image has no code that draws EPA
  // 1.0 logos, which the preview test uses.
  if (epa1) code.push_back({0x1200, drawing::Epa1Corner(0x3F)});
  // The content is replaced in the spec, before AwardImageBytes builds the image, so the finished
  // image is made around this code.
  board.chain[0].content = fx::SystemBiosContent(true, code);
  const Bytes full = Epa2(CellPicture(640, 480), Standard6());
  board.chain.push_back({0x4000, "first.bmp", full});
  board.chain.push_back({0x4011, "dbios.bmp", Epa2(CellPicture(136, 42), Standard6())});
  // This module is index 6. Its name is the caller's to choose, with any bytes in it, and the list
  // must not take its content for a logo.
  board.chain.push_back({0x4003, odd, fx::LogoLike(2000, 4)});
  // It has to come after first.bmp: of two modules of the same type the later one is shown, so
  // swapping them would swap the expected "yes" and "notThisOne".
  board.chain.push_back({0x4000, "second.bmp", full});
  return fx::AwardImageBytes(board);
}

// Checks the JSON list against two sources: the image as ReadAwardImage parses it, for offsets,
// types and names, and the plain text list, for wording and for the columns rebuilt from the JSON
// values.
TEST_F(CliTest, BiosListJsonHoldsEveryModuleAndWhereEachLogoShows) {
  WriteFile("board.bin", Board(true));
  const Result text = Run({"bios", "list", "board.bin"});
  const Result json = Run({"bios", "list", "--json", "board.bin"});
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(json.status, 0) << json.err;
  const Value v = JsonOf(json);
  EXPECT_EQ(v.Keys(), (std::vector<std::string>{"file", "bytes", "family", "layout", "decompressionBlock", "chain",
                                                "systemBiosOffset", "modules", "free", "checksums", "epa2", "epa2Why",
                                                "builtinLogo", "screen", "slots"}));
  EXPECT_TRUE(v["builtinLogo"].IsNull());
  EXPECT_EQ(v["file"].text, "board.bin");
  EXPECT_EQ(v["bytes"].Int(), 0x20000);
  EXPECT_EQ(v["family"].text, "4.5x");
  EXPECT_EQ(v["layout"].text, "usual");
  EXPECT_EQ(v["chain"].text, "systemBiosFirst");
  // The size and family are part of the prefix, so what remains must be exactly the offset of the
  // decompression block and the closing bracket.
  EXPECT_EQ(After(text.out, "board.bin: Award BIOS image, 131072 bytes, 4.5x-style (decompression block at "),
            std::vector<std::string>{Hex5(v["decompressionBlock"].Int()) + ")"});

  // Every module, as the image holds it and as the text lists it.
  vexillor::bios::AwardImage image;
  std::string error;
  ASSERT_TRUE(vexillor::bios::ReadAwardImage(ReadFile("board.bin"), image, error)) << error;
  const Value& modules = v["modules"];
  // The loop below uses one index for the JSON modules, the parsed chain and the text rows, so
  // both size checks must stop the test when they fail.
  ASSERT_EQ(modules.size(), image.chain.size());
  EXPECT_EQ(v["systemBiosOffset"].Int(), static_cast<long long>(image.chain[0].offset));
  std::vector<std::string> rows;
  for (const std::string& line : Lines(text.out)) {
    // Module rows start with their offset in the first column. The lines about the boot screen
    // give offsets too, but after two spaces, so they are not collected here.
    if (line.rfind("0x", 0) == 0) rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), modules.size()) << text.out;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const Value& m = modules[i];
    const vexillor::bios::Module& held = image.chain[i];
    SCOPED_TRACE(held.name);
    EXPECT_EQ(m.Keys(), (std::vector<std::string>{"offset", "type", "method", "packed", "original", "good", "name",
                                                  "systemBios", "fixed", "logo"}));
    EXPECT_EQ(m["offset"].Int(), static_cast<long long>(held.offset));
    EXPECT_EQ(m["type"].Int(), held.type);
    EXPECT_EQ(m["name"].text, held.name);
    EXPECT_EQ(m["systemBios"].boolean, i == 0);
    EXPECT_FALSE(m["fixed"].boolean);
    char start[96];
    // Rebuilds the start of a text row from the JSON values, with the list's own column widths.
    // The columns before the name take 47 characters, which leaves room for 48 of the name in this
    // buffer; snprintf would cut a longer one, and the prefix check below would then cover less of
    // it.
    std::snprintf(start, sizeof start, "%s  %04X  %-6s %7lld  %8lld  %-4s  %s", Hex5(m["offset"].Int()).c_str(),
                  static_cast<unsigned>(m["type"].Int()), m["method"].text.c_str(), m["packed"].Int(),
                  m["original"].Int(), m["good"].boolean ? "good" : "bad", m["name"].text.c_str());
    EXPECT_EQ(rows[i].rfind(start, 0), 0u) << rows[i] << "\n" << start;
    // A logo's description is what the text says after its kind.
    const std::size_t arrow = rows[i].find("  <- ");
    // A module without a logo ends at its name or carries the system BIOS mark. Anything else
    // after an arrow would be a logo that the text knows of and the JSON does not.
    if (m["logo"].IsNull()) {
      EXPECT_TRUE(arrow == std::string::npos || rows[i].substr(arrow) == "  <- system BIOS") << rows[i];
      continue;
    }
    ASSERT_NE(arrow, std::string::npos) << rows[i];
    // The search for ": " begins at the arrow, so a colon in the module's name cannot be taken for
    // it. From "<- POST-screen logo: EPA 1.0 136 x 84" this leaves "EPA 1.0 136 x 84".
    EXPECT_EQ(rows[i].substr(rows[i].find(": ", arrow) + 2), m["logo"]["description"].text);
    // Where it shows is what the boot-screen part of the text says of it.
    const std::vector<std::string> where = After(text.out, "  " + Hex5(m["offset"].Int()) + " ");
    // The offset with its indent picks out the line for this logo. Exactly one is required, which
    // also tells the two full-screen logos apart, as they have the same size and type.
    ASSERT_EQ(where.size(), 1u);
    EXPECT_EQ(where[0].substr(where[0].find(": ") + 2), m["logo"]["where"].text);
  }

  // The logos: what each holds and whether the BIOS shows it.
  const struct {
    // The place in the module list, which follows from the order in which Board builds the chain.
    std::size_t index;
    const char* kind;
    int width, height;
    const char* shown;
    const char* where;  // how `where` starts
  } logos[] = {
      {2, "post", 136, 84, "yes", "shown at the POST corner at x 504, y 16 of a 640 x 480 screen"},
      {4, "fullScreen", 640, 480, "notThisOne", "not shown: the later module of the same type at "},
      {5, "other", 136, 42, "unknown", "a module of a type this program does not know"},
      {7, "fullScreen", 640, 480, "yes", "shown at the full 640 x 480 screen"},
  };
  // Counts the modules that have a logo. The loop below visits only the listed indices, so without
  // this a logo wrongly reported for another module, such as acpi.bin, would go unnoticed.
  std::size_t counted = 0;
  for (std::size_t i = 0; i < modules.size(); ++i) counted += !modules[i]["logo"].IsNull();
  EXPECT_EQ(counted, std::size(logos));
  for (const auto& l : logos) {
    const Value& logo = modules[l.index]["logo"];
    SCOPED_TRACE(l.index);
    EXPECT_EQ(logo.Keys(), (std::vector<std::string>{"kind", "version", "width", "height", "colours", "noPalette",
                                                     "shortEpa1", "description", "shown", "where"}));
    EXPECT_EQ(logo["kind"].text, l.kind);
    EXPECT_EQ(logo["version"].text, "2.0");
    EXPECT_EQ(logo["width"].Int(), l.width);
    EXPECT_EQ(logo["height"].Int(), l.height);
    EXPECT_EQ(logo["colours"].Int(), 16);
    EXPECT_FALSE(logo["noPalette"].boolean);
    EXPECT_FALSE(logo["shortEpa1"].boolean);
    EXPECT_EQ(logo["shown"].text, l.shown);
    EXPECT_EQ(logo["where"].text.rfind(l.where, 0), 0u) << logo["where"].text;
  }
  // The modules the BIOS takes for its two slots: the last of each type.
  EXPECT_EQ(v["slots"]["post"].Int(), modules[2]["offset"].Int());
  // Slots give the offset of a module, not its index. Modules 4 and 7 both have type 4000, and the
  // later one is expected.
  EXPECT_EQ(v["slots"]["fullScreen"].Int(), modules[7]["offset"].Int());

  const Value& free = v["free"];
  // All three numbers of the text line are rebuilt from the JSON, the count in decimal and the
  // bounds in hexadecimal, so an error in any of them breaks the match.
  EXPECT_EQ(After(text.out, "free for the chain: "),
            std::vector<std::string>{std::to_string(free["bytes"].Int()) + " bytes (" + Hex5(free["from"].Int()) +
                                     " to " + Hex5(free["to"].Int()) + ")"});
  EXPECT_EQ(free["bytes"].Int(), static_cast<long long>(image.FreeBytes()));
  const Value& sums = v["checksums"];
  EXPECT_TRUE(sums["c3"].boolean && sums["c4"].boolean && sums["c5"].boolean);
  EXPECT_EQ(sums["c4Name"].text, "C4");
  EXPECT_EQ(sums["c5Name"].text, "C5");
  EXPECT_EQ(v["epa2"].text, "yes");
  EXPECT_TRUE(v["epa2Why"].IsNull());

  // The screen the image tells of, its findings as the text lists them.
  const Value& screen = v["screen"];
  // Both corners are at 504 and not at the usual 480, so a value that came from a default and not
  // from the image's code would fail.
  EXPECT_EQ(screen["epa1Left"].Int(), 504);
  EXPECT_EQ(screen["epa2Left"].Int(), 504);
  EXPECT_EQ(screen["epa2Rows"].Int(), 464);
  EXPECT_EQ(screen["fullScreenLayout"].text, "tiled");
  std::vector<std::string> told, assumed;
  // Splits the findings by their flag and keeps their order, since the text prints the two kinds
  // under different prefixes.
  for (const Value& f : screen["findings"].items) (f["told"].boolean ? told : assumed).push_back(f["text"].text);
  // Two empty lists would compare equal below, so at least one finding must really have been told
  // by the image. The assumed ones may be none.
  EXPECT_FALSE(told.empty());
  EXPECT_EQ(told, After(text.out, "  told by the image: "));
  EXPECT_EQ(assumed, After(text.out, "  assumed (nothing in the image tells): "));
}

TEST_F(CliTest, BiosListJsonOfOtherLayoutsAndOfADamagedImage) {
  fx::ImageSpec fixedBoard = fx::SystemFixedImage(Epa2(CellPicture(136, 84), Standard6()));
  // Makes the C4 sum fail while every module stays good. The table expects status 0 for this
  // image, against 1 for damaged.bin, where a module is bad as well.
  fixedBoard.c4 = false;
  WriteFile("fixed.bin", fx::AwardImageBytes(fixedBoard));
  WriteFile("i815.bin", fx::AwardImageBytes(fx::ChainAt128KiBImage(Epa2(CellPicture(136, 84), Standard6()))));
  WriteFile("old.bin", fx::AwardImageBytes(fx::SystemFirstImage(Epa1(CellPicture(136, 126)), false)));
  Bytes damaged = fx::AwardImageBytes(fx::SystemFirstImage(Epa2(CellPicture(136, 84), Standard6())));
  vexillor::bios::AwardImage image;
  std::string error;
  // The image is parsed only to learn where the data of module 3 lies; chain[3] may be used only
  // after this has succeeded.
  ASSERT_TRUE(vexillor::bios::ReadAwardImage(damaged, image, error)) << error;
  // Flipping one bit moves nothing, so all four modules are still found and listed, and only the
  // last has its "good" flag turned false.
  damaged[image.chain[3].DataOffset() + 10] ^= 1;  // the stored member's CRC fails, and C4
  WriteFile("damaged.bin", damaged);

  const struct {
    const char* file;
    int status;
    const char* family;
    const char* layout;
    const char* chain;
    long long systemBios;
    bool c4;
    const char* c4Name;
    const char* epa2;
    std::size_t logo;  // the module of the POST logo
    const char* version;
    // One entry for each module in chain order. The length of `good` is also the expected number
    // of modules, and `fixed` is read with the same index, so the two must be equally long.
    std::vector<bool> good, fixed;
  } cases[] = {
      {"fixed.bin", 0, "6.00PG", "usual", "systemBiosAt", 0x20000, false, "C4", "yes", 1, "2.0",
       {true, true, true, true, true}, {false, false, false, true, true}},
      {"i815.bin", 0, "6.00PG", "i815", "systemBiosFirst", 0x20000, true, "the sum at 0x6FFFE", "yes", 2, "2.0",
       {true, true, true}, {false, false, false}},
      {"old.bin", 0, "4.5x", "usual", "systemBiosFirst", 0, true, "C4", "no", 2, "1.0",
       {true, true, true, true}, {false, false, false, false}},
      {"damaged.bin", 1, "4.5x", "usual", "systemBiosFirst", 0, false, "C4", "yes", 2, "2.0",
       {true, true, true, false}, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Result text = Run({"bios", "list", c.file});
    const Result json = Run({"bios", "list", "--json", c.file});
    EXPECT_EQ(text.status, c.status) << text.err;
    EXPECT_EQ(json.status, c.status) << json.err;  // listed all the same
    const Value v = JsonOf(json);
    EXPECT_EQ(v["family"].text, c.family);
    EXPECT_EQ(v["layout"].text, c.layout);
    EXPECT_EQ(v["chain"].text, c.chain);
    EXPECT_EQ(v["systemBiosOffset"].Int(), c.systemBios);
    EXPECT_EQ(v["checksums"]["c4"].boolean, c.c4);
    EXPECT_EQ(v["checksums"]["c4Name"].text, c.c4Name);
    EXPECT_EQ(v["epa2"].text, c.epa2);
    EXPECT_EQ(v["slots"]["post"].Int(), v["modules"][c.logo]["offset"].Int());
    EXPECT_EQ(v["modules"][c.logo]["logo"]["version"].text, c.version);
    // None of these images holds a full-screen logo. Null says so where 0 could not, because 0 is
    // a real offset: old.bin has its system BIOS there.
    EXPECT_TRUE(v["slots"]["fullScreen"].IsNull());
    ASSERT_EQ(v["modules"].size(), c.good.size());
    for (std::size_t i = 0; i < c.good.size(); ++i) {
      EXPECT_EQ(v["modules"][i]["good"].boolean, c.good[i]) << i;
      EXPECT_EQ(v["modules"][i]["fixed"].boolean, c.fixed[i]) << i;
    }
    // The sums and the EPA 2.0 line as the text says them.
    const std::vector<std::string> sums = After(text.out, "checksums: C3 holds, ");
    ASSERT_EQ(sums.size(), 1u) << text.out;
    // The prefix already demands that C3 holds, so what follows must start with the second sum's
    // own name, "C4 holds" or "the sum at 0x6FFFE holds" for example.
    EXPECT_EQ(sums[0].rfind(std::string(c.c4Name) + (c.c4 ? " holds" : " does not hold"), 0), 0u) << sums[0];
    // If the line is missing, at(0) throws and gtest reports a failure, where indexing would read
    // past an empty vector. The first letter of "yes" or "no" selects the wording expected.
    EXPECT_EQ(After(text.out, "EPA 2.0 logos: ").at(0).rfind(c.epa2[0] == 'y' ? "shown" : "not known", 0), 0u);
  }
  // The name of the i815 image's second sum, and the padding in a name.
  EXPECT_EQ(JsonOf(Run({"bios", "list", "--json", "i815.bin"}))["checksums"]["c5Name"].text, "its copy at 0x6FFFF");
  // The name is padded with two zero bytes, which must come through the JSON. The explicit length
  // of 10 is needed because a string made from the literal alone would end at the first zero,
  // after 8 characters.
  EXPECT_EQ(JsonOf(Run({"bios", "list", "--json", "fixed.bin"}))["modules"][1]["name"].text,
            std::string("LOGO.BMP\0\0", 10));
}

TEST_F(CliTest, JsonGivesNamesOfAnyBytes) {
  // Quotes, backslashes and control characters escaped; UTF-8 as it is;
  // every byte of what is not UTF-8 (a lone Latin-1 letter, a surrogate, a
  // code point above U+10FFFF, an overlong slash) as its Latin-1 character.
  const std::string valid = "q\"b\\s\t\x01\n \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80/";
  // The last two are a byte that UTF-8 never uses and a lead byte whose continuation is missing,
  // since the separator added below follows it.
  const std::string invalid[] = {"\xE9", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF", "\xFF", "\xC3"};
  std::string name = valid, expected = valid;
  for (const std::string& bytes : invalid) {
    // The separator is plain ASCII and so cannot continue a sequence. It keeps each bad sequence
    // from joining the next, so each is judged alone.
    name += bytes + "|";
    // Each bad byte becomes a character of its own: E9 turns into C3 A9, and the three bytes of
    // the surrogate into three characters. The valid part is expected back unchanged, because
    // parsing undoes the escapes.
    expected += Latin1ToUtf8(bytes) + "|";
  }
  WriteFile("board.bin", Board(true, name));
  const Result r = Run({"bios", "list", "--json", "board.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Value v = JsonOf(r);
  EXPECT_EQ(v["modules"][6]["name"].text, expected);

  // A file name too, as info and preview give it. A Windows build gets its
  // arguments in the system's code page, not as these bytes: there the name
  // would name another file.
  if (std::getenv("VEXILLOR_CLI_COMMAND") != nullptr) return;
  // A lone Latin-1 letter directly before the same letter in UTF-8. Only the first is converted,
  // so the expected name has C3 A9 twice; treating the whole name as Latin-1 would spoil the
  // second.
  const std::string file = "logo\xE9\xC3\xA9.epa";
  WriteFile(file, Epa2(CellPicture(136, 84), Standard6()));
  EXPECT_EQ(JsonOf(Run({"info", "--json", file}))["file"].text, "logo\xC3\xA9\xC3\xA9.epa");
  const Result preview = Run({"preview", "--screen", "--json", file, "out.png"});
  ASSERT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(JsonOf(preview)["file"].text, "logo\xC3\xA9\xC3\xA9.epa");
}

// -------------------------------------------------------- preview --screen

TEST_F(CliTest, PreviewJsonSaysWhereTheLogoStandsAndWhatShows) {
  WriteFile("board.bin", Board(true));
  // Without the EPA 1.0 routine, so an EPA 1.0 logo is reported as not drawn, with a reason. Its
  // corner is then expected at 480, as without an image, and not at this board's 504.
  WriteFile("epa2only.bin", Board(false));
  WriteFile("wide.epa", Epa2(CellPicture(200, 100), Standard6()));
  WriteFile("tile.epa", Epa2(CellPicture(160, 100), Standard6()));
  WriteFile("one.epa", Epa1(CellPicture(136, 84)));
  WriteFile("pic.bmp", Bitmap4(CellPicture(136, 84)));

  using Copies = std::vector<std::pair<int, int>>;
  Copies tiles;
  // Tops 0 to 400 and lefts 0 to 480 give 5 x 4 = 20 copies, row by row; the order matters because
  // the lists are compared element by element. The last row has just 64 lines above 464, yet the
  // logo does not count as cut, since other copies show it whole.
  for (int top = 0; top < 464; top += 100)
    for (int left = 0; left < 640; left += 160) tiles.push_back({left, top});
  const struct {
    std::vector<std::string> options;
    const char* file;
    const char* slot;
    const char* version;  // null: a bitmap
    // The clip height is smaller than the screen on the 480-line screens, where rows from 464 on
    // show nothing of the logo. On the 350-line screen all rows count.
    int screenWidth, screenHeight, clipHeight;
    Copies copies;
    // The part of the logo that one copy can show. At x 480 a logo 200 wide keeps 640 - 480 = 160
    // columns; at x 504 one 160 wide keeps 136.
    int shownWidth, shownHeight;
    bool cut;
    const char* drawn;
    const char* notDrawnWhy;  // null when it is drawn or may be
    const char* note;         // how the first note starts, or null when there is none
  } cases[] = {
      {{}, "wide.epa", "post", "2.0", 640, 480, 464, {{480, 16}}, 160, 100, true, "unknown", nullptr,
       "only 160 x 100 of the 200 x 100 logo \"wide.epa\" shows"},
      {{"--full-screen"}, "tile.epa", "fullScreen", "2.0", 640, 480, 464, tiles, 160, 100, false, "unknown", nullptr,
       nullptr},
      {{}, "one.epa", "post", "1.0", 640, 350, 350, {{480, 14}}, 136, 84, false, "unknown", nullptr, nullptr},
      {{}, "pic.bmp", "post", nullptr, 640, 480, 464, {{480, 16}}, 136, 84, false, "unknown", nullptr, nullptr},
      {{"--full-screen"}, "one.epa", "fullScreen", "1.0", 640, 350, 350, {{480, 14}}, 136, 84, false, "no",
       "a full-screen logo is drawn only from an EPA 2.0 file", nullptr},
      {{"--bios", "board.bin"}, "tile.epa", "post", "2.0", 640, 480, 464, {{504, 16}}, 136, 100, true, "yes", nullptr,
       "boot screen of this BIOS: the POST corner at x 504, y 16"},
      {{"--bios", "epa2only.bin"}, "one.epa", "post", "1.0", 640, 350, 350, {{480, 14}}, 136, 84, false, "no",
       "its code has no routine that draws an EPA 1.0 logo", "boot screen of this BIOS: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.options.empty() ? "" : " " + c.options[0]));
    std::vector<std::string> args = {"preview", "--screen"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::vector<std::string> withJson = args;
    // Added after the copy was taken and before the file names, so the two commands differ only in
    // this option and in the picture they write.
    withJson.push_back("--json");
    args.insert(args.end(), {c.file, "text.png"});
    withJson.insert(withJson.end(), {c.file, "json.png"});
    const Result text = Run(args);
    const Result json = Run(withJson);
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(ReadFile("json.png"), ReadFile("text.png"));  // still drawn, the same
    const Value v = JsonOf(json);
    EXPECT_EQ(v.Keys(), (std::vector<std::string>{"file", "slot", "logo", "bios", "screen", "drawn", "notDrawnWhy",
                                                  "placement", "shown", "cut", "notes"}));
    EXPECT_EQ(v["file"].text, c.file);
    EXPECT_EQ(v["slot"].text, c.slot);
    EXPECT_EQ(v["logo"]["format"].text, c.version ? "epa" : "bitmap");
    // The text of a null value is compared as an empty string, so the next line is needed to tell
    // null from a version that is really "".
    EXPECT_EQ(v["logo"]["version"].text, c.version ? c.version : "");
    EXPECT_EQ(v["logo"]["version"].IsNull(), c.version == nullptr);
    EXPECT_EQ(v["logo"]["colours"].Int(), 16);
    const bool bios = !c.options.empty() && c.options[0] == "--bios";
    EXPECT_EQ(v["bios"].text, bios ? c.options[1] : "");
    EXPECT_EQ(v["bios"].IsNull(), !bios);
    const Value& at = v["placement"];
    EXPECT_EQ(at["screenWidth"].Int(), c.screenWidth);
    EXPECT_EQ(at["screenHeight"].Int(), c.screenHeight);
    EXPECT_EQ(at["clipWidth"].Int(), c.screenWidth);
    EXPECT_EQ(at["clipHeight"].Int(), c.clipHeight);
    Copies copies;
    for (const Value& copy : at["copies"].items) {
      // A copy is a pair of left and top, in that order; more or fewer numbers would be an error
      // even if the first two were right.
      EXPECT_EQ(copy.size(), 2u);
      copies.push_back({static_cast<int>(copy[0].Int()), static_cast<int>(copy[1].Int())});
    }
    EXPECT_EQ(copies, c.copies);
    EXPECT_EQ(v["shown"]["width"].Int(), c.shownWidth);
    EXPECT_EQ(v["shown"]["height"].Int(), c.shownHeight);
    EXPECT_EQ(v["shown"]["copies"].Int(), static_cast<long long>(c.copies.size()));
    EXPECT_EQ(v["cut"].boolean, c.cut);
    EXPECT_EQ(v["drawn"].text, c.drawn);
    EXPECT_EQ(v["notDrawnWhy"].text, c.notDrawnWhy ? c.notDrawnWhy : "");
    EXPECT_EQ(v["notDrawnWhy"].IsNull(), c.notDrawnWhy == nullptr);
    // The screen drawn on: the one the image tells of, or the usual one.
    EXPECT_EQ(v["screen"]["epa2Left"].Int(), bios ? 504 : 480);
    // Findings come from reading an image, so there must be some with --bios and none without it.
    EXPECT_EQ(v["screen"]["findings"].size() == 0, !bios);
    // The notes are the lines the text prints.
    EXPECT_EQ(v["notes"].Texts(), Lines(text.out));
    if (c.note) {
      // More notes may follow the first, so only the lower bound is required here; the comparison
      // with the text has already covered them all.
      ASSERT_GE(v["notes"].size(), 1u);
      EXPECT_EQ(v["notes"][0].text.rfind(c.note, 0), 0u) << v["notes"][0].text;
    } else {
      EXPECT_EQ(v["notes"].size(), 0u);
    }
  }
  // The logo the BIOS does not draw: said in the notes as well.
  const Result notDrawn = Run({"preview", "--screen", "--json", "--bios", "epa2only.bin", "one.epa", "out.png"});
  const std::vector<std::string> notes = JsonOf(notDrawn)["notes"].Texts();
  // back() on an empty vector is undefined, so the test has to stop here if there are no notes.
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.back().rfind("this BIOS does not draw an EPA 1.0 logo as its POST-screen logo: ", 0), 0u) << notes.back();
}

TEST_F(CliTest, PreviewJsonCountsMarkedCellsAndTellsOfLogosOf256Colours) {
  const Picture base = CellPicture(136, 84);
  WriteFile("bad.bmp", Bitmap4(Picture{136, 84, [base](int x, int y) {
                                         // The cell at column 4, row 3 covers x 32-39 and y 42-55.
                                         // It gets three colours, 9, 2 and 0 in turn, one more
                                         // than the two an EPA 1.0 cell can have, and so it is the
                                         // single cell to be marked.
                                         if (x / 8 == 4 && y / 14 == 3) return x % 3 == 0 ? 9 : (x % 3 == 1 ? 2 : 0);
                                         return base.At(x, y);
                                       }}));
  WriteFile("big.epa", Epa2(CellPicture(200, 140), Standard6()));
  // One block marked; none in a logo larger than EPA 1.0 holds.
  const struct {
    const char* file;
    int marked;
  } cases[] = {{"bad.bmp", 1}, {"big.epa", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Result text = Run({"preview", "--screen", "--mark-cells", c.file, "text.png"});
    const Result json = Run({"preview", "--screen", "--mark-cells", "--json", c.file, "json.png"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(ReadFile("json.png"), ReadFile("text.png"));
    const Value v = JsonOf(json);
    EXPECT_EQ(v["notes"].Texts(), Lines(text.out));
    EXPECT_EQ(v["markedCells"].Int(), c.marked);
  }
  // Without --mark-cells the key is absent, not 0. A 0 thus always means that cells were looked
  // for and none was marked.
  EXPECT_FALSE(JsonOf(Run({"preview", "--screen", "--json", "bad.bmp", "out.png"})).Has("markedCells"));

  // A logo of 256 colours: at the top left, where a full-screen logo goes.
  Bytes many = {'A', 'W', 'B', 'M', 0x20, 0x03, 100, 0};  // 800 x 100
  // One byte for each pixel, row by row. The cast wraps the sum at 256, so every palette index is
  // used.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 800; ++x) many.push_back(static_cast<std::uint8_t>(x + y));
  many.insert(many.end(), {'R', 'G', 'B', ' '});
  // The palette takes levels from 0 to 63, so the red is wrapped at 64 and the blue stands at the
  // highest level.
  for (int i = 0; i < 256; ++i) many.insert(many.end(), {static_cast<std::uint8_t>(i % 64), 0, 63});
  WriteFile("many.epa", many);
  const Result text = Run({"preview", "--screen", "many.epa", "text.png"});
  const Result json = Run({"preview", "--screen", "--json", "many.epa", "json.png"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(ReadFile("json.png"), ReadFile("text.png"));
  const Value v = JsonOf(json);
  // No --full-screen was given: the 256 colours alone put the logo in this slot. It is also placed
  // once, not tiled as the 16-colour one above, on a screen as wide as itself.
  EXPECT_EQ(v["slot"].text, "fullScreen");
  EXPECT_EQ(v["logo"]["colours"].Int(), 256);
  EXPECT_EQ(v["logo"]["width"].Int(), 800);
  EXPECT_EQ(v["placement"]["screenWidth"].Int(), 800);
  EXPECT_EQ(v["placement"]["screenHeight"].Int(), 480);
  EXPECT_EQ(v["placement"]["copies"].size(), 1u);
  EXPECT_EQ(v["shown"]["width"].Int(), 800);
  EXPECT_FALSE(v["cut"].boolean);
  EXPECT_EQ(v["notes"].Texts(), Lines(text.out));
  EXPECT_EQ(DecodePng(ReadFile("json.png")).width, 800);
}

TEST_F(CliTest, JsonRefusalsPrintNothingAndItsUsage) {
  WriteFile("logo.epa", Epa2(CellPicture(136, 84), Standard6()));
  // As large as the images made above, but every byte is 0xFF, so it is refused for its content
  // and not for its size.
  WriteFile("not.bin", Bytes(0x20000, 0xFF));
  // Refused: nothing on standard output, the same words on standard error.
  const std::vector<std::string> refused[] = {
      {"preview", "--screen", "--bios", "not.bin", "logo.epa", "out.png"},
      {"preview", "--screen", "missing.epa", "out.png"},
      {"bios", "list", "not.bin"},
  };
  for (const auto& args : refused) {
    std::vector<std::string> withJson = args;
    // The option goes after the command's name, which is two words for bios list and one for
    // preview. Before "list" it would stand where the subcommand is expected.
    withJson.insert(withJson.begin() + (args[0] == "bios" ? 2 : 1), "--json");
    const Result text = Run(args);
    const Result json = Run(withJson);
    // args[2] labels the failure and exists in each row; the bios list row has exactly three
    // words, so a shorter command added here would read past its end.
    EXPECT_EQ(text.status, 1) << args[2];
    EXPECT_EQ(json.status, 1) << args[2];
    EXPECT_EQ(json.out, "") << args[2];
    EXPECT_EQ(json.err, text.err) << args[2];
    EXPECT_FALSE(fs::exists(Path("out.png")));
  }
  // Mistakes in the command line end with status 2, unlike the status 1 of the files refused
  // above. Only preview knows --json among these, and it asks for --screen; the others do not have
  // the option.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } usage[] = {
      {{"preview", "--json", "logo.epa", "out.png"}, "--json describes the boot screen; add --screen"},
      {{"convert", "--json", "logo.epa", "out.bmp"}, "unknown option \"--json\""},
      {{"check", "--to", "1.0", "--json", "logo.epa"}, "unknown option \"--json\""},
      {{"bios", "extract", "--json", "not.bin", "out.epa"}, "unknown option \"--json\""},
  };
  for (const auto& u : usage) {
    const Result r = Run(u.args);
    EXPECT_EQ(r.status, 2) << u.args[0];
    EXPECT_EQ(r.out, "") << u.args[0];
    EXPECT_NE(r.err.find(u.error), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.png")));
  }
}

// The reader the tests above rely on: it refuses what is not JSON, so that
// an output that parses is JSON.
TEST_F(CliTest, TheTestsJsonReaderRefusesWhatIsNotJson) {
  // Cases that lenient readers let through: a trailing comma, a key given twice, a leading zero, a
  // point without digits, a raw Latin-1 or control byte, half a surrogate pair, an escape JSON
  // does not have, and two values in a row. If the reader accepted one, JsonOf could pass output
  // that other programs reject.
  for (const char* bad : {"", "{\"a\":1,}", "{\"a\":1,\"a\":2}", "[01]", "[1.]", "\"\xE9\"", "\"\x01\"", "\"\\ud800\"",
                          "\"\\x41\"", "{} {}", "[1 2]", "nul"}) {
    Value v;
    std::string error;
    EXPECT_FALSE(vexillor::json_test::Parse(bad, v, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  Value v;
  std::string error;
  // The counterpart: valid JSON with spaces around it, an exponent and escapes must be accepted,
  // or a reader that refused everything would pass the loop above.
  ASSERT_TRUE(vexillor::json_test::Parse(" {\"a\": [1, -2.5e1, true, null, \"\\u00e9\\ud83d\\ude00\\n\"]} ", v, error))
      << error;
  EXPECT_EQ(v["a"][0].Int(), 1);
  // -2.5e1 is -25, which a double holds exactly, so comparing for equality is sound here.
  EXPECT_EQ(v["a"][1].number, -25.0);
  EXPECT_TRUE(v["a"][2].boolean);
  EXPECT_TRUE(v["a"][3].IsNull());
  // The escaped pair d83d de00 must be joined into one code point and written as four UTF-8 bytes,
  // not as two halves of three bytes each.
  EXPECT_EQ(v["a"][4].text, "\xC3\xA9\xF0\x9F\x98\x80\n");
}

}  // namespace
