/*
 * Checks the fixed channel gain against worked numbers and the side balance against
 * AdjustPixelColor, which serves as the reference. The balance tests fill the DEVMODE blocks and
 * the page counter of a test device, then send one pixel through AdjustSidePixel. Each call reads
 * the settings again, so a test can change a value and call once more.
 */
#include "driver/render/tone_curves.h"

#include <gtest/gtest.h>

#include <array>

#include "driver/render/oem_pdev.h"
#include "driver/render/plugin_fixture.h"
#include "driver/shared/color_adjust/adjust_pixel_color.h"

namespace qvk::driver {
namespace {

using test::TestDevice;

// The expected numbers follow v * 1.1434898 + 0.5, cut to a whole number: 222 gives 254.35 and so
// 254, and 223 gives 255.498 and so 255.
TEST(ChannelGain, GivesTheFixedGainAndKeepsBlackAndWhite) {
  const std::pair<int, int> values[] = {{0, 0},     {1, 1},     {100, 114}, {200, 229},
                                        {222, 254}, {223, 255}, {255, 255}};
  for (const auto& [in, out] : values) {
    // Green and blue of 10 keep the pixel from being black or white, so red values 0 and 255
    // really go through the table.
    uint8_t r = static_cast<uint8_t>(in), g = 10, b = 10;
    ApplyChannelGain(nullptr, r, g, b);
    EXPECT_EQ(r, out) << in;
  }
  // From 223 up the gain reaches the top of the range; without the clamp, 224 would give 256 and
  // wrap to 0.
  for (int v = 223; v < 255; ++v) {
    uint8_t r = static_cast<uint8_t>(v), g = 0, b = 0;
    ApplyChannelGain(nullptr, r, g, b);
    EXPECT_EQ(r, 255) << v;
  }
  uint8_t r = 255, g = 255, b = 255;
  ApplyChannelGain(nullptr, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 255);
  r = g = b = 0;
  ApplyChannelGain(nullptr, r, g, b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
}

TEST(ChannelGain, EachChannelTakesItsOwnGain) {
  struct Case {
    uint8_t r, g, b, gainedR, gainedG, gainedB;
  };
  // The last case has only 0 and 255 in it but is neither black nor white, so it takes the gain
  // and still comes out the same.
  const Case cases[] = {{30, 150, 60, 34, 172, 69},
                        {100, 200, 1, 114, 229, 1},
                        {223, 0, 100, 255, 0, 114},
                        {0, 0, 255, 0, 0, 255}};
  for (const Case& c : cases) {
    uint8_t r = c.r, g = c.g, b = c.b;
    ApplyChannelGain(nullptr, r, g, b);
    EXPECT_EQ(r, c.gainedR) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(g, c.gainedG) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(b, c.gainedB) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// Links a test device to its own OemPdev, so that AdjustSidePixel finds both the private DEVMODE
// and the page counter.
class SideBalance : public testing::Test {
 protected:
  SideBalance() { device_.devobj.pdevOEM = &pdev_; }
  settings::GraphicSettings& Block(int side) { return device_.privateDm->Graphic[side]; }
  void SetValues(int side, int16_t brightness, int16_t contrast, int16_t saturation) {
    Block(side).brightness = brightness;
    Block(side).contrast = contrast;
    Block(side).saturation = saturation;
  }
  // The pixel (b, g, r) after the side's balance.
  std::array<uint8_t, 3> Balanced(std::array<uint8_t, 3> bgr) {
    // The array is in b, g, r order while the function takes r, g, b, hence the reversed indexes.
    AdjustSidePixel(&device_.devobj, bgr[2], bgr[1], bgr[0]);
    return bgr;
  }
  static std::array<uint8_t, 3> Expected(std::array<uint8_t, 3> bgr, int b, int c, int s) {
    pages::AdjustPixelColor(bgr.data(), 1, b, c, s);
    return bgr;
  }
  TestDevice device_;
  OemPdev pdev_;
};

// Three different channel values, so that a swapped channel changes the result.
constexpr std::array<uint8_t, 3> kPixel = {50, 100, 200};

TEST_F(SideBalance, TwoSidedJobTakesTheBackBlockOnEvenPages) {
  device_.publicDm.dmDuplex = 2;
  SetValues(settings::kFrontSide, 10, 20, 30);
  SetValues(settings::kBackSide, -40, 50, -60);
  // Only the counter changes between the two checks: 2 is even and picks the back block, 3 is odd
  // and picks the front.
  pdev_.state.pageCounter = 2;
  EXPECT_EQ(Balanced(kPixel), Expected(kPixel, -40, 50, -60));
  pdev_.state.pageCounter = 3;
  EXPECT_EQ(Balanced(kPixel), Expected(kPixel, 10, 20, 30));
}

TEST_F(SideBalance, OneSidedJobTakesTheFrontBlockOnEveryPage) {
  device_.publicDm.dmDuplex = 1;
  SetValues(settings::kFrontSide, 10, 20, 30);
  SetValues(settings::kBackSide, -40, 50, -60);
  pdev_.state.pageCounter = 2;
  EXPECT_EQ(Balanced(kPixel), Expected(kPixel, 10, 20, 30));
}

TEST_F(SideBalance, OutOfRangeValuesMeanNoBalance) {
  device_.publicDm.dmDuplex = 1;
  // In each of the first four rows a single value is just past the limit of 100 and switches off
  // the other two as well. The last row is in range but asks for no change.
  const int16_t cases[][3] = {{101, 0, 20}, {0, -101, 20}, {10, 0, 101}, {-101, 5, 5}, {0, 0, 0}};
  for (const auto& c : cases) {
    SetValues(settings::kFrontSide, c[0], c[1], c[2]);
    EXPECT_EQ(Balanced(kPixel), kPixel) << c[0] << "," << c[1] << "," << c[2];
  }
}

TEST_F(SideBalance, ValuesAreReadThroughTheirLowByte) {
  device_.publicDm.dmDuplex = 1;
  SetValues(settings::kFrontSide, 0x0100 + 10, 20, 30);  // 266 reads as 10
  EXPECT_EQ(Balanced(kPixel), Expected(kPixel, 10, 20, 30));
}

TEST_F(SideBalance, BlackAndWhiteStay) {
  device_.publicDm.dmDuplex = 1;
  SetValues(settings::kFrontSide, 50, 50, 50);
  EXPECT_EQ(Balanced({0, 0, 0}), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(Balanced({255, 255, 255}), (std::array<uint8_t, 3>{255, 255, 255}));
  // One step away from white is enough to be balanced, so the exemption is for exact white only.
  EXPECT_NE(Balanced({254, 255, 255}), (std::array<uint8_t, 3>{254, 255, 255}));
}

}  // namespace
}  // namespace qvk::driver
