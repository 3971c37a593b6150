// Colour spaces for fitting pictures: 8-bit sRGB as files hold it, linear
// light (where mixing is physical) and OKLab (where Euclidean distance follows
// what the eye sees). All in float; channels of sRGB and linear light run 0..1.
#pragma once

#include <cstdint>

#include "codec/workspace.h"

namespace vexillor::fit {

struct LinearRgb {
  float r = 0, g = 0, b = 0;
};

// L runs 0 (black) .. 1 (white); a and b stay within about -0.4..0.4 for
// colours a screen can show.
struct OkLab {
  float L = 0, a = 0, b = 0;
};

// The sRGB transfer curve, one channel 0..1 each way. Values outside 0..1
// are clamped first.
float SrgbToLinear(float encoded);
float LinearToSrgb(float linear);

// One 8-bit sRGB channel to linear light (a table look-up).
float SrgbByteToLinear(std::uint8_t value);

// Linear light to the nearest 8-bit sRGB value, clamped to 0..255.
std::uint8_t LinearToSrgbByte(float linear);

LinearRgb LinearFromSrgb(RgbColor colour);
RgbColor SrgbFromLinear(const LinearRgb& colour);  // clamped, rounded

OkLab OkLabFromLinear(const LinearRgb& colour);
LinearRgb LinearFromOkLab(const OkLab& colour);  // may leave 0..1 for colours no screen shows

OkLab OkLabFromSrgb(RgbColor colour);
OkLab OkLabFromSrgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
RgbColor SrgbFromOkLab(const OkLab& colour);  // clamped to the sRGB cube, rounded

inline float DistanceSquared(const OkLab& x, const OkLab& y) {
  const float dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
  return dL * dL + da * da + db * db;
}

float Distance(const OkLab& x, const OkLab& y);

}  // namespace vexillor::fit
