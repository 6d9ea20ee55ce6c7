#pragma once
// Test hook of the dormant raster path: its switch, which nothing in the
// engine sets.
#include <cstdint>

namespace qvk::cardfm {

void SetRasterPathSwitchForTesting(uint32_t value);

}  // namespace qvk::cardfm
