// The codec sequences of the conversion and save commands, shared by the
// window and vexillor-cli so that both convert exactly alike.
#pragma once

#include <string>

#include "codec/codec.h"

namespace vexillor {

// BMP->EPA: reads the bitmap again from bmpStream (without the acceptance
// rules) and packs it into EPA `version` ("1.0" or "2.0"), setting
// epaVersion. Returns false when the two-colour rule refused a cell (it has
// reported and reset the EPA side).
bool PackBitmapAsEpa(const std::string& version, CodecHost& host);

// EPA->EPA: unpacks the EPA picture and packs it into the other version,
// setting epaVersion. Returns false when the two-colour rule refused a cell.
bool ConvertEpaToOtherVersion(CodecHost& host);

// The EPA picture is wider than 136 or higher than 126 pixels, so it cannot
// become EPA 1.0.
bool EpaTooLargeForEpa1();

// The EPA picture as the file Save EPA writes: EPA 1.0 when epaVersion is
// "1.0", EPA 2.0 otherwise.
void WriteEpaFile(MemoryStream& out);

}  // namespace vexillor
