/*
 * Lays a cell over a plane at every lattice position where the two overlap, and screens the plane
 * through those cells. The walk first bounds the row numbers n from the corners of the allowed
 * positions, then solves for the range of m in each row, so no position is tried and rejected.
 * Screening runs on top of the walk: its visitor clips each cell to the plane and hands the
 * entries to the decision. One carry passes through all decisions, so the result depends on the
 * visiting order.
 */
#include "driver/cardfm/screening/lattice_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qvk::cardfm::screening {
namespace {

// Division in C++ truncates toward zero, so a quotient with a remainder and unlike signs is
// lowered by one: -7 / 2 gives -3, corrected to -4. b must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Both ends are inclusive. The default range is unbounded, and {1, 0} serves as the empty one.
struct Range {
  std::int64_t low = std::numeric_limits<std::int64_t>::min();
  std::int64_t high = std::numeric_limits<std::int64_t>::max();
  bool Empty() const { return low > high; }
};

// The m with low <= base + m * step <= high.
Range StepsWithin(std::int64_t base, std::int64_t step, std::int64_t low, std::int64_t high) {
  // With step 0 the coordinate is the same for every m, so either all m fit or none does.
  if (step == 0) return base >= low && base <= high ? Range{} : Range{1, 0};
  if (step > 0) return {CeilDiv(low - base, step), FloorDiv(high - base, step)};
  // A negative step swaps the limits: base 10, step -3 within 0..9 gives m = 1..3, the positions
  // 7, 4 and 1.
  return {CeilDiv(high - base, step), FloorDiv(low - base, step)};
}

}  // namespace

void WalkLattice(const CellLattice& lattice, std::uint32_t cell_width, std::uint32_t cell_height,
                 std::uint32_t planeWidth, std::uint32_t planeHeight, const CellVisit& visit) {
  if (cell_width == 0 || cell_height == 0 || planeWidth == 0 || planeHeight == 0) return;
  const std::int64_t ax = lattice.inRow.x, ay = lattice.inRow.y;
  const std::int64_t bx = lattice.nextRow.x, by = lattice.nextRow.y;
  const std::int64_t determinant = ax * by - ay * bx;
  // A determinant other than 0 also means that ax and ay are not both 0, so at least one axis
  // limits m and the loop over m ends.
  if (determinant == 0) return;
  // A cell at (x0, y0) overlaps the plane when x0 and y0 lie in these bounds.
  const std::int64_t x_low = 1 - static_cast<std::int64_t>(cell_width), x_high = planeWidth - 1;
  const std::int64_t y_low = 1 - static_cast<std::int64_t>(cell_height), y_high = planeHeight - 1;
  // n of a position p is cross(inRow, p - start) / determinant; its extremes
  // over the bounds lie at their corners.
  double n_low = std::numeric_limits<double>::infinity(), n_high = -n_low;
  for (const std::int64_t x : {x_low, x_high}) {
    for (const std::int64_t y : {y_low, y_high}) {
      // Crossing p - start = m * inRow + n * nextRow with inRow removes the m term, which leaves n
      // times the determinant.
      const double n =
          static_cast<double>(ax * (y - lattice.start.y) - ay * (x - lattice.start.x)) /
          static_cast<double>(determinant);
      n_low = std::min(n_low, n);
      n_high = std::max(n_high, n);
    }
  }
  // Rounding outward may add rows without a cell, which the empty range skips. With steps (4, 0)
  // and (0, 4), start (0, 0), a 4 x 4 cell and an 8 x 8 plane, n spans -0.75..1.75, so rows -1..2
  // are tried and only 0 and 1 hold cells.
  const auto firstRow = static_cast<std::int64_t>(std::floor(n_low));
  const auto lastRow = static_cast<std::int64_t>(std::ceil(n_high));
  for (std::int64_t n = firstRow; n <= lastRow; ++n) {
    const std::int64_t base_x = lattice.start.x + n * bx, base_y = lattice.start.y + n * by;
    const Range in_x = StepsWithin(base_x, ax, x_low, x_high);
    const Range in_y = StepsWithin(base_y, ay, y_low, y_high);
    const Range cells{std::max(in_x.low, in_y.low), std::min(in_x.high, in_y.high)};
    if (cells.Empty()) continue;
    for (std::int64_t m = cells.low; m <= cells.high; ++m) visit(base_x + m * ax, base_y + m * ay);
  }
}

void ScreenAlongLattice(const RankCell& cell, std::uint32_t cell_width, std::uint32_t cell_height,
                        const CellLattice& lattice, const std::uint8_t* source,
                        std::uint8_t* destination, std::uint32_t height, std::uint32_t width,
                        const CellDecision& decide) {
  // The smaller of the given size and the cell's own keeps the index within the cell's entries.
  const std::uint32_t rows = std::min(cell_height, cell.height),
                      columns = std::min(cell_width, cell.width);
  double carry = 0.0;
  WalkLattice(
      lattice, cell_width, cell_height, width, height, [&](std::int64_t x0, std::int64_t y0) {
        for (std::uint32_t i = 0; i < rows; ++i) {
          const std::int64_t y = y0 + i;
          if (y < 0 || y >= height) continue;
          for (std::uint32_t j = 0; j < columns; ++j) {
            const std::uint8_t rank = cell.entries[i * cell.width + j];
            const std::int64_t x = x0 + j;
            if (rank == kOutsideDot || x < 0 || x >= width) continue;
            const auto pixel = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
            // Pixels that no entry meets keep their old destination value. Where cells overlap,
            // the one visited last decides.
            destination[pixel] = decide(rank, source[pixel], carry);
          }
        }
      });
}

}  // namespace qvk::cardfm::screening
