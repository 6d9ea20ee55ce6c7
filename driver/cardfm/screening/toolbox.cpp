/*
 * Screens 8-bit coverage planes and 24-bit RGB images into dot and no-dot bytes, and builds small
 * square cells from profile tables. Threshold screening compares each pixel with a matrix repeated
 * over the plane, while dot-cell screening follows a lattice and carries leftover ink from pixel
 * to pixel. The turned RGB operations load or receive three matrices, screen a working image and
 * then turn the result into the destination. Profile cells go from a spec table through one
 * builder and leave as an owned value or, through the output step, as a raw buffer. No state lasts
 * between calls.
 */
#include "driver/cardfm/screening/toolbox.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "driver/cardfm/screening/dot_cells.h"
#include "driver/cardfm/screening/image_filters.h"
#include "driver/cardfm/screening/lattice_walk.h"
#include "driver/cardfm/screening/screen_resources.h"

namespace qvk::cardfm::screening {

// A rank past the last level, or a cell without levels, gets 255, which also keeps the division
// away from zero. With 19 levels rank 4 gives 4 * 255 / 19 = 53.68, and rank 20 gives 255.
double RankLevel(std::int32_t rank, std::int32_t levels) {
  if (rank > levels || levels <= 0) return 255.0;
  return rank * (255.0 / levels);
}

int HandOut(std::span<const std::uint8_t> bytes, std::uint8_t** pointer, std::uint32_t capacity) {
  // The capacity counts only when a buffer is offered, so a null *pointer succeeds even with
  // capacity 0. The address itself is read unchecked and must not be null; HandOutCell tests it
  // first.
  if (*pointer != nullptr && capacity < bytes.size()) return 0;
  auto* buffer = new std::uint8_t[bytes.size()];
  std::copy(bytes.begin(), bytes.end(), buffer);
  *pointer = buffer;
  return 1;
}

int ScreenStubZero(const Ditherer&, std::int32_t, std::int32_t, void*) { return 0; }
bool ScreenStubTrue(const Ditherer&, std::int32_t, std::int32_t, std::int32_t) { return true; }

// --- threshold screening ------------------------------------------------------

void ThresholdPlane(const ThresholdMatrix& matrix, const std::uint8_t* source,
                    std::uint8_t* destination, std::uint32_t height, std::uint32_t width) {
  const std::size_t size = static_cast<std::size_t>(height) * width;
  // Because the source is read to its end before the destination is written, both may be the same
  // plane.
  std::vector<std::uint8_t> screened(size);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      // The comparison is strict: value 0 never gives a dot, and an entry of 255 blocks even full
      // ink. At() divides by the matrix size, so neither side may be zero.
      screened[row + x] = source[row + x] > matrix.At(x, y) ? kDot : kNoDot;
    }
  }
  std::copy(screened.begin(), screened.end(), destination);
}

ThresholdMatrix TileMatrix40(const Ditherer&, std::int32_t channel) {
  return *BankMatrix40(0, channel);
}

int ThresholdPlaneByTile(const Ditherer& ditherer, std::int32_t channel, const std::uint8_t* source,
                         std::uint8_t* destination, std::uint32_t height, std::uint32_t width) {
  ThresholdPlane(TileMatrix40(ditherer, channel), source, destination, height, width);
  return 1;
}

// --- dot-cell screening -------------------------------------------------------

int ScreenPlaneByDotCell(const Ditherer&, std::int32_t channel, const std::uint8_t* source,
                         std::uint8_t* destination, std::uint32_t height, std::uint32_t width) {
  const std::optional<DotShapeCell> shape = DotShapeCellOf(channel);
  if (!shape) return 0;
  const std::int32_t levels = shape->cell.levels;
  ScreenAlongLattice(shape->cell, shape->cell.width, shape->cell.height, shape->tiling, source,
                     destination, height, width,
                     [levels](std::uint8_t rank, std::uint8_t value, double& carry) {
                       // A dot needs value plus carry above the level of this rank. Without a dot
                       // the carry passes on unchanged.
                       const double low = RankLevel(rank, levels);
                       if (!(value + carry > low)) return kNoDot;
                       // The carry changes only when the sum stays under the next rank's level and
                       // the value is below 255. For rank 4 of 19, value 60 lies between 53.68 and
                       // 67.11, so 6.32 is added to the carry. A value that passed its level only
                       // thanks to the carry uses it up, and the carry returns to 0.
                       if (RankLevel(rank + 1, levels) > value + carry && value < 255) {
                         carry = value > low ? carry + (value - low) : 0.0;
                       }
                       return kDot;
                     });
  return 1;
}

// --- RGB screening ------------------------------------------------------------

void ScreenRgb(const ChannelMatrices& matrices, const std::uint8_t* source,
               std::uint8_t* destination, std::uint32_t height, std::uint32_t width) {
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t pixel = (static_cast<std::size_t>(y) * width + x) * kRgbBytes;
      for (std::size_t k = 0; k < kRgbBytes; ++k) {
        destination[pixel + k] = ScreenRgbChannel(source[pixel + k], matrices[k].At(x, y));
      }
    }
  }
}

namespace {

// Screens `image` (RGB) with the matrices and turns the result by `kind`
// into the destination; nothing when the image is too large to turn.
void ScreenThenTurn(const ChannelMatrices& matrices, const Image& image, std::int32_t kind,
                    std::uint8_t* destination) {
  std::vector<std::uint8_t> screened(image.bytes.size());
  ScreenRgb(matrices, image.bytes.data(), screened.data(), image.height, image.width);
  // TurnedImage takes width before height, the reverse of ScreenRgb. The screened bytes are turned
  // last, so the matrices lie on the orientation of `image`, not on that of the destination.
  const std::optional<Image> turned =
      TurnedImage(screened.data(), image.width, image.height, 24, kind);
  if (turned) std::copy(turned->bytes.begin(), turned->bytes.end(), destination);
}

std::optional<ChannelMatrices> ResourceMatrices() {
  ChannelMatrices matrices;
  for (std::size_t k = 0; k < kChannelCount; ++k) {
    std::optional<ThresholdMatrix> matrix =
        ScreenMatrix(EngineScreenMatrices(), static_cast<std::int32_t>(k));
    // All or nothing: one matrix that fails to load discards those already gathered.
    if (!matrix) return std::nullopt;
    matrices[k] = std::move(*matrix);
  }
  return matrices;
}

}  // namespace

std::optional<ChannelMatrices> QuarterTurnMatrices(const Ditherer&) { return ResourceMatrices(); }

void ScreenRgbQuarterTurned(const ChannelMatrices& matrices, const std::uint8_t* source,
                            std::uint8_t* destination, std::uint32_t height, std::uint32_t width) {
  // The working image has its sides swapped: source pixel (x, y) moves to column y, row width - 1
  // - x. In an image 7 wide, pixel (2, 1) is screened at column 1, row 4. The clockwise turn
  // afterwards brings it back to (2, 1).
  std::optional<Image> working =
      TurnedImage(source, width, height, 24, kQuarterTurnCounterClockwise);
  if (working) ScreenThenTurn(matrices, *working, kQuarterTurnClockwise, destination);
}

int ScreenRgbQuarterTurned(const Ditherer& ditherer, std::int32_t, const std::uint8_t* source,
                           std::uint8_t* destination, std::uint32_t height, std::uint32_t width) {
  if (const std::optional<ChannelMatrices> matrices = QuarterTurnMatrices(ditherer)) {
    ScreenRgbQuarterTurned(*matrices, source, destination, height, width);
  }
  return 1;
}

int ScreenRgbByResourceMatrices(const Ditherer&, std::int32_t, const std::uint8_t* source,
                                std::uint8_t* destination, std::uint32_t height,
                                std::uint32_t width, std::int32_t) {
  const std::optional<ChannelMatrices> matrices = ResourceMatrices();
  if (!matrices) return 1;
  // The matrices are laid from the source's top-left pixel, which the half turn then moves to the
  // bottom right of the destination.
  Image image{width, height, kRgbBytes, {}};
  image.bytes.assign(source, source + static_cast<std::size_t>(width) * height * kRgbBytes);
  ScreenThenTurn(*matrices, image, kHalfTurn, destination);
  return 1;
}

// --- profile cells ------------------------------------------------------------

namespace {

// A cell of one or two profiles: row r uses profile r mod (profiles) and the
// shift ((r div profiles) * shift) mod side; entry profile[(c - shift) mod
// side] - rankBase.
struct ProfileCellSpec {
  std::uint32_t side;
  std::vector<std::uint8_t> profiles[2];
  std::uint32_t profileCount;
  std::uint32_t shift;
  std::uint8_t rankBase;  // 1: the profile holds ranks 1..N; 0: thresholds
  std::int32_t levels;
};

// These entries are thresholds, so nothing is subtracted from them. With levels 0, RankLevel would
// answer 255 for any rank.
const ProfileCellSpec kThresholdCell5{5, {{0, 63, 126, 189, 252}, {}}, 1, 1, 0, 0};

// The last two cells share a profile and differ in shift: 7 and 2 add up to the side 9, so their
// rows slide in opposite directions. Each shift here has no common factor with its side, which
// puts each rank once in each column.
const std::array<ProfileCellSpec, 3> kProfileCells9 = {{
    {13, {{1, 3, 5, 7, 8, 10, 12, 13, 11, 9, 6, 4, 2}, {}}, 1, 4, 1, 13},
    {9, {{1, 3, 5, 7, 9, 8, 6, 4, 2}, {}}, 1, 7, 1, 9},
    {9, {{1, 3, 5, 7, 9, 8, 6, 4, 2}, {}}, 1, 2, 1, 9},
}};

// In the cells of side 10 the two profiles together hold ranks 1 to 20 once, and rows 2k and 2k +
// 1 share a shift.
const std::array<ProfileCellSpec, 3> kProfileCells10 = {{
    {26,
     {{1,  3,  5,  7,  8,  10, 12, 15, 17, 19, 21, 23, 25,
       26, 24, 22, 20, 18, 16, 14, 13, 11, 9,  6,  4,  2},
      {}},
     1,
     5,
     1,
     26},
    {10, {{4, 8, 11, 15, 20, 17, 14, 9, 5, 2}, {12, 16, 19, 18, 13, 10, 6, 1, 3, 7}}, 2, 6, 1, 20},
    {10, {{2, 5, 9, 14, 17, 20, 15, 11, 8, 4}, {7, 3, 1, 6, 10, 13, 18, 19, 16, 12}}, 2, 4, 1, 20},
}};

// The cell as built, then turned a quarter turn counter-clockwise: output
// (r, c) = built (c, N - 1 - r).
RankCell HandedOutProfileCell(const ProfileCellSpec& spec) {
  const std::uint32_t n = spec.side;
  auto built = [&](std::uint32_t r, std::uint32_t c) {
    const std::vector<std::uint8_t>& profile = spec.profiles[r % spec.profileCount];
    const std::uint32_t shift = ((r / spec.profileCount) * spec.shift) % n;
    // Adding n before subtracting keeps the unsigned index from wrapping below zero. In the
    // 13-cell, row 1 has shift 4, so column 0 reads profile[9] = 9 and stores rank 8.
    return static_cast<std::uint8_t>(profile[(c + n - shift) % n] - spec.rankBase);
  };
  RankCell cell{n, n, spec.levels, std::vector<std::uint8_t>(static_cast<std::size_t>(n) * n)};
  for (std::uint32_t r = 0; r < n; ++r) {
    for (std::uint32_t c = 0; c < n; ++c) cell.entries[r * n + c] = built(c, n - 1 - r);
  }
  return cell;
}

std::optional<RankCell> ProfileCellOf(const std::array<ProfileCellSpec, 3>& cells,
                                      std::int32_t index) {
  // Index 3 lies outside the three-entry tables and gives the same threshold cell for both
  // families, so it is answered before the range check.
  if (index == 3) return HandedOutProfileCell(kThresholdCell5);
  if (index < 0 || index > 2) return std::nullopt;
  return HandedOutProfileCell(cells[static_cast<std::size_t>(index)]);
}

int HandOutCell(const std::optional<RankCell>& cell, std::uint8_t** pointer, std::uint32_t capacity,
                std::uint32_t* width, std::uint32_t* height) {
  // All checks come before the first write, so a bad address or index leaves the caller's values
  // alone. The size is stored before HandOut, so a caller whose buffer was too small still learns
  // the size needed.
  if (!width || !height || !pointer || !cell) return 0;
  *width = cell->width;
  *height = cell->height;
  return HandOut(cell->entries, pointer, capacity);
}

}  // namespace

std::optional<RankCell> ProfileCell9(std::int32_t index) {
  return ProfileCellOf(kProfileCells9, index);
}
std::optional<RankCell> ProfileCell10(std::int32_t index) {
  return ProfileCellOf(kProfileCells10, index);
}

int BuildProfileCell9(const Ditherer&, std::int32_t index, std::int32_t, std::uint8_t** cell,
                      std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height) {
  return HandOutCell(ProfileCell9(index), cell, capacity, width, height);
}

int BuildProfileCell10(const Ditherer&, std::int32_t index, std::int32_t, std::uint8_t** cell,
                       std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height) {
  return HandOutCell(ProfileCell10(index), cell, capacity, width, height);
}

}  // namespace qvk::cardfm::screening
