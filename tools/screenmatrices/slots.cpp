/*
 * Turns a table of cumulative fractions into integer thresholds, then corrects them by small moves
 * until exact counts, sums and shares hold. TakeQuantiles overwrites every free value, so it comes
 * before the corrections, which edit the shared slots in place. Most corrections walk the slots in
 * one fixed scattered order and stop once their figure is met; the counting ones report false if
 * they run out of moves, and what they moved by then stays moved. Fixed flags and protected values
 * carry the result of one step into the next, so the order of calls shapes the outcome.
 */
#include "tools/screenmatrices/slots.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace qvk::screenmatrices {

// Inverts the piecewise linear cumulative curve. With smallest 1 and 0.087 below 16, u = 0.0435 is
// halfway along the first segment: 1 + 0.5 * 15 = 8.5, which floors to 8.
int Distribution::Quantile(double u) const {
  // The cumulative fraction is linear between the points (smallest, 0),
  // (breakpoint, fraction) ..., (largest + 1, 1).
  std::array<double, 11> at{};
  std::array<double, 11> fraction{};
  at[0] = smallest;
  fraction[0] = 0;
  for (std::size_t i = 0; i < kBreakpoints.size(); ++i) {
    at[i + 1] = kBreakpoints[i];
    fraction[i + 1] = below[i];
  }
  // One past the largest, because flooring gives each integer v the span from v to v + 1; ending
  // at the largest itself would leave it no share.
  at[10] = largest + 1;
  fraction[10] = 1;
  for (std::size_t i = 1; i < at.size(); ++i) {
    // A segment without any share is passed over, which also keeps the division below from having
    // a zero divisor.
    if (u < fraction[i] && fraction[i] > fraction[i - 1]) {
      const double t =
          at[i - 1] + (u - fraction[i - 1]) / (fraction[i] - fraction[i - 1]) * (at[i] - at[i - 1]);
      return std::clamp(static_cast<int>(std::floor(t)), smallest, largest);
    }
  }
  return largest;
}

double Distribution::Deviation(const std::vector<int>& values) const {
  double worst = 0;
  for (std::size_t i = 0; i < kBreakpoints.size(); ++i) {
    const auto n =
        std::count_if(values.begin(), values.end(), [&](int v) { return v < kBreakpoints[i]; });
    worst = std::max(worst, std::abs(static_cast<double>(n) / values.size() - below[i]));
  }
  return worst;
}

// Stricter than a tolerance: each count must round to the stated figure. Of 1600 entries, 1379
// show 0.862 but 1378 do not.
std::vector<int> Distribution::Misses(const std::vector<int>& values) const {
  std::vector<int> misses;
  for (std::size_t i = 0; i < kBreakpoints.size(); ++i) {
    const auto n =
        std::count_if(values.begin(), values.end(), [&](int v) { return v < kBreakpoints[i]; });
    if (!ShowsFraction(n, static_cast<long>(values.size()), below[i]))
      misses.push_back(kBreakpoints[i]);
  }
  return misses;
}

std::vector<int> Slots::Values() const {
  std::vector<int> values;
  values.reserve(slots_.size());
  for (const Slot& slot : slots_) values.push_back(slot.value);
  return values;
}

void Slots::TakeQuantiles(const Distribution& distribution) {
  std::vector<std::size_t> order(slots_.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so slots with equal keys keep their index order and the result is the same on each
  // run.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return slots_[a].key < slots_[b].key; });
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    Slot& slot = slots_[order[rank]];
    // A fixed slot still uses up its rank, so the free slots around it get the quantiles of their
    // true place in the whole matrix.
    if (slot.fixed) continue;
    // The half puts u in the middle of the rank's share, strictly between 0 and 1.
    const int target = distribution.Quantile((rank + 0.5) / order.size());
    slot.value = std::clamp(target, slot.lo, slot.hi);
  }
}

bool Slots::IsProtected(int value) const {
  return std::find(protected_.begin(), protected_.end(), value) != protected_.end();
}

bool Slots::CanMove(const Slot& slot, int step) const {
  const int to = slot.value + step;
  if (slot.fixed || to < slot.lo || to > slot.hi) return false;
  // Both ends count: leaving a protected value would lower its count, and arriving would raise it.
  if (IsProtected(slot.value) || IsProtected(to)) return false;
  // Crossing a breakpoint b means moving between b - 1 and b.
  const int upper = std::max(slot.value, to);
  // For a step of one, the higher of the two values is a breakpoint exactly when the move crosses
  // it: 31 to 32 is refused, 32 to 33 is allowed.
  return std::find(kBreakpoints.begin(), kBreakpoints.end(), upper) == kBreakpoints.end();
}

std::vector<std::size_t> Slots::SpreadOrder() const {
  return SpreadPermutation(slots_.size(), 0x5EED);
}

// Works without CanMove, so it heeds range and fixed flags but neither breakpoints nor protection:
// filling 255 from entries of 254 changes the share below 255. It does not protect the value
// either; that is left to the caller.
bool Slots::SetCount(int value, int wanted) {
  auto count = [&] {
    return std::count_if(slots_.begin(), slots_.end(),
                         [&](const Slot& s) { return s.value == value; });
  };
  for (std::size_t i : SpreadOrder()) {
    Slot& slot = slots_[i];
    const long have = count();
    if (have == wanted) break;
    if (slot.fixed) continue;
    if (have < wanted) {
      // Only entries one level away are drawn in, those just below or just above the value.
      for (int step : {1, -1}) {
        if (slot.value + step == value && slot.lo <= value && value <= slot.hi) {
          slot.value = value;
          break;
        }
      }
    } else if (slot.value == value) {
      for (int step : {1, -1}) {
        if (value + step >= slot.lo && value + step <= slot.hi) {
          slot.value += step;
          break;
        }
      }
    }
  }
  return count() == wanted;
}

// One pass in which each slot moves at most once, so the reachable correction is limited to one
// level per movable slot.
bool Slots::SetSum(long wanted, bool keep_changed) {
  long sum = 0;
  for (const Slot& slot : slots_) sum += slot.value;
  for (std::size_t i : SpreadOrder()) {
    if (sum == wanted) break;
    Slot& slot = slots_[i];
    const int step = sum < wanted ? 1 : -1;
    if (!CanMove(slot, step)) continue;
    // Skips a slot that stands on its ref or would land on it, which leaves ChangedCount as it
    // was.
    if (keep_changed && (slot.value == slot.ref || slot.value + step == slot.ref)) continue;
    slot.value += step;
    sum += step;
  }
  return sum == wanted;
}

bool Slots::Nudge(std::size_t i, int step) {
  Slot& slot = slots_[i];
  if (!CanMove(slot, step)) return false;
  const auto same = std::count_if(slots_.begin(), slots_.end(),
                                  [&](const Slot& s) { return s.value == slot.value; });
  // The last holder of a value stays, so no value disappears. Since SetDistinct protects the
  // absent values, nudges after it cannot add one either.
  if (same < 2) return false;
  slot.value += step;
  return true;
}

int Slots::ChangedCount() const {
  return static_cast<int>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.value != s.ref; }));
}

// Sorts slots by the scattered rank of their group, so members come out together. The group number
// itself indexes rank, so it must be less than the number of slots.
std::vector<std::size_t> Slots::GroupOrder() const {
  const std::vector<std::size_t> spread = SpreadOrder();
  std::vector<std::size_t> rank(slots_.size());
  for (std::size_t i = 0; i < spread.size(); ++i) rank[spread[i]] = i;
  auto group_of = [&](std::size_t i) {
    return slots_[i].group < 0 ? i : static_cast<std::size_t>(slots_[i].group);
  };
  std::vector<std::size_t> order(slots_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return rank[group_of(a)] < rank[group_of(b)];
  });
  return order;
}

bool Slots::SetChangedCount(int wanted) {
  int have = ChangedCount();
  // The strict pass keeps to each group's alternating direction; the second pass takes the
  // opposite direction where that is the only one open.
  for (const bool strict : {true, false}) {
    int step = -1;
    int group = -2;
    for (std::size_t i : GroupOrder()) {
      if (have == wanted) break;
      Slot& slot = slots_[i];
      // Gives each ungrouped slot an id of its own, from -3 down, clear of real groups and of the
      // starting -2. The direction thus flips for every such slot.
      const int slot_group = slot.group < 0 ? -3 - static_cast<int>(i) : slot.group;
      if (slot_group != group) {
        group = slot_group;
        step = -step;
      }
      if (have < wanted) {
        if (slot.value != slot.ref) continue;
        int move = step;
        if (!CanMove(slot, move) && !strict) move = -move;
        if (!CanMove(slot, move)) continue;
        slot.value += move;
        ++have;
      } else {
        const int move = slot.ref - slot.value;
        // Only an entry one level off its ref can be restored, since a single step must bring it
        // back exactly.
        if (std::abs(move) != 1 || !CanMove(slot, move) || (strict && move != step)) continue;
        slot.value += move;
        --have;
      }
    }
  }
  return have == wanted;
}

bool Slots::SetDistinct(int wanted, bool keep_changed) {
  // Each round empties one value and protects it. Protected values can be neither emptied again
  // nor refilled, so the loop ends.
  for (;;) {
    std::map<int, std::vector<std::size_t>> by_value;
    for (std::size_t i = 0; i < slots_.size(); ++i) by_value[slots_[i].value].push_back(i);
    if (static_cast<int>(by_value.size()) <= wanted) {
      // Absent values stay absent.
      for (int v = 0; v <= 255; ++v)
        if (!by_value.count(v)) Protect(v);
      return true;
    }
    // The rarest value whose entries may all move.
    int best = -1;
    std::size_t best_count = slots_.size() + 1;
    for (const auto& [value, members] : by_value) {
      // Among equally rare values the lowest wins, as the map runs in ascending order.
      if (members.size() >= best_count) continue;
      const bool movable = std::all_of(members.begin(), members.end(), [&](std::size_t i) {
        const Slot& slot = slots_[i];
        for (int step : {1, -1}) {
          if (!CanMove(slot, step)) continue;
          if (keep_changed && (slot.value == slot.ref) != (slot.value + step == slot.ref)) continue;
          return true;
        }
        return false;
      });
      if (movable) {
        best = value;
        best_count = members.size();
      }
    }
    if (best < 0) return false;
    int prefer = 1;
    for (std::size_t i : by_value[best]) {
      Slot& slot = slots_[i];
      for (int step : {prefer, -prefer}) {
        if (!CanMove(slot, step)) continue;
        if (keep_changed && (slot.value == slot.ref) != (slot.value + step == slot.ref)) continue;
        slot.value += step;
        // Alternates the direction so that the sum hardly shifts: two entries of 50 become 51 and
        // 49.
        prefer = -step;
        break;
      }
    }
    Protect(best);
  }
}

bool Slots::Reach(int value, int slack) {
  return ReachAmong(value, slack, [](std::size_t) { return true; });
}

bool Slots::ReachAmong(int value, int slack, const std::function<bool(std::size_t)>& among) {
  Slot* best = nullptr;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    if (!among(i)) continue;
    if (slot.value == value) return true;
    // With hi 250 and slack 5, a value of 254 is still within reach.
    if (slot.fixed || slot.hi + slack < value) continue;
    if (!best || slot.value > best->value) best = &slot;
  }
  if (!best) return false;
  best->value = value;
  // Widens the range when slack was used, so that the slot does not stand above its own limit. The
  // slot is not fixed; a later SetSum can move it unless the value is protected.
  best->hi = std::max(best->hi, value);
  return true;
}

bool Slots::SetBelow(int breakpoint, long wanted, bool keep_changed, int group_spread) {
  std::map<int, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].group >= 0) groups[slots_[i].group].push_back(i);
  // Compares with the present values of the other members, so a group crosses one entry at a time
  // and each crossing must keep within the spread.
  auto keeps_group = [&](const Slot& slot, int to) {
    if (slot.group < 0) return true;
    const auto& members = groups[slot.group];
    return std::all_of(members.begin(), members.end(), [&](std::size_t m) {
      return &slots_[m] == &slot || std::abs(slots_[m].value - to) <= group_spread;
    });
  };
  long have = std::count_if(slots_.begin(), slots_.end(),
                            [&](const Slot& s) { return s.value < breakpoint; });
  // Steps of one first, then of two.
  for (int size = 1; size <= 2 && have != wanted; ++size) {
    for (std::size_t i : SpreadOrder()) {
      if (have == wanted) break;
      Slot& slot = slots_[i];
      const bool below = slot.value < breakpoint;
      // With too many below, only entries below may move; with too few, only the others.
      if (below != (have > wanted)) continue;
      // The smallest move across the breakpoint of `size` levels in all.
      for (int from = 0; from < size; ++from) {
        // At breakpoint 32, size 1 moves 31 to 32 or 32 to 31. Size 2 moves 31 to 33 or 30 to 32
        // upwards, and 32 to 30 or 33 to 31 downwards.
        const int to = below ? breakpoint + (size - 1 - from) : breakpoint - 1 - (size - 1 - from);
        const int at = below ? breakpoint - 1 - from : breakpoint + from;
        if (slot.value != at || slot.fixed || to < slot.lo || to > slot.hi) continue;
        if (IsProtected(slot.value) || IsProtected(to)) continue;
        if (keep_changed && (slot.value == slot.ref || to == slot.ref)) continue;
        if (!keeps_group(slot, to)) continue;
        slot.value = to;
        slot.fixed = true;  // later nudges leave it where it crossed
        have += below ? -1 : 1;
        break;
      }
    }
  }
  return have == wanted;
}

bool Slots::MeetTable(const Distribution& distribution, bool keep_changed, int group_spread) {
  bool met = true;
  const long total = static_cast<long>(slots_.size());
  for (std::size_t i = 0; i < kBreakpoints.size(); ++i) {
    const int breakpoint = kBreakpoints[i];
    const long have = std::count_if(slots_.begin(), slots_.end(),
                                    [&](const Slot& s) { return s.value < breakpoint; });
    long wanted = have;
    // Walks to the nearest count that shows the figure: from 1375 of 1600, 0.862 leads to 1379.
    // This relies on such a count existing, which is certain from 1000 entries up, where a
    // thousandth spans at least one count.
    while (!ShowsFraction(wanted, total, distribution.below[i]))
      wanted += static_cast<double>(wanted) / total < distribution.below[i] ? 1 : -1;
    // SetBelow stands first in the condition so that later breakpoints are still worked on after
    // one has failed.
    met = SetBelow(breakpoint, wanted, keep_changed, group_spread) && met;
  }
  return met;
}

// A Fisher-Yates shuffle from the end. Any change to the seed or the arithmetic reorders every
// step that uses it.
std::vector<std::size_t> SpreadPermutation(std::size_t n, std::uint32_t seed) {
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::uint32_t state = seed;
  for (std::size_t i = n; i > 1; --i) {
    state = state * 1664525u + 1013904223u;  // Numerical Recipes' LCG
    // Scales the 32-bit state to an index from 0 to i - 1 through its high bits; the product needs
    // 64 bits. A state of 2^31 with i = 10 gives 5.
    std::swap(order[i - 1], order[(static_cast<std::uint64_t>(state) * i) >> 32]);
  }
  return order;
}

// Copies 0 to 3 get about 0.5, 0.118, 0.736 and 0.354.
double CopyOrder(int k) {
  const double golden = 0.6180339887498949;
  const double t = 0.5 + k * golden;
  return t - std::floor(t);
}

}  // namespace qvk::screenmatrices
