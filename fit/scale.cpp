#include "fit/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fit/color.h"

namespace vexillor::fit {
namespace {

// sRGB transfer functions as tables. Encoding looks up the nearest of the 256
// encoded values in linear light (a binary search, much cheaper than a power
// per channel), so a value decoded and encoded again comes back exactly.
struct Linear {
  float fromByte[256];
  float midpoint[255];  // between the linear values of byte k and k + 1
  Linear() {
    for (int i = 0; i < 256; ++i) fromByte[i] = SrgbByteToLinear(static_cast<std::uint8_t>(i));
    for (int i = 0; i < 255; ++i) midpoint[i] = (fromByte[i] + fromByte[i + 1]) / 2;
  }
  std::uint8_t ToByte(float v) const {
    // The first midpoint above v tells the byte.
    return static_cast<std::uint8_t>(std::upper_bound(midpoint, midpoint + 255, v) - midpoint);
  }
};

const Linear& Transfer() {
  static const Linear table;
  return table;
}

// Mitchell-Netravali with B = C = 1/3: little ringing, little blur.
double Mitchell(double x) {
  constexpr double B = 1.0 / 3, C = 1.0 / 3;
  x = std::fabs(x);
  if (x < 1) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
  if (x < 2) {
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
  }
  return 0;
}

// For each output position, the first source position it reads and the
// normalised weights of the source positions from there on.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // `stride` per output position
  int stride = 0;
};

Taps MakeTaps(int source, int target) {
  Taps taps;
  const double scale = static_cast<double>(target) / source;
  const double widen = scale < 1 ? 1 / scale : 1;  // a reduction widens the filter
  const double support = 2 * widen;
  taps.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
  taps.first.resize(target);
  taps.count.resize(target);
  taps.weights.assign(static_cast<std::size_t>(target) * taps.stride, 0.0f);
  std::vector<double> w(taps.stride);
  for (int o = 0; o < target; ++o) {
    const double centre = (o + 0.5) / scale - 0.5;
    int lo = static_cast<int>(std::floor(centre - support)) + 1;
    int hi = static_cast<int>(std::ceil(centre + support)) - 1;
    lo = std::max(lo, 0);
    hi = std::min(hi, source - 1);
    if (hi - lo + 1 > taps.stride) hi = lo + taps.stride - 1;
    double sum = 0;
    for (int s = lo; s <= hi; ++s) sum += w[s - lo] = Mitchell((s - centre) / widen);
    if (sum <= 0) {  // cannot happen with this kernel; keep the nearest pixel all the same
      lo = hi = std::clamp(static_cast<int>(std::lround(centre)), 0, source - 1);
      w[0] = sum = 1;
    }
    taps.first[o] = lo;
    taps.count[o] = hi - lo + 1;
    for (int s = lo; s <= hi; ++s) taps.weights[static_cast<std::size_t>(o) * taps.stride + (s - lo)] =
        static_cast<float>(w[s - lo] / sum);
  }
  return taps;
}

}  // namespace

Size FitWithin(Size picture, Size box) {
  if (picture.width <= box.width && picture.height <= box.height) return picture;
  // Compare the two reductions exactly: width/box.width against height/box.height.
  const std::int64_t byWidth = static_cast<std::int64_t>(picture.width) * box.height;
  const std::int64_t byHeight = static_cast<std::int64_t>(picture.height) * box.width;
  Size out;
  if (byWidth >= byHeight) {
    out.width = box.width;
    out.height = static_cast<int>((static_cast<std::int64_t>(picture.height) * box.width * 2 + picture.width) /
                                  (2 * static_cast<std::int64_t>(picture.width)));
  } else {
    out.height = box.height;
    out.width = static_cast<int>((static_cast<std::int64_t>(picture.width) * box.height * 2 + picture.height) /
                                 (2 * static_cast<std::int64_t>(picture.height)));
  }
  out.width = std::clamp(out.width, 1, box.width);
  out.height = std::clamp(out.height, 1, box.height);
  return out;
}

RgbPicture CompositeAndScale(const RgbaPicture& picture, RgbColor background, Size size) {
  const Linear& t = Transfer();
  const int sw = picture.width, sh = picture.height;
  const float bg[3] = {t.fromByte[background.red], t.fromByte[background.green], t.fromByte[background.blue]};
  RgbPicture out;
  out.width = size.width;
  out.height = size.height;
  out.pixels.resize(static_cast<std::size_t>(size.width) * size.height * 3);

  if (sw == size.width && sh == size.height) {
    // No resampling: opaque pixels stay exact, others are blended in linear light.
    const std::uint8_t bgBytes[3] = {background.red, background.green, background.blue};
    for (std::size_t i = 0, n = static_cast<std::size_t>(sw) * sh; i < n; ++i) {
      const std::uint8_t* p = &picture.pixels[i * 4];
      for (int k = 0; k < 3; ++k) {
        if (p[3] == 255) {
          out.pixels[i * 3 + k] = p[k];
        } else if (p[3] == 0) {
          out.pixels[i * 3 + k] = bgBytes[k];
        } else {
          const float a = p[3] / 255.0f;
          out.pixels[i * 3 + k] = t.ToByte(a * t.fromByte[p[k]] + (1 - a) * bg[k]);
        }
      }
    }
    return out;
  }

  // Horizontal pass over every source row (composited on the way), then the
  // vertical pass; the intermediate rows are already as narrow as the output.
  const Taps across = MakeTaps(sw, size.width);
  const Taps down = MakeTaps(sh, size.height);
  const int ow = size.width;
  std::vector<float> narrow(static_cast<std::size_t>(sh) * ow * 3);
  std::vector<float> row(static_cast<std::size_t>(sw) * 3);
  for (int y = 0; y < sh; ++y) {
    const std::uint8_t* p = &picture.pixels[static_cast<std::size_t>(y) * sw * 4];
    for (int x = 0; x < sw; ++x, p += 4) {
      const float a = p[3] / 255.0f;
      for (int k = 0; k < 3; ++k) row[x * 3 + k] = a * t.fromByte[p[k]] + (1 - a) * bg[k];
    }
    float* o = &narrow[static_cast<std::size_t>(y) * ow * 3];
    for (int x = 0; x < ow; ++x) {
      const float* w = &across.weights[static_cast<std::size_t>(x) * across.stride];
      const float* s = &row[static_cast<std::size_t>(across.first[x]) * 3];
      float r = 0, g = 0, b = 0;
      for (int i = 0; i < across.count[x]; ++i, s += 3) {
        r += w[i] * s[0];
        g += w[i] * s[1];
        b += w[i] * s[2];
      }
      o[x * 3] = r;
      o[x * 3 + 1] = g;
      o[x * 3 + 2] = b;
    }
  }
  std::vector<float> sum(static_cast<std::size_t>(ow) * 3);
  for (int y = 0; y < size.height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* w = &down.weights[static_cast<std::size_t>(y) * down.stride];
    for (int i = 0; i < down.count[y]; ++i) {
      const float* s = &narrow[static_cast<std::size_t>(down.first[y] + i) * ow * 3];
      for (int x = 0; x < ow * 3; ++x) sum[x] += w[i] * s[x];
    }
    std::uint8_t* o = &out.pixels[static_cast<std::size_t>(y) * ow * 3];
    for (int x = 0; x < ow * 3; ++x) o[x] = t.ToByte(sum[x]);
  }
  return out;
}

RgbPicture Pad(const RgbPicture& picture, RgbColor background, Size canvas) {
  return PadAt(picture, background, canvas, (canvas.width - picture.width) / 2, (canvas.height - picture.height) / 2);
}

RgbPicture PadAt(const RgbPicture& picture, RgbColor background, Size canvas, int left, int top) {
  RgbPicture out;
  out.width = canvas.width;
  out.height = canvas.height;
  out.pixels.resize(static_cast<std::size_t>(canvas.width) * canvas.height * 3);
  for (std::size_t i = 0; i < out.pixels.size(); i += 3) {
    out.pixels[i] = background.red;
    out.pixels[i + 1] = background.green;
    out.pixels[i + 2] = background.blue;
  }
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(&picture.pixels[static_cast<std::size_t>(y) * picture.width * 3], picture.width * 3,
                &out.pixels[(static_cast<std::size_t>(top + y) * canvas.width + left) * 3]);
  }
  return out;
}

}  // namespace vexillor::fit
