// vexillor-cli's writing: every file it writes is on the disk before it takes
// the name of OUTPUT, and a bitmap convert cannot read writes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/award_images.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/fixtures.h"

namespace {

using namespace vexillor::cli_test;

// ------------------------------------------------ bitmaps convert refuses

// An 8-bit bitmap of 136 x 84 whose palette entry i is the 6-bit levels
// (i % 64, i / 4, 63) as the VGA DAC shows them, pixel (x, y) index (x + 3y) % 256.
fixtures::BmpSpec Bitmap8() {
  fixtures::BmpSpec layout;
  layout.bitCount = 8;
  layout.clrUsed = 256;
  layout.palette.clear();
  for (int i = 0; i < 256; ++i) {
    auto dac = [](int v6) { return static_cast<std::uint8_t>(v6 * 255 / 63); };
    layout.palette.push_back({dac(63), dac(i / 4), dac(i % 64), 0});  // blue, green, red
  }
  layout.stored = [](int x, int y) { return (x + 3 * y) % 256; };
  return layout;
}

// The EPA 2.0 logo of 256 colours that holds Bitmap8's picture.
Bytes Logo256OfBitmap8() {
  Bytes out = {'A', 'W', 'B', 'M', 136, 0, 84, 0};
  for (int y = 0; y < 84; ++y)
    for (int x = 0; x < 136; ++x) out.push_back(static_cast<std::uint8_t>((x + 3 * y) % 256));
  out.insert(out.end(), {'R', 'G', 'B', ' '});
  for (int i = 0; i < 256; ++i) out.insert(out.end(), {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4), 63});
  return out;
}

// A convert without --colours 256 answers as the window's Open BMP does, with
// its very box text; --colours 256 reads an uncompressed 8-bit bitmap as the
// logo it holds.
TEST_F(CliTest, ConvertRefusesTheBitmapsTheWindowRefuses) {
  const std::string tooMany = "Too many colors in \"%s\"!\nBitmap must be monochrome or 4-bit color\n";
  const std::string compressed = "Bitmap is compressed: \"%s\"!\nThis version can not operate them\n";
  fixtures::BmpSpec rle8 = Bitmap8();
  rle8.compression = 1;
  fixtures::BmpSpec rle4;
  rle4.compression = 2;
  fixtures::BmpSpec deep;
  deep.bitCount = 24;
  WriteFile("eight.bmp", fixtures::BmpFile(Bitmap8()));
  WriteFile("rle8.bmp", fixtures::BmpFile(rle8));
  WriteFile("rle4.bmp", fixtures::BmpFile(rle4));
  WriteFile("deep.bmp", fixtures::BmpFile(deep));

  const struct {
    const char* file;
    const char* colours;  // --colours, or null
    std::string err;      // %s: the file's name
  } cases[] = {
      {"eight.bmp", nullptr, tooMany},
      {"eight.bmp", "16", tooMany},
      {"rle8.bmp", nullptr, compressed},
      {"rle4.bmp", nullptr, compressed},
      {"deep.bmp", nullptr, tooMany},
      {"rle8.bmp", "256", "vexillor-cli: \"%s\": is a compressed bitmap; only uncompressed ones are read\n"},
      {"rle4.bmp", "256", compressed},
      {"deep.bmp", "256", tooMany},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.colours ? std::string(" --colours ") + c.colours : ""));
    std::vector<std::string> args = {"convert"};
    if (c.colours) args.insert(args.end(), {"--colours", c.colours});
    args.insert(args.end(), {c.file, "out.epa"});
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    std::string want = c.err;
    want.replace(want.find("%s"), 2, c.file);
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(Names(), (std::vector<std::string>{"deep.bmp", "eight.bmp", "rle4.bmp", "rle8.bmp"}));
  }

  const Result r = Run({"convert", "--colours", "256", "eight.bmp", "out.epa"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile("out.epa"), Logo256OfBitmap8());
}

// ------------------------------------------------ on the disk, then named

// The system calls of one run of vexillor-cli that write, flush and rename,
// each with the paths of its descriptors; empty when strace could not trace.
std::vector<std::string> Traced(const fs::path& dir, const std::vector<std::string>& args) {
  // LeakSanitizer stops the program's threads with ptrace at exit, which it
  // cannot do under strace.
  std::string command = "cd '" + dir.string() +
                        "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -y -o trace.txt "
                        "-e trace=write,pwrite64,writev,fsync,fdatasync,rename,renameat,renameat2 '" VEXILLOR_CLI_PATH "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::string> calls;
  std::ifstream in(dir / "trace.txt");
  for (std::string line; std::getline(in, line);) {
    const std::size_t call = line.find_first_not_of("0123456789 ");  // after the process id
    if (call == std::string::npos) continue;
    // Short calls have their result padded to a column: ")    = 0" is ") = 0".
    std::string text = line.substr(call);
    const std::size_t result = text.rfind(" = ");
    if (result != std::string::npos) {
      const std::size_t close = text.find_last_not_of(' ', result);
      text.erase(close + 1, result - close - 1);
    }
    calls.push_back(text);
  }
  fs::remove(dir / "trace.txt");
  return calls;
}

bool StraceTraces() { return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0; }

// Where in `calls` the last call is that starts with one of `names` and holds
// every one of `parts`; -1 when there is none.
int LastCall(const std::vector<std::string>& calls, const std::vector<std::string>& names,
             const std::vector<std::string>& parts) {
  int found = -1;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    bool named = false;
    for (const auto& name : names) named = named || calls[i].rfind(name + "(", 0) == 0;
    bool holds = named;
    for (const auto& part : parts) holds = holds && calls[i].find(part) != std::string::npos;
    if (holds) found = static_cast<int>(i);
  }
  return found;
}

// A logo, a PNG picture and a BIOS image are each written whole to the
// temporary file, flushed to the disk, and only then renamed over OUTPUT,
// and the folder is flushed after the rename: a power cut right after the
// program ends leaves the new file, never an empty or cut one.
TEST_F(CliTest, OutputIsOnTheDiskBeforeItTakesItsName) {
  if (std::getenv("VEXILLOR_CLI_COMMAND") != nullptr) {
    GTEST_SKIP() << "tracing Wine says nothing of how the Windows build writes";
  }
  if (!StraceTraces()) GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace is forbidden)";

  WriteFile("pic.bmp", Bitmap4(CellPicture(136, 84)));
  WriteFile("board.bin", fixtures::AwardImageBytes(fixtures::SystemFirstImage(Epa2(CellPicture(136, 84), Standard6()))));
  WriteFile("mine.epa", Epa2(CellPicture(136, 98), Standard6()));
  const std::string folder = fs::canonical(dir_).string();

  const struct {
    std::vector<std::string> args;
    const char* output;
  } cases[] = {
      {{"convert", "pic.bmp", "out.epa"}, "out.epa"},
      {{"preview", "pic.bmp", "out.png"}, "out.png"},
      {{"bios", "replace", "--yes", "board.bin", "mine.epa", "out.bin"}, "out.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::vector<std::string> calls = Traced(dir_, c.args);
    ASSERT_FALSE(calls.empty()) << "the traced run failed";
    ASSERT_TRUE(fs::exists(Path(c.output)));
    const std::string output = c.output;
    const std::string temporary = output + ".vexillor-tmp";
    const std::string onTemporary = "<" + folder + "/" + temporary + ">";

    const int written = LastCall(calls, {"write", "pwrite64", "writev"}, {onTemporary});
    const int flushed = LastCall(calls, {"fsync", "fdatasync"}, {onTemporary, ") = 0"});
    const int renamed =
        LastCall(calls, {"rename", "renameat", "renameat2"}, {"\"" + temporary + "\"", "\"" + output + "\"", ") = 0"});
    const int folderFlushed = LastCall(calls, {"fsync"}, {"<" + folder + ">)", ") = 0"});
    ASSERT_GE(written, 0);
    EXPECT_LT(written, flushed) << "the temporary file is not flushed after its last write";
    EXPECT_LT(flushed, renamed) << "the temporary file is renamed before it is flushed";
    EXPECT_LT(renamed, folderFlushed) << "the folder is not flushed after the rename";
  }
}

// A folder given where a file belongs is refused in one line, whatever the
// command (it opens for reading on Linux and tells a size no memory holds).
TEST_F(CliTest, AFolderIsNoFileToRead) {
  fs::create_directories(Path("folder"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", "folder"}, {"check", "--to", "1.0", "folder"}, {"convert", "folder", "x.epa"},
        {"fit", "folder", "x.epa"}, {"preview", "folder", "x.png"}, {"bios", "list", "folder"},
        {"bios", "replace", "folder", "folder", "x.bin"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("folder"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.epa")) || fs::exists(Path("x.png")) || fs::exists(Path("x.bin")));
  }
}

}  // namespace
