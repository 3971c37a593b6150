// Colour reduction for the two EPA versions.
//
// EPA 2.0 gets a palette of its own. The picture's colours are gathered into
// a weighted histogram, split into 15 boxes by variance (a median cut that
// cuts where the squared error drops most) and refined by k-means; then every
// centre moves onto the 6-bit grid the boot screen can show, and the clusters
// are refined again with their centres held on that grid. Pixels take their
// nearest entry, optionally with serpentine Floyd-Steinberg diffusion. The
// sixteenth entry is the one the boot screen does not take from the palette:
// white on the POST screen (free for white pixels), an unused copy on the
// full screen.
//
// EPA 1.0 keeps the 16 standard colours as its palette, but the BIOS draws the
// logo on an EGA screen, in the EGA colours of their EPA colour numbers; each
// 8 x 14 cell picks the pair of grid indices (background not bright) whose
// EGA colours draw it best.
#include "fit/quantize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codec/codec.h"
#include "fit/boot_screen.h"
#include "fit/color.h"

namespace vexillor::fit {

namespace {

constexpr int kColours = 16;

// The entries a logo's own colours can have: those of the 16 that show a
// colour the screen chooses are not among them (see boot_screen.h).
int FreeColours(ScreenRules rules) { return kColours - (rules.whiteFifteen ? 1 : 0) - (rules.sixShowsFour ? 1 : 0); }

// ---- Colours as vectors --------------------------------------------------------------

// Colours are measured in OKLab joined by a smaller share of their plain
// 8-bit values (scaled to 0..1). OKLab alone gives little weight to shifts
// between saturated hues (orange is nearer silver than yellow in it) and much
// to the darkest shades; with only 16 colours to choose from, a choice tuned
// to it alone leaves colours visibly off. The sRGB share keeps both kinds of
// error down. Distances are Euclidean in the six numbers, so cluster means and
// diffused error are worked out on them directly.
struct Work {
  float v[6] = {};  // L, a, b, then red, green, blue times kSrgbShare / 255
};
constexpr float kSrgbShare = 0.5f;

Work WorkFromSrgb(RgbColor colour) {
  const OkLab c = OkLabFromSrgb(colour);
  constexpr float scale = kSrgbShare / 255.0f;
  return {{c.L, c.a, c.b, scale * colour.red, scale * colour.green, scale * colour.blue}};
}

Work Add(const Work& x, const Work& y) {
  Work r;
  for (int i = 0; i < 6; ++i) r.v[i] = x.v[i] + y.v[i];
  return r;
}

Work Sub(const Work& x, const Work& y) {
  Work r;
  for (int i = 0; i < 6; ++i) r.v[i] = x.v[i] - y.v[i];
  return r;
}

Work Scale(const Work& x, float f) {
  Work r;
  for (int i = 0; i < 6; ++i) r.v[i] = x.v[i] * f;
  return r;
}

float Dot(const Work& x, const Work& y) {
  float sum = 0;
  for (int i = 0; i < 6; ++i) sum += x.v[i] * y.v[i];
  return sum;
}

float DistanceSquared(const Work& x, const Work& y) {
  float sum = 0;
  for (int i = 0; i < 6; ++i) {
    const float d = x.v[i] - y.v[i];
    sum += d * d;
  }
  return sum;
}

// Finds the nearest of up to N colours. They are held a channel at a time,
// so that the distances to all of them are worked out side by side (the
// compiler turns the loops into vector code); missing ones lie far away.
template <int N>
class NearestSearchOf {
 public:
  NearestSearchOf() = default;
  explicit NearestSearchOf(const std::vector<Work>& colours) {
    for (int i = 0; i < 6; ++i) {
      for (int k = 0; k < N; ++k) {
        channels_[i][k] = k < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(k)].v[i] : 1e6f;
      }
    }
  }

  // The first of the nearest colours.
  int Nearest(const Work& colour) const {
    float distance[N] = {};
    for (int i = 0; i < 6; ++i) {
      for (int k = 0; k < N; ++k) {
        const float d = colour.v[i] - channels_[i][k];
        distance[k] += d * d;
      }
    }
    // The least distance first (a vector reduction), then where it is.
    float least = distance[0];
    for (int k = 1; k < N; ++k) least = std::min(least, distance[k]);
    int best = 0;
    while (best < N - 1 && distance[best] != least) ++best;
    return best;
  }

 private:
  float channels_[6][N] = {};
};

using NearestSearch = NearestSearchOf<kColours>;

// The nearest of up to 256 colours: the 16-wide search where it is enough.
class NearestAny {
 public:
  explicit NearestAny(const std::vector<Work>& colours) : wide_(colours.size() > static_cast<std::size_t>(kColours)) {
    if (wide_) {
      wideSearch_ = std::make_unique<NearestSearchOf<256>>(colours);
    } else {
      search_ = NearestSearch(colours);
    }
  }
  int Nearest(const Work& colour) const { return wide_ ? wideSearch_->Nearest(colour) : search_.Nearest(colour); }

 private:
  bool wide_;
  NearestSearch search_;
  std::unique_ptr<NearestSearchOf<256>> wideSearch_;
};

// ---- Pixels ---------------------------------------------------------------------

std::size_t PixelCount(const RgbPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return 0;
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // A pixel buffer shorter than its size claims is not read past its end.
  return picture.pixels.size() / 3 < count ? 0 : count;
}

std::uint32_t PackRgb(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

std::uint32_t PackRgb(RgbColor colour) {
  const std::uint8_t channels[3] = {colour.red, colour.green, colour.blue};
  return PackRgb(channels);
}

RgbColor UnpackRgb(std::uint32_t packed) {
  return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
          static_cast<std::uint8_t>(packed)};
}

// Converts pixels to Work colours, remembering the last one: runs of one
// colour, common in any picture, are converted once.
class PixelConverter {
 public:
  explicit PixelConverter(const RgbPicture& picture) : pixels_(picture.pixels.data()) {}

  const Work& operator()(std::size_t at) {
    const std::uint8_t* p = pixels_ + at * 3;
    const std::uint32_t packed = PackRgb(p);
    if (packed != last_) {
      last_ = packed;
      colour_ = WorkFromSrgb(RgbColor{p[0], p[1], p[2]});
    }
    return colour_;
  }

 private:
  const std::uint8_t* pixels_;
  std::uint32_t last_ = 0xFFFFFFFFu;  // no packed colour
  Work colour_;
};

// Serpentine Floyd-Steinberg. `colourAt(i)` is pixel i's colour;
// `choose(x, y, target, error)` picks the palette index for the pixel whose
// wanted colour (its own plus the error flowing in) is `target`, and sets the
// error it passes on.
template <typename ColourAt, typename Choose>
void Diffuse(int width, int height, ColourAt colourAt, std::vector<std::uint8_t>& indices, Choose choose) {
  // One spare entry either side of each row, so the kernel needs no edge test.
  const std::size_t span = static_cast<std::size_t>(width) + 2;
  std::vector<Work> current(span), next(span);
  for (int y = 0; y < height; ++y) {
    const bool forward = (y % 2) == 0;
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      const std::size_t here = static_cast<std::size_t>(x) + 1;
      const std::size_t ahead = forward ? here + 1 : here - 1;
      const std::size_t behind = forward ? here - 1 : here + 1;
      Work error;
      indices[at] = static_cast<std::uint8_t>(choose(x, y, Add(colourAt(at), current[here]), error));
      current[ahead] = Add(current[ahead], Scale(error, 7.0f / 16.0f));
      next[behind] = Add(next[behind], Scale(error, 3.0f / 16.0f));
      next[here] = Add(next[here], Scale(error, 5.0f / 16.0f));
      next[ahead] = Add(next[ahead], Scale(error, 1.0f / 16.0f));
    }
    current.swap(next);
    std::fill(next.begin(), next.end(), Work{});
  }
}

// ---- The 6-bit grid -----------------------------------------------------------------

// A palette entry as EPA 2.0 stores it: 0..63 a channel.
struct Grid6 {
  int r = 0, g = 0, b = 0;
  bool operator==(const Grid6& o) const { return r == o.r && g == o.g && b == o.b; }
};

RgbColor Shown(const Grid6& v) {
  return {Expand6(static_cast<unsigned>(v.r)), Expand6(static_cast<unsigned>(v.g)), Expand6(static_cast<unsigned>(v.b))};
}

Work WorkOf(const Grid6& v) { return WorkFromSrgb(Shown(v)); }

// How far a grid colour is from the colour it stands for. A step of the grid
// that adds a tint costs twice what OKLab says: on a grey or a pale colour the
// eye sees a tint sooner than a slightly wrong lightness.
float SnapDistance(const Work& x, const Work& y) {
  float sum = 0;
  for (int i = 0; i < 6; ++i) {
    const float d = x.v[i] - y.v[i];
    sum += (i == 1 || i == 2) ? 2.0f * d * d : d * d;
  }
  return sum;
}

int Round6(float share) {
  const long v = std::lround(share / kSrgbShare * 63.0f);
  return v < 0 ? 0 : (v > 63 ? 63 : static_cast<int>(v));
}

// The grid colour nearest `target`: start from its rounded 8-bit values and
// walk to the best of the 26 neighbours until none is better.
Grid6 NearestGrid6(const Work& target) {
  Grid6 best{Round6(target.v[3]), Round6(target.v[4]), Round6(target.v[5])};
  float bestDistance = SnapDistance(WorkOf(best), target);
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
          const float d = SnapDistance(WorkOf(candidate), target);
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
  return NearestGrid6(WorkFromSrgb(colour));
}

constexpr Grid6 kWhiteGrid6{63, 63, 63};

// Fills the result's palette with the entries the indices use, darkest first,
// renumbers the indices to match and leaves the rest of the palette black.
// The slots the screen keeps are left out of that order: where index 15 shows
// white, it takes the white entry, if any; where index 3 shows index 1's
// entry, no pixel uses it and it repeats that colour.
// Returns false when the used entries do not fit the slots the screen leaves.
bool StorePalette(const std::vector<Grid6>& entries, ScreenRules rules, IndexedPicture& result) {
  std::vector<std::size_t> uses(entries.size(), 0);
  for (std::uint8_t index : result.indices) ++uses[index];
  std::vector<int> used;
  int white = -1;
  std::vector<float> lightness(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    lightness[k] = OkLabFromSrgb(Shown(entries[k])).L;
    if (uses[k] == 0) continue;
    if (rules.whiteFifteen && white < 0 && entries[k] == kWhiteGrid6) {
      white = static_cast<int>(k);
    } else {
      used.push_back(static_cast<int>(k));
    }
  }
  if (used.size() > static_cast<std::size_t>(FreeColours(rules))) return false;
  std::sort(used.begin(), used.end(), [&](int x, int y) {
    const float lx = lightness[static_cast<std::size_t>(x)], ly = lightness[static_cast<std::size_t>(y)];
    return lx != ly ? lx < ly : x < y;
  });
  std::uint8_t renumber[kColours] = {};
  for (RgbColor& colour : result.palette) colour = RgbColor{0, 0, 0};
  int slot = 0;
  auto kept = [&](int at) {
    return (rules.whiteFifteen && at == kPostLogoWhiteIndex) || (rules.sixShowsFour && at == kFullScreenBorrowingIndex);
  };
  for (int k : used) {
    while (kept(slot)) ++slot;
    renumber[k] = static_cast<std::uint8_t>(slot);
    result.palette[slot++] = Shown(entries[static_cast<std::size_t>(k)]);
  }
  if (rules.whiteFifteen) {
    result.palette[kPostLogoWhiteIndex] = Shown(kWhiteGrid6);
    if (white >= 0) renumber[white] = static_cast<std::uint8_t>(kPostLogoWhiteIndex);
  }
  if (rules.sixShowsFour) result.palette[kFullScreenBorrowingIndex] = result.palette[kFullScreenLentIndex];
  for (std::uint8_t& index : result.indices) index = renumber[index];
  return true;
}

std::array<std::uint8_t, 3> Levels(const Grid6& v) {
  return {static_cast<std::uint8_t>(v.r), static_cast<std::uint8_t>(v.g), static_cast<std::uint8_t>(v.b)};
}

// ---- Few colours ----------------------------------------------------------------------

// The picture's distinct colours when there are at most 16, else none.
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

// Flat art: every colour takes its own nearest grid colour, and colours only
// share an entry when they share that grid colour. Nothing is dithered: each
// pixel is already as near its colour as the grid allows, and diffusing that
// last small step would only sprinkle flat areas with noise.
// False when their grid colours are more than the screen leaves free.
bool QuantizeFewColours(const RgbPicture& picture, std::size_t count, const std::vector<std::uint32_t>& colours,
                        ScreenRules rules, IndexedPicture& result) {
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
  return StorePalette(entries, rules, result);
}

// ---- Histogram --------------------------------------------------------------------------

// Pixels of nearly one colour: their mean and how many there are.
struct Bin {
  Work mean;
  float weight = 0;
  std::uint32_t key = 0;  // the bin's cell, for a stable order
};

// Pixels fall into cells of 8 x 8 x 8 values, 32 a channel...
std::size_t CoarseCell(const std::uint8_t* p) {
  return (static_cast<std::size_t>(p[0] >> 3) << 10) | (static_cast<std::size_t>(p[1] >> 3) << 5) |
         static_cast<std::size_t>(p[2] >> 3);
}
constexpr std::size_t kCoarseCells = std::size_t{1} << 15;

// ...and a colour's place within its cell is its three low bits a channel.
std::size_t FineOffset(const std::uint8_t* p) {
  return (static_cast<std::size_t>(p[0] & 7) << 6) | (static_cast<std::size_t>(p[1] & 7) << 3) |
         static_cast<std::size_t>(p[2] & 7);
}
constexpr std::size_t kFineCells = 512;

// A bin for every coarse cell that holds pixels, in cell order. Cells are
// counted first, so that sums are only kept for those in use.
std::vector<Bin> CoarseBins(const RgbPicture& picture, std::size_t count) {
  std::vector<std::uint32_t> slot(kCoarseCells, 0);  // first its pixel count, then its bin
  for (std::size_t i = 0; i < count; ++i) ++slot[CoarseCell(&picture.pixels[i * 3])];
  std::vector<Bin> bins;
  for (std::size_t cell = 0; cell < kCoarseCells; ++cell) {
    if (slot[cell] == 0) continue;
    Bin bin;
    bin.weight = static_cast<float>(slot[cell]);
    bin.key = static_cast<std::uint32_t>(cell);
    slot[cell] = static_cast<std::uint32_t>(bins.size());
    bins.push_back(bin);
  }
  std::vector<std::array<double, 6>> sums(bins.size(), std::array<double, 6>{});
  PixelConverter convert(picture);
  for (std::size_t i = 0; i < count; ++i) {
    const Work& c = convert(i);
    std::array<double, 6>& sum = sums[slot[CoarseCell(&picture.pixels[i * 3])]];
    for (int k = 0; k < 6; ++k) sum[static_cast<std::size_t>(k)] += c.v[k];
  }
  for (std::size_t b = 0; b < bins.size(); ++b) {
    for (int k = 0; k < 6; ++k) {
      bins[b].mean.v[k] = static_cast<float>(sums[b][static_cast<std::size_t>(k)] / bins[b].weight);
    }
  }
  return bins;
}

// A bin for every distinct colour, for a picture whose colours fall into the
// few coarse `cells` (fewer than 256) given: each colour is counted in a table
// of the coarse cells' 512 colours.
std::vector<Bin> ExactBins(const RgbPicture& picture, std::size_t count, const std::vector<Bin>& cells) {
  std::vector<std::uint8_t> slot(kCoarseCells, 0);
  for (std::size_t c = 0; c < cells.size(); ++c) slot[cells[c].key] = static_cast<std::uint8_t>(c);
  std::vector<std::uint32_t> counts(cells.size() * kFineCells, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &picture.pixels[i * 3];
    ++counts[slot[CoarseCell(p)] * kFineCells + FineOffset(p)];
  }
  std::vector<Bin> bins;
  for (std::size_t at = 0; at < counts.size(); ++at) {
    if (counts[at] == 0) continue;
    // The colour from its coarse cell's high bits and its offset's low bits.
    const std::uint32_t cell = cells[at / kFineCells].key;
    const std::size_t offset = at % kFineCells;
    const RgbColor colour{static_cast<std::uint8_t>(((cell >> 10) & 31) << 3 | ((offset >> 6) & 7)),
                          static_cast<std::uint8_t>(((cell >> 5) & 31) << 3 | ((offset >> 3) & 7)),
                          static_cast<std::uint8_t>((cell & 31) << 3 | (offset & 7))};
    Bin bin;
    bin.weight = static_cast<float>(counts[at]);
    bin.mean = WorkFromSrgb(colour);
    bin.key = static_cast<std::uint32_t>(at);
    bins.push_back(bin);
  }
  return bins;
}

// A bin for every distinct colour, in the order they first appear; none when
// there are more than `limit`.
std::vector<Bin> DistinctBins(const RgbPicture& picture, std::size_t count, std::size_t limit) {
  std::unordered_map<std::uint32_t, std::uint32_t> slot;
  std::vector<Bin> bins;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t packed = PackRgb(&picture.pixels[i * 3]);
    const auto [at, added] = slot.emplace(packed, static_cast<std::uint32_t>(bins.size()));
    if (added) {
      if (bins.size() == limit) return {};
      Bin bin;
      bin.mean = WorkFromSrgb(UnpackRgb(packed));
      bin.key = packed;
      bins.push_back(bin);
    }
    bins[at->second].weight += 1;
  }
  return bins;
}

// Weighted sums over a set of bins: enough for its centre and squared error.
struct Moments {
  double w = 0, q = 0;
  double s[6] = {};
  void Add(const Bin& bin) {
    w += bin.weight;
    for (int c = 0; c < 6; ++c) s[c] += static_cast<double>(bin.weight) * bin.mean.v[c];
    q += static_cast<double>(bin.weight) * Dot(bin.mean, bin.mean);
  }
  void Add(const Moments& o) {
    w += o.w;
    q += o.q;
    for (int c = 0; c < 6; ++c) s[c] += o.s[c];
  }
  Moments Minus(const Moments& o) const {
    Moments r;
    r.w = w - o.w;
    r.q = q - o.q;
    for (int c = 0; c < 6; ++c) r.s[c] = s[c] - o.s[c];
    return r;
  }
  double Error() const {
    if (w <= 0) return 0;
    double squares = 0;
    for (double v : s) squares += v * v;
    return std::max(0.0, q - squares / w);
  }
  Work Centre() const {
    Work c;
    for (int i = 0; i < 6; ++i) c.v[i] = static_cast<float>(s[i] / w);
    return c;
  }
};

// ---- Median cut -------------------------------------------------------------------------

// Splits the bins into at most `wanted` boxes: each time the box with the
// largest squared error is cut across the axis and at the place that leaves
// the least error in its two halves. The places tried along an axis are the
// 255 inner steps of a scale over the box's extent, which needs no sorting.
// Returns the boxes' centres.
std::vector<Work> MedianCut(const std::vector<Bin>& bins, int wanted) {
  struct Box {
    std::size_t begin = 0, end = 0;  // a range of `order`
    Moments moments;
    bool split = true;  // false once no cut is found
  };
  constexpr int kSteps = 256;
  struct Scale {
    float low = 0, factor = 0;
    int Step(float value) const { return std::min(kSteps - 1, static_cast<int>((value - low) * factor)); }
  };

  std::vector<std::uint32_t> order(bins.size());
  for (std::size_t i = 0; i < bins.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::vector<Box> boxes(1);
  boxes[0].end = bins.size();
  for (const Bin& bin : bins) boxes[0].moments.Add(bin);
  std::vector<Moments> steps(kSteps);

  while (static_cast<int>(boxes.size()) < wanted) {
    std::size_t pick = boxes.size();
    double worst = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const double error = boxes[i].moments.Error();
      if (boxes[i].split && boxes[i].end - boxes[i].begin >= 2 && error > worst) {
        worst = error;
        pick = i;
      }
    }
    if (pick == boxes.size()) break;  // no box has two different colours left
    Box& box = boxes[pick];
    int bestAxis = -1, bestStep = 0;
    Scale bestScale;
    double bestError = 0;
    for (int axis = 0; axis < 6; ++axis) {
      float low = bins[order[box.begin]].mean.v[axis], high = low;
      for (std::size_t i = box.begin; i < box.end; ++i) {
        low = std::min(low, bins[order[i]].mean.v[axis]);
        high = std::max(high, bins[order[i]].mean.v[axis]);
      }
      if (!(high > low)) continue;
      const Scale scale{low, kSteps / (high - low)};
      std::fill(steps.begin(), steps.end(), Moments{});
      for (std::size_t i = box.begin; i < box.end; ++i) {
        const Bin& bin = bins[order[i]];
        steps[static_cast<std::size_t>(scale.Step(bin.mean.v[axis]))].Add(bin);
      }
      Moments below;
      for (int step = 0; step + 1 < kSteps; ++step) {
        below.Add(steps[static_cast<std::size_t>(step)]);
        if (below.w <= 0 || below.w >= box.moments.w) continue;
        const double error = below.Error() + box.moments.Minus(below).Error();
        if (bestAxis < 0 || error < bestError) {
          bestError = error;
          bestAxis = axis;
          bestStep = step;
          bestScale = scale;
        }
      }
    }
    if (bestAxis < 0) {
      box.split = false;
      continue;
    }
    const auto cut = std::partition(order.begin() + static_cast<std::ptrdiff_t>(box.begin),
                                    order.begin() + static_cast<std::ptrdiff_t>(box.end), [&](std::uint32_t i) {
                                      return bestScale.Step(bins[i].mean.v[bestAxis]) <= bestStep;
                                    });
    Box high;
    high.begin = static_cast<std::size_t>(cut - order.begin());
    high.end = box.end;
    for (std::size_t i = high.begin; i < high.end; ++i) high.moments.Add(bins[order[i]]);
    box.end = high.begin;
    box.moments = box.moments.Minus(high.moments);
    boxes.push_back(high);  // `box` is not used after this
  }
  std::vector<Work> centres;
  for (const Box& box : boxes) centres.push_back(box.moments.Centre());
  return centres;
}

// ---- k-means --------------------------------------------------------------------------

// Assigns every bin to its nearest centre; returns each centre's moments and
// leaves every bin's squared distance to its centre in `distance`.
std::vector<Moments> Assign(const std::vector<Bin>& bins, const std::vector<Work>& centres,
                            std::vector<std::uint8_t>& owner, std::vector<float>& distance) {
  std::vector<Moments> moments(centres.size());
  const NearestAny search(centres);
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const int k = search.Nearest(bins[i].mean);
    owner[i] = static_cast<std::uint8_t>(k);
    distance[i] = DistanceSquared(bins[i].mean, centres[static_cast<std::size_t>(k)]);
    moments[static_cast<std::size_t>(k)].Add(bins[i]);
  }
  return moments;
}

// The bin that costs the most where it is; bins.size() when every bin sits
// on its centre.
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

// Lloyd's iterations over the bins, until no bin changes its centre; a
// centre left with no bin moves to the bin that costs the most. The `fixed`
// centres (a colour the screen shows anyway) take the bins nearest them but
// never move, so that no other centre is spent near them.
void KMeans(const std::vector<Bin>& bins, std::vector<Work>& centres, int rounds, const std::vector<Work>& fixed = {}) {
  std::vector<std::uint8_t> owner(bins.size(), 0xFF), previous;
  std::vector<float> distance(bins.size());
  std::vector<Work> all = centres;
  all.insert(all.end(), fixed.begin(), fixed.end());
  for (int round = 0; round < rounds; ++round) {
    previous = owner;
    std::copy(centres.begin(), centres.end(), all.begin());
    const std::vector<Moments> moments = Assign(bins, all, owner, distance);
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

// Moves the centres onto the 6-bit grid and refines them there: each entry
// goes to the grid colour nearest the mean of the bins it serves (for a fixed
// set of bins the squared error is their spread plus their count times the
// distance from their mean, so that grid colour serves them best), and the
// bins are handed out again, until the entries settle. Entries that end up
// serving nothing, or repeating another or a `fixed` one, are left out; the
// fixed entries serve the bins nearest them and stay where they are.
std::vector<Grid6> SettleOnGrid(const std::vector<Bin>& bins, const std::vector<Work>& centres, int rounds,
                                const std::vector<Grid6>& fixed = {}) {
  std::vector<Grid6> grid;
  for (const Work& centre : centres) grid.push_back(NearestGrid6(centre));
  std::vector<std::uint8_t> owner(bins.size());
  std::vector<float> distance(bins.size());
  std::vector<Work> work(grid.size() + fixed.size());
  for (std::size_t j = 0; j < fixed.size(); ++j) work[grid.size() + j] = WorkOf(fixed[j]);
  auto taken = [&](const Grid6& colour) {
    return std::find(grid.begin(), grid.end(), colour) != grid.end() ||
           std::find(fixed.begin(), fixed.end(), colour) != fixed.end();
  };
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < grid.size(); ++k) work[k] = WorkOf(grid[k]);
    // Of two equal entries the first takes every bin, so the second is
    // reseeded below.
    const std::vector<Moments> moments = Assign(bins, work, owner, distance);
    bool changed = false;
    for (std::size_t k = 0; k < grid.size(); ++k) {
      Grid6 next;
      if (moments[k].w > 0) {
        next = NearestGrid6(moments[k].Centre());
      } else {
        // The costliest bin whose grid colour is not taken yet; a few tries.
        bool found = false;
        for (int tries = 0; tries < 32 && !found; ++tries) {
          const std::size_t worst = WorstBin(bins, distance);
          if (worst == bins.size()) break;
          distance[worst] = 0;
          next = NearestGrid6(bins[worst].mean);
          found = !taken(next);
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
  for (std::size_t k = 0; k < grid.size(); ++k) work[k] = WorkOf(grid[k]);
  const std::vector<Moments> moments = Assign(bins, work, owner, distance);
  std::vector<Grid6> kept;
  for (std::size_t k = 0; k < grid.size(); ++k) {
    if (moments[k].w > 0 && std::find(kept.begin(), kept.end(), grid[k]) == kept.end() &&
        std::find(fixed.begin(), fixed.end(), grid[k]) == fixed.end()) {
      kept.push_back(grid[k]);
    }
  }
  return kept;
}

// The share of each pixel's error that diffusion passes on. A little less
// than all of it keeps the noise down and stops error that no entry can pay
// back from running on across the picture.
constexpr float kDiffusedShare = 0.875f;
// With 256 entries the steps between neighbouring ones are small: half the
// error is enough to break up bands, and more only adds grain (measured on
// bench/fit256-bench.py's pictures: less error at every share down to a half,
// on photos, gradients and drawings alike).
constexpr float kDiffusedShare256 = 0.5f;

// Every pixel to the entry of `palette` nearest its colour, or with error
// diffusion. The wanted colour never leaves the box the palette spans, so
// error no entry can pay back is dropped instead of piling up and smearing.
template <class Search>
void MapPixels(const RgbPicture& picture, const std::vector<Work>& palette, const Search& search, Dither dither,
               std::vector<std::uint8_t>& indices, float share = kDiffusedShare) {
  const std::size_t count = PixelCount(picture);
  PixelConverter convert(picture);
  if (dither == Dither::None) {
    // A pixel's entry depends on its colour alone, so recent answers are
    // kept in a table indexed by a hash of the colour.
    constexpr std::size_t kRemembered = 16384;
    std::vector<std::uint32_t> seen(kRemembered, 0xFFFFFFFFu);
    std::vector<std::uint8_t> answer(kRemembered, 0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t packed = PackRgb(&picture.pixels[i * 3]);
      const std::size_t slot = ((packed * 2654435761u) >> 18) & (kRemembered - 1);
      if (seen[slot] != packed) {
        seen[slot] = packed;
        answer[slot] = static_cast<std::uint8_t>(search.Nearest(convert(i)));
      }
      indices[i] = answer[slot];
    }
    return;
  }
  Work low = palette[0], high = palette[0];
  for (const Work& c : palette) {
    for (int i = 0; i < 6; ++i) {
      low.v[i] = std::min(low.v[i], c.v[i]);
      high.v[i] = std::max(high.v[i], c.v[i]);
    }
  }
  Diffuse(picture.width, picture.height, convert, indices, [&](int, int, Work target, Work& error) {
    for (int i = 0; i < 6; ++i) target.v[i] = std::clamp(target.v[i], low.v[i], high.v[i]);
    const int k = search.Nearest(target);
    error = Scale(Sub(target, palette[static_cast<std::size_t>(k)]), share);
    return k;
  });
}

// Gives the result the picture's size and an index for every pixel; returns
// the number of pixels (none: the result stays empty).
template <class Result>
std::size_t SizeResult(const RgbPicture& picture, Result& result) {
  const std::size_t count = PixelCount(picture);
  if (count == 0) return 0;
  result.width = picture.width;
  result.height = picture.height;
  result.indices.assign(count, 0);
  return count;
}

}  // namespace

ScreenRules RulesOfScreen(LogoSlot slot, const BootScreen& screen) {
  const bool post = slot == LogoSlot::Post;
  return {post ? screen.postWhite : screen.fullScreenWhite,
          (post ? screen.postSix : screen.fullScreenSix) == ColourSix::ShowsEntryFour};
}

namespace {

// The clustering of `bins` into the entries the rules leave, and every pixel
// mapped. With `fixedWhite`, white is one of the entries from the start,
// kept at index 15, and the others are chosen around it; without, the
// entries are chosen freely and white, where the screen forces it, added.
IndexedPicture QuantizeBins(const RgbPicture& picture, const std::vector<Bin>& bins, Dither dither, ScreenRules rules,
                            bool fixedWhite) {
  IndexedPicture result;
  SizeResult(picture, result);
  ScreenRules stored = rules;
  if (fixedWhite) stored.whiteFifteen = true;
  const std::vector<Grid6> fixed = fixedWhite ? std::vector<Grid6>{kWhiteGrid6} : std::vector<Grid6>{};
  std::vector<Work> fixedWork;
  for (const Grid6& entry : fixed) fixedWork.push_back(WorkOf(entry));
  std::vector<Work> centres = MedianCut(bins, FreeColours(stored));
  KMeans(bins, centres, 24, fixedWork);
  std::vector<Grid6> entries = SettleOnGrid(bins, centres, 12, fixed);
  entries.insert(entries.end(), fixed.begin(), fixed.end());
  // White costs a forcing screen no entry: pixels may take it besides the rest.
  if (stored.whiteFifteen && std::find(entries.begin(), entries.end(), kWhiteGrid6) == entries.end()) {
    entries.push_back(kWhiteGrid6);
  }
  std::vector<Work> palette;
  for (const Grid6& entry : entries) palette.push_back(WorkOf(entry));
  MapPixels(picture, palette, NearestSearch(palette), dither, result.indices);
  StorePalette(entries, stored, result);
  return result;
}

// The mean OKLab distance between the picture and the result as shown.
double MeanOkLabError(const RgbPicture& picture, const IndexedPicture& result) {
  OkLab shown[kColours];
  for (int k = 0; k < kColours; ++k) shown[k] = OkLabFromSrgb(result.palette[k]);
  std::unordered_map<std::uint32_t, OkLab> seen;
  double sum = 0;
  const std::size_t count = result.indices.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t packed = PackRgb(&picture.pixels[i * 3]);
    auto found = seen.find(packed);
    if (found == seen.end()) found = seen.emplace(packed, OkLabFromSrgb(UnpackRgb(packed))).first;
    sum += Distance(found->second, shown[result.indices[i]]);
  }
  return count == 0 ? 0 : sum / static_cast<double>(count);
}

// `result` made to keep `rules`: index 15 white where the screen forces it,
// index 3 repeating index 1 where the screen shows it so; every pixel whose
// index the screen would show otherwise takes the allowed entry nearest its
// colour in OKLab (which is never further than what the screen showed).
IndexedPicture ObeyRules(const RgbPicture& picture, IndexedPicture result, ScreenRules rules) {
  const RgbColor white = Shown(kWhiteGrid6);
  const RgbColor& fifteen = result.palette[kPostLogoWhiteIndex];
  const bool whiteBefore = fifteen.red == white.red && fifteen.green == white.green && fifteen.blue == white.blue;
  bool moved[kColours] = {};
  if (rules.whiteFifteen) {
    moved[kPostLogoWhiteIndex] = !whiteBefore;
    result.palette[kPostLogoWhiteIndex] = white;
  }
  if (rules.sixShowsFour) {
    moved[kFullScreenBorrowingIndex] = true;
    result.palette[kFullScreenBorrowingIndex] = result.palette[kFullScreenLentIndex];
  }
  OkLab shown[kColours];
  for (int k = 0; k < kColours; ++k) shown[k] = OkLabFromSrgb(result.palette[k]);
  for (std::size_t i = 0; i < result.indices.size(); ++i) {
    if (!moved[result.indices[i]]) continue;
    const OkLab colour = OkLabFromSrgb(picture.pixels[i * 3], picture.pixels[i * 3 + 1], picture.pixels[i * 3 + 2]);
    int nearest = kFullScreenLentIndex;
    for (int k = 0; k < kColours; ++k) {
      if (rules.sixShowsFour && k == kFullScreenBorrowingIndex) continue;
      if (Distance(colour, shown[k]) < Distance(colour, shown[nearest])) nearest = k;
    }
    result.indices[i] = static_cast<std::uint8_t>(nearest);
  }
  return result;
}

}  // namespace

IndexedPicture QuantizeEpa2(const RgbPicture& picture, Dither dither) {
  return QuantizeEpa2(picture, dither, RulesOfScreen(SlotForSize(picture.width, picture.height), BootScreen{}));
}

IndexedPicture QuantizeEpa2(const RgbPicture& picture, Dither dither, ScreenRules rules) {
  IndexedPicture result;
  const std::size_t count = SizeResult(picture, result);
  if (count == 0) return result;

  const std::vector<std::uint32_t> few = FewColours(picture, count);
  if (!few.empty() && QuantizeFewColours(picture, count, few, rules, result)) return result;

  // Bins of 8 x 8 x 8 values keep the clustering fast whatever the picture.
  // One whose colours fill only a few of them gets a bin per colour instead,
  // when there are not too many, so that close shades are not lumped together.
  std::vector<Bin> bins = CoarseBins(picture, count);
  if (bins.size() < 256) {
    std::vector<Bin> exact = ExactBins(picture, count, bins);
    if (exact.size() <= 16384) bins.swap(exact);
  }

  // Index 15 may be white on any screen, and is on those that force it.
  // The entries can be chosen knowing that the white is there (none spent
  // on a near-white), or freely with white added after; which of the two
  // draws a picture better depends on the picture, so both are made and the
  // one nearer the picture in OKLab is kept.
  IndexedPicture best = QuantizeBins(picture, bins, dither, rules, true);
  double bestError = MeanOkLabError(picture, best);
  auto consider = [&](IndexedPicture candidate) {
    const double error = MeanOkLabError(picture, candidate);
    if (error < bestError) {
      best = std::move(candidate);
      bestError = error;
    }
  };
  consider(QuantizeBins(picture, bins, dither, rules, false));
  // On a screen whose rules differ from those its size suggests, the logo
  // made for the usual screen, with the pixels it would have shown wrongly
  // moved to the entries nearest them, is a candidate too: this screen is
  // never drawn worse than that logo would be drawn on it.
  const ScreenRules usual = RulesOfScreen(SlotForSize(picture.width, picture.height), BootScreen{});
  if (usual.whiteFifteen != rules.whiteFifteen || usual.sixShowsFour != rules.sixShowsFour) {
    consider(ObeyRules(picture, QuantizeEpa2(picture, dither, usual), rules));
  }
  return best;
}

Indexed256 Quantize256(const RgbPicture& picture, Dither dither) {
  Indexed256 result;
  const std::size_t count = SizeResult(picture, result);
  if (count == 0) return result;

  // At most 256 colours: each takes its own grid colour, shared only where
  // two share it, and nothing is dithered (as QuantizeFewColours does).
  {
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    std::vector<Grid6> entries;
    bool few = true;
    for (std::size_t i = 0; i < count && few; ++i) {
      const std::uint32_t packed = PackRgb(&picture.pixels[i * 3]);
      auto found = seen.find(packed);
      if (found == seen.end()) {
        const Grid6 grid = NearestGrid6(UnpackRgb(packed));
        auto same = std::find(entries.begin(), entries.end(), grid);
        if (same == entries.end()) {
          if (entries.size() == 256) {
            few = false;
            break;
          }
          entries.push_back(grid);
          same = entries.end() - 1;
        }
        found = seen.emplace(packed, static_cast<std::uint8_t>(same - entries.begin())).first;
      }
      result.indices[i] = found->second;
    }
    if (few) {
      for (const Grid6& entry : entries) result.levels.push_back(Levels(entry));
      return result;
    }
  }

  // A bin for every distinct colour where there are not too many (drawings,
  // logos, anything smooth but not noisy): with 256 entries, close shades get
  // entries of their own. Else bins of 8 x 8 x 8 values.
  std::vector<Bin> bins = DistinctBins(picture, count, 32768);
  if (bins.empty()) bins = CoarseBins(picture, count);
  std::vector<Work> centres = MedianCut(bins, 256);
  KMeans(bins, centres, 16);
  const std::vector<Grid6> entries = SettleOnGrid(bins, centres, 8);

  std::vector<Work> palette;
  for (const Grid6& entry : entries) {
    palette.push_back(WorkOf(entry));
    result.levels.push_back(Levels(entry));
  }
  MapPixels(picture, palette, NearestAny(palette), dither, result.indices, kDiffusedShare256);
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

  // The boot screen shows each grid index in the EGA colour of its EPA colour
  // number, not in the standard colour the palette names (grey 128 shows as
  // 85, olive as brown). Every choice below is measured against what the
  // screen shows.
  Work shown[kColours];
  for (int k = 0; k < kColours; ++k) shown[k] = WorkFromSrgb(EgaPalette[MapColorIndex(static_cast<unsigned>(k))]);
  std::uint32_t standardPacked[kColours];
  for (int k = 0; k < kColours; ++k) standardPacked[k] = PackRgb(DefaultPalette[k]);

  // A pixel exactly in a standard colour was drawn for that grid index (it is
  // all a bitmap in the standard colours holds): it stands for the colour the
  // screen shows for the index, and keeps the index wherever its cell's pair
  // has it, so a picture that already keeps the two-colour rule comes out as
  // it went in. At most 136 x 126 pixels: their colours are worked out once
  // and kept.
  constexpr std::int8_t kNoStandardColour = -1;
  std::vector<std::int8_t> standardIndex(count, kNoStandardColour);
  std::vector<Work> colours(count);
  PixelConverter convert(picture);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t packed = PackRgb(&picture.pixels[i * 3]);
    int k = 0;
    while (k < kColours && standardPacked[k] != packed) ++k;
    if (k < kColours) {
      standardIndex[i] = static_cast<std::int8_t>(k);
      colours[i] = shown[k];
    } else {
      colours[i] = convert(i);
    }
  }

  // A cell cut by the right or bottom edge is fitted like a whole one.
  const int across = (width + kEpa1CellWidth - 1) / kEpa1CellWidth;
  const int down = (height + kEpa1CellHeight - 1) / kEpa1CellHeight;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs(static_cast<std::size_t>(across) *
                                                           static_cast<std::size_t>(down));
  std::vector<float> distance;  // each pixel of the cell to each grid index's shown colour
  std::vector<Work> cell;
  for (int row = 0; row < down; ++row) {
    for (int column = 0; column < across; ++column) {
      const int x0 = column * kEpa1CellWidth, y0 = row * kEpa1CellHeight;
      const int x1 = std::min(width, x0 + kEpa1CellWidth), y1 = std::min(height, y0 + kEpa1CellHeight);
      cell.clear();
      distance.clear();
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const Work& c = colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
          cell.push_back(c);
          for (int k = 0; k < kColours; ++k) distance.push_back(DistanceSquared(c, shown[k]));
        }
      }
      // The least error with each pixel on the nearer colour of the pair.
      // Pairs that tie (their second colour serving no pixel) are told apart,
      // for diffusion, by how near the pixels lie to the line between the
      // two colours, which holds the mixes diffusion can make of them.
      double bestCost = -1, bestLine = 0;
      int bestBackground = 0, bestForeground = 0;
      for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < kColours; ++foreground) {
          double cost = 0;
          for (std::size_t p = 0; p < cell.size(); ++p) {
            const float* d = &distance[p * kColours];
            cost += std::min(d[background], d[foreground]);
          }
          // Sums that differ only by rounding (as with x87 arithmetic) tie.
          const double slack = 1e-6 * std::max(cost, bestCost) + 1e-12;
          const bool first = bestCost < 0;
          if (!first && cost > bestCost + slack) continue;
          const bool better = first || cost < bestCost - slack;
          double line = 0;
          if (dither == Dither::Diffusion) {
            const Work from = shown[background];
            const Work along = Sub(shown[foreground], from);
            const float length = Dot(along, along);
            for (const Work& c : cell) {
              const float t = length > 0 ? std::clamp(Dot(Sub(c, from), along) / length, 0.0f, 1.0f) : 0.0f;
              line += DistanceSquared(c, Add(from, Scale(along, t)));
            }
          }
          if (better || line < bestLine - 1e-6 * bestLine - 1e-12) {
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

  // The standard colour pixel `at` keeps, or -1 when its cell's pair does not
  // hold its colour (or it has none): such a pixel takes whichever of the
  // pair the screen shows nearer.
  auto kept = [&](std::size_t at, std::pair<std::uint8_t, std::uint8_t> pair) {
    const int k = standardIndex[at];
    return k == pair.first || k == pair.second ? k : -1;
  };

  if (dither == Dither::None) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto pair = pairAt(x, y);
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        const int own = kept(at, pair);
        if (own >= 0) {
          result.indices[at] = static_cast<std::uint8_t>(own);
          continue;
        }
        const bool fore = DistanceSquared(colours[at], shown[pair.second]) < DistanceSquared(colours[at], shown[pair.first]);
        result.indices[at] = fore ? pair.second : pair.first;
      }
    }
    return result;
  }

  // A pixel can only show its cell's two colours, so its wanted colour is
  // first brought onto the line between them. Only the error along that
  // line, which mixes of the pair can pay back, is passed on; the rest, which
  // no mix of the two can show, is dropped rather than spread. A pixel that
  // keeps its standard colour drops the error flowing into it as well: it is
  // drawn as it was meant, and error carried on through an area of such
  // pixels would only come out far from where it arose.
  auto choose = [&](int x, int y, const Work& target, Work& error) {
    const auto pair = pairAt(x, y);
    const int own =
        kept(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x), pair);
    if (own >= 0) {
      error = Work{};
      return own;
    }
    const Work from = shown[pair.first];
    const Work along = Sub(shown[pair.second], from);
    const float length = Dot(along, along);
    if (length <= 0) {
      error = Work{};
      return static_cast<int>(pair.first);
    }
    const float t = std::clamp(Dot(Sub(target, from), along) / length, 0.0f, 1.0f);
    const bool fore = t > 0.5f;
    error = Scale(along, fore ? t - 1.0f : t);
    return static_cast<int>(fore ? pair.second : pair.first);
  };
  Diffuse(width, height, [&](std::size_t at) { return colours[at]; }, result.indices, choose);
  return result;
}

}  // namespace vexillor::fit
