/*
 * Screens 8-bit ink planes into dots and corrects colour across three channels. Two routines
 * screen: one hands a fixed cell and a carry rule to the shared lattice walk, the other walks a 6
 * x 6 threshold cell over up to three planes itself. The colour corrections work in place and pass
 * over pixels that are all 0 or all 255. The contrast pair shares state through the ditherer: one
 * function fills its table, the other looks channels up in it.
 */
#include "driver/cardfm/screening/variants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "driver/cardfm/screening/dot_cells.h"
#include "driver/cardfm/screening/lattice_walk.h"

namespace qvk::cardfm::screening {

// --- lattice screening ----------------------------------------------------------

int ScreenPlaneByLattice(const Ditherer&, std::int32_t, std::int32_t, std::int32_t cell_width,
                         std::int32_t cell_height, std::int32_t, std::uint64_t start,
                         std::int32_t inRowX, std::int32_t inRowY, std::int32_t nextRowX,
                         std::int32_t nextRowY, const std::uint8_t* source,
                         std::uint8_t* destination, std::uint32_t height, std::uint32_t width) {
  // Nothing hands this routine a cell: it lays the dot-shape cell of index 0.
  const RankCell cell = DotShapeCellOf(0)->cell;
  // `start` packs two signed coordinates, the first in the low 32 bits and the second in the high
  // 32; the casts bring negative values back.
  const CellLattice lattice{
      {static_cast<std::int32_t>(start & 0xFFFFFFFFu), static_cast<std::int32_t>(start >> 32)},
      {inRowX, inRowY},
      {nextRowX, nextRowY}};
  const std::int32_t levels = cell.levels;
  ScreenAlongLattice(cell, static_cast<std::uint32_t>(std::max(cell_width, 0)),
                     static_cast<std::uint32_t>(std::max(cell_height, 0)), lattice, source,
                     destination, height, width,
                     [levels](std::uint8_t rank, std::uint8_t value, double& carry) {
                       // A dot needs the limited sum to pass the rank's level, so a rank whose
                       // level is 255 gets none. The carry is replaced only when the sum also
                       // stays below the next level, otherwise it is kept as it was. With 19
                       // levels, 60 at rank 4 (53.68 to 67.11) gives a dot and a carry of 6.32.
                       const double sum = value + carry;
                       const double low = RankLevel(rank, levels);
                       if (std::min(sum, 255.0) <= low) return kNoDot;
                       if (std::min(sum, 255.0) < RankLevel(rank + 1, levels)) carry = sum - low;
                       return kDot;
                     });
  return 1;
}

int ScreenCellStub(const Ditherer&, std::int32_t, double, std::int32_t, std::int32_t, std::uint32_t,
                   std::uint32_t) {
  return 1;
}

int ReturnZeroStub() { return 0; }

// --- cross-channel correction ---------------------------------------------------

namespace {

// There is no constant term, so 0 gives 0 and 255 gives the sum of the coefficients, such as 10 +
// 9 + 8 + 7 + 6 = 40.
double Polynomial(std::uint8_t v, const double (&c)[5]) {
  const double x = v / 255.0;
  const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x;
  return c[0] * x5 + c[1] * x4 + c[2] * x3 + c[3] * x2 + c[4] * x;
}

// Limited to 255, raised to 0, cut toward zero.
std::uint8_t ToChannel(double value) {
  // The clamp must come before the cast: converting a double outside the byte's range is
  // undefined.
  return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

bool AllZeroOrAllFull(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return (a == 0 && b == 0 && c == 0) || (a == 255 && b == 255 && c == 255);
}

}  // namespace

double CorrectionA(std::uint8_t v) { return Polynomial(v, {10, 9, 8, 7, 6}); }
double CorrectionB(std::uint8_t v) { return Polynomial(v, {8, 8, 8, 7, 6}); }
double CorrectionC(std::uint8_t v) { return Polynomial(v, {5, 4, 3, 2, 1}); }

int CrossCorrectPixel(const Ditherer&, std::uint8_t* p, std::uint8_t* q, std::uint8_t* r) {
  if (AllZeroOrAllFull(*p, *q, *r)) return 1;
  const double cq = CorrectionC(*q);
  // Both results are computed before either is stored, because new_r needs the old *p. For (100,
  // 50, 200), p is 100 - 0.303 + 19.245, cut to 118.
  const std::uint8_t new_p = ToChannel(*p - cq + CorrectionA(*r));
  const std::uint8_t new_r = ToChannel(*r - cq + CorrectionA(*p));
  *p = new_p;
  *r = new_r;
  return 1;
}

int CrossCorrectPlanes(const Ditherer&, std::uint8_t* first, std::uint8_t* second,
                       std::uint8_t* third, std::uint32_t width, std::uint32_t height) {
  // Widened before multiplying, so that the product does not wrap at 32 bits.
  const std::size_t size = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t f = first[i], h = second[i], g = third[i];
    if (AllZeroOrAllFull(f, h, g)) continue;
    const double a = CorrectionA(f), b = CorrectionB(h), c = CorrectionA(g);
    first[i] = ToChannel(f - a + c);
    second[i] = ToChannel(h + b - a);
    third[i] = ToChannel(g + 2 * c - 2 * b);
  }
  return 1;
}

// --- sheared 6 x 6 screening ----------------------------------------------------

const std::array<std::array<std::uint8_t, kShearedCellSide>, kShearedCellSide> kShearedCell = {{
    {34, 27, 26, 12, 25, 30},
    {21, 8, 9, 35, 6, 17},
    {20, 29, 0, 3, 5, 14},
    {18, 7, 1, 2, 33, 16},
    {15, 10, 31, 11, 4, 19},
    {28, 13, 22, 24, 23, 32},
}};

namespace {

constexpr std::int64_t kSide = kShearedCellSide;

// The sign is dropped before the remainder, so -7 and 7 both give 1 and the result is a valid cell
// index, 0..5.
std::int64_t AbsMod6(std::int64_t value) { return std::llabs(value) % kSide; }

// A value against threshold t: below (or no ink) gives 0 or a value a tenth
// lower, above gives 255 or a value a tenth higher; `spread` widens the band
// around t in which the value is kept.
std::uint8_t ShearedOutput(double v, double t, double spread) {
  // The band reaches t / spread to each side, so a larger spread narrows it. For t = 20 and spread
  // 10: 18 gives 0, 19 gives 17, 22 gives 24 and 23 gives 255.
  if (v < t || v == 0)
    return v < t - t / spread + 0.5 ? 0 : static_cast<std::uint8_t>(v - v / 10 + 0.5);
  return v >= t + t / spread + 0.5 ? 255
                                   : static_cast<std::uint8_t>(std::min(v + v / 10 + 0.5, 255.0));
}

constexpr double kValueSpread = 10;
constexpr double kScaledSpread = 15;
constexpr int kScaledLevels = 36;

// Planes X and Y: the column x and cell position of counter j in row i, with
// u the sheared row.
struct ShearedPlace {
  std::int64_t x, r, k;
};
// Division cuts toward zero, so negative counters need their own shift of 5 and a mirrored cell
// position. With u = -14, q is -2: j = -5 and j = 0 both land on column 2, cell row 3, position 0.
// The column may lie outside the plane; the caller tests it.
ShearedPlace PlaceInRow(std::int64_t j, std::int64_t u) {
  const std::int64_t q = u / kSide;
  if (j < 0) return {j - q + 5, 5 - AbsMod6(u), 5 - AbsMod6(j)};
  return {j - q, 5 - AbsMod6(u), AbsMod6(j)};
}

}  // namespace

int ScreenPlanesSheared6(const Ditherer&, const std::uint8_t* in_z, const std::uint8_t* in_y,
                         const std::uint8_t* in_x, std::uint8_t* out_z, std::uint8_t* out_y,
                         std::uint8_t* out_x, std::uint32_t width, std::uint32_t height) {
  // Signed 64-bit copies, since i - h and the counters go below zero.
  const std::int64_t w = width, h = height;
  if (w == 0 || h == 0 || (!in_z && !in_y && !in_x)) return 0;
  const bool do_x = in_x && out_x, do_y = in_y && out_y, do_z = in_z && out_z;
  // Rows from h on serve plane Z alone, whose target row is shifted back from i; the extra columns
  // serve X and Y. A 20 x 14 plane runs i over 0..19 and j over -5..23.
  const std::int64_t row_end = h + 2 * (w / kSide);
  const std::int64_t column_start = -(2 * (h / kSide) + 1), column_end = w + 2 * (h / kSide);
  const std::int64_t height_in_cells = (h / kSide) * kSide;
  // A pixel may be reached more than once, and the last visit stands. Each visit reads the input
  // afresh, so input and output must be separate buffers. Pixels not reached keep what the output
  // held.
  for (std::int64_t i = 0; i < row_end; ++i) {
    for (std::int64_t j = column_start; j < column_end; ++j) {
      if (i < h && do_x) {
        const ShearedPlace place = PlaceInRow(j, (i - h) - j / kSide);
        if (place.x >= 0 && place.x < w) {
          const auto pixel = static_cast<std::size_t>(i * w + place.x);
          out_x[pixel] = ShearedOutput(in_x[pixel], kShearedCell[place.r][place.k], kValueSpread);
        }
      }
      if (i < h && do_y) {
        // Y shears two rows for every six columns, where X shears one.
        const ShearedPlace place = PlaceInRow(j, (i - h) - 2 * (j / kSide));
        if (place.x >= 0 && place.x < w) {
          const auto pixel = static_cast<std::size_t>(i * w + place.x);
          // Brings the byte to 0..36, the scale of the cell's entries 0..35. Values kept within
          // the band are stored on this scale, not stretched back to 255.
          const int v = in_y[pixel] * kScaledLevels / 255;
          out_y[pixel] = ShearedOutput(v, kShearedCell[place.r][place.k], kScaledSpread);
        }
      }
      if (j >= 0 && j < w && do_z) {
        // Z swaps the roles: the column is sheared by the row, and the target row y is derived
        // while j stays.
        const std::int64_t u = j - (i - h) / kSide, q = u / kSide;
        const std::int64_t k = 5 - AbsMod6(u);
        // Rows past the last whole cell mirror the cell row and move up by 5. With h = 14, i = 13
        // and j = 0 write row 8 from entry [1][5], over what i = 8 wrote there.
        const bool past_cells = i > height_in_cells;
        const std::int64_t r = past_cells ? AbsMod6(i - h) : 5 - AbsMod6(i - h);
        const std::int64_t y = past_cells ? i - q - 5 : i - q;
        if (y >= 0 && y < h) {
          const auto pixel = static_cast<std::size_t>(y * w + j);
          out_z[pixel] = ShearedOutput(in_z[pixel], kShearedCell[r][k], kValueSpread);
        }
      }
    }
  }
  return 0;
}

// --- contrast table -------------------------------------------------------------

void BuildContrastTable(Ditherer& ditherer, std::int32_t brightness, std::int32_t contrast) {
  // The sum is taken in 64 bits because a contrast near the int32 limit would overflow. -100 gives
  // factor 0 (a flat table), 0 gives 1 and 100 gives 2.
  const float k = static_cast<float>(static_cast<std::int64_t>(contrast) + 100) / 100.0f;
  const float centre = static_cast<float>(static_cast<std::int64_t>(brightness) + 128);
  for (int i = 0; i < 256; ++i) {
    // The 0.5 makes the later cut round: with contrast 100 and brightness 0, entry 130 is 2 * 2 +
    // 128.5 = 132.5, stored as 132.
    const float e = static_cast<float>(i - 128) * k + centre + 0.5f;
    // Cut toward zero: 256 and above gives 255, below 0 (e <= -1) gives 0.
    std::uint16_t entry = 0;
    // Range tests run on the float, since converting one too large for an int is undefined.
    if (e >= 256.0f) {
      entry = 255;
    } else if (e > -1.0f) {
      entry = static_cast<std::uint16_t>(std::max(static_cast<int>(e), 0));
    }
    ditherer.contrastTable[static_cast<std::size_t>(i)] = entry;
  }
}

int ApplyContrastTable(const Ditherer& ditherer, std::uint8_t* c0, std::uint8_t* c1,
                       std::uint8_t* c2) {
  // Pure pixels stay even where the table moves 0 or 255: at brightness 10, (0, 0, 0) is kept but
  // (0, 100, 255) becomes (10, 110, 255).
  if (AllZeroOrAllFull(*c0, *c1, *c2)) return 1;
  for (std::uint8_t* channel : {c0, c1, c2})
    *channel = static_cast<std::uint8_t>(ditherer.contrastTable[*channel]);
  return 1;
}

}  // namespace qvk::cardfm::screening
