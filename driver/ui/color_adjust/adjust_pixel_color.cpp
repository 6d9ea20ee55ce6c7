/*
 * Defines the pixel colour functions with empty bodies, so pixels keep their values.
 */
#include "driver/ui/color_adjust/adjust_pixel_color.h"

namespace qvk::pages {

void AdjustPixelColor(uint8_t*, uint64_t, int32_t, int32_t, int32_t) {}

ColorBalance::ColorBalance(int32_t, int32_t, int32_t) {}
void ColorBalance::Apply(uint8_t*) const {}

}  // namespace qvk::pages
