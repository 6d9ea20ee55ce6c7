#pragma once
// The measurements the package's printer profile is built from: the
// printer's target as printed and measured by tools/printermeasure. The
// target holds one patch of device RGB for every combination of
// kMeasuredSteps levels per channel (0 to 255 in steps of kMeasuredLevelStep),
// red slowest, blue fastest; each measurement is the patch's CIE Lab (D50,
// relative to the card's white).
namespace qvk::colorprofiles {

inline constexpr int kMeasuredSteps = 18;
inline constexpr int kMeasuredLevelStep = 255 / (kMeasuredSteps - 1);
static_assert(kMeasuredLevelStep * (kMeasuredSteps - 1) == 255);
inline constexpr int kMeasuredPatches = kMeasuredSteps * kMeasuredSteps * kMeasuredSteps;

struct MeasuredLab {
  double L, a, b;
};

}  // namespace qvk::colorprofiles
