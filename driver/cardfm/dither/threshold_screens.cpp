#include "driver/cardfm/dither/threshold_screens.h"

#include <algorithm>
#include <cmath>

namespace qvk::cardfm {
namespace {

// Every screen's rule "on when is_on(level, threshold)" turns on more pixels as
// the level rises, so for each threshold there is a lowest level that turns the
// pixel on. The rules are evaluated here, at compile time, in the arithmetic
// that defines them (double precision where they use it); the loops then only
// compare each level with that lowest level, which gives the same bytes.
template <typename Rule>
constexpr std::uint8_t FirstLevelOn(int threshold, Rule is_on) {
  for (int level = 0; level <= 255; ++level) {
    if (!is_on(level, threshold)) continue;
    for (int higher = level + 1; higher <= 255; ++higher) {
      if (!is_on(higher, threshold)) throw "the rule is not monotone in the level";
    }
    return static_cast<std::uint8_t>(level);
  }
  throw "no level turns this threshold on";
}

template <typename Rule>
constexpr std::array<std::uint8_t, 256> FirstLevelsOn(int lowest_threshold, int highest_threshold,
                                                      Rule is_on) {
  std::array<std::uint8_t, 256> first{};
  for (int t = lowest_threshold; t <= highest_threshold; ++t) first[t] = FirstLevelOn(t, is_on);
  return first;
}

constexpr bool OrderedRule(int v, int t) { return t > 255 - v; }
constexpr bool BayerRule(int v, int t) { return t < 16 * v / 255; }
constexpr bool AngledRule(int v, int t) {
  return static_cast<double>(v) / 255 * 254 > t || v > 250;
}
constexpr bool Lattice35Rule(int v, int t) { return (v + v * 0.05) / 255 * 35 > t || v > 250; }
constexpr bool Lattice47Rule(int v, int t) { return (v + v * 0.15) / 255 * 47 > t || v > 250; }

template <std::size_t kRows, std::size_t kColumns>
using LevelTile = std::array<std::array<std::uint8_t, kColumns>, kRows>;

// A threshold table as lowest levels, its columns repeated out to kColumns so
// that rows are screened in long runs.
template <std::size_t kColumns, std::size_t kRows, std::size_t kTableColumns>
constexpr LevelTile<kRows, kColumns> AsLevels(const LevelTile<kRows, kTableColumns>& thresholds,
                                              const std::array<std::uint8_t, 256>& first_level_on) {
  LevelTile<kRows, kColumns> levels{};
  for (std::size_t y = 0; y < kRows; ++y)
    for (std::size_t x = 0; x < kColumns; ++x)
      levels[y][x] = first_level_on[thresholds[y][x % kTableColumns]];
  return levels;
}

constexpr auto kOrderedLevels =
    AsLevels<kOrderedDitherTileSize>(OrderedDitherTile, FirstLevelsOn(1, 255, OrderedRule));
constexpr std::size_t kBayerRun = 64;
constexpr auto kBayerLevels = AsLevels<kBayerRun>(BayerMatrix4x4, FirstLevelsOn(0, 15, BayerRule));
constexpr auto kAngledLevels =
    AsLevels<kScreenStepTileSize>(ScreenStepTile, FirstLevelsOn(0, 254, AngledRule));

// A lattice sequence as one row of N + 3N lowest levels: a row of the plane
// starting at phase p reads its levels from index p on, in runs of 3N.
template <std::size_t kN>
constexpr std::size_t kLatticeRun = 3 * kN;

template <std::size_t kN, typename Rule>
constexpr LevelTile<1, kN + kLatticeRun<kN>> LatticeLevels(
    const std::array<std::uint8_t, kN>& sequence, Rule is_on) {
  return AsLevels<kN + kLatticeRun<kN>>(LevelTile<1, kN>{sequence},
                                        FirstLevelsOn(0, static_cast<int>(kN), is_on));
}

constexpr auto kLattice35Levels = LatticeLevels(LatticeSequence35, Lattice35Rule);
constexpr auto kLattice47Levels = LatticeLevels(LatticeSequence47, Lattice47Rule);

// Screens one row: a pixel is on where its level reaches the lowest level at
// its column; those repeat every `run` columns, starting at `levels`.
void ScreenRow(const std::uint8_t* source, std::uint8_t* destination, std::size_t width,
               const std::uint8_t* levels, std::size_t run) {
  for (std::size_t start = 0; start < width; start += run) {
    const std::size_t n = std::min(run, width - start);
    const std::uint8_t* in = source + start;
    std::uint8_t* out = destination + start;
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i] >= levels[i] ? kDotOn : kDotOff;
  }
}

template <std::size_t kN>
void LatticeScreen(const PlanePair& planes, const LevelTile<1, kN + kLatticeRun<kN>>& lattice) {
  for (std::uint32_t y = 0; y < planes.height; ++y) {
    // (x - 6y) mod N for x = 0, taken into 0..N-1.
    const std::size_t phase = (kN - (kLatticeRowShift * (y % kN)) % kN) % kN;
    ScreenRow(planes.SourceRow(y), planes.DestinationRow(y), planes.width,
              lattice[0].data() + phase, kLatticeRun<kN>);
  }
}

// n mod 20 in 0..19 for |n| < 2^40 (rotated coordinates of 32-bit planes stay
// far below): a bias that is a multiple of 20 makes n positive first.
constexpr std::size_t Mod20(std::int64_t n) {
  constexpr std::uint64_t kBias = std::uint64_t{20} << 40;
  return static_cast<std::size_t>((static_cast<std::uint64_t>(n) + kBias) % 20);
}

}  // namespace

void OrderedDitheringScreen(const PlanePair& planes) {
  for (std::uint32_t y = 0; y < planes.height; ++y) {
    ScreenRow(planes.SourceRow(y), planes.DestinationRow(y), planes.width,
              kOrderedLevels[y % kOrderedDitherTileSize].data(), kOrderedDitherTileSize);
  }
}

void Bayer4x4Screen(const PlanePair& planes) {
  for (std::uint32_t y = 0; y < planes.height; ++y)
    ScreenRow(planes.SourceRow(y), planes.DestinationRow(y), planes.width,
              kBayerLevels[y % 4].data(), kBayerRun);
}

// Turns the screen by the angle about the plane's bottom-left pixel. The
// rotated coordinates are computed by their definition, in double precision with this
// value of pi and truncation toward zero; the tile index is their value mod 20.
void AngledScreen(const PlanePair& planes, std::int32_t angle_degrees) {
  const double theta = angle_degrees * 3.1415926535 / 180;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const std::int64_t bottom = static_cast<std::int64_t>(planes.height) - 1;
  for (std::uint32_t y = 0; y < planes.height; ++y) {
    const double from_bottom = static_cast<double>(bottom - y);
    const double row_sin = from_bottom * s;
    const double row_cos = from_bottom * c;
    const std::uint8_t* in = planes.SourceRow(y);
    std::uint8_t* out = planes.DestinationRow(y);
    for (std::size_t x = 0; x < planes.width; ++x) {
      const double column = static_cast<double>(x);
      const auto rx = static_cast<std::int64_t>(column * c - row_sin);
      const std::int64_t ry = bottom - static_cast<std::int64_t>(column * s + row_cos);
      out[x] = in[x] >= kAngledLevels[Mod20(rx)][Mod20(ry)] ? kDotOn : kDotOff;
    }
  }
}

void LatticeScreen35(const PlanePair& planes) { LatticeScreen<35>(planes, kLattice35Levels); }
void LatticeScreen47(const PlanePair& planes) { LatticeScreen<47>(planes, kLattice47Levels); }

}  // namespace qvk::cardfm
