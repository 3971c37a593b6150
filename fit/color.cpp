// sRGB, linear light and OKLab (Bjorn Ottosson's perceptual space, 2020).
#include "fit/color.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vexillor::fit {

namespace {

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// The 256 linear values of the 8-bit sRGB channel, built once.
struct LinearTable {
  float values[256];
  LinearTable() {
    for (int i = 0; i < 256; ++i) values[i] = SrgbToLinear(static_cast<float>(i) / 255.0f);
  }
};

const LinearTable& Linear8() {
  static const LinearTable table;
  return table;
}

// Cube root for the OKLab conversion, which takes three a colour: the
// library's is exact but slow. A guess from the float's bits (the exponent
// divided by three) within a few percent, then two Halley steps, each of
// which triples the correct digits, leave it within a unit or two of the
// last place. Zero, negatives, extremes and NaN are left to std::cbrt.
float CubeRoot(float x) {
  if (!(x > 1e-30f && x < 1e30f)) return std::cbrt(x);
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = bits / 3 + 709921077u;
  float y;
  std::memcpy(&y, &bits, sizeof y);
  for (int step = 0; step < 2; ++step) {
    const float y3 = y * y * y;
    y = y * (y3 + 2.0f * x) / (2.0f * y3 + x);
  }
  return y;
}

}  // namespace

float SrgbToLinear(float encoded) {
  const float c = Clamp01(encoded);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float linear) {
  const float c = Clamp01(linear);
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

float SrgbByteToLinear(std::uint8_t value) { return Linear8().values[value]; }

std::uint8_t LinearToSrgbByte(float linear) {
  return static_cast<std::uint8_t>(std::lround(LinearToSrgb(linear) * 255.0f));
}

LinearRgb LinearFromSrgb(RgbColor colour) {
  const LinearTable& table = Linear8();
  return {table.values[colour.red], table.values[colour.green], table.values[colour.blue]};
}

RgbColor SrgbFromLinear(const LinearRgb& colour) {
  return {LinearToSrgbByte(colour.r), LinearToSrgbByte(colour.g), LinearToSrgbByte(colour.b)};
}

OkLab OkLabFromLinear(const LinearRgb& c) {
  // Cone responses, compressed by a cube root, then the opponent axes.
  const float l = CubeRoot(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
  const float m = CubeRoot(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
  const float s = CubeRoot(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

LinearRgb LinearFromOkLab(const OkLab& c) {
  const float l1 = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
  const float m1 = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
  const float s1 = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;
  const float l = l1 * l1 * l1, m = m1 * m1 * m1, s = s1 * s1 * s1;
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

OkLab OkLabFromSrgb(RgbColor colour) { return OkLabFromLinear(LinearFromSrgb(colour)); }

OkLab OkLabFromSrgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return OkLabFromLinear(LinearFromSrgb(RgbColor{red, green, blue}));
}

RgbColor SrgbFromOkLab(const OkLab& colour) { return SrgbFromLinear(LinearFromOkLab(colour)); }

float Distance(const OkLab& x, const OkLab& y) { return std::sqrt(DistanceSquared(x, y)); }

}  // namespace vexillor::fit
