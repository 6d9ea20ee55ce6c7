/*
 * Checks dither methods 3, 4, 5, 8 and 9 pixel by pixel against a second, plain computation of
 * each screen. A Planes object carries source and destination, Dither(method) fills the
 * destination, and ExpectStatedScreen compares the result with ReferenceOn. ReferenceOn takes its
 * thresholds from the declared tables, so that comparison cannot vouch for their contents; other
 * tests look at table values and at levels worked out by hand on uniform planes.
 */
#include "driver/cardfm/dither/threshold_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "driver/cardfm/dither/dither.h"
#include "driver/cardfm/dither/dither_planes_fixture.h"

namespace qvk::cardfm {
namespace {

using testplanes::Bytes;
using testplanes::Planes;

constexpr std::uint8_t kScreenOn = 0xFF;
constexpr std::uint8_t kScreenOff = 0x00;

constexpr std::uint8_t kCell[10][10] = {
#include "driver/cardfm/dither/ordered_dither_cell.inc"
};

TEST(OrderedDitherTileTest, FirstBlockIsTheCell) {
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(OrderedDitherTile[y][x], kCell[y][x]) << y << "," << x;
}

// The 10000 places of the tile share 255 thresholds, and none may drift more than 4 from the cell
// value it repeats.
TEST(OrderedDitherTileTest, HoldsEveryThresholdWithinFourOfTheCell) {
  int counts[256] = {};
  for (std::size_t y = 0; y < 100; ++y) {
    for (std::size_t x = 0; x < 100; ++x) {
      const int t = OrderedDitherTile[y][x];
      ASSERT_LE(std::abs(t - kCell[y % 10][x % 10]), 4) << y << "," << x;
      counts[t] += 1;
    }
  }
  // Method 3 lights a pixel when its threshold is above 255 - v. A threshold of 0 would stay off
  // even at level 255, so full level could not give a solid plane.
  EXPECT_EQ(counts[0], 0);
  for (int t = 1; t <= 255; ++t) EXPECT_GE(counts[t], 18) << "threshold " << t;
  // Level 1 lights just the places holding 255, so this count is also the number of pixels on at
  // that level.
  EXPECT_EQ(counts[255], 103);
}

// Every block keeps the cell's two dots: its lowest thresholds at (0, 0) and
// (5, 5), its highest at (0, 5) and (5, 0).
TEST(OrderedDitherTileTest, EveryBlockKeepsTheTwoDots) {
  for (std::size_t by = 0; by < 100; by += 10) {
    for (std::size_t bx = 0; bx < 100; bx += 10) {
      auto at = [&](std::size_t r, std::size_t c) { return OrderedDitherTile[by + r][bx + c]; };
      // The weaker of each pair is the bound: the larger of the two low thresholds and the smaller
      // of the two high ones. Ties with the other places are allowed.
      const int lowest = std::max(at(0, 0), at(5, 5));
      const int highest = std::min(at(0, 5), at(5, 0));
      for (std::size_t r = 0; r < 10; ++r) {
        for (std::size_t c = 0; c < 10; ++c) {
          // Skips all four dot places, since the high pair would fail the upper bound's purpose
          // and the low pair the lower one's.
          if ((r == 0 || r == 5) && (c == 0 || c == 5)) continue;
          EXPECT_GE(at(r, c), lowest) << "block " << by << "," << bx << " at " << r << "," << c;
          EXPECT_LE(at(r, c), highest) << "block " << by << "," << bx << " at " << r << "," << c;
        }
      }
    }
  }
}

// The % operator keeps the sign of n, so a negative coordinate needs the second step: -1 with m =
// 20 gives -1, then 19. m must be positive.
std::int64_t Mod(std::int64_t n, std::int64_t m) { return ((n % m) + m) % m; }

// The screens by their definitions, one pixel at a time.
bool ReferenceOn(int method, std::uint32_t x, std::uint32_t y, std::uint32_t height, int v) {
  switch (method) {
    case 3:
      return OrderedDitherTile[y % 100][x % 100] > 255 - v;
    case 4:
      // The division is in integers, so the limit moves in whole steps: level 16 gives 256 / 255 =
      // 1, level 254 gives 15 and level 255 gives 16, which lights the whole matrix.
      return BayerMatrix4x4[y % 4][x % 4] < 16 * v / 255;
    case 5: {
      const double theta = 45 * 3.1415926535 / 180;
      const double c = std::cos(theta), s = std::sin(theta);
      // Rows are counted from the bottom for the turn, and ry is flipped back below. The result
      // therefore depends on the plane's height, not just on x and y.
      const double Y = static_cast<double>(height) - 1 - y;
      // Truncation goes towards zero, so -1.41 becomes -1 and not -2. Using floor here would shift
      // the tile wherever a turned coordinate is negative.
      const std::int64_t rx = static_cast<std::int64_t>(std::trunc(x * c - Y * s));
      const std::int64_t ry =
          (std::int64_t{height} - 1) - static_cast<std::int64_t>(std::trunc(x * s + Y * c));
      // Level 250 gives about 249.02, so higher thresholds stay off there; from 251 on, the second
      // condition lights the pixel whatever the tile holds.
      const double w = v / 255.0 * 254;
      return w > ScreenStepTile[Mod(rx, 20)][Mod(ry, 20)] || v > 250;
    }
    case 8: {
      // The level is raised by 5 percent so that the top threshold is reached before 255: level
      // 243 gives about 35.02, just above 35.
      const double w = (v + v * 0.05) / 255 * 35;
      // Each row down moves the sequence 6 places. The operands are widened to signed 64 bits
      // first, because x - 6y in unsigned arithmetic would wrap and give a different remainder.
      return w > LatticeSequence35[Mod(std::int64_t{x} - 6 * std::int64_t{y}, 35)] || v > 250;
    }
    case 9: {
      // Same scheme with 15 percent: level 221 gives about 46.84 and level 222 about 47.06, which
      // passes the top threshold 47.
      const double w = (v + v * 0.15) / 255 * 47;
      return w > LatticeSequence47[Mod(std::int64_t{x} - 6 * std::int64_t{y}, 47)] || v > 250;
    }
  }
  ADD_FAILURE() << "no screen " << method;
  return false;
}

// A failed ASSERT leaves this helper alone, so the caller goes on with its next geometry or
// method.
void ExpectStatedScreen(int method, Planes& planes) {
  const Bytes source_before = planes.source;
  ASSERT_TRUE(planes.Dither(method));
  EXPECT_EQ(planes.source, source_before);
  // The two row lengths may differ; pixels beyond the shorter one have no partner and are not
  // compared.
  const std::uint32_t width = std::min(planes.destinationRowLength, planes.sourceRowLength);
  for (std::uint32_t y = 0; y < planes.height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const int v = planes.source[y * planes.sourceRowLength + x];
      ASSERT_EQ(planes.Out(y, x),
                ReferenceOn(method, x, y, planes.height, v) ? kScreenOn : kScreenOff)
          << "method " << method << " at " << x << "," << y << " level " << v;
    }
  }
}

TEST(ThresholdScreensTest, MatchTheirDefinitionsOnPhotoPlanes) {
  struct Geometry {
    std::uint32_t height, destinationRowLength, sourceRowLength;
  };
  for (int method : {3, 4, 5, 8, 9}) {
    // The sizes cover a single row, a source row longer than the destination's, a single column,
    // and a destination row longer than the source's on a plane that crosses the 100-pixel tile
    // edge twice each way.
    for (const Geometry g :
         {Geometry{1, 40, 40}, Geometry{3, 7, 9}, Geometry{90, 1, 1}, Geometry{211, 233, 230}}) {
      SCOPED_TRACE(testing::Message()
                   << g.height << "x" << g.destinationRowLength << "/" << g.sourceRowLength);
      Planes planes =
          Planes::Photo(g.height, g.destinationRowLength, g.sourceRowLength, 99 + g.height);
      ExpectStatedScreen(method, planes);
    }
  }
}

// Every level at every place of every tile: level (x + 3y) mod 256.
TEST(ThresholdScreensTest, MatchTheirDefinitionsOnEveryLevel) {
  // A row of 517 runs through the 256 levels twice with 5 pixels left over, and the cast to a byte
  // below does the wrapping.
  constexpr std::uint32_t kHeight = 520, kWidth = 517;
  Bytes ramp(std::size_t{kHeight} * kWidth);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      ramp[y * kWidth + x] = static_cast<std::uint8_t>(x + 3 * y);
  for (int method : {3, 4, 5, 8, 9}) {
    Planes planes(kHeight, kWidth, kWidth, ramp);
    ExpectStatedScreen(method, planes);
  }
}

// Pixels of a uniform plane that come out on.
std::size_t CountOn(int method, std::uint32_t height, std::uint32_t width, std::uint8_t level) {
  Planes planes = Planes::Uniform(height, width, level);
  planes.Dither(method);
  return static_cast<std::size_t>(
      std::count(planes.destination.begin(), planes.destination.end(), kScreenOn));
}

// A 100 by 100 plane covers the tile exactly once, so pixel counts can be compared directly with
// counts of table entries. Level 2 passes thresholds above 253, which adds the 254s to the 255s.
TEST(OrderedDitheringTest, LevelsTurnOnTheHighestThresholdsFirst) {
  std::size_t at255 = 0, at254 = 0;
  for (const auto& row : OrderedDitherTile) {
    at255 += static_cast<std::size_t>(std::count(row.begin(), row.end(), 255));
    at254 += static_cast<std::size_t>(std::count(row.begin(), row.end(), 254));
  }
  EXPECT_EQ(CountOn(3, 100, 100, 0), 0u);
  EXPECT_EQ(CountOn(3, 100, 100, 1), 103u);
  EXPECT_EQ(at255, 103u);
  EXPECT_EQ(CountOn(3, 100, 100, 2), 103u + at254);
  EXPECT_EQ(CountOn(3, 100, 100, 255), 100u * 100u);

  // Equal counts could still hide pixels in the wrong places, so level 1 is also checked place by
  // place.
  Planes one = Planes::Uniform(100, 100, 1);
  one.Dither(3);
  for (std::size_t y = 0; y < 100; ++y)
    for (std::size_t x = 0; x < 100; ++x)
      EXPECT_EQ(one.Out(y, x), OrderedDitherTile[y][x] == 255 ? kScreenOn : kScreenOff)
          << y << "," << x;
}

TEST(OrderedDitheringTest, TileRepeatsEveryHundredRowsAndColumns) {
  for (std::uint8_t level : {1, 60, 128, 200, 254}) {
    Planes planes = Planes::Uniform(230, 210, level);
    planes.Dither(3);
    for (std::uint32_t y = 0; y < 230; ++y)
      for (std::uint32_t x = 0; x < 210; ++x)
        ASSERT_EQ(planes.Out(y, x), planes.Out(y % 100, x % 100));
  }
}

TEST(Bayer4x4Test, LevelsSixteenApart) {
  struct Case {
    std::uint8_t level;
    std::size_t onInSixteen;
  };
  for (const Case c : {Case{0, 0}, Case{15, 0}, Case{16, 1}, Case{31, 1}, Case{32, 2},
                       Case{254, 15}, Case{255, 16}}) {
    // An 8 by 8 plane holds the 4 by 4 matrix four times. Level 31 gives 496 / 255 = 1 and level
    // 32 gives 512 / 255 = 2, the edge the cases sit on.
    EXPECT_EQ(CountOn(4, 8, 8, c.level), 4 * c.onInSixteen) << int{c.level};
  }
  // The limit is 1 here, so just the place where the matrix holds 0 is on.
  Planes sixteen = Planes::Uniform(4, 4, 16);
  sixteen.Dither(4);
  EXPECT_EQ(sixteen.destination,
            (Bytes{kScreenOn, kScreenOff, kScreenOff, kScreenOff, kScreenOff, kScreenOff,
                   kScreenOff, kScreenOff, kScreenOff, kScreenOff, kScreenOff, kScreenOff,
                   kScreenOff, kScreenOff, kScreenOff, kScreenOff}));
  Planes almost = Planes::Uniform(4, 4, 254);
  almost.Dither(4);
  EXPECT_EQ(almost.Out(3, 0), kScreenOff);  // where the matrix holds 15
}

TEST(AngledScreenTest, OneRowReadsTheTurnedTile) {
  // Turned coordinates (0,0) (0,0) (1,-1) (2,-2) (2,-2) (3,-3): thresholds 0 0 42 199 199 222.
  Planes planes = Planes::Uniform(1, 6, 100);
  // Level 100 scales to about 99.6, which lies between the thresholds 42 and 199.
  planes.Dither(5);
  EXPECT_EQ(planes.destination,
            (Bytes{kScreenOn, kScreenOn, kScreenOn, kScreenOff, kScreenOff, kScreenOff}));
}

// Level 52 scales to about 51.8 and stays below the threshold; level 53 scales to about 52.8 and
// passes it.
TEST(AngledScreenTest, RowsCountFromTheBottom) {
  // With three rows, (0, 0) turns to (-1, 1): r 19, col 1, threshold 52.
  for (const auto& [level, expected] :
       {std::pair<std::uint8_t, std::uint8_t>{52, kScreenOff}, {53, kScreenOn}}) {
    Planes planes = Planes::Uniform(3, 4, level);
    planes.Dither(5);
    EXPECT_EQ(planes.Out(0, 0), expected) << int{level};
  }
}

TEST(AngledScreenTest, ExtremeLevels) {
  EXPECT_EQ(CountOn(5, 47, 53, 0), 0u);
  for (int level = 251; level <= 255; ++level)
    EXPECT_EQ(CountOn(5, 47, 53, static_cast<std::uint8_t>(level)), 47u * 53u);
  // Level 250 must still leave some pixel off, which shows that the forced solid range starts no
  // earlier than 251.
  EXPECT_LT(CountOn(5, 47, 53, 250), 47u * 53u);
}

TEST(ScreenStepTest, TakesTheAngleAndClampsTheWidth) {
  Planes photo = Planes::Photo(61, 70, 64, 8);
  // Angle 0 leaves the coordinates as they are: the threshold is at [x mod 20][y mod 20].
  Bytes out(photo.destination);
  // At angle 0 the flip from the bottom and back cancels out. Columns 64 to 69 lie past the width
  // and must keep the fill value.
  Ditherer().ScreenStep(photo.source.data(), out.data(), photo.height, 70, 64, 64, 0);
  for (std::uint32_t y = 0; y < photo.height; ++y) {
    for (std::uint32_t x = 0; x < 70; ++x) {
      const int v = photo.source[y * 64 + x % 64];
      const std::uint8_t expected =
          x >= 64 ? testplanes::kUntouched
                  : (v / 255.0 * 254 > ScreenStepTile[x % 20][y % 20] || v > 250 ? kScreenOn
                                                                                 : kScreenOff);
      ASSERT_EQ(out[y * 70 + x], expected) << x << "," << y;
    }
  }
  // At 45 degrees it is method 5; a width past the rows is cut to them.
  Bytes turned(photo.destination);
  EXPECT_TRUE(
      Ditherer().ScreenStep(photo.source.data(), turned.data(), photo.height, 70, 64, 1000, 45));
  // This runs after the copy into turned was taken, so both planes began with the same untouched
  // margin and can be compared whole.
  photo.Dither(5);
  EXPECT_EQ(turned, photo.destination);
}

struct LatticeCase {
  int method;
  std::uint8_t level;
  int highestThresholdOn;  // -1: none
};

TEST(LatticeScreenTest, LevelsTurnOnThresholdsInOrder) {
  // The levels sit on both sides of a step. Level 13 of method 8 scales to about 1.87 and lights
  // threshold 0, while level 14 scales to about 2.02 and lights 2 as well.
  const LatticeCase cases[] = {
      {8, 0, -1}, {8, 1, 0}, {8, 13, 0}, {8, 14, 2}, {8, 242, 34}, {8, 243, 35}, {8, 255, 35},
      {9, 0, -1}, {9, 1, 0}, {9, 9, 0},  {9, 10, 2}, {9, 221, 46}, {9, 222, 47}, {9, 255, 47},
  };
  for (const LatticeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " level " << int{c.level});
    const std::uint32_t n = c.method == 8 ? 35 : 47;
    const std::uint8_t* sequence =
        c.method == 8 ? LatticeSequence35.data() : LatticeSequence47.data();
    Planes planes = Planes::Uniform(n, n, c.level);
    planes.Dither(c.method);
    for (std::uint32_t y = 0; y < n; ++y) {
      for (std::uint32_t x = 0; x < n; ++x) {
        // Adding 6n before subtracting keeps the unsigned index from going below zero; at y = n -
        // 1 the remaining offset is still 6.
        const int threshold = sequence[(x + n * 6 - 6 * (y % n)) % n];
        ASSERT_EQ(planes.Out(y, x), threshold <= c.highestThresholdOn ? kScreenOn : kScreenOff)
            << x << "," << y;
      }
    }
  }
}

TEST(LatticeScreenTest, IndexWrapsBelowZero) {
  // At y = 1 the threshold for x = 0 is LatticeSequence35[29] = 11.
  ASSERT_EQ(LatticeSequence35[29], 11);
  // Level 76 scales to about 10.95 and level 77 to about 11.1, either side of threshold 11. The
  // index is -6, which wraps to 29.
  for (const auto& [level, expected] :
       {std::pair<std::uint8_t, std::uint8_t>{76, kScreenOff}, {77, kScreenOn}}) {
    Planes planes = Planes::Uniform(2, 1, level);
    planes.Dither(8);
    EXPECT_EQ(planes.Out(0, 0), kScreenOn);  // threshold 3
    EXPECT_EQ(planes.Out(1, 0), expected) << int{level};
  }
}

// Threshold 0 lets level 1 light a pixel while level 0 lights none. With 1 left out and n
// included, a sequence of n entries still has no duplicates.
TEST(LatticeScreenTest, SequencesHoldZeroAndTwoToN) {
  auto expect_shape = [](auto sequence) {
    std::vector<int> sorted(sequence.begin(), sequence.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected{0};
    for (int t = 2; t <= static_cast<int>(sequence.size()); ++t) expected.push_back(t);
    EXPECT_EQ(sorted, expected);
  };
  expect_shape(LatticeSequence35);
  expect_shape(LatticeSequence47);
}

}  // namespace
}  // namespace qvk::cardfm
