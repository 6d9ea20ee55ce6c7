// Each property that the format engine's documentation states of its fixed
// 40 x 40 and 60 x 60 threshold matrices and of the matrices of screen set 0,
// one row a property, against what the generators build: a regeneration that
// drifts from a stated figure fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "tools/screenmatrices/fixed_matrices.h"
#include "tools/screenmatrices/stated.h"
#include "tools/matrixset0/set_zero.h"

namespace qvk::screenmatrices {
namespace {

// The matrices as handed out: "40" and "60" by channel index, "set 0" by
// channel (resources 1072, 1074, 1073).
Square SetZero(int channel) {
  const std::vector<std::uint8_t> bytes = screenmatrix::Build(screenmatrix::kGiven[channel]);
  return Square{screenmatrix::kSide, std::vector<int>(bytes.begin(), bytes.end())};
}
const std::array<Square, 3>& Fixed40() {
  static const std::array<Square, 3> built = BuildFixed40();
  return built;
}
const std::array<Square, 3>& Fixed60() {
  static const std::array<Square, 3> built = BuildFixed60();
  return built;
}
const Square& MatrixOf(const std::string& set, int index) {
  static const std::array<Square, 3> setZero = {SetZero(0), SetZero(1), SetZero(2)};
  if (set == "40") return Fixed40()[index];
  if (set == "60") return Fixed60()[index];
  return setZero[index];
}

long CountIf(const Square& m, const std::function<bool(int)>& test) {
  return std::count_if(m.entries.begin(), m.entries.end(), test);
}
long Below(const Square& m, int limit) {
  return CountIf(m, [&](int v) { return v < limit; });
}
double Mean(const Square& m) {
  return std::accumulate(m.entries.begin(), m.entries.end(), 0.0) / double(m.entries.size());
}
int Smallest(const Square& m) { return *std::min_element(m.entries.begin(), m.entries.end()); }
int Largest(const Square& m) { return *std::max_element(m.entries.begin(), m.entries.end()); }
// The smallest or largest entry of a row or column class.
int ClassExtreme(const Square& m, ParityClass c, bool largest) {
  int extreme = largest ? 0 : 255;
  for (int y = 0; y < m.side; ++y)
    for (int x = 0; x < m.side; ++x)
      if (InParityClass(c, x, y))
        extreme = largest ? std::max(extreme, m.At(x, y)) : std::min(extreme, m.At(x, y));
  return extreme;
}
// Entries that differ from index 0's mirror, and by how much at most.
int MirrorChanged(const Square& m, const Square& index0) {
  int changed = 0;
  for (int y = 0; y < m.side; ++y)
    for (int x = 0; x < m.side; ++x) changed += m.At(x, y) != index0.At(y, x);
  return changed;
}
int MirrorLargest(const Square& m, const Square& index0) {
  int largest = 0;
  for (int y = 0; y < m.side; ++y)
    for (int x = 0; x < m.side; ++x)
      largest = std::max(largest, std::abs(m.At(x, y) - index0.At(y, x)));
  return largest;
}
// The most that the copies of one pattern position (the matrix cut into
// squares of `pattern`) lie from the value between them.
int FromOnePattern(const Square& m, int pattern) {
  int worst = 0;
  for (int py = 0; py < pattern; ++py)
    for (int px = 0; px < pattern; ++px) {
      int lo = 255, hi = 0;
      for (int y = py; y < m.side; y += pattern)
        for (int x = px; x < m.side; x += pattern)
          lo = std::min(lo, m.At(x, y)), hi = std::max(hi, m.At(x, y));
      worst = std::max(worst, (hi - lo + 1) / 2);
    }
  return worst;
}
enum class Kind {
  kEqual,      // the measure is the value
  kAtMost,     // the measure is the value or less
  kAtLeast,    // the measure is the value or more
  kFraction,   // a count of the entries that shows the value to its three decimals
  kDecimals1,  // the measure rounds to the value at one decimal
  kDecimals2   // the measure rounds to the value at two decimals
};

struct Property {
  const char* set;
  int index;
  std::string name;
  double value;
  Kind kind;
  std::function<double(const Square&, int)> measure;
};

std::vector<Property> StatedProperties() {
  std::vector<Property> table;
  auto add = [&](const char* set, int index, std::string name, double value, Kind kind,
                 std::function<double(const Square&, int)> measure) {
    table.push_back({set, index, std::move(name), value, kind, std::move(measure)});
  };
  for (const auto& [set, stated] : {std::pair{"40", &kStated40}, std::pair{"60", &kStated60}}) {
    for (int index = 0; index < 3; ++index) {
      const StatedFigures& f = (*stated)[index];
      for (std::size_t i = 0; i < kBreakpoints.size(); ++i) {
        const int limit = kBreakpoints[i];
        add(set, index, "share below " + std::to_string(limit), f.below[i], Kind::kFraction,
            [limit](const Square& m, int) { return double(Below(m, limit)); });
      }
      add(set, index, "smallest entry", f.smallest, Kind::kEqual,
          [](const Square& m, int) { return Smallest(m); });
      add(set, index, "largest entry", f.largest, Kind::kEqual,
          [](const Square& m, int) { return Largest(m); });
      add(set, index, "positions of the smallest entry", f.smallestCount, Kind::kEqual,
          [](const Square& m, int) {
            return double(CountIf(m, [&](int v) { return v == Smallest(m); }));
          });
      add(set, index, "entries of 255", f.count255, Kind::kEqual,
          [](const Square& m, int) { return double(CountIf(m, [](int v) { return v == 255; })); });
      if (f.mean > 0)
        add(set, index, "mean", f.mean, Kind::kDecimals2,
            [](const Square& m, int) { return Mean(m); });
    }
  }
  // 40 x 40 rows and columns: a threshold below L (above H) lies on rows or
  // columns of one parity only.
  add("40", 0, "odd rows: smallest", 9, Kind::kAtLeast,
      [](const Square& m, int) { return ClassExtreme(m, kOddRows, false); });
  add("40", 0, "even rows: largest", 228, Kind::kAtMost,
      [](const Square& m, int) { return ClassExtreme(m, kEvenRows, true); });
  add("40", 0, "odd columns: smallest", 27, Kind::kAtLeast,
      [](const Square& m, int) { return ClassExtreme(m, kOddColumns, false); });
  add("40", 0, "even columns: largest", 187, Kind::kAtMost,
      [](const Square& m, int) { return ClassExtreme(m, kEvenColumns, true); });
  add("40", 1, "even rows: smallest", 26, Kind::kAtLeast,
      [](const Square& m, int) { return ClassExtreme(m, kEvenRows, false); });
  add("40", 1, "odd rows: largest", 186, Kind::kAtMost,
      [](const Square& m, int) { return ClassExtreme(m, kOddRows, true); });
  add("40", 2, "entries off index 0's mirror", kMirrorChanged40, Kind::kEqual,
      [](const Square& m, int) { return MirrorChanged(m, Fixed40()[0]); });
  add("40", 2, "largest difference from index 0's mirror", kMirrorStep40, Kind::kAtMost,
      [](const Square& m, int) { return MirrorLargest(m, Fixed40()[0]); });
  // 60 x 60: the range each row and column class holds, the repeats, the mirror.
  const char* class_names[] = {"even rows", "odd rows", "even columns", "odd columns"};
  for (int index = 0; index < 3; ++index) {
    for (int c = 0; c < kParityClasses; ++c) {
      const auto pc = static_cast<ParityClass>(c);
      add("60", index, std::string(class_names[c]) + ": smallest",
          kParityRanges60[index][c].smallest, Kind::kEqual,
          [pc](const Square& m, int) { return ClassExtreme(m, pc, false); });
      add("60", index, std::string(class_names[c]) + ": largest", kParityRanges60[index][c].largest,
          Kind::kEqual, [pc](const Square& m, int) { return ClassExtreme(m, pc, true); });
    }
    add("60", index, "distinct values", kDistinctCounts60[index], Kind::kEqual,
        [](const Square& m, int) {
          return double(std::set<int>(m.entries.begin(), m.entries.end()).size());
        });
    add("60", index, "copies of the 20 x 20 pattern: most from it", 2, Kind::kAtMost,
        [](const Square& m, int) { return FromOnePattern(m, kPattern60); });
    add("60", index, "copies of the 20 x 20 pattern: mean difference", kRepeatMeanDifference60,
        Kind::kDecimals1, [](const Square& m, int) {
          double sum = 0;
          for (int y = 0; y < m.side; ++y)
            for (int x = 0; x < m.side; ++x)
              sum += std::abs(m.At(x, y) - m.At(x + kPattern60, y)) +
                     std::abs(m.At(x, y) - m.At(x, y + kPattern60));
          return sum / (2.0 * double(m.entries.size()));
        });
    add("60", index, "copies of the 20 x 20 pattern: largest difference",
        kRepeatLargestDifference60, Kind::kAtMost, [](const Square& m, int) {
          int worst = 0;
          for (int y = 0; y < m.side; ++y)
            for (int x = 0; x < m.side; ++x)
              worst = std::max({worst, std::abs(m.At(x, y) - m.At(x + kPattern60, y)),
                                std::abs(m.At(x, y) - m.At(x, y + kPattern60))});
          return worst;
        });
  }
  // The lattice's fundamental frequencies, 6 cycles of (3, -1) and of (1, 3)
  // per side: index 0 is strongest along (3, -1), index 1 along (1, 3).
  add("60", 0, "along (3, -1) over along (1, 3)", 1, Kind::kAtLeast, [](const Square& m, int) {
    return FrequencyMagnitude(m, 18, -6) / FrequencyMagnitude(m, 6, 18);
  });
  add("60", 1, "along (1, 3) over along (3, -1)", 1, Kind::kAtLeast, [](const Square& m, int) {
    return FrequencyMagnitude(m, 6, 18) / FrequencyMagnitude(m, 18, -6);
  });
  add("60", 2, "entries equal to index 0's mirror", 2305, Kind::kEqual, [](const Square& m, int) {
    return double(m.entries.size()) - MirrorChanged(m, Fixed60()[0]);
  });
  add("60", 2, "largest difference from index 0's mirror", kMirrorStep60, Kind::kAtMost,
      [](const Square& m, int) { return MirrorLargest(m, Fixed60()[0]); });
  // Set 0: within 2 levels, an 8 x 8 pattern repeated twice across and down;
  // half the entries below 128; entries 1 to 255.
  for (int channel = 0; channel < 3; ++channel) {
    add("set 0", channel, "copies of the 8 x 8 pattern: most from it", 2, Kind::kAtMost,
        [](const Square& m, int) { return FromOnePattern(m, screenmatrix::kPattern); });
    add("set 0", channel, "entries below 128", 128, Kind::kEqual,
        [](const Square& m, int) { return double(Below(m, screenmatrix::kHalf)); });
    add("set 0", channel, "smallest entry", 1, Kind::kAtLeast,
        [](const Square& m, int) { return Smallest(m); });
  }
  return table;
}

TEST(StatedProperties, EveryMatrixShowsEachStatedFigure) {
  for (const Property& p : StatedProperties()) {
    const Square& m = MatrixOf(p.set, p.index);
    const double measured = p.measure(m, p.index);
    const std::string row =
        std::string(p.set) + " index " + std::to_string(p.index) + ": " + p.name;
    switch (p.kind) {
      case Kind::kEqual:
        EXPECT_EQ(measured, p.value) << row;
        break;
      case Kind::kAtMost:
        EXPECT_LE(measured, p.value) << row;
        break;
      case Kind::kAtLeast:
        EXPECT_GE(measured, p.value) << row;
        break;
      case Kind::kFraction:
        EXPECT_TRUE(ShowsFraction(long(measured), long(m.entries.size()), p.value))
            << row << ": " << measured << " of " << m.entries.size() << " for " << p.value;
        break;
      case Kind::kDecimals1:
        EXPECT_EQ(std::lround(measured * 10), std::lround(p.value * 10)) << row << ": " << measured;
        break;
      case Kind::kDecimals2:
        EXPECT_EQ(std::lround(measured * 100), std::lround(p.value * 100)) << row;
        break;
    }
  }
}

TEST(StatedProperties, TheFirstTwoRowsAreTheGivenOnes) {
  for (int index = 0; index < 3; ++index)
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 40; ++x) EXPECT_EQ(Fixed40()[index].At(x, y), kFirstRows40[index][y][x]);
      for (int x = 0; x < 60; ++x) EXPECT_EQ(Fixed60()[index].At(x, y), kFirstRows60[index][y][x]);
      const screenmatrix::Row& given =
          y == 0 ? screenmatrix::kGiven[index].row0 : screenmatrix::kGiven[index].row1;
      for (int x = 0; x < screenmatrix::kSide; ++x)
        EXPECT_EQ(MatrixOf("set 0", index).At(x, y), given[x]);
    }
}

TEST(StatedProperties, AShareShowsItsFigureOnlyWhenItRoundsToIt) {
  EXPECT_TRUE(ShowsFraction(1379, 1600, 0.862));
  EXPECT_FALSE(ShowsFraction(1378, 1600, 0.862));
  EXPECT_TRUE(ShowsFraction(1504, 1600, 0.940));
  EXPECT_FALSE(ShowsFraction(1506, 1600, 0.940));
  EXPECT_TRUE(ShowsFraction(1800, 3600, 0.500));
  EXPECT_TRUE(ShowsFraction(3600, 3600, 1.000));
}

}  // namespace
}  // namespace qvk::screenmatrices
