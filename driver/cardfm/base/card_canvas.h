#pragma once
// The format engine's fixed card canvas: 600 dpi, 1324 dots across the card
// raster's short side and 2112 dots along its long side.
#include <cstdint>

#include "platform/unidrv/card_page.h"

namespace qvk::cardfm {

inline constexpr int32_t kCanvasColumns = unidrv::kPageShortSide;
inline constexpr int32_t kCanvasRows = unidrv::kPageLongSide;
inline constexpr uint32_t kCardMaskBytes = uint32_t{kCanvasColumns} * kCanvasRows;  // 2,796,288

// Millimetres as canvas dots: the integer part of mm / 25.4 * 600 + 0.5.
constexpr int32_t DotsFromMm(double mm) {
  return static_cast<int32_t>(mm / 25.4 * unidrv::kDeviceDpi + 0.5);
}

}  // namespace qvk::cardfm
