#pragma once
// What the format engine's documentation states of its fixed 40 x 40 and
// 60 x 60 threshold matrices (channel index 0, 1, 2): the first two rows as
// handed out, the distribution of thresholds and the counts. The generator
// (screenmatrices_gen) builds the matrices around these figures and the tests
// hold the matrices to them.
#include <array>
#include <cstdint>

namespace qvk::screenmatrices {

template <std::size_t Side>
using FirstRows = std::array<std::array<std::uint8_t, Side>, 2>;

inline constexpr std::array<FirstRows<40>, 3> kFirstRows40 = {{
    {{{1, 28, 131, 198, 125, 88, 110, 213, 157, 44, 9, 36, 142, 197, 123, 91, 114, 218, 146, 38,
       2, 28, 134, 201, 127, 90, 112, 217, 155, 44, 8, 34, 142, 194, 122, 92, 115, 221, 144, 36},
      {9,  46, 159, 238, 176, 58, 20, 68, 106, 84, 17, 54, 171, 245, 181, 60, 23, 70, 97, 76,
       11, 47, 160, 239, 179, 59, 22, 69, 105, 83, 17, 53, 170, 250, 183, 62, 24, 72, 97, 75}}},
    {{{221, 71, 32, 51, 89, 59, 39, 78, 195, 243, 207, 64, 26, 45, 93, 61, 43, 82, 202, 233,
       217, 69, 31, 49, 87, 57, 37, 76, 192, 249, 209, 65, 27, 46, 94, 63, 43, 83, 204, 230},
      {114, 23,  5,   14,  126, 178, 149, 100, 141, 170, 107, 18,  0,   8,
       118, 184, 153, 103, 135, 163, 113, 21,  4,   13,  125, 175, 147, 98,
       141, 168, 108, 18,  1,   10,  120, 185, 155, 105, 133, 162}}},
    {{{1, 10, 119, 185, 155, 105, 137, 163, 114, 23, 6, 14, 126, 176, 147, 100, 141, 169, 109, 19,
       2, 11, 121, 187, 157, 106, 135, 162, 116, 24, 6, 15, 127, 178, 149, 101, 143, 171, 108, 19},
      {28, 46, 94, 62, 43, 83, 204, 234, 218, 70, 32, 50, 88, 58, 38, 77, 193, 250, 210, 67,
       28, 47, 95, 64, 44, 84, 206, 230, 221, 72, 34, 52, 90, 59, 40, 79, 196, 244, 209, 66}}},
}};

inline constexpr std::array<FirstRows<60>, 3> kFirstRows60 = {{
    {{{2, 57, 159, 28, 108, 255, 140, 53, 202, 83, 8, 63, 166, 32, 113, 239, 137, 48, 195, 75,
       1, 56, 161, 28, 109, 254, 141, 54, 203, 84, 7, 64, 167, 33, 114, 238, 136, 49, 194, 76,
       2, 56, 159, 28, 108, 255, 142, 53, 202, 83, 8, 63, 166, 32, 115, 239, 136, 48, 195, 75},
      {19, 96, 220, 127, 40, 181, 95, 17, 72, 157, 26, 104, 212, 122, 39, 178, 88, 13, 69, 144,
       18, 97, 220, 126, 41, 182, 94, 15, 73, 156, 26, 105, 214, 123, 40, 177, 89, 12, 68, 145,
       19, 96, 219, 125, 42, 183, 95, 17, 74, 157, 26, 104, 214, 122, 39, 178, 88, 13, 69, 144}}},
    {{{76, 145, 245, 185, 63, 106, 47, 11, 28, 124, 80, 152, 236, 177, 58, 100, 53, 17, 34, 120,
       75, 143, 246, 184, 62, 106, 46, 10, 27, 125, 81, 151, 237, 178, 58, 99,  54, 17, 35, 121,
       76, 145, 247, 185, 63, 106, 47, 11, 28, 126, 80, 152, 236, 177, 59, 100, 53, 17, 34, 120},
      {195, 68, 110, 44, 8, 25, 131, 86, 158, 218, 199, 71, 114, 38, 4, 21, 142, 95, 170, 207,
       195, 67, 111, 44, 8, 26, 132, 86, 157, 219, 200, 70, 113, 39, 3, 21, 141, 94, 171, 206,
       195, 68, 113, 44, 8, 25, 133, 86, 158, 218, 199, 71, 114, 39, 4, 21, 142, 95, 170, 207}}},
    {{{1, 19, 138, 93, 166, 212, 190, 67, 109, 41, 7, 22, 136, 89, 160, 224, 204, 74, 117, 37,
       1, 18, 139, 92, 165, 213, 189, 66, 108, 42, 6, 23, 135, 89, 161, 225, 203, 73, 117, 36,
       1, 19, 138, 92, 166, 214, 190, 65, 109, 41, 5, 22, 134, 89, 162, 224, 202, 74, 118, 37},
      {55, 96, 51, 14, 32, 122, 79, 148, 252, 180, 60, 103, 49, 12, 30, 128, 83, 157, 231, 173,
       56, 97, 52, 15, 32, 123, 78, 147, 253, 181, 61, 104, 48, 13, 30, 129, 84, 156, 230, 174,
       57, 96, 51, 14, 32, 122, 79, 148, 252, 180, 60, 103, 48, 12, 31, 128, 83, 155, 231, 173}}},
}};

// Fraction of the entries whose threshold lies below each breakpoint.
inline constexpr std::array<int, 9> kBreakpoints = {16, 32, 64, 96, 128, 160, 192, 224, 255};

// The fractions are stated to three decimals: `count` of `total` entries
// shows `fraction` when it rounds (half up) to it.
inline constexpr long kFractionScale = 1000;
constexpr long Thousandths(double fraction) {
  return static_cast<long>(fraction * kFractionScale + 0.5);
}
constexpr bool ShowsFraction(long count, long total, double fraction) {
  const long t = Thousandths(fraction);
  return 2 * kFractionScale * count >= (2 * t - 1) * total &&
         2 * kFractionScale * count < (2 * t + 1) * total;
}

struct StatedFigures {
  std::array<double, 9> below{};
  int smallest = 1;
  int largest = 255;
  int smallestCount = 0;  // positions holding the smallest entry
  int count255 = 0;
  double mean = 0;  // 0: none stated
};

inline constexpr std::array<StatedFigures, 3> kStated40 = {{
    {{0.087, 0.175, 0.344, 0.500, 0.637, 0.758, 0.857, 0.941, 0.994}, 1, 255, 10, 10, 0},
    {{0.091, 0.181, 0.350, 0.501, 0.641, 0.762, 0.862, 0.944, 1.000}, 0, 254, 10, 0, 0},
    {{0.087, 0.175, 0.344, 0.500, 0.637, 0.756, 0.857, 0.940, 0.994}, 1, 255, 10, 10, 0},
}};
inline constexpr std::array<StatedFigures, 3> kStated60 = {{
    {{0.088, 0.175, 0.346, 0.500, 0.639, 0.760, 0.863, 0.938, 0.997}, 1, 255, 19, 11, 104.17},
    {{0.089, 0.175, 0.346, 0.501, 0.638, 0.760, 0.863, 0.939, 1.000}, 1, 254, 18, 0, 104.18},
    {{0.087, 0.175, 0.346, 0.501, 0.638, 0.761, 0.863, 0.939, 1.000}, 1, 254, 25, 0, 104.16},
}};

// The 60 x 60 matrices' smallest and largest entry on the even rows, the odd
// rows, the even columns and the odd columns.
struct HeldRange {
  int smallest = 0, largest = 0;
};
enum ParityClass { kEvenRows, kOddRows, kEvenColumns, kOddColumns, kParityClasses };
inline constexpr std::array<std::array<HeldRange, kParityClasses>, 3> kParityRanges60 = {{
    {{{1, 255}, {9, 227}, {1, 227}, {9, 255}}},
    {{{9, 254}, {1, 227}, {1, 254}, {9, 227}}},
    {{{1, 227}, {9, 254}, {1, 254}, {9, 227}}},
}};
constexpr bool InParityClass(ParityClass c, int x, int y) {
  switch (c) {
    case kEvenRows:
      return y % 2 == 0;
    case kOddRows:
      return y % 2 == 1;
    case kEvenColumns:
      return x % 2 == 0;
    default:
      return x % 2 == 1;
  }
}

inline constexpr double kDistributionTolerance40 = 0.01;
inline constexpr double kMeanTolerance60 = 0.05;
// Index 2 is index 0 mirrored across its main diagonal, with this many
// entries changed by at most this much.
inline constexpr int kMirrorChanged40 = 541;
inline constexpr int kMirrorStep40 = 2;
inline constexpr int kMirrorChanged60 = 3600 - 2305;
inline constexpr int kMirrorStep60 = 4;
// The 60 x 60 matrices hold 238 or 239 distinct values; these are theirs.
inline constexpr std::array<int, 3> kDistinctCounts60 = {239, 239, 239};
// The 60 x 60 matrices repeat a 20 x 20 pattern within a few levels.
inline constexpr int kPattern60 = 20;
inline constexpr double kRepeatMeanDifference60 = 0.7;
inline constexpr int kRepeatLargestDifference60 = 4;

}  // namespace qvk::screenmatrices
