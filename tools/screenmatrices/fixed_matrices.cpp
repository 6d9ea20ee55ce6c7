#include "tools/screenmatrices/fixed_matrices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <stdexcept>

#include "tools/screenmatrices/slots.h"
#include "tools/screenmatrices/stated.h"

namespace qvk::screenmatrices {
namespace {

int Wrap(int v, int side) { return ((v % side) + side) % side; }

struct Vec {
  int x = 0, y = 0;
};

// The stated figures of each matrix.
struct Figures {
  Distribution distribution;
  int smallestCount = 0;
  int count255 = 0;
  double mean = 0;  // 0 when none is stated
};
Figures FiguresOf(const StatedFigures& stated) {
  return {{stated.below, stated.smallest, stated.largest},
          stated.smallestCount,
          stated.count255,
          stated.mean};
}
const std::array<Figures, 3> kFigures40 = {FiguresOf(kStated40[0]), FiguresOf(kStated40[1]),
                                           FiguresOf(kStated40[2])};
const std::array<Figures, 3> kFigures60 = {FiguresOf(kStated60[0]), FiguresOf(kStated60[1]),
                                           FiguresOf(kStated60[2])};

// Which thresholds a position may hold, from the rows-and-columns rules:
// a value below `low` only where the position's parity allows it, above `high`
// likewise. Parity 0 even, 1 odd, -1 no rule.
struct ParityRule {
  int lowBelow = 0, lowRowParity = -1, lowColumnParity = -1;  // values < lowBelow need these
  int highAbove = 255, highRowParity = -1, highColumnParity = -1;
};
struct Range {
  int lo = 0, hi = 255;
};
Range Allowed(const std::vector<ParityRule>& rules, int x, int y) {
  Range range;
  for (const ParityRule& rule : rules) {
    const bool low_ok = (rule.lowRowParity < 0 || y % 2 == rule.lowRowParity) &&
                        (rule.lowColumnParity < 0 || x % 2 == rule.lowColumnParity);
    const bool high_ok = (rule.highRowParity < 0 || y % 2 == rule.highRowParity) &&
                         (rule.highColumnParity < 0 || x % 2 == rule.highColumnParity);
    if (!low_ok) range.lo = std::max(range.lo, rule.lowBelow);
    if (!high_ok) range.hi = std::min(range.hi, rule.highAbove);
  }
  return range;
}

// 40 x 40: below 9 even rows, above 228 odd rows; below 27 even columns,
// above 187 odd columns (index 0); below 26 odd rows, above 186 even rows
// (index 1); the mirror of index 0's (index 2).
const std::array<std::vector<ParityRule>, 3> kParity40 = {{
    {{9, 0, -1, 228, 1, -1}, {27, -1, 0, 187, -1, 1}},
    {{26, 1, -1, 186, 0, -1}},
    {{9, -1, 0, 228, -1, 1}, {27, 0, -1, 187, 1, -1}},
}};
// 60 x 60: index 0 even rows 1..255, odd rows 9..227, even columns 1..227,
// odd columns 9..255; index 1 even rows 9..254, odd rows 1..227, even columns
// 1..254, odd columns 9..227; index 2 even rows 1..227, odd rows 9..254, even
// columns 1..254, odd columns 9..227.
const std::array<std::vector<ParityRule>, 3> kParity60 = {{
    {{9, 0, -1, 227, 0, -1}, {9, -1, 0, 227, -1, 1}},
    {{9, 1, -1, 227, 0, -1}, {9, -1, 0, 227, -1, 0}},
    {{9, 0, -1, 227, 1, -1}, {9, -1, 0, 227, -1, 0}},
}};

int FromFirstRows40(int index, int x, int y) { return kFirstRows40[index][y][x]; }
int FromFirstRows60(int index, int x, int y) { return kFirstRows60[index][y][x]; }

// An entry that the given rows name is fixed: rows 0 and 1 of its own
// matrix, and for index 0 columns 0 and 1, which index 2's given rows name
// within the mirror's changes (kept in the entry's range).
void FixGiven(Slot& slot, int index, int x, int y, int (*first_rows)(int, int, int)) {
  if (y < 2) {
    slot.fixed = true;
    slot.value = first_rows(index, x, y);
  } else if (index == 0 && x < 2) {
    slot.fixed = true;
    slot.value = std::clamp(first_rows(2, y, x), slot.lo, slot.hi);
  }
}

Square Transposed(const Square& m) {
  Square t{m.side, std::vector<int>(m.entries.size())};
  for (int y = 0; y < m.side; ++y)
    for (int x = 0; x < m.side; ++x) t.At(x, y) = m.At(y, x);
  return t;
}

// ---------------------------------------------------------------- 40 x 40

constexpr int kSide40 = 40;
constexpr Vec kOrbitStep40 = {12, 4};
constexpr int kDomainRows40 = 4;
constexpr int kOrbits40 = kSide40 * kDomainRows40;
constexpr Vec kLatticeU40 = {-4, 2}, kLatticeV40 = {2, 4};
constexpr int kCopySpread40 = 2;

struct Orbit40 {
  int id = 0;    // domain row * 40 + domain column
  int copy = 0;  // how many orbit steps from the domain
};
Orbit40 OrbitOf40(int x, int y) {
  const int copy = y / kDomainRows40;
  return {(y % kDomainRows40) * kSide40 + Wrap(x - kOrbitStep40.x * copy, kSide40), copy};
}
Vec OrbitPosition40(int id) { return {id % kSide40, id / kSide40}; }

// The dot a position belongs to: the nearest lattice point (ties go to the
// offset that is smallest in row, then column), and the offset from it.
struct DotPlace {
  Vec centre;
  Vec offset;
};
DotPlace NearestDot(Vec p, Vec origin, Vec u, Vec v) {
  const int det = u.x * v.y - u.y * v.x;
  const double dx = p.x - origin.x, dy = p.y - origin.y;
  const double a = (dx * v.y - dy * v.x) / det, b = (u.x * dy - u.y * dx) / det;
  DotPlace best{};
  int best_distance = std::numeric_limits<int>::max();
  for (int i = static_cast<int>(std::floor(a)) - 1; i <= static_cast<int>(std::floor(a)) + 2; ++i) {
    for (int j = static_cast<int>(std::floor(b)) - 1; j <= static_cast<int>(std::floor(b)) + 2;
         ++j) {
      const Vec c = {origin.x + i * u.x + j * v.x, origin.y + i * u.y + j * v.y};
      const Vec o = {p.x - c.x, p.y - c.y};
      const int d = o.x * o.x + o.y * o.y;
      if (d < best_distance ||
          (d == best_distance &&
           (o.y < best.offset.y || (o.y == best.offset.y && o.x < best.offset.x)))) {
        best_distance = d;
        best = {c, o};
      }
    }
  }
  return best;
}

// Orbits of index `index` whose threshold the given rows (and for index 0
// the mirror's given rows) name.
std::vector<int> KnownOrbits40(int index) {
  std::vector<int> known(kOrbits40, -1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < kSide40; ++x) known[OrbitOf40(x, y).id] = FromFirstRows40(index, x, y);
  if (index == 0) {
    // Index 2 is index 0 mirrored: its row r names index 0's column r.
    for (int column = 0; column < 2; ++column)
      for (int y = 0; y < kSide40; ++y) {
        const int id = OrbitOf40(column, y).id;
        if (known[id] < 0) known[id] = FromFirstRows40(2, y, column);
      }
  }
  return known;
}

// The 160 quantiles of the distribution that the known thresholds leave
// unclaimed: known and quantiles are matched in order at least total distance.
std::vector<int> UnclaimedQuantiles(std::vector<int> known_values, const Distribution& distribution,
                                    int count) {
  std::sort(known_values.begin(), known_values.end());
  std::vector<int> quantiles(count);
  for (int j = 0; j < count; ++j) quantiles[j] = distribution.Quantile((j + 0.5) / count);
  const int k = static_cast<int>(known_values.size());
  constexpr long kNone = std::numeric_limits<long>::max() / 2;
  // cost[i][j]: the first i known matched within the first j quantiles.
  std::vector<std::vector<long>> cost(k + 1, std::vector<long>(count + 1, kNone));
  for (int j = 0; j <= count; ++j) cost[0][j] = 0;
  for (int i = 1; i <= k; ++i)
    for (int j = i; j <= count; ++j)
      cost[i][j] = std::min(cost[i][j - 1],
                            cost[i - 1][j - 1] + std::abs(known_values[i - 1] - quantiles[j - 1]));
  std::vector<bool> claimed(count, false);
  for (int i = k, j = count; i > 0; --j) {
    if (cost[i][j] == cost[i][j - 1]) continue;
    claimed[j - 1] = true;
    --i;
  }
  std::vector<int> left;
  for (int j = 0; j < count; ++j)
    if (!claimed[j]) left.push_back(quantiles[j]);
  return left;
}

// Thresholds of the 160 orbits of index 0 or 1.
std::vector<int> OrbitThresholds40(int index) {
  const Figures& figures = kFigures40[index];
  const Vec origin = index == 0 ? Vec{0, 0} : Vec{2, 1};  // a dot centre: the smallest threshold
  std::vector<int> value = KnownOrbits40(index);

  // The model of the dot growth: an offset's mean threshold where known, plus
  // its class's mean lead over that.
  std::vector<int> offset_of(kOrbits40), class_of(kOrbits40);
  std::map<std::pair<int, int>, int> offset_ids;
  for (int id = 0; id < kOrbits40; ++id) {
    const DotPlace place = NearestDot(OrbitPosition40(id), origin, kLatticeU40, kLatticeV40);
    offset_of[id] =
        offset_ids
            .try_emplace({place.offset.x, place.offset.y}, static_cast<int>(offset_ids.size()))
            .first->second;
    class_of[id] = OrbitOf40(Wrap(place.centre.x, kSide40), Wrap(place.centre.y, kSide40)).id;
  }
  std::map<int, std::pair<double, int>> offset_sum, class_sum;
  for (int id = 0; id < kOrbits40; ++id) {
    if (value[id] < 0) continue;
    auto& s = offset_sum[offset_of[id]];
    s.first += value[id];
    s.second += 1;
  }
  auto offset_mean = [&](int id) {
    const auto it = offset_sum.find(offset_of[id]);
    if (it == offset_sum.end())
      throw std::runtime_error("a dot offset without any known threshold");
    return it->second.first / it->second.second;
  };
  for (int id = 0; id < kOrbits40; ++id) {
    if (value[id] < 0) continue;
    auto& s = class_sum[class_of[id]];
    s.first += value[id] - offset_mean(id);
    s.second += 1;
  }
  std::vector<std::pair<double, int>> unknown;  // model threshold, orbit
  std::vector<int> known_values;
  for (int id = 0; id < kOrbits40; ++id) {
    if (value[id] >= 0) {
      known_values.push_back(value[id]);
      continue;
    }
    const auto it = class_sum.find(class_of[id]);
    const double lead = it == class_sum.end() ? 0 : it->second.first / it->second.second;
    unknown.push_back({offset_mean(id) + lead, id});
  }
  std::sort(unknown.begin(), unknown.end());
  const std::vector<int> left = UnclaimedQuantiles(known_values, figures.distribution, kOrbits40);
  if (left.size() != unknown.size())
    throw std::runtime_error("quantiles and unknown orbits differ in number");

  // In model order, each orbit takes the next unclaimed threshold its parity
  // allows; one that fits none takes the nearest it may hold.
  std::vector<bool> used(left.size(), false);
  for (const auto& [model, id] : unknown) {
    const Vec p = OrbitPosition40(id);
    Range range = Allowed(kParity40[index], p.x, p.y);
    range.lo = std::max(range.lo, figures.distribution.smallest + 1);
    range.hi = std::min(range.hi, figures.count255 > 0 ? 255 : 254);
    std::size_t pick = left.size();
    for (std::size_t j = 0; j < left.size(); ++j) {
      if (!used[j] && left[j] >= range.lo && left[j] <= range.hi) {
        pick = j;
        break;
      }
    }
    if (pick == left.size()) {
      for (std::size_t j = 0; j < left.size(); ++j)
        if (!used[j]) {
          pick = j;
          break;
        }
      value[id] = std::clamp(left[pick], range.lo, range.hi);
    } else {
      value[id] = left[pick];
    }
    used[pick] = true;
  }
  return value;
}

// Index 0 or 1: the orbits' thresholds spread over their ten copies.
Square Spread40(int index, const std::vector<int>& orbit_value) {
  const Figures& figures = kFigures40[index];
  std::vector<Slot> slots(kSide40 * kSide40);
  for (int y = 0; y < kSide40; ++y) {
    for (int x = 0; x < kSide40; ++x) {
      const Orbit40 orbit = OrbitOf40(x, y);
      const int base = orbit_value[orbit.id];
      Slot& slot = slots[y * kSide40 + x];
      slot.ref = base;
      slot.key = base + 0.9 * CopyOrder(orbit.copy) + 1e-6 * orbit.id;
      const Range range = Allowed(kParity40[index], x, y);
      if (base == figures.distribution.smallest || base == 255) {
        // The orbits of the smallest threshold and of 255 stay whole: ten
        // positions each, one orbit step apart.
        slot.lo = slot.hi = base;
      } else {
        slot.lo = std::max({base - kCopySpread40, range.lo, figures.distribution.smallest + 1});
        slot.hi = std::min({base + kCopySpread40, range.hi, 254});
      }
      FixGiven(slot, index, x, y, FromFirstRows40);
    }
  }
  Slots all(std::move(slots));
  all.TakeQuantiles(figures.distribution);
  all.Protect(255);
  all.MeetTable(figures.distribution, false);
  return Square{kSide40, all.Values()};
}

// Index 2 starts as index 0 mirrored across its main diagonal; its given
// rows are fixed; every other entry may move by `step` within its rules.
// With a pattern side, the copies of one pattern position move together.
Slots MirrorSlots(const Square& index0, const Figures& figures,
                  const std::vector<ParityRule>& parity, int step, int (*first_rows)(int, int, int),
                  int pattern_side) {
  const Square mirror = Transposed(index0);
  const int side = index0.side;
  std::vector<Slot> slots(static_cast<std::size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      Slot& slot = slots[y * side + x];
      const int ref = mirror.At(x, y);
      const Range range = Allowed(parity, x, y);
      slot.ref = ref;
      slot.lo = std::max({ref - step, range.lo, figures.distribution.smallest});
      slot.hi = std::min({ref + step, range.hi, figures.distribution.largest});
      slot.value = std::clamp(ref, slot.lo, slot.hi);
      if (pattern_side > 0) slot.group = (y % pattern_side) * pattern_side + x % pattern_side;
      if (y < 2) {
        slot.fixed = true;
        slot.value = first_rows(2, x, y);
      }
    }
  }
  return Slots(std::move(slots));
}

// The mirror's fractions meet the table by moving changed entries where
// they can, else any, and the changed count is settled again (no move of
// that crosses a breakpoint).
// The copies of one pattern position keep within this of one another.
void MeetTableAsMirror(Slots& all, const Distribution& distribution, int changed,
                       int copy_spread = 255) {
  if (all.MeetTable(distribution, true, copy_spread)) return;
  all.MeetTable(distribution, false, copy_spread);
  all.SetChangedCount(changed);
}

Square Mirror40(const Square& index0) {
  const Figures& figures = kFigures40[2];
  Slots all = MirrorSlots(index0, figures, kParity40[2], kMirrorStep40, FromFirstRows40, 0);
  all.Protect(figures.distribution.smallest);
  all.Protect(255);
  all.SetChangedCount(kMirrorChanged40);
  MeetTableAsMirror(all, figures.distribution, kMirrorChanged40);
  return Square{kSide40, all.Values()};
}

// ---------------------------------------------------------------- 60 x 60

constexpr int kSide60 = 60;
constexpr Vec kSuperCellStep60 = {6, -2};  // generates the pattern's ten super-cells
constexpr int kSuperCells60 = 10;
constexpr int kSuperCellSpread60 = 5;
constexpr int kCopySpread60 = 2;

// A pattern position as a template position (in rows 0 and 1) moved by m
// super-cell steps.
struct SuperCellPlace {
  Vec templatePosition;
  int superCell = 0;
};
SuperCellPlace SuperCellOf(int x, int y) {
  for (int m = 0; m < kSuperCells60; ++m) {
    const int ty = Wrap(y - kSuperCellStep60.y * m, kPattern60);
    if (ty < 2) return {{Wrap(x - kSuperCellStep60.x * m, kPattern60), ty}, m};
  }
  throw std::runtime_error("a pattern position outside every super-cell");
}

int MedianOfCopies(int a, int b, int c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Index 0 or 1 (index 0 also from the mirror's given rows): the 20 x 20 pattern.
Square Pattern60(int index) {
  const Figures& figures = kFigures60[index];
  auto given_row = [&](int x, int y) {
    return MedianOfCopies(FromFirstRows60(index, x, y), FromFirstRows60(index, x + 20, y),
                          FromFirstRows60(index, x + 40, y));
  };
  auto given_column = [&](int x, int y) {  // index 0's column x from index 2's row x
    return MedianOfCopies(FromFirstRows60(2, y, x), FromFirstRows60(2, y + 20, x),
                          FromFirstRows60(2, y + 40, x));
  };
  std::vector<Slot> slots(kPattern60 * kPattern60);
  for (int y = 0; y < kPattern60; ++y) {
    for (int x = 0; x < kPattern60; ++x) {
      const SuperCellPlace place = SuperCellOf(x, y);
      const int base = given_row(place.templatePosition.x, place.templatePosition.y);
      Slot& slot = slots[y * kPattern60 + x];
      const Range range = Allowed(kParity60[index], x, y);
      slot.ref = base;
      slot.key = base + 0.9 * CopyOrder(place.superCell) +
                 1e-6 * (place.templatePosition.y * kPattern60 + place.templatePosition.x);
      slot.lo = std::max({base - kSuperCellSpread60, range.lo, figures.distribution.smallest});
      slot.hi = std::min({base + kSuperCellSpread60, range.hi, figures.distribution.largest});
      if (y < 2) {
        slot.fixed = true;
        slot.value = base;
      } else if (index == 0 && x < 2) {
        slot.fixed = true;
        slot.value = std::clamp(given_column(x, y), std::max(range.lo, 1), std::min(range.hi, 255));
      }
    }
  }
  Slots all(std::move(slots));
  all.TakeQuantiles(figures.distribution);
  return Square{kPattern60, all.Values()};
}

constexpr int kDistinctValues60 = 239;
// How far beyond its range the entry that must hold the largest value may go.
constexpr int kReachSlack60 = 3;

// The counts of the smallest entry and of 255, the largest entry, the number
// of distinct values and the mean, in that order; `keep_changed` keeps the
// number of entries that differ from their ref.
void SettleCountsAndMean(Slots& all, const Figures& figures, int side, bool keep_changed) {
  all.SetCount(255, figures.count255);
  all.SetCount(figures.distribution.smallest, figures.smallestCount);
  all.Reach(figures.distribution.largest, kReachSlack60);
  all.Protect(255);
  all.Protect(figures.distribution.smallest);
  all.Protect(figures.distribution.largest);
  all.SetDistinct(kDistinctValues60, keep_changed);
  all.SetSum(std::lround(figures.mean * side * side), keep_changed);
}

// Each row and column class holds its stated largest entry (a position that
// the class's rules allow it rises to it); the value stays put after.
void ReachParityTops60(Slots& all, int index) {
  for (int c = 0; c < kParityClasses; ++c) {
    const int top = kParityRanges60[index][c].largest;
    auto in_class = [&](std::size_t i, int need_hi) {
      const int x = static_cast<int>(i) % kSide60, y = static_cast<int>(i) / kSide60;
      return InParityClass(static_cast<ParityClass>(c), x, y) &&
             Allowed(kParity60[index], x, y).hi >= need_hi;
    };
    bool held = false;
    for (std::size_t i = 0; i < all.all().size(); ++i)
      held = held || (in_class(i, 0) && all.all()[i].value == top);
    if (held) continue;
    all.ReachAmong(top, kReachSlack60, [&](std::size_t i) { return in_class(i, top); });
    all.Protect(top);
  }
}

// How far short of the stated mean difference between the pattern's copies
// a matrix may fall and still show it (0.7 at one decimal).
constexpr double kRepeatMeanSlack60 = 0.04;

// The copies of the pattern differ on average by at least `wanted` (the
// mean of |m(x, y) - m(x + 20, y)| and |m(x, y) - m(x, y + 20)|): entries
// move by one level, within their ranges, where that widens the differences
// to their four copies. True when something moved.
bool SpreadCopies60(Slots& all, double wanted) {
  auto& slots = all.all();
  auto copy_difference = [&](std::size_t i, int value) {
    const int x = static_cast<int>(i) % kSide60, y = static_cast<int>(i) / kSide60;
    int sum = 0;
    for (const Vec d :
         {Vec{kPattern60, 0}, Vec{-kPattern60, 0}, Vec{0, kPattern60}, Vec{0, -kPattern60}})
      sum +=
          std::abs(value - slots[Wrap(y + d.y, kSide60) * kSide60 + Wrap(x + d.x, kSide60)].value);
    return sum;
  };
  long total = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) total += copy_difference(i, slots[i].value);
  const double pairs = 4.0 * static_cast<double>(slots.size());  // each pair counted twice
  bool moved = false;
  int prefer = 1;
  for (std::size_t i : SpreadPermutation(slots.size(), 0xC0B1E5)) {
    if (static_cast<double>(total) / pairs >= wanted) break;
    for (const int step : {prefer, -prefer}) {
      const int gain =
          copy_difference(i, slots[i].value + step) - copy_difference(i, slots[i].value);
      if (gain <= 0 || !all.Nudge(i, step)) continue;
      total += 2 * gain;
      prefer = -step;
      moved = true;
      break;
    }
  }
  return moved;
}

Square Spread60(int index, const Square& pattern) {
  const Figures& figures = kFigures60[index];
  std::vector<Slot> slots(kSide60 * kSide60);
  for (int y = 0; y < kSide60; ++y) {
    for (int x = 0; x < kSide60; ++x) {
      const int base = pattern.At(x, y);
      const int copy = (y / kPattern60) * (kSide60 / kPattern60) + x / kPattern60;
      Slot& slot = slots[y * kSide60 + x];
      const Range range = Allowed(kParity60[index], x, y);
      slot.ref = base;
      slot.key =
          base + 0.9 * CopyOrder(copy) + 1e-6 * ((y % kPattern60) * kPattern60 + x % kPattern60);
      slot.lo = std::max({base - kCopySpread60, range.lo, figures.distribution.smallest});
      slot.hi = std::min({base + kCopySpread60, range.hi, figures.distribution.largest});
      FixGiven(slot, index, x, y, FromFirstRows60);
    }
  }
  Slots all(std::move(slots));
  all.TakeQuantiles(figures.distribution);
  ReachParityTops60(all, index);
  SettleCountsAndMean(all, figures, kSide60, false);
  if (SpreadCopies60(all, kRepeatMeanDifference60 - kRepeatMeanSlack60))
    all.SetSum(std::lround(figures.mean * kSide60 * kSide60), false);
  return Square{kSide60, all.Values()};
}

Square Mirror60(const Square& index0) {
  const Figures& figures = kFigures60[2];
  Slots all =
      MirrorSlots(index0, figures, kParity60[2], kMirrorStep60, FromFirstRows60, kPattern60);
  all.SetCount(figures.distribution.smallest, figures.smallestCount);
  all.Protect(figures.distribution.smallest);
  all.SetChangedCount(kMirrorChanged60);
  MeetTableAsMirror(all, figures.distribution, kMirrorChanged60, kRepeatLargestDifference60);
  SettleCountsAndMean(all, figures, kSide60, true);
  return Square{kSide60, all.Values()};
}

// ---------------------------------------------------------------- measures

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

long CountEqual(const Square& m, int value) {
  return std::count(m.entries.begin(), m.entries.end(), value);
}

double MeanShiftDifference(const Square& m, Vec shift) {
  double sum = 0;
  for (int y = 0; y < m.side; ++y)
    for (int x = 0; x < m.side; ++x) sum += std::abs(m.At(x, y) - m.At(x + shift.x, y + shift.y));
  return sum / m.entries.size();
}
int MaxShiftDifference(const Square& m, Vec shift) {
  int worst = 0;
  for (int y = 0; y < m.side; ++y)
    for (int x = 0; x < m.side; ++x)
      worst = std::max(worst, std::abs(m.At(x, y) - m.At(x + shift.x, y + shift.y)));
  return worst;
}

// Rules of the kind "every threshold below L lies on a row (column) of this
// parity": how many entries break them.
long ParityBreaks(const Square& m, const std::vector<ParityRule>& rules) {
  long breaks = 0;
  for (int y = 0; y < m.side; ++y)
    for (int x = 0; x < m.side; ++x) {
      const Range range = Allowed(rules, x, y);
      if (m.At(x, y) < range.lo || m.At(x, y) > range.hi) ++breaks;
    }
  return breaks;
}

int MirrorDifferences(const Square& m, const Square& index0, int& worst) {
  int changed = 0;
  worst = 0;
  for (int y = 0; y < m.side; ++y)
    for (int x = 0; x < m.side; ++x) {
      const int d = std::abs(m.At(x, y) - index0.At(y, x));
      changed += d != 0;
      worst = std::max(worst, d);
    }
  return changed;
}

struct Report {
  std::vector<std::string> lines;
  bool allMet = true;
  void Add(bool met, const std::string& line) {
    lines.push_back((met ? "met     " : "MISSED  ") + line);
    allMet = allMet && met;
  }
};

void MeasureCommon(Report& report, int index, const Square& m, const Figures& figures, int side,
                   int (*first_rows)(int, int, int), const std::vector<ParityRule>& parity) {
  const std::string name = "index " + std::to_string(index) + ": ";
  int row_misses = 0;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < side; ++x) row_misses += m.At(x, y) != first_rows(index, x, y);
  report.Add(row_misses == 0,
             name + Format("rows 0 and 1 as given (%g entries differ)", row_misses));
  const auto [lo, hi] = std::minmax_element(m.entries.begin(), m.entries.end());
  report.Add(*lo == figures.distribution.smallest && *hi == figures.distribution.largest,
             name + Format("smallest %g, largest %g", *lo, *hi));
  report.Add(CountEqual(m, 255) == figures.count255,
             name + Format("entries of 255: %g", CountEqual(m, 255)));
  report.Add(CountEqual(m, *lo) == figures.smallestCount,
             name + Format("positions of the smallest entry: %g (stated %g)", CountEqual(m, *lo),
                           figures.smallestCount));
  const double deviation = figures.distribution.Deviation(m.entries);
  const std::vector<int> misses = figures.distribution.Misses(m.entries);
  report.Add(misses.empty(),
             name + Format("distribution table: %g fractions off in their three decimals, "
                           "largest difference %.4f",
                           static_cast<double>(misses.size()), deviation));
  report.Add(ParityBreaks(m, parity) == 0,
             name + Format("row and column rules broken by %g entries", ParityBreaks(m, parity)));
  if (figures.mean > 0) {
    const double mean = std::accumulate(m.entries.begin(), m.entries.end(), 0.0) / m.entries.size();
    report.Add(std::abs(mean - figures.mean) <= kMeanTolerance60,
               name + Format("mean %.3f (stated %.2f)", mean, figures.mean));
  }
}

}  // namespace

int Square::At(int x, int y) const { return entries[Wrap(y, side) * side + Wrap(x, side)]; }
int& Square::At(int x, int y) { return entries[Wrap(y, side) * side + Wrap(x, side)]; }

double FrequencyMagnitude(const Square& m, int fx, int fy) {
  double re = 0, im = 0;
  const double mean = std::accumulate(m.entries.begin(), m.entries.end(), 0.0) / m.entries.size();
  for (int y = 0; y < m.side; ++y)
    for (int x = 0; x < m.side; ++x) {
      const double phase =
          2 * M_PI * (static_cast<double>(fx) * x + static_cast<double>(fy) * y) / m.side;
      re += (m.At(x, y) - mean) * std::cos(phase);
      im -= (m.At(x, y) - mean) * std::sin(phase);
    }
  return std::hypot(re, im);
}

std::array<Square, 3> BuildFixed40() {
  Square index0 = Spread40(0, OrbitThresholds40(0));
  Square index1 = Spread40(1, OrbitThresholds40(1));
  Square index2 = Mirror40(index0);
  return {index0, index1, index2};
}

std::array<Square, 3> BuildFixed60() {
  Square index0 = Spread60(0, Pattern60(0));
  Square index1 = Spread60(1, Pattern60(1));
  Square index2 = Mirror60(index0);
  return {index0, index1, index2};
}

std::vector<std::string> MeasureFixed40(const std::array<Square, 3>& m, bool& allMet) {
  Report report;
  for (int index = 0; index < 3; ++index)
    MeasureCommon(report, index, m[index], kFigures40[index], kSide40, FromFirstRows40,
                  kParity40[index]);
  for (int index = 0; index < 2; ++index) {
    // The smallest threshold's ten positions lie one orbit step apart.
    const int smallest = kFigures40[index].distribution.smallest;
    bool spaced = true;
    for (int y = 0; y < kSide40; ++y)
      for (int x = 0; x < kSide40; ++x)
        if (m[index].At(x, y) == smallest)
          spaced = spaced && m[index].At(x + kOrbitStep40.x, y + kOrbitStep40.y) == smallest;
    report.Add(spaced, "index " + std::to_string(index) +
                           ": the smallest entries lie 12 columns and 4 rows apart");
    report.Add(true, "index " + std::to_string(index) +
                         Format(": move by 12 columns and 4 rows: mean difference %.2f, largest %g",
                                MeanShiftDifference(m[index], kOrbitStep40),
                                MaxShiftDifference(m[index], kOrbitStep40)));
  }
  int worst = 0;
  const int changed = MirrorDifferences(m[2], m[0], worst);
  report.Add(
      changed == kMirrorChanged40 && worst <= kMirrorStep40,
      Format("index 2: %g entries differ from index 0's mirror, by at most %g", changed, worst));
  allMet = report.allMet;
  return report.lines;
}

std::vector<std::string> MeasureFixed60(const std::array<Square, 3>& m, bool& allMet) {
  Report report;
  for (int index = 0; index < 3; ++index) {
    MeasureCommon(report, index, m[index], kFigures60[index], kSide60, FromFirstRows60,
                  kParity60[index]);
    std::vector<int> distinct = m[index].entries;
    std::sort(distinct.begin(), distinct.end());
    const auto count = std::unique(distinct.begin(), distinct.end()) - distinct.begin();
    const std::string name = "index " + std::to_string(index) + ": ";
    for (int c = 0; c < kParityClasses; ++c) {
      int lo = 255, hi = 0;
      for (int y = 0; y < kSide60; ++y)
        for (int x = 0; x < kSide60; ++x)
          if (InParityClass(static_cast<ParityClass>(c), x, y))
            lo = std::min(lo, m[index].At(x, y)), hi = std::max(hi, m[index].At(x, y));
      const HeldRange stated = kParityRanges60[index][c];
      report.Add(lo == stated.smallest && hi == stated.largest,
                 name + Format("row or column class %g holds %g to %g", c, lo, hi));
    }
    report.Add(count == 238 || count == 239,
               name + Format("distinct values %g (stated 238 or 239)", static_cast<double>(count)));
    const double repeat_mean = (MeanShiftDifference(m[index], {kPattern60, 0}) +
                                MeanShiftDifference(m[index], {0, kPattern60})) /
                               2;
    const int repeat_max = std::max(MaxShiftDifference(m[index], {kPattern60, 0}),
                                    MaxShiftDifference(m[index], {0, kPattern60}));
    report.Add(
        std::lround(repeat_mean * 10) == std::lround(kRepeatMeanDifference60 * 10) &&
            repeat_max <= kRepeatLargestDifference60,
        name + Format("moved by 20 columns or rows: mean difference %.2f (stated 0.7), largest %g",
                      repeat_mean, repeat_max));
    const Vec superCell = index == 2 ? Vec{6, 2} : Vec{6, -2};
    const double super_cell_mean = MeanShiftDifference(m[index], superCell);
    report.Add(std::abs(super_cell_mean - 3) <= 1,
               name + Format("moved by one super-cell: mean difference %.2f (stated about 3)",
                             super_cell_mean));
    // The lattice's two fundamental frequencies: 6 cycles of (3, -1) and of (1, 3) per 60.
    // (index 2: the mirrored lattice's (3, 1) and (-1, 3)).
    const double along31 = FrequencyMagnitude(m[index], 18, index == 2 ? 6 : -6);
    const double along13 = FrequencyMagnitude(m[index], index == 2 ? -6 : 6, 18);
    const bool wanted = index == 1 ? along13 > along31 : along31 > along13;
    report.Add(
        index == 2 || wanted,
        name + Format(index == 2 ? "frequency magnitude along (3, 1) %.0f, along (-1, 3) %.0f"
                                 : "frequency magnitude along (3, -1) %.0f, along (1, 3) %.0f",
                      along31, along13));
  }
  int worst = 0;
  const int changed = MirrorDifferences(m[2], m[0], worst);
  report.Add(
      changed == kMirrorChanged60 && worst <= kMirrorStep60,
      Format("index 2: %g entries differ from index 0's mirror, by at most %g", changed, worst));
  allMet = report.allMet;
  return report.lines;
}

}  // namespace qvk::screenmatrices
