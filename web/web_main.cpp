// vexillor-cli inside the web page's worker: the same commands over files in
// the worker's memory file system. The page starts a fresh instance for every
// command, as a shell starts a fresh process, and reads the files it wrote.
// Boxes go to the page (Module.onBox), which shows them as its own dialogs
// and gives the answers to its questions; what the commands print goes to
// Module.print and Module.printErr.
//
// Two commands are the page's own, for its logo editor, which changes pixels
// and colours and never reads or writes a logo file itself:
//   pixels BITMAP OUT.txt   the bitmap's size, its 16 colours and its pixels
//                           as text (see WritePixels)
//   bitmap IN.txt OUT.bmp   that text as a 4-bit bitmap in those colours
//   logo IN.txt 1.0|2.0 OUT.epa
//                           that bitmap (as edited.bmp), then `convert --to`
//                           makes the logo of it, in the same run
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "cli/console.h"
#include "codec/codec.h"
#include "codec/workspace.h"

// clang-format off
EM_JS(int, vx_show_box, (const char* text, int kind, unsigned buttons, int answer), {
  return Module.onBox ? Module.onBox(UTF8ToString(text), kind, buttons, answer) : answer;
});
// clang-format on

namespace {

using namespace vexillor;

// The page answers the questions: Yes or No as the person did.
MessageResult ShowBox(const std::string& text, MessageKind kind, unsigned buttons, MessageResult answer) {
  const int given = vx_show_box(text.c_str(), static_cast<int>(kind), buttons, static_cast<int>(answer));
  switch (given) {
    case static_cast<int>(MessageResult::Yes): return MessageResult::Yes;
    case static_cast<int>(MessageResult::No): return MessageResult::No;
    case static_cast<int>(MessageResult::Ok): return MessageResult::Ok;
    case static_cast<int>(MessageResult::Cancel): return MessageResult::Cancel;
    default: return answer;
  }
}

int Refuse(const std::string& path, const std::string& why) {
  cli::PrintRefusal(path, why);
  return 1;
}

// The text the editor reads and writes:
//   vexillor pixels 1
//   W H
//   16 lines "R G B" (0-255), the colour of each index
//   H lines of W hex digits, the index of each pixel, top row first
//
// The bitmap is the logo as `convert --keep-palette` wrote it, or the
// person's own bitmap logo that `info` has opened already: its size is the
// logo's, so the converter's questions about a bitmap's size are not asked
// again here. What the grid cannot hold is refused.
int WritePixels(const std::string& bitmap, const std::string& output) {
  InitBmpHeader();
  ClearPixelGrid();
  workspace.bmpStream.Clear();
  if (!workspace.bmpStream.LoadFromFile(bitmap)) return Refuse(bitmap, "cannot be read");
  ReadBmpHeader();
  const BmpInfoHeader& info = workspace.bmpImage.info;
  if (workspace.bmpImage.file.bfType != 0x4D42 || info.biCompression != 0 ||
      (info.biBitCount != 1 && info.biBitCount != 4) || info.biWidth < 1 || info.biHeight < 1 ||
      info.biWidth > kMaxWidth || info.biHeight > kMaxHeight) {
    return Refuse(bitmap, "is not an uncompressed bitmap of 2 or 16 colours up to 640 x 480");
  }
  ReadBmpRows();
  BmpToPixels();
  const int width = workspace.bmpImage.info.biWidth;
  const int height = workspace.bmpImage.info.biHeight;
  std::string text = "vexillor pixels 1\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  for (const RgbColor& c : workspace.WorkingPalette) {
    text += std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + "\n";
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) text += "0123456789abcdef"[workspace.PixelGrid[y][x] & 15];
    text += "\n";
  }
  return cli::Save(output, std::vector<std::uint8_t>(text.begin(), text.end())) ? 0 : 1;
}


int WriteBitmap(const std::string& input, const std::string& output) {
  MemoryStream file;
  if (!file.LoadFromFile(input)) return Refuse(input, "cannot be read");
  std::istringstream in(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()));
  std::string magic;
  std::getline(in, magic);
  int width = 0, height = 0;
  if (magic != "vexillor pixels 1" || !(in >> width >> height) || width < 1 || height < 1 || width > kMaxWidth ||
      height > kMaxHeight) {
    return Refuse(input, "is not the editor's pixels of a picture up to 640 x 480");
  }
  RgbColor colours[16];
  for (RgbColor& c : colours) {
    int r = -1, g = -1, b = -1;
    if (!(in >> r >> g >> b) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) {
      return Refuse(input, "holds a colour that is not three levels of 0 to 255");
    }
    c = RgbColor{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
  }
  InitBmpHeader();
  ClearPixelGrid();
  for (int y = 0; y < height; ++y) {
    std::string row;
    if (!(in >> row) || row.size() != static_cast<std::size_t>(width)) return Refuse(input, "has a row of another width");
    for (int x = 0; x < width; ++x) {
      const char* digit = std::strchr("0123456789abcdef", row[static_cast<std::size_t>(x)]);
      if (digit == nullptr || *digit == '\0') return Refuse(input, "has a pixel that is not a hex digit");
      workspace.PixelGrid[y][x] = static_cast<std::uint8_t>(digit - "0123456789abcdef");
    }
  }
  // The converter's own bitmap of the grid, then its colours: as `convert
  // --keep-palette` writes a logo's bitmap.
  BmpImage& bmp = workspace.bmpImage;
  bmp.info.biWidth = width;
  bmp.info.biHeight = height;
  cli::ConsoleHost host(false);
  BmpFromPixels(host);
  if (workspace.codecFailed) return Refuse(input, "cannot be made a bitmap");
  for (int i = 0; i < 16; ++i) {
    bmp.palette[i][0] = colours[i].blue;
    bmp.palette[i][1] = colours[i].green;
    bmp.palette[i][2] = colours[i].red;
    bmp.palette[i][3] = 0;
  }
  workspace.bmpStream.Clear();
  WriteBmpFileImage(workspace.bmpStream);
  return cli::Save(output, workspace.bmpStream) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  cli::ShowBoxesWith(ShowBox);
  if (argc == 4 && std::strcmp(argv[1], "pixels") == 0) return WritePixels(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "bitmap") == 0) return WriteBitmap(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "logo") == 0) {
    if (WriteBitmap(argv[2], "edited.bmp") != 0) return 1;
    char* convert[] = {argv[0], const_cast<char*>("convert"), const_cast<char*>("--to"), argv[3],
                       const_cast<char*>("edited.bmp"), argv[4]};
    return cli::Run(6, convert);
  }
  return cli::Run(argc, argv);
}
