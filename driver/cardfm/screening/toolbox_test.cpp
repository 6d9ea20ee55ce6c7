/*
 * Checks the screening operations against hand-computed values, against the per-pixel rules and
 * against properties such as each pixel being covered once. Destinations are mostly prefilled with
 * 7, a value no screening produces, so a pixel left unwritten shows up. Lattice tests count how
 * often the cells reach each pixel, and the profile tests compare the handed-out buffer with the
 * owning cell before checking how ranks are spread. Buffers received from the output step go into
 * a unique_ptr at once, since the caller has to release them.
 */
#include "driver/cardfm/screening/toolbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "driver/cardfm/screening/dot_cells.h"
#include "driver/cardfm/screening/lattice_walk.h"

namespace qvk::cardfm::screening {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Rank 19 is still computed by the formula; rank 20 is the first to take the cap.
TEST(RankLevelTest, SplitsTheInkScaleIntoEqualLevelsAndCapsPastTheLast) {
  EXPECT_DOUBLE_EQ(RankLevel(0, 19), 0.0);
  EXPECT_DOUBLE_EQ(RankLevel(1, 19), 255.0 / 19);
  EXPECT_DOUBLE_EQ(RankLevel(19, 19), 19 * (255.0 / 19));
  EXPECT_DOUBLE_EQ(RankLevel(20, 19), 255.0);
}

TEST(HandOutTest, AlwaysHandsOutANewBufferUnlessAnOfferedOneIsTooSmall) {
  const Bytes bytes = {1, 2, 3, 4};
  std::uint8_t* pointer = nullptr;
  ASSERT_EQ(HandOut(bytes, &pointer, 0), 1);
  std::unique_ptr<std::uint8_t[]> first(pointer);
  EXPECT_EQ(Bytes(pointer, pointer + 4), bytes);

  // The offered buffer lives on the stack, so releasing it would be an error as well as filling
  // it. The pointer must come back changed although 8 bytes would have been enough for 4.
  std::uint8_t offered[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  pointer = offered;
  ASSERT_EQ(HandOut(bytes, &pointer, sizeof offered), 1);
  std::unique_ptr<std::uint8_t[]> second(pointer);
  EXPECT_NE(pointer, offered);
  EXPECT_EQ(Bytes(pointer, pointer + 4), bytes);
  EXPECT_EQ(Bytes(offered, offered + 8), Bytes(8, 9))
      << "the offered buffer is neither filled nor released";

  // `second` already owns the previous buffer, so the pointer can be set back to the stack array.
  // A stated capacity of 3 is one byte short of the four needed.
  pointer = offered;
  EXPECT_EQ(HandOut(bytes, &pointer, 3), 0);
  EXPECT_EQ(pointer, offered);
}

TEST(ScreenStubsTest, AnswerZeroAndTrue) {
  const Ditherer ditherer;
  EXPECT_EQ(ScreenStubZero(ditherer, 1, 2, nullptr), 0);
  EXPECT_TRUE(ScreenStubTrue(ditherer, 1, 2, 3));
}

// --- threshold screening ------------------------------------------------------

TEST(ThresholdPlaneTest, ADotWhereTheValueIsAboveTheEntryLaidByRepetition) {
  // Row 0 of the matrix is 0, 255 and row 1 is 100, 254. A plane of 5 x 3 pixels is no multiple of
  // 2 x 2, so both remainders in At() are exercised, with the repeat cut off at the right and
  // bottom edges.
  const ThresholdMatrix matrix{2, 2, {0, 255, 100, 254}};
  const Bytes zero(5 * 3, 0), full(5 * 3, 255);
  Bytes out(5 * 3, 7);
  ThresholdPlane(matrix, zero.data(), out.data(), 3, 5);
  EXPECT_EQ(out, Bytes(15, kNoDot));
  ThresholdPlane(matrix, full.data(), out.data(), 3, 5);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(out[y * 5 + x], matrix.At(x, y) < 255 ? kDot : kNoDot) << x << "," << y;
    }
  }
  const Bytes mid = {100, 101, 100, 101, 100, 100, 101, 100, 101, 100, 0, 1, 2, 3, 4};
  ThresholdPlane(matrix, mid.data(), out.data(), 3, 5);
  EXPECT_EQ(out[0], kDot);     // 100 > 0
  EXPECT_EQ(out[5], kNoDot);   // 100 > 100 is false
  EXPECT_EQ(out[6], kNoDot);   // 101 against 254
  EXPECT_EQ(out[10], kNoDot);  // 0 never gives a dot
}

TEST(ThresholdPlaneTest, ByTileLaysTheZeroBankMatrix) {
  const Ditherer ditherer;
  Bytes source(45 * 41, 0);
  // A value of 1 passes only an entry of 0, so the single expected dot pins a zero at column 3,
  // row 0 of the matrix for channel 1. The other pixels are 0 and stay without a dot whatever
  // their entry.
  source[3] = 1;
  Bytes out(source.size(), 7);
  EXPECT_EQ(ThresholdPlaneByTile(ditherer, 1, source.data(), out.data(), 41, 45), 1);
  Bytes expected(source.size(), kNoDot);
  expected[3] = kDot;
  EXPECT_EQ(out, expected);
}

// --- dot-cell screening -------------------------------------------------------

// The 3 x 1 plane lies in one cell of channel 0, ranks 4, 8 and 17 in that
// order; levels k * 255 / 19: 53.68, 67.11 | 107.37, 120.79 | 228.16.
TEST(ScreenPlaneByDotCellTest, TheCarryRaisesTheNextPixelAndResetsWhenUnderTheLevel) {
  const Ditherer ditherer;
  // Each value decides one step. 102 alone is under 107.37, so its dot proves that the carry
  // arrived. Had the 6.32 been kept instead of reset, 225 would have reached 231.32 and given a
  // dot above 228.16.
  const Bytes source = {60, 102, 225};
  Bytes out(3, 7);
  ASSERT_EQ(ScreenPlaneByDotCell(ditherer, 0, source.data(), out.data(), 1, 3), 1);
  // 60 > 53.68: dot, carry 6.32; 102 + 6.32 > 107.37: dot, 102 below its
  // level resets the carry; 225 + 0 < 228.16: none.
  EXPECT_EQ(out, (Bytes{kDot, kDot, kNoDot}));
}

TEST(ScreenPlaneByDotCellTest, OtherChannelsLeaveTheDestination) {
  const Ditherer ditherer;
  const Bytes source(12, 200);
  // These indexes lie on both sides of the accepted range 0..2; the result must be 0 and the
  // prefilled bytes must survive.
  for (const std::int32_t channel : {-1, 3, 100}) {
    Bytes out(12, 7);
    EXPECT_EQ(ScreenPlaneByDotCell(ditherer, channel, source.data(), out.data(), 3, 4), 0);
    EXPECT_EQ(out, Bytes(12, 7));
  }
}

// Full coverage stays below the level of rank 19 (255): only positions of
// rank 19, one in twenty, stay without a dot.
TEST(ScreenPlaneByDotCellTest, FullAndEmptyPlanesScreenEveryPixel) {
  const Ditherer ditherer;
  for (std::int32_t channel = 0; channel < 3; ++channel) {
    SCOPED_TRACE(channel);
    // A value of 255 never changes the carry, so it stays 0 over the whole full plane and each
    // pixel is judged by its rank alone. One position in twenty of 800 pixels makes the 40 without
    // a dot.
    const Bytes empty(40 * 20, 0), full(40 * 20, 255);
    Bytes out(empty.size(), 7);
    ScreenPlaneByDotCell(ditherer, channel, empty.data(), out.data(), 20, 40);
    EXPECT_EQ(out, Bytes(out.size(), kNoDot));
    ScreenPlaneByDotCell(ditherer, channel, full.data(), out.data(), 20, 40);
    EXPECT_EQ(std::count(out.begin(), out.end(), kNoDot), 40);
    EXPECT_EQ(std::count(out.begin(), out.end(), kDot), 800 - 40);
  }
}

// Every pixel of a plane meets exactly one cell entry inside the dot.
std::vector<int> Coverage(const RankCell& cell, const CellLattice& lattice, std::uint32_t width,
                          std::uint32_t height) {
  std::vector<int> hits(static_cast<std::size_t>(width) * height, 0);
  // Cell origins are signed because cells that start left of or above the plane can still reach
  // into it. Positions off the plane or outside the dot are skipped before the index is formed.
  WalkLattice(lattice, cell.width, cell.height, width, height,
              [&](std::int64_t x0, std::int64_t y0) {
                for (std::uint32_t i = 0; i < cell.height; ++i) {
                  for (std::uint32_t j = 0; j < cell.width; ++j) {
                    const std::int64_t x = x0 + j, y = y0 + i;
                    if (cell.entries[i * cell.width + j] == kOutsideDot || x < 0 || y < 0 ||
                        x >= width || y >= height)
                      continue;
                    ++hits[static_cast<std::size_t>(y * width + x)];
                  }
                }
              });
  return hits;
}

TEST(LatticeWalkTest, EachDotShapeCellTilesThePlaneOnItsLattice) {
  for (std::int32_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const DotShapeCell shape = *DotShapeCellOf(index);
    // A count of 0 would be a gap and a count of 2 an overlap, so the comparison with all ones
    // rules out both.
    EXPECT_EQ(Coverage(shape.cell, shape.tiling, 41, 37), std::vector<int>(41 * 37, 1));
  }
}

TEST(LatticeWalkTest, TheIndexOneCellOverlapsOnItsHandedOutRowStep) {
  const DotShapeCell shape = *DotShapeCellOf(1);
  EXPECT_EQ(shape.tiling.nextRow.x, -2);
  EXPECT_EQ(shape.tiling.nextRow.y, 4);
  // The handed-out steps replace those of the tiling while the start stays the same.
  // ScreenPlaneByDotCell walks `tiling`; with these steps some pixels would be reached more than
  // once.
  const CellLattice handed_out{shape.tiling.start, shape.inRow, shape.nextRow};
  const std::vector<int> hits = Coverage(shape.cell, handed_out, 41, 37);
  EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](int n) { return n > 1; }));
}

TEST(LatticeWalkTest, ParallelStepsGiveNoPositionAndSkewedOnesEnd) {
  int visits = 0;
  // The steps (2, 1) and (4, 2) are parallel: 2 * 2 - 1 * 4 = 0. They span no area, and the walk
  // has to end without a visit.
  WalkLattice({{0, 0}, {2, 1}, {4, 2}}, 5, 6, 100, 100,
              [&](std::int64_t, std::int64_t) { ++visits; });
  EXPECT_EQ(visits, 0);
  // A lattice of one pixel a cell, its steps nearly parallel: each pixel once.
  const RankCell pixel{1, 1, 1, {0}};
  // Here 1000 * 1 - 1 * 999 = 1, so there is one lattice point for each pixel. The long steps
  // leave the plane quickly, which makes this a hard case for finding all cells that touch it.
  EXPECT_EQ(Coverage(pixel, {{-7, 3}, {1000, 1}, {999, 1}}, 30, 20), std::vector<int>(30 * 20, 1));
}

// --- RGB screening ------------------------------------------------------------

TEST(ColourRuleTest, NoInkOrANeverEntryGivesNoDotElseTheInkMustReachTheEntry) {
  struct Case {
    std::uint8_t value, threshold, screened;
  };
  // The pairs sit on the boundary: value 100 has ink 155, which reaches entry 155 but not 156, and
  // value 254 has ink 1, which reaches 1 but not 2. Value 255 with entry 0 shows that a pixel
  // without ink gets no dot even from the lowest entry.
  for (const Case c :
       {Case{255, 0, 255}, Case{255, 255, 255}, Case{0, 255, 255}, Case{0, 254, 0}, Case{0, 0, 0},
        Case{100, 155, 0}, Case{100, 156, 255}, Case{254, 1, 0}, Case{254, 2, 255}}) {
    EXPECT_EQ(ScreenRgbChannel(c.value, c.threshold), c.screened)
        << int(c.value) << " " << int(c.threshold);
  }
}

ChannelMatrices Set0() {
  // The optionals are dereferenced unchecked, so tests using this set need all three matrices to
  // load.
  return {*ScreenMatrix(EngineScreenMatrices(), 0), *ScreenMatrix(EngineScreenMatrices(), 1),
          *ScreenMatrix(EngineScreenMatrices(), 2)};
}

TEST(ScreenRgbTest, ByResourceMatricesHandsBackTheScreenedPixelsInReverseOrder) {
  const Ditherer ditherer;
  const Bytes source = {10, 120, 250, 60, 70, 80, 200, 130, 0};
  Bytes out(9, 7);
  ASSERT_EQ(ScreenRgbByResourceMatrices(ditherer, 0, source.data(), out.data(), 1, 3, 0), 1);
  const ChannelMatrices m = Set0();
  for (std::uint32_t x = 0; x < 3; ++x) {
    for (std::size_t k = 0; k < 3; ++k) {
      // In a plane one pixel high the half turn just reverses the row, so pixel x lands at 2 - x.
      // The matrix is still read at the source column x, since screening comes before the turn.
      EXPECT_EQ(out[(2 - x) * 3 + k], ScreenRgbChannel(source[x * 3 + k], m[k].At(x, 0)))
          << x << " " << k;
    }
  }
}

TEST(ScreenRgbTest, QuarterTurnedKeepsTheSizeAndReadsTheMatrixTurned) {
  // Matrices of distinct sizes, entries all different, so a wrong index shows.
  ChannelMatrices matrices;
  // The sizes are 3 x 2, 4 x 3 and 5 x 4. Entries step by 17 and may wrap past 255, but 17 is odd
  // and there are at most 20 of them, so they stay distinct within a matrix.
  for (std::size_t k = 0; k < 3; ++k) {
    const std::uint32_t w = 3 + static_cast<std::uint32_t>(k),
                        h = 2 + static_cast<std::uint32_t>(k);
    matrices[k] = {w, h, Bytes(w * h)};
    for (std::uint32_t i = 0; i < w * h; ++i)
      matrices[k].entries[i] = static_cast<std::uint8_t>(20 + 17 * i + k);
  }
  // Unequal sides make a swap of width and height visible.
  constexpr std::uint32_t kWidth = 7, kHeight = 4;
  Bytes source(kWidth * kHeight * 3);
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<std::uint8_t>(255 - (i * 37) % 256);
  // Three bytes past the image act as a guard, checked at the end, against writing beyond the
  // destination.
  Bytes out(source.size() + 3, 7);
  ScreenRgbQuarterTurned(matrices, source.data(), out.data(), kHeight, kWidth);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t at = (y * kWidth + x) * 3 + k;
        EXPECT_EQ(out[at], ScreenRgbChannel(source[at], matrices[k].At(y, kWidth - 1 - x)))
            << x << "," << y;
      }
    }
  }
  EXPECT_EQ(Bytes(out.end() - 3, out.end()), Bytes(3, 7));
}

TEST(ScreenRgbTest, QuarterTurnedOnTheObjectUsesTheResourceMatrices) {
  const Ditherer ditherer;
  const Bytes source = {0, 0, 0, 255, 255, 255, 30, 40, 50, 200, 210, 220, 1, 2, 3, 4, 5, 6};
  // The two buffers start with different fills, so the comparison fails if neither call writes
  // anything.
  Bytes via_object(source.size(), 7), via_matrices(source.size(), 9);
  EXPECT_EQ(ScreenRgbQuarterTurned(ditherer, 0, source.data(), via_object.data(), 2, 3), 1);
  ScreenRgbQuarterTurned(Set0(), source.data(), via_matrices.data(), 2, 3);
  EXPECT_EQ(via_object, via_matrices);
}

// --- profile cells ------------------------------------------------------------

struct ProfileCase {
  bool ten;
  std::int32_t index;
  std::uint32_t side;
  Bytes firstRow;
};

// The first output row is the last column of the built cell, read downwards. For the 10 family,
// index 1, row 0 ends in 2 and gives 1, row 1 ends in 7 and gives 6, and row 2, shifted by 6,
// reads profile[3] = 15 and gives 14.
const std::vector<ProfileCase> kProfileCases = {
    {false, 0, 13, {1, 10, 7, 0, 8, 9, 2, 5, 11, 4, 3, 12, 6}},
    {false, 1, 9, {1, 2, 6, 7, 3, 0, 4, 8, 5}},
    {false, 2, 9, {1, 5, 8, 4, 0, 3, 7, 6, 2}},
    {false, 3, 5, {252, 189, 126, 63, 0}},
    {true, 0, 26, {1,  12, 21, 20, 9,  0,  10, 19, 22, 11, 2,  8,  17,
                   24, 14, 4,  5,  15, 25, 16, 6,  3,  13, 23, 18, 7}},
    {true, 1, 10, {1, 6, 14, 17, 8, 0, 7, 15, 16, 9}},
    {true, 2, 10, {3, 11, 19, 12, 4, 2, 10, 18, 13, 5}},
    {true, 3, 5, {252, 189, 126, 63, 0}},
};

// The index is passed apart from the case, so the failure test can try indexes that no case holds;
// here `c` only chooses the family.
int Build(const ProfileCase& c, std::uint8_t** cell, std::uint32_t capacity, std::uint32_t* width,
          std::uint32_t* height, std::int32_t index) {
  const Ditherer ditherer;
  return c.ten ? BuildProfileCell10(ditherer, index, 0, cell, capacity, width, height)
               : BuildProfileCell9(ditherer, index, 0, cell, capacity, width, height);
}

TEST(ProfileCellTest, HandsOutTheTurnedCellWithItsFirstRow) {
  for (const ProfileCase& c : kProfileCases) {
    SCOPED_TRACE(testing::Message() << (c.ten ? "10 " : "9 ") << c.index);
    std::uint8_t* cell = nullptr;
    std::uint32_t width = 0, height = 0;
    // A null cell pointer with capacity 0 is a valid request for a new buffer.
    ASSERT_EQ(Build(c, &cell, 0, &width, &height, c.index), 1);
    std::unique_ptr<std::uint8_t[]> owned(cell);
    EXPECT_EQ(width, c.side);
    EXPECT_EQ(height, c.side);
    EXPECT_EQ(Bytes(cell, cell + c.side), c.firstRow);
    const RankCell owning = *(c.ten ? ProfileCell10(c.index) : ProfileCell9(c.index));
    EXPECT_EQ(Bytes(cell, cell + c.side * c.side), owning.entries);
  }
}

TEST(ProfileCellTest, SingleProfileCellsAreLatinSquares) {
  for (const ProfileCase& c : kProfileCases) {
    // Cells of side 10 alternate two profiles with different ranks, so their lines do not all hold
    // the same set; the next test covers them.
    if (c.side == 10) continue;
    SCOPED_TRACE(testing::Message() << (c.ten ? "10 " : "9 ") << c.index);
    const RankCell cell = *(c.ten ? ProfileCell10(c.index) : ProfileCell9(c.index));
    const std::set<std::uint8_t> values(c.firstRow.begin(), c.firstRow.end());
    // A repeated value in the first row would shrink the set, and the comparisons below would then
    // prove less than they claim.
    ASSERT_EQ(values.size(), c.side);
    for (std::uint32_t i = 0; i < c.side; ++i) {
      std::set<std::uint8_t> row, column;
      for (std::uint32_t j = 0; j < c.side; ++j) {
        row.insert(cell.entries[i * c.side + j]);
        column.insert(cell.entries[j * c.side + i]);
      }
      EXPECT_EQ(row, values);
      EXPECT_EQ(column, values);
    }
  }
}

TEST(ProfileCellTest, EachPairOfColumnsOfATenCellHoldsTwentyRanksOnce) {
  for (const std::int32_t index : {1, 2}) {
    const RankCell cell = *ProfileCell10(index);
    // After the quarter turn, output columns 2k and 2k + 1 are the built rows 2k and 2k + 1, one
    // from each profile. A multiset is used so that a rank appearing twice is not hidden.
    for (std::uint32_t k = 0; k < 5; ++k) {
      std::multiset<std::uint8_t> ranks;
      for (std::uint32_t r = 0; r < 10; ++r) {
        ranks.insert(cell.entries[r * 10 + 2 * k]);
        ranks.insert(cell.entries[r * 10 + 2 * k + 1]);
      }
      std::multiset<std::uint8_t> expected;
      for (std::uint8_t v = 0; v < 20; ++v) expected.insert(v);
      EXPECT_EQ(ranks, expected) << index << " " << k;
    }
  }
}

TEST(ProfileCellTest, FailuresWriteNothingAndAShortBufferKeepsThePointer) {
  for (const bool ten : {false, true}) {
    // Only the family matters in this case, because Build receives the index as a separate
    // argument.
    const ProfileCase c{ten, 0, 0, {}};
    std::uint8_t offered[100];
    std::uint8_t* cell = offered;
    std::uint32_t width = 77, height = 77;
    EXPECT_EQ(Build(c, nullptr, 0, &width, &height, 0), 0);
    EXPECT_EQ(Build(c, &cell, 0, nullptr, &height, 0), 0);
    EXPECT_EQ(Build(c, &cell, 0, &width, nullptr, 0), 0);
    // -1 and 4 are the nearest indexes outside 0..3. The size variables must still hold 77 after
    // all the refusals so far.
    for (const std::int32_t index : {-1, 4})
      EXPECT_EQ(Build(c, &cell, 0, &width, &height, index), 0);
    EXPECT_EQ(width, 77u);
    EXPECT_EQ(height, 77u);
    EXPECT_EQ(cell, offered);
    // The 5 x 5 cell needs 25 bytes, so 24 is one too few. This failure differs from those above:
    // the pointer is kept, but width and height already carry the needed size.
    EXPECT_EQ(Build(c, &cell, 24, &width, &height, 3), 0);
    EXPECT_EQ(cell, offered);
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 5u);
  }
}

}  // namespace
}  // namespace qvk::cardfm::screening
