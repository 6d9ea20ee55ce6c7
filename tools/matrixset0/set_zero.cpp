// The three 16 x 16 threshold matrices of the format engine's matrix set 0
// ("DAT" resources 1072, 1074, 1073), from their hand-entered first two rows.
//
// Each matrix is an 8 x 8 dispersed-dot pattern repeated twice across and
// twice down, every copy within 2 levels of one pattern:
//  1. The pattern's rows 0 and 1 are the left halves of the given rows.
//  2. Its other 48 entries take the levels 2, 6, .. 254 (64 levels, 4 apart)
//     that are left when every given entry has claimed its nearest level; they
//     go in ascending order to the positions in the order of the 8 x 8 Bayer
//     index, so that consecutive thresholds lie spread apart.
//  3. Rows 0 and 1 of the matrix are the given rows; every other entry
//     outside the first copy moves by -2 .. 2 from the pattern (a fixed
//     pseudo-random sequence), never across 128 and never to 255 or 0, so
//     that exactly half of the entries stay below 128.
//  4. The given rows' own two copies of an entry lie up to 3 apart; rows 8
//     and 9 keep within 4 of both, so that every entry's four copies lie
//     within 2 of one pattern value.
#include "tools/matrixset0/set_zero.h"

#include <algorithm>
#include <cstdlib>

namespace qvk::screenmatrix {
namespace {

constexpr int kLevels = kPattern * kPattern;
constexpr int kLevelStep = 4;
constexpr int kFirstLevel = 2;

}  // namespace

const std::array<GivenMatrix, 3> kGiven = {{
    {1072,
     {2, 197, 49, 250, 14, 210, 61, 255, 2, 196, 49, 250, 14, 210, 61, 255},
     {129, 65, 179, 112, 142, 76, 192, 124, 130, 64, 179, 113, 141, 76, 192, 125}},
    {1074,
     {1, 162, 32, 136, 8, 170, 40, 130, 3, 163, 34, 139, 10, 172, 41, 128},
     {231, 95, 222, 87, 240, 104, 220, 85, 233, 98, 224, 90, 242, 105, 217, 84}},
    {1073,
     {195, 64, 249, 112, 204, 71, 254, 124, 198, 65, 250, 114, 206, 74, 255, 126},
     {62, 144, 17, 179, 48, 157, 28, 191, 60, 146, 18, 180, 50, 159, 30, 193}},
}};

namespace {

// The entry of the Bayer matrix of side `side` at (x, y):
// B(2s) = [[4B(s), 4B(s) + 2], [4B(s) + 3, 4B(s) + 1]].
int BayerIndex(int x, int y, int side = kPattern) {
  if (side == 1) return 0;
  const int half = side / 2;
  const bool right = x >= half, below = y >= half;
  const int quarter = below ? (right ? 1 : 3) : (right ? 2 : 0);
  return 4 * BayerIndex(x % half, y % half, half) + quarter;
}

// The given rows' two copies of a pattern position may lie up to 3 apart; a
// copy below them keeps within 2 * kMaxMove of both, so that all four copies
// lie within kMaxMove of one pattern value between them.
int WithinReachOfGiven(const GivenMatrix& given, int column, int row, int value) {
  const Row& rowOf = row == 0 ? given.row0 : given.row1;
  const int left = rowOf[column], right = rowOf[column + kPattern];
  return std::clamp(value, std::max(left, right) - 2 * kMaxMove,
                    std::min(left, right) + 2 * kMaxMove);
}

}  // namespace

std::vector<std::uint8_t> Build(const GivenMatrix& given) {
  std::array<std::array<int, kPattern>, kPattern> pattern{};
  std::vector<int> levels;
  for (int k = 0; k < kLevels; ++k) levels.push_back(kFirstLevel + k * kLevelStep);
  for (int c = 0; c < kPattern; ++c) {
    pattern[0][c] = given.row0[c];
    pattern[1][c] = given.row1[c];
  }
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < kPattern; ++c) {
      const int value = pattern[r][c];
      auto nearest = std::min_element(levels.begin(), levels.end(), [value](int a, int b) {
        return std::abs(a - value) < std::abs(b - value);
      });
      levels.erase(nearest);
    }
  }
  std::vector<std::pair<int, int>> positions;  // Bayer index, position
  for (int r = 2; r < kPattern; ++r) {
    for (int c = 0; c < kPattern; ++c) positions.push_back({BayerIndex(c, r), r * kPattern + c});
  }
  std::sort(positions.begin(), positions.end());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    pattern[positions[i].second / kPattern][positions[i].second % kPattern] = levels[i];
  }
  std::uint32_t seed = static_cast<std::uint32_t>(given.id);
  auto move = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % (2 * kMaxMove + 1)) - kMaxMove;
  };
  std::vector<std::uint8_t> matrix(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int base = pattern[y % kPattern][x % kPattern];
      int value = base;
      if (y == 0) {
        value = given.row0[x];
      } else if (y == 1) {
        value = given.row1[x];
      } else if (x >= kPattern || y >= kPattern) {
        const int moved = base + move();
        if ((moved < kHalf) == (base < kHalf) && moved >= 1 && moved <= 254) value = moved;
        if (y % kPattern < 2) value = WithinReachOfGiven(given, x % kPattern, y % kPattern, value);
      }
      matrix[y * kSide + x] = static_cast<std::uint8_t>(value);
    }
  }
  return matrix;
}

}  // namespace qvk::screenmatrix
