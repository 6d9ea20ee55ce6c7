#pragma once
// The card page every layer prints on: 600 dpi, 1324 dots across the card's
// short side and 2112 along its long side (a portrait raster is 1324 dots
// wide, a landscape one 2112). The format engine's canvas, the settings
// record's raster size and the core driver's device page are this size.
#include <cstdint>

namespace qvk::unidrv {

inline constexpr int32_t kPageShortSide = 1324;
inline constexpr int32_t kPageLongSide = 2112;
inline constexpr int32_t kDeviceDpi = 600;

}  // namespace qvk::unidrv
