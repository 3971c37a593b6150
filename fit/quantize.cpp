// Colour reduction for the two EPA versions.
//
// EPA 2.0 gets a palette of its own: the picture's colours are gathered into a
// weighted histogram in OKLab, split by variance (median cut that cuts where
// the squared error drops most), refined by k-means, then every centre is moved
// onto the 6-bit grid the boot screen can show and the clusters are refined
// again with the centres held on that grid. Pixels take their nearest entry in
// OKLab, optionally with serpentine Floyd-Steinberg diffusion.
//
// EPA 1.0 keeps the 16 standard colours; each 8 x 14 cell picks the pair of
// them (background not bright) that draws it best.
#include "fit/quantize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fit/color.h"

namespace vexillor::fit {

namespace {

constexpr int kColours = 16;

// ---- Shared pieces ------------------------------------------------------------

std::size_t PixelCount(const RgbPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return 0;
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // A pixel buffer shorter than its size claims is not read past its end.
  return picture.pixels.size() / 3 < count ? 0 : count;
}

std::uint32_t PackRgb(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

RgbColor UnpackRgb(std::uint32_t packed) {
  return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
          static_cast<std::uint8_t>(packed)};
}

// The OKLab value of every pixel; runs of one colour are converted once.
std::vector<OkLab> PixelsInOkLab(const RgbPicture& picture, std::size_t count) {
  std::vector<OkLab> lab(count);
  std::uint32_t last = 0xFFFFFFFFu;
  OkLab lastLab;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &picture.pixels[i * 3];
    const std::uint32_t packed = PackRgb(p);
    if (packed != last) {
      last = packed;
      lastLab = OkLabFromSrgb(p[0], p[1], p[2]);
    }
    lab[i] = lastLab;
  }
  return lab;
}

int Nearest(const OkLab& colour, const OkLab* palette, int count) {
  int best = 0;
  float bestDistance = DistanceSquared(colour, palette[0]);
  for (int k = 1; k < count; ++k) {
    const float d = DistanceSquared(colour, palette[k]);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

OkLab Add(const OkLab& x, const OkLab& y) { return {x.L + y.L, x.a + y.a, x.b + y.b}; }
OkLab Sub(const OkLab& x, const OkLab& y) { return {x.L - y.L, x.a - y.a, x.b - y.b}; }
OkLab Scale(const OkLab& x, float f) { return {x.L * f, x.a * f, x.b * f}; }
float Dot(const OkLab& x, const OkLab& y) { return x.L * y.L + x.a * y.a + x.b * y.b; }

// Serpentine Floyd-Steinberg over a picture in OKLab. `choose(x, y, target,
// error)` picks the palette index for the pixel whose wanted colour (its own
// plus the error flowing in) is `target` and sets the error it passes on.
template <typename Choose>
void Diffuse(int width, int height, const std::vector<OkLab>& lab, std::vector<std::uint8_t>& indices,
             Choose choose) {
  // One spare entry either side of each row, so the kernel never needs a test.
  std::vector<OkLab> current(static_cast<std::size_t>(width) + 2), next(static_cast<std::size_t>(width) + 2);
  for (int y = 0; y < height; ++y) {
    const bool forward = (y % 2) == 0;
    const int step = forward ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      const OkLab target = Add(lab[at], current[static_cast<std::size_t>(x + 1)]);
      OkLab error;
      indices[at] = static_cast<std::uint8_t>(choose(x, y, target, error));
      const std::size_t ahead = static_cast<std::size_t>(x + 1 + step);
      const std::size_t behind = static_cast<std::size_t>(x + 1 - step);
      current[ahead] = Add(current[ahead], Scale(error, 7.0f / 16.0f));
      next[behind] = Add(next[behind], Scale(error, 3.0f / 16.0f));
      next[static_cast<std::size_t>(x + 1)] = Add(next[static_cast<std::size_t>(x + 1)], Scale(error, 5.0f / 16.0f));
      next[ahead] = Add(next[ahead], Scale(error, 1.0f / 16.0f));
    }
    current.swap(next);
    std::fill(next.begin(), next.end(), OkLab{});
  }
}

// ---- The 6-bit grid ---------------------------------------------------------------

// A palette entry as EPA 2.0 stores it: 0..63 a channel.
struct Grid6 {
  int r = 0, g = 0, b = 0;
  bool operator==(const Grid6& o) const { return r == o.r && g == o.g && b == o.b; }
};

RgbColor Shown(const Grid6& v) {
  return {Expand6(static_cast<unsigned>(v.r)), Expand6(static_cast<unsigned>(v.g)), Expand6(static_cast<unsigned>(v.b))};
}

OkLab LabOf(const Grid6& v) { return OkLabFromSrgb(Shown(v)); }

int Round6(float encoded) {
  const long v = std::lround(encoded * 63.0f);
  return v < 0 ? 0 : (v > 63 ? 63 : static_cast<int>(v));
}

// The grid colour nearest to `target` in OKLab: start from the rounded sRGB
// value and walk to the best of the 26 neighbours until none is better.
Grid6 NearestGrid6(const OkLab& target) {
  const LinearRgb linear = LinearFromOkLab(target);
  Grid6 best{Round6(LinearToSrgb(linear.r)), Round6(LinearToSrgb(linear.g)), Round6(LinearToSrgb(linear.b))};
  float bestDistance = DistanceSquared(LabOf(best), target);
  for (bool moved = true; moved;) {
    moved = false;
    const Grid6 centre = best;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dg = -1; dg <= 1; ++dg) {
        for (int db = -1; db <= 1; ++db) {
          const Grid6 candidate{centre.r + dr, centre.g + dg, centre.b + db};
          if (candidate.r < 0 || candidate.r > 63 || candidate.g < 0 || candidate.g > 63 || candidate.b < 0 ||
              candidate.b > 63 || candidate == centre) {
            continue;
          }
          const float d = DistanceSquared(LabOf(candidate), target);
          if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
            moved = true;
          }
        }
      }
    }
  }
  return best;
}

// The grid colour for an 8-bit colour: itself when the grid holds it.
Grid6 NearestGrid6(RgbColor colour) {
  const Grid6 own{colour.red >> 2, colour.green >> 2, colour.blue >> 2};
  const RgbColor shown = Shown(own);
  if (shown.red == colour.red && shown.green == colour.green && shown.blue == colour.blue) return own;
  return NearestGrid6(OkLabFromSrgb(colour));
}

// Fills the result's palette with the entries the indices use, darkest first,
// renumbers the indices to match and leaves the rest of the palette black.
void StorePalette(const std::vector<Grid6>& entries, IndexedPicture& result) {
  std::vector<std::size_t> uses(entries.size(), 0);
  for (std::uint8_t index : result.indices) ++uses[index];
  std::vector<int> used;
  std::vector<OkLab> lab(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    lab[k] = LabOf(entries[k]);
    if (uses[k] != 0) used.push_back(static_cast<int>(k));
  }
  std::sort(used.begin(), used.end(), [&](int x, int y) {
    if (lab[static_cast<std::size_t>(x)].L != lab[static_cast<std::size_t>(y)].L) {
      return lab[static_cast<std::size_t>(x)].L < lab[static_cast<std::size_t>(y)].L;
    }
    return x < y;
  });
  std::uint8_t renumber[kColours] = {};
  for (std::size_t slot = 0; slot < used.size(); ++slot) {
    renumber[used[slot]] = static_cast<std::uint8_t>(slot);
    result.palette[slot] = Shown(entries[static_cast<std::size_t>(used[slot])]);
  }
  for (std::size_t slot = used.size(); slot < kColours; ++slot) result.palette[slot] = RgbColor{0, 0, 0};
  for (std::uint8_t& index : result.indices) index = renumber[index];
}

// ---- Few colours --------------------------------------------------------------------

// The picture's distinct colours when there are at most 16, else empty.
std::vector<std::uint32_t> FewColours(const RgbPicture& picture, std::size_t count) {
  std::vector<std::uint32_t> colours;
  std::uint32_t last = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t packed = PackRgb(&picture.pixels[i * 3]);
    if (packed == last) continue;
    last = packed;
    if (std::find(colours.begin(), colours.end(), packed) != colours.end()) continue;
    if (colours.size() == kColours) return {};
    colours.push_back(packed);
  }
  return colours;
}

// Flat art: every colour takes its own nearest grid colour. Colours that
// share one grid colour share its entry; nothing is dithered, since each
// pixel's colour is already as near as the grid allows.
void QuantizeFewColours(const RgbPicture& picture, std::size_t count, const std::vector<std::uint32_t>& colours,
                        IndexedPicture& result) {
  std::vector<Grid6> entries;
  std::vector<std::uint8_t> entryOf(colours.size());
  for (std::size_t c = 0; c < colours.size(); ++c) {
    const Grid6 grid = NearestGrid6(UnpackRgb(colours[c]));
    const auto found = std::find(entries.begin(), entries.end(), grid);
    entryOf[c] = static_cast<std::uint8_t>(found - entries.begin());
    if (found == entries.end()) entries.push_back(grid);
  }
  std::uint32_t last = 0xFFFFFFFFu;
  std::uint8_t lastEntry = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t packed = PackRgb(&picture.pixels[i * 3]);
    if (packed != last) {
      last = packed;
      lastEntry = entryOf[static_cast<std::size_t>(std::find(colours.begin(), colours.end(), packed) - colours.begin())];
    }
    result.indices[i] = lastEntry;
  }
  StorePalette(entries, result);
}

// ---- Histogram ----------------------------------------------------------------------

// A group of pixels of nearly one colour: their mean in OKLab and how many.
struct Bin {
  OkLab mean;
  float weight = 0;
  std::uint32_t key = 0;  // packed colour of the group, for a stable order
};

struct BinSum {
  double L = 0, a = 0, b = 0;
  std::uint32_t count = 0;
};

// Groups pixels by colour with `shift` low bits of each channel dropped
// (0 = exact colours). Bins come out in key order.
std::vector<Bin> BuildBins(const RgbPicture& picture, const std::vector<OkLab>& lab, int shift) {
  const std::size_t count = lab.size();
  std::vector<Bin> bins;
  if (shift > 0) {
    const int bits = 8 - shift;
    std::vector<BinSum> sums(std::size_t{1} << (3 * bits));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = &picture.pixels[i * 3];
      const std::size_t key = (static_cast<std::size_t>(p[0] >> shift) << (2 * bits)) |
                              (static_cast<std::size_t>(p[1] >> shift) << bits) | static_cast<std::size_t>(p[2] >> shift);
      BinSum& sum = sums[key];
      sum.L += lab[i].L;
      sum.a += lab[i].a;
      sum.b += lab[i].b;
      ++sum.count;
    }
    for (std::size_t key = 0; key < sums.size(); ++key) {
      const BinSum& sum = sums[key];
      if (sum.count == 0) continue;
      Bin bin;
      bin.weight = static_cast<float>(sum.count);
      bin.mean = {static_cast<float>(sum.L / sum.count), static_cast<float>(sum.a / sum.count),
                  static_cast<float>(sum.b / sum.count)};
      bin.key = static_cast<std::uint32_t>(key);
      bins.push_back(bin);
    }
    return bins;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keyed(count);
  for (std::size_t i = 0; i < count; ++i) keyed[i] = {PackRgb(&picture.pixels[i * 3]), static_cast<std::uint32_t>(i)};
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < count;) {
    std::size_t j = i;
    while (j < count && keyed[j].first == keyed[i].first) ++j;
    Bin bin;
    bin.weight = static_cast<float>(j - i);
    bin.mean = lab[keyed[i].second];
    bin.key = keyed[i].first;
    bins.push_back(bin);
    i = j;
  }
  return bins;
}

// Weighted sums of a set of bins, enough for its centre and squared error.
struct Moments {
  double w = 0, L = 0, a = 0, b = 0, q = 0;
  void Add(const Bin& bin) {
    w += bin.weight;
    L += static_cast<double>(bin.weight) * bin.mean.L;
    a += static_cast<double>(bin.weight) * bin.mean.a;
    b += static_cast<double>(bin.weight) * bin.mean.b;
    q += static_cast<double>(bin.weight) * Dot(bin.mean, bin.mean);
  }
  Moments Minus(const Moments& o) const { return {w - o.w, L - o.L, a - o.a, b - o.b, q - o.q}; }
  double Error() const { return w > 0 ? std::max(0.0, q - (L * L + a * a + b * b) / w) : 0.0; }
  OkLab Centre() const {
    return {static_cast<float>(L / w), static_cast<float>(a / w), static_cast<float>(b / w)};
  }
};

float Axis(const OkLab& c, int axis) { return axis == 0 ? c.L : (axis == 1 ? c.a : c.b); }

// ---- Median cut ---------------------------------------------------------------------

struct Box {
  std::size_t begin = 0, end = 0;  // a range of `order`
  Moments moments;
};

// Splits the bins into at most `wanted` boxes: each time the box with the
// largest squared error is cut across the axis and at the place that leaves
// the least error in its two halves. Returns the boxes' centres.
std::vector<OkLab> MedianCut(const std::vector<Bin>& bins, int wanted) {
  std::vector<std::uint32_t> order(bins.size());
  for (std::size_t i = 0; i < bins.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::vector<Box> boxes(1);
  boxes[0].end = bins.size();
  for (const Bin& bin : bins) boxes[0].moments.Add(bin);

  auto sortBy = [&](const Box& box, int axis) {
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(box.begin), order.begin() + static_cast<std::ptrdiff_t>(box.end),
              [&](std::uint32_t x, std::uint32_t y) {
                const float vx = Axis(bins[x].mean, axis), vy = Axis(bins[y].mean, axis);
                return vx != vy ? vx < vy : bins[x].key < bins[y].key;
              });
  };

  std::vector<Moments> prefix;
  while (static_cast<int>(boxes.size()) < wanted) {
    std::size_t pick = boxes.size();
    double worst = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const double error = boxes[i].moments.Error();
      if (boxes[i].end - boxes[i].begin >= 2 && error > worst) {
        worst = error;
        pick = i;
      }
    }
    if (pick == boxes.size()) break;  // every box is one bin or one colour
    Box box = boxes[pick];
    int bestAxis = 0;
    std::size_t bestCut = box.begin + 1;
    double bestError = -1;
    for (int axis = 0; axis < 3; ++axis) {
      sortBy(box, axis);
      Moments left;
      for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        left.Add(bins[order[i]]);
        const double error = left.Error() + box.moments.Minus(left).Error();
        if (bestError < 0 || error < bestError) {
          bestError = error;
          bestAxis = axis;
          bestCut = i + 1;
        }
      }
    }
    if (bestAxis != 2) sortBy(box, bestAxis);
    Box low, high;
    low.begin = box.begin;
    low.end = bestCut;
    high.begin = bestCut;
    high.end = box.end;
    for (std::size_t i = low.begin; i < low.end; ++i) low.moments.Add(bins[order[i]]);
    high.moments = box.moments.Minus(low.moments);
    boxes[pick] = low;
    boxes.push_back(high);
  }
  std::vector<OkLab> centres;
  for (const Box& box : boxes) centres.push_back(box.moments.Centre());
  return centres;
}

// ---- k-means ---------------------------------------------------------------------

// Assigns every bin to its nearest centre and returns each centre's moments.
std::vector<Moments> Assign(const std::vector<Bin>& bins, const std::vector<OkLab>& centres,
                            std::vector<std::uint8_t>& owner, std::vector<float>& distance) {
  std::vector<Moments> moments(centres.size());
  const int count = static_cast<int>(centres.size());
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const int k = Nearest(bins[i].mean, centres.data(), count);
    owner[i] = static_cast<std::uint8_t>(k);
    distance[i] = DistanceSquared(bins[i].mean, centres[static_cast<std::size_t>(k)]);
    moments[static_cast<std::size_t>(k)].Add(bins[i]);
  }
  return moments;
}

// The bin that costs the most where it is now; bins.size() when every bin
// sits on its centre.
std::size_t WorstBin(const std::vector<Bin>& bins, const std::vector<float>& distance) {
  std::size_t worst = bins.size();
  float worstCost = 0;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const float cost = bins[i].weight * distance[i];
    if (cost > worstCost) {
      worstCost = cost;
      worst = i;
    }
  }
  return worst;
}

// Lloyd's iterations over the bins; a centre left with no bin moves to the
// bin that costs most.
void KMeans(const std::vector<Bin>& bins, std::vector<OkLab>& centres, int rounds) {
  std::vector<std::uint8_t> owner(bins.size(), 0xFF), previous;
  std::vector<float> distance(bins.size());
  for (int round = 0; round < rounds; ++round) {
    previous = owner;
    const std::vector<Moments> moments = Assign(bins, centres, owner, distance);
    bool moved = owner != previous;
    for (std::size_t k = 0; k < centres.size(); ++k) {
      if (moments[k].w > 0) {
        centres[k] = moments[k].Centre();
        continue;
      }
      const std::size_t worst = WorstBin(bins, distance);
      if (worst == bins.size()) continue;
      centres[k] = bins[worst].mean;
      distance[worst] = 0;
      moved = true;
    }
    if (!moved) break;
  }
}

// Moves the centres onto the 6-bit grid and refines them there: every
// entry goes to the grid colour nearest the mean of the bins it serves (which
// is the grid colour that serves them best), until the entries settle.
// Entries that end up serving nothing are dropped.
std::vector<Grid6> SettleOnGrid(const std::vector<Bin>& bins, const std::vector<OkLab>& centres, int rounds) {
  std::vector<Grid6> grid;
  for (const OkLab& centre : centres) grid.push_back(NearestGrid6(centre));
  std::vector<std::uint8_t> owner(bins.size());
  std::vector<float> distance(bins.size());
  std::vector<OkLab> lab(grid.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < grid.size(); ++k) lab[k] = LabOf(grid[k]);
    // Equal entries: the later copies serve nothing and are reseeded below.
    const std::vector<Moments> moments = Assign(bins, lab, owner, distance);
    bool changed = false;
    for (std::size_t k = 0; k < grid.size(); ++k) {
      Grid6 next;
      if (moments[k].w > 0) {
        next = NearestGrid6(moments[k].Centre());
      } else {
        // Reseed at the costliest bin whose grid colour is not taken yet;
        // a bin is looked at once, and only a few of them.
        bool found = false;
        for (int tries = 0; tries < 32 && !found; ++tries) {
          const std::size_t worst = WorstBin(bins, distance);
          if (worst == bins.size()) break;
          distance[worst] = 0;
          next = NearestGrid6(bins[worst].mean);
          found = std::find(grid.begin(), grid.end(), next) == grid.end();
        }
        if (!found) continue;
      }
      if (!(next == grid[k])) {
        grid[k] = next;
        changed = true;
      }
    }
    if (!changed) break;
  }
  // Only distinct entries that serve some bin stay.
  for (std::size_t k = 0; k < grid.size(); ++k) lab[k] = LabOf(grid[k]);
  const std::vector<Moments> moments = Assign(bins, lab, owner, distance);
  std::vector<Grid6> kept;
  for (std::size_t k = 0; k < grid.size(); ++k) {
    if (moments[k].w > 0 && std::find(kept.begin(), kept.end(), grid[k]) == kept.end()) kept.push_back(grid[k]);
  }
  return kept;
}

}  // namespace

IndexedPicture QuantizeEpa2(const RgbPicture& picture, Dither dither) {
  IndexedPicture result;
  const std::size_t count = PixelCount(picture);
  if (count == 0) return result;
  result.width = picture.width;
  result.height = picture.height;
  result.indices.assign(count, 0);

  const std::vector<std::uint32_t> few = FewColours(picture, count);
  if (!few.empty()) {
    QuantizeFewColours(picture, count, few, result);
    return result;
  }

  const std::vector<OkLab> lab = PixelsInOkLab(picture, count);
  // Bins of 8 x 8 x 8 sRGB values keep the clustering fast; a picture whose
  // colours fill only a few of them gets a bin per colour instead, when that
  // stays affordable, so close shades are not lumped together.
  std::vector<Bin> bins = BuildBins(picture, lab, 3);
  if (bins.size() < 256 && count <= (std::size_t{1} << 20)) {
    std::vector<Bin> exact = BuildBins(picture, lab, 0);
    if (exact.size() <= 32768) bins.swap(exact);
  }

  std::vector<OkLab> centres = MedianCut(bins, kColours);
  KMeans(bins, centres, 24);
  const std::vector<Grid6> entries = SettleOnGrid(bins, centres, 12);

  std::vector<OkLab> palette;
  for (const Grid6& entry : entries) palette.push_back(LabOf(entry));
  const int size = static_cast<int>(palette.size());

  if (dither == Dither::None) {
    for (std::size_t i = 0; i < count; ++i) {
      result.indices[i] = static_cast<std::uint8_t>(Nearest(lab[i], palette.data(), size));
    }
  } else {
    // The wanted colour never leaves the box the palette spans, so error
    // that no entry can pay back is dropped instead of piling up and
    // smearing into the pixels that follow.
    OkLab low = palette[0], high = palette[0];
    for (const OkLab& c : palette) {
      low = {std::min(low.L, c.L), std::min(low.a, c.a), std::min(low.b, c.b)};
      high = {std::max(high.L, c.L), std::max(high.a, c.a), std::max(high.b, c.b)};
    }
    Diffuse(picture.width, picture.height, lab, result.indices, [&](int, int, OkLab target, OkLab& error) {
      target = {std::clamp(target.L, low.L, high.L), std::clamp(target.a, low.a, high.a),
                std::clamp(target.b, low.b, high.b)};
      const int k = Nearest(target, palette.data(), size);
      error = Sub(target, palette[static_cast<std::size_t>(k)]);
      return k;
    });
  }
  StorePalette(entries, result);
  return result;
}

IndexedPicture FitEpa1Cells(const RgbPicture& picture, Dither dither) {
  IndexedPicture result;
  for (int k = 0; k < kColours; ++k) result.palette[k] = DefaultPalette[k];
  const std::size_t count = PixelCount(picture);
  if (count == 0) return result;
  const int width = picture.width, height = picture.height;
  result.width = width;
  result.height = height;
  result.indices.assign(count, 0);

  OkLab standard[kColours];
  for (int k = 0; k < kColours; ++k) standard[k] = OkLabFromSrgb(DefaultPalette[k]);
  const std::vector<OkLab> lab = PixelsInOkLab(picture, count);

  // A part cell at the right or bottom edge is fitted like a whole one.
  const int across = (width + kEpa1CellWidth - 1) / kEpa1CellWidth;
  const int down = (height + kEpa1CellHeight - 1) / kEpa1CellHeight;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs(static_cast<std::size_t>(across) * static_cast<std::size_t>(down));
  std::vector<float> distance;  // per cell pixel, to each standard colour
  std::vector<OkLab> cellLab;
  for (int row = 0; row < down; ++row) {
    for (int column = 0; column < across; ++column) {
      const int x0 = column * kEpa1CellWidth, y0 = row * kEpa1CellHeight;
      const int x1 = std::min(width, x0 + kEpa1CellWidth), y1 = std::min(height, y0 + kEpa1CellHeight);
      cellLab.clear();
      distance.clear();
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const OkLab& c = lab[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
          cellLab.push_back(c);
          for (int k = 0; k < kColours; ++k) distance.push_back(DistanceSquared(c, standard[k]));
        }
      }
      // Least error with each pixel on the nearer colour of the pair. Pairs
      // that tie (the second colour serving no pixel) are told apart, for
      // diffusion, by how near the pixels lie to the line between the two
      // colours: the mixes diffusion can make.
      double bestCost = -1, bestLine = 0;
      int bestBackground = 0, bestForeground = 0;
      for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < kColours; ++foreground) {
          double cost = 0;
          for (std::size_t p = 0; p < cellLab.size(); ++p) {
            const float* d = &distance[p * kColours];
            cost += std::min(d[background], d[foreground]);
          }
          if (bestCost >= 0 && cost > bestCost) continue;
          double line = 0;
          if (dither == Dither::Diffusion) {
            const OkLab from = standard[background];
            const OkLab along = Sub(standard[foreground], from);
            const float length = Dot(along, along);
            for (const OkLab& c : cellLab) {
              const float t = length > 0 ? std::clamp(Dot(Sub(c, from), along) / length, 0.0f, 1.0f) : 0.0f;
              line += DistanceSquared(c, Add(from, Scale(along, t)));
            }
          }
          if (bestCost < 0 || cost < bestCost || line < bestLine) {
            bestCost = cost;
            bestLine = line;
            bestBackground = background;
            bestForeground = foreground;
          }
        }
      }
      pairs[static_cast<std::size_t>(row) * static_cast<std::size_t>(across) + static_cast<std::size_t>(column)] = {
          static_cast<std::uint8_t>(bestBackground), static_cast<std::uint8_t>(bestForeground)};
    }
  }

  auto pairAt = [&](int x, int y) {
    return pairs[static_cast<std::size_t>(y / kEpa1CellHeight) * static_cast<std::size_t>(across) +
                 static_cast<std::size_t>(x / kEpa1CellWidth)];
  };

  if (dither == Dither::None) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto pair = pairAt(x, y);
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        const bool fore = DistanceSquared(lab[at], standard[pair.second]) < DistanceSquared(lab[at], standard[pair.first]);
        result.indices[at] = fore ? pair.second : pair.first;
      }
    }
    return result;
  }

  // Each pixel can only show its cell's two colours, so the wanted colour is
  // brought onto the line between them before choosing: what is passed on is
  // only the error along that line, which this pair could pay back, and the
  // rest (which no mix of the two can show) is dropped instead of spreading.
  Diffuse(width, height, lab, result.indices, [&](int x, int y, OkLab target, OkLab& error) {
    const auto pair = pairAt(x, y);
    const OkLab from = standard[pair.first];
    const OkLab along = Sub(standard[pair.second], from);
    const float length = Dot(along, along);
    if (length <= 0) {
      error = OkLab{};
      return static_cast<int>(pair.first);
    }
    const float t = std::clamp(Dot(Sub(target, from), along) / length, 0.0f, 1.0f);
    const bool fore = t > 0.5f;
    error = Scale(along, fore ? t - 1.0f : t);
    return static_cast<int>(fore ? pair.second : pair.first);
  });
  return result;
}

}  // namespace vexillor::fit
