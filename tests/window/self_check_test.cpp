// The program's check of its own file: our PE checksum against imagehlp's on
// real program files, sound, changed and of odd length.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "window/convert.h"

namespace vexillor::window {
namespace {

// Binary mode keeps every byte, such as 0D 0A pairs, unchanged. A file that cannot be opened gives
// an empty vector, which the size check in the first test catches.
std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<char>& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is opened again by name.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(SelfCheckTest, OurChecksumIsImagehlpsOnRealProgramFiles) {
  char self[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  const std::vector<char> program = ReadAll(self);
  ASSERT_GT(program.size(), 4096u);
  char folder[MAX_PATH] = {};
  ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);

  std::vector<char> changed = program;
  // XOR with a nonzero value changes the byte whatever it was.
  changed[changed.size() / 2] ^= 0x5A;
  std::vector<char> odd = program;
  odd.push_back('\x7F');
  std::vector<char> stamped = program;  // a stored sum that is not zero
  // Low two bytes of the PE header's offset. The casts stop a byte of 0x80 or more from
  // sign-extending into the upper bits.
  const std::uint32_t pe = static_cast<std::uint8_t>(program[0x3C]) | static_cast<std::uint8_t>(program[0x3D]) << 8;
  // CheckSum lies at 4 (signature) + 20 (file header) + 64 = 88 and takes four bytes, so 88 and 91
  // are its lowest and highest: a stored zero becomes 0x34000012.
  stamped[pe + 88] = '\x12';
  stamped[pe + 91] = '\x34';
  const struct {
    const char* name;
    const std::vector<char>& bytes;
  } cases[] = {{"sound", program}, {"changed", changed}, {"odd", odd}, {"stamped", stamped}};
  for (const auto& c : cases) {
    const std::string path = std::string(folder) + "vexillor-self-check-" + c.name + ".exe";
    WriteAll(path, c.bytes);
    DWORD theirStored = 0, theirComputed = 0;
    ASSERT_EQ(MapFileAndCheckSumA(path.c_str(), &theirStored, &theirComputed), static_cast<DWORD>(CHECKSUM_SUCCESS));
    std::uint32_t stored = 0, computed = 0;
    ASSERT_TRUE(ProgramFileChecksums(path, stored, computed)) << c.name;
    EXPECT_EQ(stored, theirStored) << c.name;
    EXPECT_EQ(computed, theirComputed) << c.name;
    DeleteFileA(path.c_str());
  }
}

TEST(SelfCheckTest, RefusesWhatIsNotAProgram) {
  char folder[MAX_PATH] = {};
  ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
  const std::string path = std::string(folder) + "vexillor-self-check-text.exe";
  // Long enough to hold the offset field at 0x3C, but without the MZ mark.
  WriteAll(path, std::vector<char>(200, 'x'));
  std::uint32_t stored = 0, computed = 0;
  EXPECT_FALSE(ProgramFileChecksums(path, stored, computed));
  EXPECT_FALSE(ProgramFileChecksums(path + ".missing", stored, computed));
  DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace vexillor::window
