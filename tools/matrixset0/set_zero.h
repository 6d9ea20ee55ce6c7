#pragma once
// The three 16 x 16 threshold matrices of the format engine's matrix set 0
// ("DAT" resources 1072, 1074, 1073), built from their given first two rows
// (set_zero.cpp says how).
#include <array>
#include <cstdint>
#include <vector>

namespace qvk::screenmatrix {

inline constexpr int kSide = 16;
inline constexpr int kPattern = 8;
inline constexpr int kHalf = 128;
// Every entry's four copies lie within this of one pattern value.
inline constexpr int kMaxMove = 2;

using Row = std::array<int, kSide>;
struct GivenMatrix {
  int id;
  Row row0, row1;
};
// Channel 0, 1, 2: resources 1072, 1074, 1073.
extern const std::array<GivenMatrix, 3> kGiven;

std::vector<std::uint8_t> Build(const GivenMatrix& given);

}  // namespace qvk::screenmatrix
