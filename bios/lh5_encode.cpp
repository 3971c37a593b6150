// Encoding -lh5- streams, built for size rather than speed: the firmware
// images they go into often have only a few dozen bytes to spare, and a
// stream no longer than the image's own leaves the most room. The whole
// input is parsed by cost with the statistics of the previous round, the
// codes are split into blocks where their statistics change, and that is
// repeated while the stream still gets shorter; small inputs get several such
// runs from different first guesses.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "bios/lh5.h"
#include "bios/lh5_format.h"

namespace vexillor::bios {
namespace {

using namespace lh5;

// ============================================================================
// Huffman code lengths and codes
// ============================================================================

// Optimal code lengths of at most `limit` bits. Unused symbols get 0; so does
// a symbol used alone, which the caller sends as a single-code table.
// Returns the number of symbols used.
int BuildLengths(const std::uint32_t* freq, int symbols, int limit, std::uint8_t* lengths) {
  std::fill_n(lengths, symbols, std::uint8_t{0});
  // Symbols by count, equal counts in symbol order (so the lengths, and the
  // stream, never depend on how a sort treats ties).
  std::array<std::uint64_t, kSymbols> keys{};
  int used = 0;
  for (int s = 0; s < symbols; ++s) {
    if (freq[s] != 0) keys[used++] = static_cast<std::uint64_t>(freq[s]) << 16 | static_cast<std::uint64_t>(s);
  }
  if (used < 2) return used;
  std::sort(keys.begin(), keys.begin() + used);
  std::array<std::uint16_t, kSymbols> order{};
  for (int k = 0; k < used; ++k) order[k] = static_cast<std::uint16_t>(keys[k] & 0xFFFF);

  // Huffman's merging with two queues: leaves in order, merged nodes in the
  // order they are made (which is also by weight).
  std::array<std::uint64_t, 2 * kSymbols> weight{};
  std::array<std::int16_t, 2 * kSymbols> parent{};
  for (int k = 0; k < used; ++k) weight[k] = freq[order[k]];
  int leaf = 0;
  int merged = used;
  int next = used;
  auto take = [&]() {
    if (leaf < used && (merged >= next || weight[leaf] <= weight[merged])) return leaf++;
    return merged++;
  };
  while (next < 2 * used - 1) {
    const int a = take();
    const int b = take();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<std::int16_t>(next);
    ++next;
  }
  std::array<std::uint8_t, 2 * kSymbols> depth{};
  depth[2 * used - 2] = 0;
  int deepest = 0;
  for (int node = 2 * used - 3; node >= 0; --node) {
    depth[node] = static_cast<std::uint8_t>(depth[parent[node]] + 1);
    if (node < used) deepest = std::max<int>(deepest, depth[node]);
  }
  while ((1 << limit) < used) ++limit;  // no prefix code fits more symbols
  if (deepest <= limit) {
    for (int k = 0; k < used; ++k) lengths[order[k]] = depth[k];
    return used;
  }

  // Too deep: package-merge gives the best lengths under the limit. Each
  // list is the leaves merged with the pairs of the list below; the first
  // 2n-2 items of the top list say how often each leaf is counted.
  struct Item {
    std::uint64_t weight;
    int first;  // leaf index (second < 0) or the two items packed
    int second;
  };
  std::vector<Item> pool;
  pool.reserve(static_cast<std::size_t>(used) * (limit + 1) * 2);
  std::vector<int> list;
  for (int k = 0; k < used; ++k) {
    pool.push_back({weight[k], k, -1});
    list.push_back(k);
  }
  for (int level = 1; level < limit; ++level) {
    std::vector<int> packages;
    for (std::size_t k = 0; k + 1 < list.size(); k += 2) {
      packages.push_back(static_cast<int>(pool.size()));
      pool.push_back({pool[list[k]].weight + pool[list[k + 1]].weight, list[k], list[k + 1]});
    }
    std::vector<int> mergedList;
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < static_cast<std::size_t>(used) || b < packages.size()) {
      if (b >= packages.size() || (a < static_cast<std::size_t>(used) && pool[a].weight <= pool[packages[b]].weight)) {
        mergedList.push_back(static_cast<int>(a++));
      } else {
        mergedList.push_back(packages[b++]);
      }
    }
    list.swap(mergedList);
  }
  std::vector<int> stack(list.begin(), list.begin() + (2 * used - 2));
  std::array<std::uint8_t, kSymbols> count{};
  while (!stack.empty()) {
    const Item item = pool[stack.back()];
    stack.pop_back();
    if (item.second < 0) {
      ++count[item.first];
    } else {
      stack.push_back(item.first);
      stack.push_back(item.second);
    }
  }
  for (int k = 0; k < used; ++k) lengths[order[k]] = count[k];
  return used;
}

// Canonical codes for the lengths, as the decoder assigns them.
void MakeCodes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes) {
  std::uint32_t count[kMaxCodeBits + 1] = {};
  for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
  count[0] = 0;
  std::uint32_t next[kMaxCodeBits + 2] = {};
  for (int l = 1; l <= kMaxCodeBits; ++l) next[l + 1] = (next[l] + count[l]) << 1;
  for (int s = 0; s < symbols; ++s) {
    codes[s] = lengths[s] != 0 ? static_cast<std::uint16_t>(next[lengths[s]]++) : 0;
  }
}

class BitWriter {
 public:
  void Put(int n, unsigned value) {
    if (n == 0) return;
    held_ = (held_ << n) | (value & ((1u << n) - 1));
    count_ += n;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(held_ >> count_));
    }
    bits_ += static_cast<std::uint64_t>(n);
  }
  std::uint64_t Bits() const { return bits_; }
  std::vector<std::uint8_t> Finish() {
    if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(held_ << (8 - count_)));
    count_ = 0;
    return std::move(out_);
  }
  void Reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  std::vector<std::uint8_t> out_;
  std::uint64_t held_ = 0;
  int count_ = 0;
  std::uint64_t bits_ = 0;
};

// ============================================================================
// Blocks: their tables and exact size
// ============================================================================

// One code of the parse: a literal (symbol < 256, distance 0) or a match
// (symbol 253 + length, distance 1..8192).
struct Code {
  std::uint16_t symbol;
  std::uint16_t distance;
};

struct Histogram {
  std::array<std::uint32_t, kSymbols> symbols{};
  std::array<std::uint32_t, kPositionClasses> positions{};

  void Add(const Code& c) {
    ++symbols[c.symbol];
    if (c.symbol >= 256) ++positions[PositionClass(c.distance)];
  }
  void Remove(const Code& c) {
    --symbols[c.symbol];
    if (c.symbol >= 256) --positions[PositionClass(c.distance)];
  }
};

// Bits a small table (code-length or position table) takes.
int SmallTableBits(const std::uint8_t* lengths, int count, int countBits, int skipAfter) {
  int bits = countBits;
  int i = 0;
  while (i < count) {
    const int l = lengths[i++];
    bits += l <= 6 ? 3 : l - 3;
    if (i == skipAfter) {
      bits += 2;
      while (i < 6 && i < count && lengths[i] == 0) ++i;
    }
  }
  return bits;
}

void WriteSmallTable(BitWriter& out, const std::uint8_t* lengths, int count, int single, int countBits, int skipAfter) {
  if (single >= 0) {
    out.Put(countBits, 0);
    out.Put(countBits, static_cast<unsigned>(single));
    return;
  }
  out.Put(countBits, static_cast<unsigned>(count));
  int i = 0;
  while (i < count) {
    const int l = lengths[i++];
    if (l <= 6) {
      out.Put(3, static_cast<unsigned>(l));
    } else {
      out.Put(l - 3, (1u << (l - 3)) - 2);
    }
    if (i == skipAfter) {
      int zeros = 0;
      while (i < 6 && i < count && lengths[i] == 0) {
        ++i;
        ++zeros;
      }
      out.Put(2, static_cast<unsigned>(zeros));
    }
  }
}

int TrimmedCount(const std::uint8_t* lengths, int symbols) {
  while (symbols > 0 && lengths[symbols - 1] == 0) --symbols;
  return symbols;
}

// One item of the literal/length table as sent: a code-length symbol and, for
// the runs of zeros, the value of the bits after it.
struct LengthItem {
  std::uint8_t symbol;
  std::uint16_t extra;
};

inline int RunExtraBits(int symbol) { return symbol == 1 ? 4 : symbol == 2 ? 9 : 0; }

// Everything a block sends besides its codes, and what the block costs.
struct BlockPlan {
  std::uint32_t codes = 0;
  std::array<std::uint8_t, kSymbols> symbolLength{};
  std::array<std::uint16_t, kSymbols> symbolCode{};
  int symbolCount = 0;
  int symbolSingle = -1;
  std::array<std::uint8_t, kPositionClasses> positionLength{};
  std::array<std::uint16_t, kPositionClasses> positionCode{};
  int positionCount = 0;
  int positionSingle = -1;
  std::array<std::uint8_t, kLengthSymbols> lengthLength{};
  std::array<std::uint16_t, kLengthSymbols> lengthCode{};
  int lengthCount = 0;
  int lengthSingle = -1;
  std::array<LengthItem, kSymbols> items{};
  int itemCount = 0;
  std::uint64_t bits = 0;
};

// Sends a run of `zeros` zero lengths (1..510) as the cheapest mix of the
// three run symbols for the given costs (bits of each symbol's code plus its
// extra bits); appends the items when `items` is given, returns the cost.
int EncodeZeroRun(int zeros, const int cost[3], LengthItem* items, int* itemCount) {
  // At most one long run is ever worth it (one covers up to 531), and it
  // needs at least 20; otherwise k medium runs (3..18 each) and singles.
  int best = std::numeric_limits<int>::max();
  int bestLong = 0;
  int bestMedium = 0;
  if (zeros >= 20) {
    best = cost[2];
    bestLong = 1;
  }
  for (int medium = 0; 3 * medium <= zeros; ++medium) {
    const int singles = std::max(0, zeros - 18 * medium);
    const int c = singles * cost[0] + medium * cost[1];
    if (c < best) {
      best = c;
      bestLong = 0;
      bestMedium = medium;
    }
    if (singles == 0) break;  // more medium runs only cost more
  }
  if (items != nullptr) {
    if (bestLong != 0) {
      items[(*itemCount)++] = {2, static_cast<std::uint16_t>(zeros - 20)};
    } else {
      int left = zeros;
      for (int k = 0; k < bestMedium; ++k) {
        // Fill each medium run up to 18, leaving at least 3 for the ones after it.
        const int rest = bestMedium - k - 1;
        const int take = std::min(18, left - 3 * rest);
        items[(*itemCount)++] = {1, static_cast<std::uint16_t>(take - 3)};
        left -= take;
      }
      for (; left > 0; --left) items[(*itemCount)++] = {0, 0};
    }
  }
  return best;
}

// The literal/length table as items, runs of zeros chosen for `costs`.
void MakeLengthItems(BlockPlan& plan, const int costs[3]) {
  const int n = plan.symbolCount;
  plan.itemCount = 0;
  int i = 0;
  while (i < n) {
    if (plan.symbolLength[i] != 0) {
      plan.items[plan.itemCount++] = {static_cast<std::uint8_t>(plan.symbolLength[i] + 2), 0};
      ++i;
      continue;
    }
    int zeros = 0;
    while (i < n && plan.symbolLength[i] == 0) {
      ++zeros;
      ++i;
    }
    EncodeZeroRun(zeros, costs, plan.items.data(), &plan.itemCount);
  }
}

// The code-length code for the items made; returns the bits of the
// code-length table and the literal/length table.
std::uint64_t MakeLengthCode(BlockPlan& plan) {
  std::uint32_t freq[kLengthSymbols] = {};
  for (int k = 0; k < plan.itemCount; ++k) ++freq[plan.items[k].symbol];
  const int used = BuildLengths(freq, kLengthSymbols, kMaxCodeBits, plan.lengthLength.data());
  std::uint64_t bits = kSymbolCountBits;
  if (used == 1) {
    // Every length the same (and no zeros): the code-length code is one
    // symbol and the literal/length table costs nothing past its count.
    plan.lengthSingle = plan.items[0].symbol;
    plan.lengthCount = 0;
    return bits + 2 * kLengthCountBits;
  }
  plan.lengthSingle = -1;
  plan.lengthCount = TrimmedCount(plan.lengthLength.data(), kLengthSymbols);
  bits += static_cast<std::uint64_t>(
      SmallTableBits(plan.lengthLength.data(), plan.lengthCount, kLengthCountBits, kLengthTableSkipAfter));
  for (int k = 0; k < plan.itemCount; ++k) {
    bits += static_cast<std::uint64_t>(plan.lengthLength[plan.items[k].symbol] + RunExtraBits(plan.items[k].symbol));
  }
  return bits;
}

// Fills in the literal/length table's items and the code-length code. The
// choice of run symbols and the code-length code depend on each other, so
// later rounds re-choose the runs with the code of the round before.
void PlanLengthTable(BlockPlan& plan, int kRounds) {
  int costs[3] = {3, 7, 13};  // first round: typical code lengths
  int bestCosts[3] = {3, 7, 13};
  std::uint64_t bestBits = std::numeric_limits<std::uint64_t>::max();
  int round = 0;
  int bestRound = 0;
  for (;; ++round) {
    MakeLengthItems(plan, costs);
    const std::uint64_t bits = MakeLengthCode(plan);
    if (bits < bestBits) {
      bestBits = bits;
      bestRound = round;
      std::memcpy(bestCosts, costs, sizeof costs);
    }
    if (plan.lengthSingle >= 0 || round + 1 == kRounds) break;
    // Symbols the code does not have yet are priced as if they joined it.
    for (int s = 0; s < 3; ++s) costs[s] = (plan.lengthLength[s] != 0 ? plan.lengthLength[s] : 7) + RunExtraBits(s);
  }
  if (bestRound != round) {  // an earlier round was better: make it again
    MakeLengthItems(plan, bestCosts);
    MakeLengthCode(plan);
  }
  plan.bits += bestBits;
}

// The tables for a block with these statistics, and its size in bits (the
// 16-bit count, the three tables and the codes with their extra bits): the
// literal/length code limited to `limit` bits, its table's runs of zeros
// chosen in `tableRounds` rounds.
void PlanBlock(const Histogram& h, BlockPlan& plan, int limit = kMaxCodeBits, int tableRounds = 3) {
  plan.codes = 0;
  for (std::uint32_t f : h.symbols) plan.codes += f;
  plan.bits = 16;

  const int usedSymbols = BuildLengths(h.symbols.data(), kSymbols, limit, plan.symbolLength.data());
  if (usedSymbols == 1) {
    // A block of one symbol: the code-length table says nothing, the
    // literal/length table names the symbol.
    plan.symbolSingle = 0;
    while (h.symbols[plan.symbolSingle] == 0) ++plan.symbolSingle;
    plan.symbolCount = 0;
    plan.lengthSingle = 0;
    plan.lengthCount = 0;
    plan.itemCount = 0;
    plan.bits += 2 * kLengthCountBits + 2 * kSymbolCountBits;
  } else {
    plan.symbolSingle = -1;
    plan.symbolCount = TrimmedCount(plan.symbolLength.data(), kSymbols);
    PlanLengthTable(plan, tableRounds);
    for (int s = 0; s < kSymbols; ++s) plan.bits += static_cast<std::uint64_t>(h.symbols[s]) * plan.symbolLength[s];
  }

  const int usedPositions =
      BuildLengths(h.positions.data(), kPositionClasses, kMaxCodeBits, plan.positionLength.data());
  if (usedPositions <= 1) {
    // No matches at all: any symbol will do, 0 is what the usual encoders send.
    plan.positionSingle = 0;
    while (usedPositions == 1 && h.positions[plan.positionSingle] == 0) ++plan.positionSingle;
    plan.positionCount = 0;
    plan.bits += 2 * kPositionCountBits;
  } else {
    plan.positionSingle = -1;
    plan.positionCount = TrimmedCount(plan.positionLength.data(), kPositionClasses);
    plan.bits += static_cast<std::uint64_t>(
        SmallTableBits(plan.positionLength.data(), plan.positionCount, kPositionCountBits, -1));
  }
  for (int j = 0; j < kPositionClasses; ++j) {
    plan.bits += static_cast<std::uint64_t>(h.positions[j]) * (plan.positionLength[j] + ExtraBits(j));
  }
}

// The size of a block, for comparing ways to split: the run symbols of its
// literal/length table are chosen once, which is close enough for that.
std::uint64_t BlockBits(const Histogram& h) {
  BlockPlan plan;
  PlanBlock(h, plan, kMaxCodeBits, 1);
  return plan.bits;
}

void WriteBlock(BitWriter& out, BlockPlan& plan, const Code* codes) {
  MakeCodes(plan.symbolLength.data(), kSymbols, plan.symbolCode.data());
  MakeCodes(plan.positionLength.data(), kPositionClasses, plan.positionCode.data());
  MakeCodes(plan.lengthLength.data(), kLengthSymbols, plan.lengthCode.data());

  out.Put(16, plan.codes);
  WriteSmallTable(out, plan.lengthLength.data(), plan.lengthCount, plan.lengthSingle, kLengthCountBits,
                  kLengthTableSkipAfter);
  if (plan.symbolSingle >= 0) {
    out.Put(kSymbolCountBits, 0);
    out.Put(kSymbolCountBits, static_cast<unsigned>(plan.symbolSingle));
  } else {
    out.Put(kSymbolCountBits, static_cast<unsigned>(plan.symbolCount));
    for (int k = 0; k < plan.itemCount; ++k) {
      const LengthItem item = plan.items[k];
      if (plan.lengthSingle < 0) out.Put(plan.lengthLength[item.symbol], plan.lengthCode[item.symbol]);
      out.Put(RunExtraBits(item.symbol), item.extra);
    }
  }
  WriteSmallTable(out, plan.positionLength.data(), plan.positionCount, plan.positionSingle, kPositionCountBits, -1);

  for (std::uint32_t k = 0; k < plan.codes; ++k) {
    const Code c = codes[k];
    out.Put(plan.symbolLength[c.symbol], plan.symbolCode[c.symbol]);
    if (c.symbol < 256) continue;
    const int j = PositionClass(c.distance);
    out.Put(plan.positionLength[j], plan.positionCode[j]);
    out.Put(ExtraBits(j), c.distance - 1u);
  }
}

// ============================================================================
// Finding matches
// ============================================================================

// How many bytes a and b have in common from `start` on, at most `limit`.
// Eight bytes a step where the byte order lets the first difference be
// found from the lowest set bit.
inline int CommonLength(const std::uint8_t* a, const std::uint8_t* b, int start, int limit) {
  int length = start;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (length + 8 <= limit) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) return length + (__builtin_ctzll(x ^ y) >> 3);
    length += 8;
  }
#endif
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

// A match candidate: the longest match found in one position class.
struct Match {
  std::uint16_t length;
  std::uint16_t distance;
};

// Binary trees of the suffixes in the window, one per hash of the first three
// bytes (the layout LZMA's finders made popular). Walking the tree from the
// newest suffix visits the suffixes closest in order to the current one,
// which are the longest matches; the walk rebuilds the tree with the current
// suffix as its root. For each position class it keeps the longest match
// seen, since a farther class can still be the cheaper one to send.
class MatchFinder {
 public:
  MatchFinder(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size), head_(std::size_t{1} << kHashBits, kNone), tree_(2 * kTreeSize, kNone) {}

  // Positions must come in order, each once. Returns the number of matches
  // written to `found` (at most one per class), longest first.
  int Find(std::uint32_t pos, Match* found) {
    const std::size_t available = size_ - pos;
    if (available < static_cast<std::size_t>(kMinMatch)) return 0;
    const int limit = static_cast<int>(std::min<std::size_t>(kMaxMatch, available));
    const std::uint8_t* current = data_ + pos;
    const std::uint32_t hash = ((current[0] | current[1] << 8 | current[2] << 16) * 2654435761u) >> (32 - kHashBits);
    std::uint32_t node = head_[hash];
    head_[hash] = pos;
    std::uint32_t* smaller = &tree_[2 * (pos & kTreeMask)];
    std::uint32_t* larger = smaller + 1;
    int smallerLength = 0;
    int largerLength = 0;
    int best[kPositionClasses] = {};
    std::uint16_t bestDistance[kPositionClasses] = {};
    for (int depth = kMaxDepth;; --depth) {
      if (node == kNone || pos - node > kWindow || depth == 0) {
        *smaller = *larger = kNone;
        break;
      }
      const std::uint8_t* candidate = data_ + node;
      const int length = CommonLength(candidate, current, std::min(smallerLength, largerLength), limit);
      std::uint32_t* pair = &tree_[2 * (node & kTreeMask)];
      if (length >= kMinMatch) {
        const std::uint32_t distance = pos - node;
        const int j = PositionClass(distance);
        if (length > best[j]) {
          best[j] = length;
          bestDistance[j] = static_cast<std::uint16_t>(distance);
        }
      }
      if (length == limit) {  // the old suffix is replaced by ours
        *smaller = pair[0];
        *larger = pair[1];
        break;
      }
      if (length >= kNiceLength) {  // good enough: the subtrees below are let go
        *smaller = *larger = kNone;
        break;
      }
      if (candidate[length] < current[length]) {
        *smaller = node;
        smaller = &pair[1];
        node = *smaller;
        smallerLength = length;
      } else {
        *larger = node;
        larger = &pair[0];
        node = *larger;
        largerLength = length;
      }
    }
    int count = 0;
    for (int j = 0; j < kPositionClasses; ++j) {
      if (best[j] >= kMinMatch) found[count++] = {static_cast<std::uint16_t>(best[j]), bestDistance[j]};
    }
    for (int k = 1; k < count; ++k) {  // a handful at most: insertion keeps equal lengths in class order
      const Match m = found[k];
      int at = k;
      for (; at > 0 && found[at - 1].length < m.length; --at) found[at] = found[at - 1];
      found[at] = m;
    }
    return count;
  }

 private:
  static constexpr int kHashBits = 16;
  static constexpr std::uint32_t kTreeSize = 2 * kWindow;  // more than the window, so no live node is reused
  static constexpr std::uint32_t kTreeMask = kTreeSize - 1;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // The walk stops after this many suffixes, or at a match this long: past
  // it the finer choices between matches are worth next to nothing, and in
  // pictures of long runs the walks would otherwise dominate the time.
  static constexpr int kMaxDepth = 256;
  static constexpr int kNiceLength = 200;

  const std::uint8_t* data_;
  std::size_t size_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> tree_;
};

// The matches of every position, found once and used by every parse.
struct MatchTable {
  std::vector<std::uint32_t> first;  // matches of position i: [first[i], first[i + 1])
  std::vector<Match> matches;
};

MatchTable FindAllMatches(const std::uint8_t* data, std::size_t size) {
  MatchTable table;
  table.first.resize(size + 1);
  table.matches.reserve(size);
  MatchFinder finder(data, size);
  Match found[kPositionClasses];
  for (std::size_t i = 0; i < size; ++i) {
    table.first[i] = static_cast<std::uint32_t>(table.matches.size());
    const int count = finder.Find(static_cast<std::uint32_t>(i), found);
    table.matches.insert(table.matches.end(), found, found + count);
  }
  table.first[size] = static_cast<std::uint32_t>(table.matches.size());
  return table;
}

// ============================================================================
// Parsing by cost
// ============================================================================

// Bits of each literal, length symbol and position class (extra bits
// included) under one block's codes.
struct CostModel {
  std::array<std::uint32_t, kSymbols> symbol{};
  std::array<std::uint32_t, kPositionClasses> position{};
};

// Costs are in sixteenths of a bit, so that estimates between whole bits
// still steer the parse.
constexpr std::uint32_t kScale = 16;

// A first guess before any codes exist: a literal costs `literal` bits, a
// length symbol `length` bits and a little more the longer the match, a
// position class `position` bits and its extra bits.
struct FirstGuess {
  std::uint32_t literal;
  std::uint32_t length;
  std::uint32_t position;
};

CostModel InitialModel(const FirstGuess& guess) {
  CostModel m;
  for (int s = 0; s < 256; ++s) m.symbol[s] = guess.literal * kScale;
  for (int s = 256; s < kSymbols; ++s) {
    const std::uint32_t length = static_cast<std::uint32_t>(s - 253);
    m.symbol[s] = (guess.length + static_cast<std::uint32_t>(std::min(BitLength(length - 2), 8))) * kScale;
  }
  for (int j = 0; j < kPositionClasses; ++j) {
    m.position[j] = (guess.position + static_cast<std::uint32_t>(ExtraBits(j))) * kScale;
  }
  return m;
}

// log2(v) in sixteenths for v >= 1, from integers alone: floating point
// could round differently from one compiler or library to the next, and the
// same input must give the same stream on every build.
std::uint32_t Log2Sixteenths(std::uint64_t v) {
  std::uint32_t whole = 0;
  while ((v >> whole) > 1) ++whole;
  // The mantissa in [1, 2) as a fraction of 2^30; squaring it doubles the
  // logarithm, so each square past 2 is one more bit of the fraction.
  std::uint64_t m = whole >= 30 ? v >> (whole - 30) : v << (30 - whole);
  std::uint32_t fraction = 0;
  for (int bit = 0; bit < 4; ++bit) {
    m = (m * m) >> 30;
    fraction <<= 1;
    if (m >= (std::uint64_t{1} << 31)) {
      fraction |= 1;
      m >>= 1;
    }
  }
  return whole * kScale + fraction;
}

// Costs from a block's statistics: the information of each symbol, log2 of
// the count of all over its own count. That follows the effect of one more or
// one less use better than the whole-bit code lengths do, which is what the
// next parse decides on. A symbol the block does not use is priced as if it
// came once more than never, plus a little for the table entry it would need.
CostModel ModelFromStatistics(const Histogram& h) {
  auto costs = [](const std::uint32_t* counts, int symbols, std::uint32_t* out, bool positions) {
    std::uint64_t total = 0;
    for (int s = 0; s < symbols; ++s) total += counts[s];
    const std::uint32_t all = Log2Sixteenths(std::max<std::uint64_t>(total, 1));
    for (int s = 0; s < symbols; ++s) {
      out[s] = counts[s] != 0 ? all - Log2Sixteenths(counts[s]) : all + 2 * kScale;
      if (positions) out[s] += static_cast<std::uint32_t>(ExtraBits(s)) * kScale;
    }
  };
  CostModel m;
  costs(h.symbols.data(), kSymbols, m.symbol.data(), false);
  costs(h.positions.data(), kPositionClasses, m.position.data(), true);
  return m;
}

// A stretch of the input and the costs that hold there.
struct Region {
  std::size_t start;
  CostModel model;
};

// Beyond this length at one position, the positions the match covers are not
// parsed from: in long runs every position has a full-length match and trying
// them all buys almost nothing.
constexpr int kCoverLength = kMaxMatch;

// The cheapest parse under the regions' costs (shortest path over the
// positions, each position reached by a literal or by a match of any length
// up to the longest found in each class).
std::vector<Code> Parse(const std::uint8_t* data, std::size_t size, const MatchTable& table,
                        const std::vector<Region>& regions) {
  constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> price(size + 1, kUnreached);
  std::vector<std::uint16_t> fromLength(size + 1, 0);
  std::vector<std::uint16_t> fromDistance(size + 1, 0);
  price[0] = 0;
  std::size_t region = 0;
  std::size_t coveredUntil = 0;
  for (std::size_t i = 0; i < size; ++i) {
    while (region + 1 < regions.size() && regions[region + 1].start <= i) ++region;
    const CostModel& m = regions[region].model;
    const std::uint64_t here = price[i];
    const std::uint64_t literal = here + m.symbol[data[i]];
    if (literal < price[i + 1]) {
      price[i + 1] = literal;
      fromLength[i + 1] = 1;
    }
    if (i < coveredUntil) continue;
    const Match* matches = table.matches.data() + table.first[i];
    const int count = static_cast<int>(table.first[i + 1] - table.first[i]);
    if (count == 0) continue;
    std::uint32_t cheapest = std::numeric_limits<std::uint32_t>::max();
    std::uint16_t distance = 0;
    int k = 0;
    for (int length = matches[0].length; length >= kMinMatch; --length) {
      while (k < count && matches[k].length >= length) {
        const std::uint32_t c = m.position[PositionClass(matches[k].distance)];
        if (c < cheapest) {
          cheapest = c;
          distance = matches[k].distance;
        }
        ++k;
      }
      const std::uint64_t total = here + m.symbol[253 + length] + cheapest;
      if (total < price[i + length]) {
        price[i + length] = total;
        fromLength[i + length] = static_cast<std::uint16_t>(length);
        fromDistance[i + length] = distance;
      }
    }
    if (matches[0].length >= kCoverLength) coveredUntil = i + matches[0].length;
  }

  std::vector<Code> codes;
  for (std::size_t i = size; i > 0;) {
    const int length = fromLength[i];
    if (length == 1) {
      codes.push_back({data[i - 1], 0});
    } else {
      codes.push_back({static_cast<std::uint16_t>(253 + length), fromDistance[i]});
    }
    i -= static_cast<std::size_t>(length);
  }
  std::reverse(codes.begin(), codes.end());
  return codes;
}

// ============================================================================
// Splitting into blocks
// ============================================================================

// Each block's own tables cost a few dozen bytes, so a split pays only where
// the statistics change enough. A range is cut in two at the point that makes
// the two halves cheapest (searched coarsely, then finer around the best
// point) when that beats keeping it whole, and the halves are tried again.
class BlockSplitter {
 public:
  explicit BlockSplitter(const std::vector<Code>& codes) : codes_(codes) {}

  // Block starts (indices into the codes), the first one 0.
  std::vector<std::size_t> Split() const {
    std::vector<std::size_t> starts;
    if (codes_.empty()) return starts;
    const Histogram whole = Range(0, codes_.size());
    SplitRange(0, codes_.size(), whole, BlockBits(whole), starts);
    return starts;
  }

 private:
  // Smaller blocks hardly ever pay for their tables.
  static constexpr std::size_t kMinBlock = 64;
  static constexpr std::size_t kProbes = 24;

  struct Cut {
    std::size_t at = 0;
    std::uint64_t bits = std::numeric_limits<std::uint64_t>::max();
    Histogram left;
  };

  Histogram Range(std::size_t begin, std::size_t end) const {
    Histogram h;
    for (std::size_t k = begin; k < end; ++k) h.Add(codes_[k]);
    return h;
  }

  static Histogram Rest(const Histogram& whole, const Histogram& part) {
    Histogram rest = whole;
    for (int s = 0; s < kSymbols; ++s) rest.symbols[s] -= part.symbols[s];
    for (int j = 0; j < kPositionClasses; ++j) rest.positions[j] -= part.positions[j];
    return rest;
  }

  // The cut in [low, high] that makes [begin, cut) and [cut, end) cheapest:
  // probes across the range, then finer ones around the best so far.
  Cut BestCut(std::size_t begin, std::size_t low, std::size_t high, const Histogram& whole) const {
    Cut best;
    while (true) {
      const std::size_t step = std::max<std::size_t>(1, (high - low) / kProbes);
      Histogram left = Range(begin, low);
      std::size_t at = low;
      for (std::size_t cut = low; cut <= high; cut += step) {
        for (; at < cut; ++at) left.Add(codes_[at]);
        const std::uint64_t bits = BlockBits(left) + BlockBits(Rest(whole, left));
        if (bits < best.bits) {
          best.bits = bits;
          best.at = cut;
          best.left = left;
        }
      }
      if (step == 1) return best;
      low = best.at > low + step ? best.at - step : low;
      high = std::min(high, best.at + step);
    }
  }

  // Appends the starts of the blocks [begin, end) is best cut into.
  void SplitRange(std::size_t begin, std::size_t end, const Histogram& whole, std::uint64_t wholeBits,
                  std::vector<std::size_t>& starts) const {
    const std::size_t size = end - begin;
    const bool mustSplit = size > kMaxBlockCodes;
    if (size < 2 * kMinBlock && !mustSplit) {
      starts.push_back(begin);
      return;
    }
    std::size_t low = begin + kMinBlock;
    std::size_t high = end - kMinBlock;
    if (mustSplit) {
      // Too many codes for one count: cut near the middle, so that the
      // pieces come out about equal (in noise every cut costs the same, and
      // a free choice would chip off small blocks one by one).
      low = begin + size / 2 - size / 8;
      high = begin + size / 2 + size / 8;
    }
    const Cut cut = BestCut(begin, low, high, whole);
    if (cut.bits >= wholeBits && !mustSplit) {
      starts.push_back(begin);
      return;
    }
    const Histogram right = Rest(whole, cut.left);
    SplitRange(begin, cut.at, cut.left, BlockBits(cut.left), starts);
    SplitRange(cut.at, end, right, BlockBits(right), starts);
  }

  const std::vector<Code>& codes_;
};

// The parse, its blocks and their plans: one candidate stream.
struct Candidate {
  std::vector<Code> codes;
  std::vector<std::size_t> starts;
  std::vector<BlockPlan> plans;
  std::uint64_t bits = std::numeric_limits<std::uint64_t>::max();
};

Histogram BlockHistogram(const Candidate& c, std::size_t block) {
  const std::size_t end = block + 1 < c.starts.size() ? c.starts[block + 1] : c.codes.size();
  Histogram h;
  for (std::size_t k = c.starts[block]; k < end; ++k) h.Add(c.codes[k]);
  return h;
}

void PlanBlocks(Candidate& c) {
  c.plans.assign(c.starts.size(), BlockPlan());
  c.bits = 0;
  for (std::size_t b = 0; b < c.starts.size(); ++b) {
    PlanBlock(BlockHistogram(c, b), c.plans[b]);
    c.bits += c.plans[b].bits;
  }
}

// The Huffman lengths of a plan are the best for the codes alone. A lower
// limit on the literal/length code can make its table cheaper by more than
// the codes lose (fewer distinct lengths, shorter runs of them), so each
// limit down from the longest code is tried and the cheapest plan kept.
void TightenPlans(Candidate& c) {
  c.bits = 0;
  for (std::size_t b = 0; b < c.starts.size(); ++b) {
    BlockPlan& plan = c.plans[b];
    if (plan.symbolSingle < 0) {
      const Histogram h = BlockHistogram(c, b);
      int used = 0;
      int longest = 0;
      for (int s = 0; s < kSymbols; ++s) {
        if (plan.symbolLength[s] == 0) continue;
        ++used;
        longest = std::max<int>(longest, plan.symbolLength[s]);
      }
      for (int limit = longest - 1; limit >= 1 && (1 << limit) >= used; --limit) {
        BlockPlan other;
        PlanBlock(h, other, limit);
        if (other.bits < plan.bits) plan = other;
      }
    }
    c.bits += plan.bits;
  }
}

// Input position where each block starts, for the next parse's regions.
std::vector<Region> RegionsFrom(const Candidate& c) {
  std::vector<Region> regions;
  std::size_t pos = 0;
  std::size_t block = 0;
  for (std::size_t k = 0; k < c.codes.size(); ++k) {
    if (block < c.starts.size() && c.starts[block] == k) {
      regions.push_back({pos, ModelFromStatistics(BlockHistogram(c, block))});
      ++block;
    }
    pos += c.codes[k].symbol < 256 ? 1 : static_cast<std::size_t>(c.codes[k].symbol - 253);
  }
  return regions;
}

// Rounds of parsing go on while they still gain: each parse is priced with
// the statistics of the one before, which moves the parse towards the codes
// it makes. They stop after two rounds that gain less than a thousandth.
constexpr int kMaxRounds = 12;
constexpr std::uint64_t kWorthwhileGain = 1000;

// Where the rounds end up depends on where they start, by a percent or so
// either way. Small inputs (the usual logos of a few KiB) are cheap to encode,
// so they get up to eight starts and keep the best stream; from 48 KiB on
// there is one. The first is the plain guess: literals of a byte.
constexpr FirstGuess kFirstGuesses[] = {{8, 3, 3}, {10, 3, 3}, {5, 2, 2}, {6, 3, 3},
                                        {9, 4, 4}, {7, 2, 4},  {8, 2, 2}, {8, 5, 3}};
constexpr std::size_t kStartsBudget = 48 * 1024;

// Rounds of parse, split and plan from one first guess; the best of them.
Candidate Rounds(const std::uint8_t* data, std::size_t size, const MatchTable& matches, const FirstGuess& guess) {
  std::vector<Region> regions{{0, InitialModel(guess)}};
  Candidate best;
  int idle = 0;
  for (int round = 0; round < kMaxRounds && idle < 2; ++round) {
    Candidate c;
    c.codes = Parse(data, size, matches, regions);
    c.starts = BlockSplitter(c.codes).Split();
    PlanBlocks(c);
    regions = RegionsFrom(c);
    if (c.bits < best.bits) {
      const bool small = best.bits - c.bits < best.bits / kWorthwhileGain;  // the first round is never small
      idle = small ? idle + 1 : 0;
      best = std::move(c);
    } else {
      ++idle;
    }
  }
  TightenPlans(best);
  return best;
}

// The stream of a planned candidate.
std::vector<std::uint8_t> WriteStream(Candidate& c) {
  BitWriter out;
  out.Reserve(static_cast<std::size_t>(c.bits / 8 + 1));
  for (std::size_t b = 0; b < c.starts.size(); ++b) WriteBlock(out, c.plans[b], c.codes.data() + c.starts[b]);
  assert(out.Bits() == c.bits);
  return out.Finish();
}

}  // namespace

std::vector<std::uint8_t> Lh5Encode(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const MatchTable matches = FindAllMatches(data, size);

  const std::size_t starts = std::min(std::size(kFirstGuesses), std::max<std::size_t>(1, kStartsBudget / size));
  Candidate best;
  for (std::size_t start = 0; start < starts; ++start) {
    Candidate c = Rounds(data, size, matches, kFirstGuesses[start]);
    if (c.bits < best.bits) best = std::move(c);
  }
  return WriteStream(best);
}

}  // namespace vexillor::bios
