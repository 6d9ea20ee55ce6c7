#pragma once
// The format engine's fixed card canvas: 600 dpi, 1324 dots across the card
// raster's short side and 2112 dots along its long side.
#include <cstdint>

namespace qvk::cardfm {

inline constexpr int32_t kCanvasColumns = 1324;
inline constexpr int32_t kCanvasRows = 2112;
inline constexpr uint32_t kCardMaskBytes = uint32_t{kCanvasColumns} * kCanvasRows;  // 2,796,288

// Millimetres as canvas dots: the integer part of mm / 25.4 * 600 + 0.5.
constexpr int32_t DotsFromMm(double mm) { return static_cast<int32_t>(mm / 25.4 * 600 + 0.5); }

}  // namespace qvk::cardfm
