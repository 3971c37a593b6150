// The fixture of the vexillor-cli tests: the built program run as a process
// in a directory of its own, and the small logo files the tests build from the
// format layouts.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "tests/support/fixtures.h"

namespace vexillor::cli_test {

namespace fixtures = vexillor::fixtures;

namespace fs = std::filesystem;
using Bytes = fixtures::Bytes;

// A picture as a function from pixel to colour index in the standard palette.
struct Picture {
  int width;
  int height;
  std::function<int(int x, int y)> index;

  // The colour of a pixel, 0 (black) outside the picture.
  int At(int x, int y) const { return x < width && y < height ? index(x, y) : 0; }
};

// A 4-bit bitmap with a 40-byte header and the standard palette: exactly the
// layout the program renders EPA pictures in.
inline Bytes Bitmap4(const Picture& p) {
  fixtures::BmpSpec layout;
  layout.width = p.width;
  layout.height = p.height;
  layout.stored = [p](int x, int y) { return p.At(x, y); };
  return fixtures::BmpFile(layout);
}

// The standard colours in six bits, as EPA 2.0 stores them.
inline std::array<std::uint8_t, 48> Standard6() {
  std::array<std::uint8_t, 48> palette{};
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) palette[3 * i + k] = fixtures::kStandardColours[i][k] >> 2;
  return palette;
}

inline Bytes Epa2(const Picture& p, const std::array<std::uint8_t, 48>& palette) {
  fixtures::Epa2Spec layout;
  layout.width = static_cast<std::uint16_t>(p.width);
  layout.height = static_cast<std::uint16_t>(p.height);
  layout.pixel = [p](int x, int y) { return p.At(x, y); };
  layout.palette = palette;
  return fixtures::Epa2File(layout);
}

// EPA 1.0 of a picture whose cells each hold black and at most one other
// colour: that colour is the foreground (the higher colour number), black the
// background, and the glyph marks the foreground pixels.
inline Bytes Epa1(const Picture& p) {
  auto epaNumber = [p](int x, int y) { return fixtures::kEpaToGrid[p.At(x, y)]; };  // the table is its own inverse
  auto foreground = [epaNumber](int r, int c) {
    int fg = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 8; ++x) fg = std::max<int>(fg, epaNumber(8 * c + x, 14 * r + y));
    return fg;
  };
  fixtures::Epa1Spec layout;
  layout.across = static_cast<std::uint8_t>((p.width + 7) / 8);
  layout.down = static_cast<std::uint8_t>((p.height + 13) / 14);
  layout.attribute = [foreground](int r, int c) { return static_cast<std::uint8_t>(foreground(r, c)); };
  layout.glyph = [foreground, epaNumber](int r, int c, int y) {
    const int fg = foreground(r, c);
    std::uint8_t bits = 0;
    for (int x = 0; x < 8; ++x)
      if (epaNumber(8 * c + x, 14 * r + y) == fg) bits = static_cast<std::uint8_t>(bits | (0x80 >> x));
    return bits;
  };
  return fixtures::Epa1File(layout);
}

// Black, with one colour per cell drawn as a diagonal stripe: valid EPA 1.0.
inline Picture CellPicture(int width, int height) {
  return {width, height, [](int x, int y) {
            const int cell = x / 8 + 17 * (y / 14);
            const int colour = 1 + cell % 15;
            return (x + y) % 3 == 0 ? colour : 0;
          }};
}

struct Result {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vexillor-cli-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  Bytes ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs vexillor-cli in the test directory with the arguments as given.
  // VEXILLOR_CLI_COMMAND runs another build of it instead, such as the
  // Windows one under Wine.
  Result Run(const std::vector<std::string>& args) const {
    const char* other = std::getenv("VEXILLOR_CLI_COMMAND");
    std::string command = "cd '" + dir_.string() + "' && " + (other ? std::string(other) : "'" VEXILLOR_CLI_PATH "'");
    for (const auto& a : args) command += " '" + a + "'";
    command += " >stdout.txt 2>stderr.txt";
    const int raw = std::system(command.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ToText(ReadFile("stdout.txt")), ToText(ReadFile("stderr.txt"))};
    fs::remove(dir_ / "stdout.txt");
    fs::remove(dir_ / "stderr.txt");
    return r;
  }

  // The names in the directory, apart from the captured output.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Console text, with the line ends of a Windows build's text mode made plain.
  static std::string ToText(const Bytes& b) {
    std::string text;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') continue;
      text += static_cast<char>(b[i]);
    }
    return text;
  }

  fs::path dir_;
};

// A PNG of the picture, 8-bit RGBA; the encoder is stb's.
inline Bytes Png(int width, int height, const std::function<std::array<std::uint8_t, 4>(int, int)>& pixel) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (std::uint8_t v : pixel(x, y)) rgba.push_back(v);
  Bytes out;
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<Bytes*>(context);
    bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

// A picture with soft gradients, a hard-edged disc and a transparent corner.
inline Bytes Photo(int width, int height) {
  return Png(width, height, [width, height](int x, int y) {
    const int dx = x - width / 2, dy = y - height / 2;
    const bool disc = dx * dx + dy * dy < (height / 3) * (height / 3);
    const std::uint8_t alpha = x < width / 8 && y < height / 8 ? 0 : 255;
    if (disc) return std::array<std::uint8_t, 4>{250, 200, 20, alpha};
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(255 * x / width),
                                       static_cast<std::uint8_t>(60 + 120 * y / height),
                                       static_cast<std::uint8_t>(255 - 200 * x / width), alpha};
  });
}

// The pixels of a PNG the program wrote, as red, green, blue.
struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> At(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

inline Decoded DecodePng(const Bytes& png) {
  Decoded d;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &d.width, &d.height, &channels, 3);
  if (pixels == nullptr) return Decoded{};
  d.rgb.assign(pixels, pixels + static_cast<std::size_t>(d.width) * d.height * 3);
  stbi_image_free(pixels);
  return d;
}

}  // namespace vexillor::cli_test
