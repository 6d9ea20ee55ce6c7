#pragma once
#include <array>
#include <cstdint>

namespace qvk::cardfm {

inline constexpr int kPlaneCount = 7;

// What the separation of a side records for its page stream: which panels
// received ink, and the row marks of the panel blocks.
struct SideMarks {
  bool inked = false;
  std::array<uint32_t, kPlaneCount> ink{};
  int16_t firstColourRow = -1;
  int16_t lastColourRow = -1;
  uint16_t colourRowExtent = 0;
  uint16_t kRowExtent = 0;
  uint16_t firstSpecialRowExtent = 0;
  uint16_t secondSpecialRowExtent = 0;
};

}  // namespace qvk::cardfm
