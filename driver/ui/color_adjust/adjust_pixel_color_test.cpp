/*
 * Checks that a grey pixel's first byte stays 128 when all three settings are zero.
 */
#include "driver/ui/color_adjust/adjust_pixel_color.h"

#include <gtest/gtest.h>

namespace qvk::pages {
namespace {

TEST(AdjustPixelColor, ZeroSettingsKeepAGreyPixel) {
  uint8_t pixel[3] = {128, 128, 128};
  AdjustPixelColor(pixel, 1, 0, 0, 0);
  EXPECT_EQ(pixel[0], 128);
}

}  // namespace
}  // namespace qvk::pages
