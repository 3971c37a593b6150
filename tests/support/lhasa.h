// lhasa, an LHA decoder nobody here wrote, for the tests: our streams and
// the modules of the images we write must read the same through it.
#pragma once

#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/lh5_streams.h"

namespace vexillor::fixtures {

using LhasaBytes = std::vector<std::uint8_t>;

struct Lhasa {
  bool ran = false;
  int status = -1;
  LhasaBytes out;
  std::string err;
};

// `lhasa pq` on the archive, from a directory of its own. lhasa is called by
// its own name: on Debian `lha` may be jlha instead.
inline Lhasa RunLhasa(const LhasaBytes& archive) {
  namespace fs = std::filesystem;
  static int serial = 0;
  const fs::path dir =
      fs::temp_directory_path() / ("vexillor-lh5-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "a.lzh", std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                                      static_cast<std::streamsize>(archive.size()));
  const std::string command = "lhasa pq '" + (dir / "a.lzh").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                              (dir / "err").string() + "'";
  Lhasa result;
  const int raw = std::system(command.c_str());
  result.ran = raw != -1;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream out(dir / "out", std::ios::binary);
  result.out.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
  std::ifstream err(dir / "err");
  result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  return result;
}

inline bool LhasaInstalled() { return std::system("command -v lhasa >/dev/null 2>&1") == 0; }

// lhasa extracts the member to exactly the data, its CRC checked.
inline void ExpectLhasaReads(const LhasaBytes& stream, const LhasaBytes& data) {
  ASSERT_TRUE(LhasaInstalled()) << "lhasa is missing: scripts/install-deps.sh installs it";
  const Lhasa l = RunLhasa(LzhArchive(stream, data));
  ASSERT_TRUE(l.ran);
  EXPECT_EQ(l.status, 0) << l.err;
  EXPECT_TRUE(l.out == data) << "lhasa printed " << l.out.size() << " bytes, expected " << data.size() << "; " << l.err;
}

}  // namespace vexillor::fixtures
#endif
