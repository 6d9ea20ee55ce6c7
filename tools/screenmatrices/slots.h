#pragma once
// The entries of a matrix under construction and the steps that settle them:
// each entry has a reference value (what the structure of the screen puts
// there), a range it may take, and a sort key; entries take the quantiles of
// a threshold distribution in the order of their keys, then small nudges meet
// exact counts and sums without moving any entry across a breakpoint of the
// distribution's table.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/screenmatrices/stated.h"

namespace qvk::screenmatrices {

// Fraction of the entries below each breakpoint (kBreakpoints); the smallest
// and largest entry close the two ends.
struct Distribution {
  std::array<double, 9> below{};
  int smallest = 1;
  int largest = 255;
  // The value at fraction u (0 <= u < 1) of the entries in ascending order.
  int Quantile(double u) const;
  // How far the fractions of `values` stray from the table at worst.
  double Deviation(const std::vector<int>& values) const;
  // The breakpoints at which the fraction of `values` below it, rounded to
  // the table's three decimals, is not the table's.
  std::vector<int> Misses(const std::vector<int>& values) const;
};

struct Slot {
  int value = 0;
  int ref = 0;  // the structure's value; "changed" entries differ from it
  int lo = 0, hi = 0;
  double key = 0;  // quantile order
  bool fixed = false;
  int group = -1;  // entries of one group change together (-1: alone)
};

class Slots {
 public:
  explicit Slots(std::vector<Slot> slots) : slots_(std::move(slots)) {}
  std::vector<Slot>& all() { return slots_; }
  const std::vector<Slot>& all() const { return slots_; }
  std::vector<int> Values() const;

  // Free entries take the quantile of their rank by key, kept in range.
  void TakeQuantiles(const Distribution& distribution);
  // Entries equal to `value` become exactly `wanted` in number.
  bool SetCount(int value, int wanted);
  // The sum of all entries becomes `wanted`; with `keep_changed`, no entry
  // moves between equal to its ref and not.
  bool SetSum(long wanted, bool keep_changed);
  // Exactly `wanted` entries differ from their ref, changed a group at a time
  // with steps of alternating sign.
  bool SetChangedCount(int wanted);
  // The entries hold `wanted` distinct values at most: the rarest values whose
  // entries may all move to a neighbour value go, and stay protected.
  bool SetDistinct(int wanted, bool keep_changed);
  // Some entry holds `value`: the largest free entry whose range reaches
  // within `slack` of it rises to it.
  bool Reach(int value, int slack);
  // As Reach, among the entries that `among` (given the entry's index) picks.
  bool ReachAmong(int value, int slack, const std::function<bool(std::size_t)>& among);
  // Exactly `wanted` entries lie below `breakpoint`: entries next to it cross
  // it by the smallest step their range allows. With `keep_changed`, only
  // entries that differ from their ref before and after move. An entry of a
  // group keeps within `group_spread` of every other entry of its group. An
  // entry that crossed is fixed from then on.
  bool SetBelow(int breakpoint, long wanted, bool keep_changed, int group_spread);
  // Every fraction of the distribution's table holds to its three decimals
  // (SetBelow at each breakpoint, to the count nearest the one held).
  bool MeetTable(const Distribution& distribution, bool keep_changed, int group_spread = 255);
  int ChangedCount() const;
  // Entry i moves by `step` when its range, the breakpoints and the
  // protected values allow it and it is not the last entry of its value.
  bool Nudge(std::size_t i, int step);

  // Values that the nudges neither make nor unmake (the counted ones).
  void Protect(int value) { protected_.push_back(value); }

 private:
  bool CanMove(const Slot& slot, int step) const;
  bool IsProtected(int value) const;
  std::vector<std::size_t> SpreadOrder() const;
  std::vector<std::size_t> GroupOrder() const;

  std::vector<Slot> slots_;
  std::vector<int> protected_;
};

// A fixed pseudo-random order (the same on every machine) of n items.
std::vector<std::size_t> SpreadPermutation(std::size_t n, std::uint32_t seed);
// An order of n copies in which copy 0 stands in the middle and neighbours in
// number stand apart: the fractional parts of 0.5 + k * golden ratio.
double CopyOrder(int k);

}  // namespace qvk::screenmatrices
