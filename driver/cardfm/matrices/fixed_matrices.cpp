#include "driver/cardfm/matrices/fixed_matrices.h"

#include <algorithm>
#include <array>
#include <span>

#include "driver/cardfm/matrices/fixed_matrices_testing.h"

namespace qvk::cardfm::matrices {
namespace {

template <std::uint32_t Side>
using StoredSet = std::array<std::array<std::uint8_t, Side * Side>, kFixedMatrixCount>;

// Index 0, index 1's base, index 2.
constexpr StoredSet<kFixedSide40> kStored40 = {{
#include "driver/cardfm/matrices/fixed_matrices_40.inc"
}};
constexpr StoredSet<kFixedSide60> kStored60 = {{
#include "driver/cardfm/matrices/fixed_matrices_60.inc"
}};

constexpr std::int32_t kMovedIndex40 = 1;
constexpr std::uint32_t kMovedRows40 = 2;

bool IsChannelIndex(std::int32_t index) { return index >= 0 && index < kFixedMatrixCount; }

screening::ThresholdMatrix Copy(std::span<const std::uint8_t> stored, std::uint32_t side) {
  return {side, side, std::vector<std::uint8_t>(stored.begin(), stored.end())};
}

int HandOutFixed(const std::optional<screening::ThresholdMatrix>& built, std::uint8_t** matrix,
                 std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height,
                 std::uint32_t* maximum) {
  if (!width || !height || !matrix || !maximum || !built) return 0;
  *width = built->width;
  *height = built->height;
  *maximum = kFixedMatrixMaximum;
  return screening::HandOut(built->entries, matrix, capacity);
}

}  // namespace

std::optional<screening::ThresholdMatrix> FixedMatrix40(std::int32_t index) {
  if (!IsChannelIndex(index)) return std::nullopt;
  screening::ThresholdMatrix m = Copy(kStored40[index], kFixedSide40);
  if (index == kMovedIndex40) {
    const auto& base = kStored40[index];
    for (std::uint32_t r = 0; r < kFixedSide40; ++r) {
      const std::uint32_t from = (r + kMovedRows40) % kFixedSide40;
      std::copy_n(base.begin() + from * kFixedSide40, kFixedSide40,
                  m.entries.begin() + r * kFixedSide40);
    }
  }
  return m;
}

std::optional<screening::ThresholdMatrix> FixedMatrix60(std::int32_t index) {
  if (!IsChannelIndex(index)) return std::nullopt;
  return Copy(kStored60[index], kFixedSide60);
}

std::span<const std::uint8_t> StoredMatrix40(std::int32_t index) { return kStored40.at(index); }

int GetFixedMatrix40(const Ditherer&, std::int32_t index, std::int32_t, std::uint8_t** matrix,
                     std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height,
                     std::uint32_t* maximum) {
  return HandOutFixed(FixedMatrix40(index), matrix, capacity, width, height, maximum);
}

int GetFixedMatrix60(const Ditherer&, std::int32_t index, std::int32_t, std::uint8_t** matrix,
                     std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height,
                     std::uint32_t* maximum) {
  return HandOutFixed(FixedMatrix60(index), matrix, capacity, width, height, maximum);
}

}  // namespace qvk::cardfm::matrices
