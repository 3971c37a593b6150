/*
 * Runs the codec steps in order on the shared workspace: the target record is cleared, the source
 * is unpacked into PixelGrid, and the grid is packed into the target. epaVersion names the record
 * that holds the current EPA picture.
 */
#include "codec/conversions.h"

namespace vexillor {

bool PackBitmapAsEpa(const std::string& version, CodecHost& host) {
  workspace.bmpStream.Seek(0);
  ReadBmpHeader();
  ReadBmpRows();
  ClearPixelGrid();
  if (version == "1.0") {
    // Epa1FromPixels ORs glyph bits into the record, so bits of an earlier picture would show
    // through without this.
    ClearEpa1();
    BmpToPixels();
    Epa1FromPixels(host);
    if (workspace.codecFailed) return false;
    workspace.epaVersion = "1.0";
  } else {
    ClearEpa2();
    BmpToPixels();
    Epa2FromPixels();
    workspace.epaVersion = "2.0";
  }
  return true;
}

bool ConvertEpaToOtherVersion(CodecHost& host) {
  ClearPixelGrid();
  workspace.codecFailed = false;
  if (workspace.epaVersion == "1.0") {
    ClearEpa2();
    Epa1ToPixels();
    Epa2FromPixels();
    workspace.epaVersion = "2.0";
  } else {
    ClearEpa1();
    Epa2ToPixels();
    Epa1FromPixels(host);
    workspace.epaVersion = "1.0";
  }
  return !workspace.codecFailed;
}

bool EpaTooLargeForEpa1() {
  if (workspace.epaVersion == "1.0") {
    // In cells: 17 x 9 of them make 136 x 126 pixels.
    return workspace.epa1Image.cellsAcross > kEpa1MaxAcross || workspace.epa1Image.cellsDown > kEpa1MaxDown;
  }
  return workspace.epa2Image.width > 136 || workspace.epa2Image.height > 126;
}

void WriteEpaFile(MemoryStream& out) {
  if (workspace.epaVersion == "1.0") {
    WriteEpa1(out);
  } else {
    WriteEpa2(out);
  }
}

}  // namespace vexillor
