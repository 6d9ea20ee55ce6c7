#include "driver/cardfm/matrices/fixed_matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

#include "driver/cardfm/matrices/fixed_matrices_testing.h"
#include "tools/screenmatrices/stated.h"

namespace qvk::cardfm::matrices {
namespace {

using screening::ThresholdMatrix;
namespace stated = qvk::screenmatrices;

using GetFixedMatrixFn = int (*)(const Ditherer&, std::int32_t, std::int32_t, std::uint8_t**,
                                 std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*);

struct FixedSet {
  const char* name;
  std::uint32_t side;
  GetFixedMatrixFn get;
};
const FixedSet kSets[] = {{"40", kFixedSide40, GetFixedMatrix40},
                          {"60", kFixedSide60, GetFixedMatrix60}};

struct HandedOut {
  int result = 0;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint32_t width = 0, height = 0, maximum = 0;
};
HandedOut Get(const FixedSet& set, std::int32_t index) {
  HandedOut out;
  std::uint8_t* pointer = nullptr;
  out.result = set.get(Ditherer(), index, 0, &pointer, 0, &out.width, &out.height, &out.maximum);
  out.bytes.reset(pointer);
  return out;
}

ThresholdMatrix Matrix(const FixedSet& set, std::int32_t index) {
  const HandedOut out = Get(set, index);
  EXPECT_EQ(out.result, 1);
  return {out.width, out.height,
          std::vector<std::uint8_t>(out.bytes.get(), out.bytes.get() + out.width * out.height)};
}
ThresholdMatrix Matrix40(std::int32_t index) { return Matrix(kSets[0], index); }
ThresholdMatrix Matrix60(std::int32_t index) { return Matrix(kSets[1], index); }

const stated::StatedFigures& Stated(std::uint32_t side, std::int32_t index) {
  return side == kFixedSide40 ? stated::kStated40[index] : stated::kStated60[index];
}
int FirstRow(std::uint32_t side, std::int32_t index, std::uint32_t row, std::uint32_t x) {
  return side == kFixedSide40 ? stated::kFirstRows40[index][row][x]
                              : stated::kFirstRows60[index][row][x];
}
long Count(const ThresholdMatrix& m, int value) {
  return std::count(m.entries.begin(), m.entries.end(), value);
}
double Mean(const ThresholdMatrix& m) {
  return std::accumulate(m.entries.begin(), m.entries.end(), 0.0) /
         static_cast<double>(m.entries.size());
}

// --- the handed-out shape -----------------------------------------------------

TEST(FixedMatrixTest, EveryCallHandsOutANewBufferOfTheSideSquared) {
  for (const FixedSet& set : kSets) {
    for (std::int32_t index = 0; index < kFixedMatrixCount; ++index) {
      SCOPED_TRACE(std::string(set.name) + " index " + std::to_string(index));
      const HandedOut first = Get(set, index);
      const HandedOut second = Get(set, index);
      ASSERT_EQ(first.result, 1);
      ASSERT_EQ(second.result, 1);
      EXPECT_NE(first.bytes.get(), second.bytes.get());
      EXPECT_EQ(first.width, set.side);
      EXPECT_EQ(first.height, set.side);
      EXPECT_EQ(first.maximum, 255u);
      EXPECT_TRUE(std::equal(first.bytes.get(), first.bytes.get() + set.side * set.side,
                             second.bytes.get()));
    }
  }
}

TEST(FixedMatrixTest, AnOfferedBufferOfEnoughCapacityIsNeitherFilledNorReleased) {
  for (const FixedSet& set : kSets) {
    std::vector<std::uint8_t> offered(set.side * set.side, 0xAB);
    std::uint8_t* pointer = offered.data();
    std::uint32_t width = 0, height = 0, maximum = 0;
    ASSERT_EQ(set.get(Ditherer(), 0, 0, &pointer, set.side * set.side, &width, &height, &maximum),
              1);
    const std::unique_ptr<std::uint8_t[]> handed_out(pointer);
    EXPECT_NE(pointer, offered.data());
    EXPECT_TRUE(
        std::all_of(offered.begin(), offered.end(), [](std::uint8_t b) { return b == 0xAB; }));
  }
}

TEST(FixedMatrixTest, AnOfferedBufferBelowTheSizeGivesZeroWithTheSizesSet) {
  for (const FixedSet& set : kSets) {
    std::uint8_t offered[1] = {};
    std::uint8_t* pointer = offered;
    std::uint32_t width = 0, height = 0, maximum = 0;
    EXPECT_EQ(
        set.get(Ditherer(), 2, 0, &pointer, set.side * set.side - 1, &width, &height, &maximum), 0);
    EXPECT_EQ(pointer, offered);
    EXPECT_EQ(width, set.side);
    EXPECT_EQ(height, set.side);
    EXPECT_EQ(maximum, 255u);
  }
}

TEST(FixedMatrixTest, NullAddressesAndOtherIndicesWriteNothing) {
  for (const FixedSet& set : kSets) {
    std::uint8_t* pointer = nullptr;
    std::uint32_t width = 7, height = 7, maximum = 7;
    EXPECT_EQ(set.get(Ditherer(), 0, 0, &pointer, 0, nullptr, &height, &maximum), 0);
    EXPECT_EQ(set.get(Ditherer(), 0, 0, &pointer, 0, &width, nullptr, &maximum), 0);
    EXPECT_EQ(set.get(Ditherer(), 0, 0, nullptr, 0, &width, &height, &maximum), 0);
    EXPECT_EQ(set.get(Ditherer(), 0, 0, &pointer, 0, &width, &height, nullptr), 0);
    for (std::int32_t index : {-1, 3, 256})
      EXPECT_EQ(set.get(Ditherer(), index, 0, &pointer, 0, &width, &height, &maximum), 0);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 7u);
    EXPECT_EQ(maximum, 7u);
  }
}

// --- what both sets state -----------------------------------------------------

TEST(FixedMatrixTest, RowsZeroAndOneAreTheGivenRows) {
  for (const FixedSet& set : kSets) {
    for (std::int32_t index = 0; index < kFixedMatrixCount; ++index) {
      const ThresholdMatrix m = Matrix(set, index);
      for (std::uint32_t row = 0; row < 2; ++row)
        for (std::uint32_t x = 0; x < set.side; ++x)
          ASSERT_EQ(m.At(x, row), FirstRow(set.side, index, row, x))
              << set.name << " index " << index << " row " << row << " column " << x;
    }
  }
}

TEST(FixedMatrixTest, SmallestAndLargestEntriesAndTheirCounts) {
  for (const FixedSet& set : kSets) {
    for (std::int32_t index = 0; index < kFixedMatrixCount; ++index) {
      SCOPED_TRACE(std::string(set.name) + " index " + std::to_string(index));
      const ThresholdMatrix m = Matrix(set, index);
      const stated::StatedFigures& figures = Stated(set.side, index);
      const auto [lo, hi] = std::minmax_element(m.entries.begin(), m.entries.end());
      EXPECT_EQ(*lo, figures.smallest);
      EXPECT_EQ(*hi, figures.largest);
      EXPECT_EQ(Count(m, figures.smallest), figures.smallestCount);
      EXPECT_EQ(Count(m, 255), figures.count255);
    }
  }
}

TEST(FixedMatrixTest, FullCoverageGivesADotEverywhereButTheEntriesOf255) {
  for (const FixedSet& set : kSets) {
    for (std::int32_t index = 0; index < kFixedMatrixCount; ++index) {
      const ThresholdMatrix m = Matrix(set, index);
      const std::uint32_t side = set.side * 2;  // the matrix laid twice across and down
      const std::vector<std::uint8_t> full(side * side, 255);
      std::vector<std::uint8_t> screened(full.size(), 0x55);
      screening::ThresholdPlane(m, full.data(), screened.data(), side, side);
      const long no_dots = std::count(screened.begin(), screened.end(), screening::kNoDot);
      EXPECT_EQ(no_dots, 4 * Stated(set.side, index).count255) << set.name << " index " << index;
      EXPECT_EQ(no_dots + std::count(screened.begin(), screened.end(), screening::kDot),
                static_cast<long>(full.size()));
    }
  }
}

// Rules of the form "every threshold below L lies on a row (column) of this
// parity", as tabled per set and index.
struct ParityCase {
  std::uint32_t side;
  std::int32_t index;
  bool below;  // the rule is about values below the limit (else above)
  int limit;
  bool onRows;           // rows (else columns)
  std::uint32_t parity;  // 0 even, 1 odd
};
const ParityCase kParityCases[] = {
    {40, 0, true, 9, true, 0},
    {40, 0, false, 228, true, 1},
    {40, 0, true, 27, false, 0},
    {40, 0, false, 187, false, 1},
    {40, 1, true, 26, true, 1},
    {40, 1, false, 186, true, 0},
    // 60 x 60: even rows 1..255, odd rows 9..227, even columns 1..227, odd columns 9..255 (index 0)
    // ...
    {60, 0, true, 9, true, 0},
    {60, 0, false, 227, true, 0},
    {60, 0, true, 9, false, 0},
    {60, 0, false, 227, false, 1},
    {60, 1, true, 9, true, 1},
    {60, 1, false, 227, true, 0},
    {60, 1, true, 9, false, 0},
    {60, 1, false, 227, false, 0},
    {60, 2, true, 9, true, 0},
    {60, 2, false, 227, true, 1},
    {60, 2, true, 9, false, 0},
    {60, 2, false, 227, false, 0},
};

TEST(FixedMatrixTest, ThresholdsKeepToTheirRowsAndColumns) {
  for (const ParityCase& c : kParityCases) {
    const ThresholdMatrix m = Matrix(c.side == kFixedSide40 ? kSets[0] : kSets[1], c.index);
    long breaks = 0;
    for (std::uint32_t y = 0; y < m.height; ++y)
      for (std::uint32_t x = 0; x < m.width; ++x) {
        const int v = m.At(x, y);
        const bool concerned = c.below ? v < c.limit : v > c.limit;
        if (concerned && (c.onRows ? y : x) % 2 != c.parity) ++breaks;
      }
    EXPECT_EQ(breaks, 0) << c.side << " index " << c.index << (c.below ? " below " : " above ")
                         << c.limit;
  }
}

// --- 40 x 40 -----------------------------------------------------------------

TEST(FixedMatrix40Test, DistributionWithinOneHundredthOfTheTable) {
  for (std::int32_t index = 0; index < kFixedMatrixCount; ++index) {
    const ThresholdMatrix m = Matrix40(index);
    for (std::size_t i = 0; i < stated::kBreakpoints.size(); ++i) {
      const double below =
          static_cast<double>(std::count_if(m.entries.begin(), m.entries.end(),
                                            [&](int v) { return v < stated::kBreakpoints[i]; })) /
          static_cast<double>(m.entries.size());
      EXPECT_NEAR(below, stated::kStated40[index].below[i], stated::kDistributionTolerance40)
          << "index " << index << " below " << stated::kBreakpoints[i];
    }
  }
}

TEST(FixedMatrix40Test, IndexOneIsItsBaseMovedUpByTwoRows) {
  const ThresholdMatrix handed_out = Matrix40(1);
  const std::span<const std::uint8_t> base = StoredMatrix40(1);
  for (std::uint32_t r = 0; r < kFixedSide40; ++r)
    for (std::uint32_t c = 0; c < kFixedSide40; ++c)
      ASSERT_EQ(handed_out.At(c, r), base[((r + 2) % kFixedSide40) * kFixedSide40 + c])
          << r << "," << c;
  for (std::int32_t index : {0, 2}) {
    const std::span<const std::uint8_t> stored = StoredMatrix40(index);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), Matrix40(index).entries.begin()));
  }
}

int MirrorDifferences(const ThresholdMatrix& m, const ThresholdMatrix& index0, int& largest) {
  int changed = 0;
  largest = 0;
  for (std::uint32_t r = 0; r < m.height; ++r)
    for (std::uint32_t c = 0; c < m.width; ++c) {
      const int d = std::abs(m.At(c, r) - index0.At(r, c));
      changed += d != 0;
      largest = std::max(largest, d);
    }
  return changed;
}

TEST(FixedMatrix40Test, IndexTwoIsIndexZeroMirroredWith541EntriesOffByOneOrTwo) {
  int largest = 0;
  EXPECT_EQ(MirrorDifferences(Matrix40(2), Matrix40(0), largest), stated::kMirrorChanged40);
  EXPECT_LE(largest, stated::kMirrorStep40);
}

TEST(FixedMatrix40Test, TheTenSmallestPositionsLieFourRowsAndTwelveOrTwentyEightColumnsApart) {
  struct Case {
    std::int32_t index;
    std::uint32_t dx;
  };
  for (const Case c : {Case{0, 12}, Case{1, 12}, Case{2, 28}}) {
    const ThresholdMatrix m = Matrix40(c.index);
    const std::uint8_t smallest = *std::min_element(m.entries.begin(), m.entries.end());
    std::set<std::pair<std::uint32_t, std::uint32_t>> positions;
    for (std::uint32_t y = 0; y < m.height; ++y)
      for (std::uint32_t x = 0; x < m.width; ++x)
        if (m.At(x, y) == smallest) positions.insert({x, y});
    ASSERT_EQ(positions.size(), 10u) << "index " << c.index;
    const auto [x0, y0] = *positions.begin();
    for (std::uint32_t k = 0; k < 10; ++k)
      EXPECT_TRUE(positions.count({(x0 + k * c.dx) % kFixedSide40, (y0 + k * 4) % kFixedSide40}))
          << "index " << c.index << " k " << k;
  }
}

TEST(FixedMatrix40Test, EveryDotCentreIsTheSmallestOfItsNeighbourhood) {
  // The 80 points of the lattice (-4, 2), (2, 4) through the smallest entry
  // (index 1: moved by its dot at column 12, row 1) start their dots.
  struct Case {
    std::int32_t index;
    int x0, y0;
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 12, 1}}) {
    const ThresholdMatrix m = Matrix40(c.index);
    std::set<std::pair<std::uint32_t, std::uint32_t>> centres;
    for (int a = -20; a < 20; ++a)
      for (int b = -20; b < 20; ++b)
        centres.insert({static_cast<std::uint32_t>(((c.x0 - 4 * a + 2 * b) % 40 + 40) % 40),
                        static_cast<std::uint32_t>(((c.y0 + 2 * a + 4 * b) % 40 + 40) % 40)});
    ASSERT_EQ(centres.size(), 80u);
    for (const auto& [x, y] : centres) {
      for (std::uint32_t dy = 0; dy < 3; ++dy) {
        for (std::uint32_t dx = 0; dx < 3; ++dx) {
          if (dx == 1 && dy == 1) continue;
          EXPECT_LT(m.At(x, y), m.At(x + dx + 39, y + dy + 39))
              << "index " << c.index << " centre " << x << "," << y;
        }
      }
    }
  }
}

// --- 60 x 60 -----------------------------------------------------------------

TEST(FixedMatrix60Test, MeansWithinFiveHundredthsOfTheStated) {
  for (std::int32_t index = 0; index < kFixedMatrixCount; ++index)
    EXPECT_NEAR(Mean(Matrix60(index)), stated::kStated60[index].mean, stated::kMeanTolerance60)
        << "index " << index;
}

TEST(FixedMatrix60Test, MovingByTwentyColumnsOrRowsChangesNoEntryByMoreThanAFewLevels) {
  for (std::int32_t index = 0; index < kFixedMatrixCount; ++index) {
    const ThresholdMatrix m = Matrix60(index);
    double sum = 0;
    int largest = 0;
    for (std::uint32_t y = 0; y < m.height; ++y)
      for (std::uint32_t x = 0; x < m.width; ++x)
        for (const auto& [dx, dy] :
             {std::pair{stated::kPattern60, 0}, std::pair{0, stated::kPattern60}}) {
          const int d = std::abs(m.At(x, y) - m.At(x + dx, y + dy));
          sum += d;
          largest = std::max(largest, d);
        }
    EXPECT_LE(largest, stated::kRepeatLargestDifference60) << "index " << index;
    EXPECT_NEAR(sum / (2.0 * m.entries.size()), stated::kRepeatMeanDifference60, 0.15)
        << "index " << index;
  }
}

TEST(FixedMatrix60Test, IndexTwoIsIndexZeroMirroredWith2305EntriesEqual) {
  int largest = 0;
  EXPECT_EQ(MirrorDifferences(Matrix60(2), Matrix60(0), largest), stated::kMirrorChanged60);
  EXPECT_LE(largest, stated::kMirrorStep60);
}

TEST(FixedMatrix60Test, EachMatrixHolds238Or239DistinctValues) {
  for (std::int32_t index = 0; index < kFixedMatrixCount; ++index) {
    const ThresholdMatrix m = Matrix60(index);
    const std::set<std::uint8_t> distinct(m.entries.begin(), m.entries.end());
    EXPECT_TRUE(distinct.size() == 238 || distinct.size() == 239)
        << "index " << index << ": " << distinct.size();
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(stated::kDistinctCounts60[index]))
        << "index " << index;
  }
}

}  // namespace
}  // namespace qvk::cardfm::matrices
