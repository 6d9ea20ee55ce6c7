/*
 * Pins the colour balance to worked results and then holds the table version to the direct one.
 * The worked cases run through both, and a coarse grid of colours compares them under further
 * settings.
 */
#include "driver/shared/color_adjust/adjust_pixel_color.h"

#include <gtest/gtest.h>

#include <array>

namespace qvk::pages {
namespace {

struct BalanceCase {
  std::array<uint8_t, 3> in;  // blue, green, red
  int32_t brightness, contrast, saturation;
  std::array<uint8_t, 3> out;
};

// Worked through step by step in single precision.
constexpr BalanceCase kCases[] = {
    {{50, 100, 200}, 10, 20, 30, {16, 96, 249}},
    {{128, 128, 128}, 0, 0, 0, {128, 128, 128}},
    {{0, 0, 255}, 0, 0, 100, {0, 14, 254}},
    {{200, 30, 90}, -50, -100, -100, {78, 78, 78}},  // no contrast: one grey
    {{10, 240, 120}, 100, 100, 100, {0, 255, 210}},
    {{255, 255, 254}, 0, 0, 0, {254, 254, 254}},  // the YCbCr round trip loses a little
};

// In the grey row contrast -100 multiplies every channel's distance from 128 by 0, leaving 128.5 -
// 50 = 78.5, hence 78. In the last row Y is 254.701, truncated to 254, and the small blue
// difference is lost when Cb truncates to 128.
TEST(AdjustPixelColor, GivesTheWorkedValues) {
  for (const BalanceCase& c : kCases) {
    std::array<uint8_t, 3> pixel = c.in;
    AdjustPixelColor(pixel.data(), 1, c.brightness, c.contrast, c.saturation);
    EXPECT_EQ(pixel, c.out) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    pixel = c.in;
    ColorBalance(c.brightness, c.contrast, c.saturation).Apply(pixel.data());
    EXPECT_EQ(pixel, c.out);
  }
}

TEST(AdjustPixelColor, TheUnusedArgumentChangesNothing) {
  std::array<uint8_t, 3> a = {50, 100, 200}, b = a;
  AdjustPixelColor(a.data(), 1, 10, 20, 30);
  AdjustPixelColor(b.data(), 0xFFFFFFFFFFFFull, 10, 20, 30);
  EXPECT_EQ(a, b);
}

TEST(ColorBalance, GivesTheBytesOfAdjustPixelColor) {
  // Mixes neutral, extreme and uneven settings, with opposite signs to drive the clamps at both
  // ends.
  constexpr int32_t kSettings[][3] = {{0, 0, 0},        {10, 20, 30},  {-100, 100, -100},
                                      {100, -100, 100}, {-37, 55, 81}, {63, -12, -99}};
  for (const auto& s : kSettings) {
    const ColorBalance balance(s[0], s[1], s[2]);
    // Every 5th value of each channel, both ends included.
    for (int b = 0; b < 256; b += 5) {
      for (int g = 0; g < 256; g += 5) {
        for (int r = 0; r < 256; r += 5) {
          uint8_t direct[3] = {uint8_t(b), uint8_t(g), uint8_t(r)};
          uint8_t table[3] = {uint8_t(b), uint8_t(g), uint8_t(r)};
          AdjustPixelColor(direct, 1, s[0], s[1], s[2]);
          balance.Apply(table);
          // One assertion for the three channels stops at the first differing colour, instead of
          // reporting thousands.
          ASSERT_TRUE(direct[0] == table[0] && direct[1] == table[1] && direct[2] == table[2])
              << b << "," << g << "," << r << " at " << s[0] << "," << s[1] << "," << s[2];
        }
      }
    }
  }
}

}  // namespace
}  // namespace qvk::pages
