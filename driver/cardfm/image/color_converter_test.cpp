/*
 * Checks the converter against known lightness values, then checks that each forward conversion
 * and its inverse cancel out within a tolerance. The samples are spread over both the linear and
 * the curved pieces of the formulas.
 */
#include "driver/cardfm/image/color_converter.h"

#include <gtest/gtest.h>

namespace qvk::cardfm {
namespace {

TEST(ColorConverter, LightnessIsTheScaledCieLightness) {
  struct Case {
    uint8_t red, green, blue, lightness;
  };
  // L* of the sRGB primaries is 53.24 (red), 87.73 (green), 32.30 (blue);
  // of mid grey 128, 53.59.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{255, 255, 255, 255}, Case{128, 128, 128, 137},
                        Case{255, 0, 0, 136}, Case{0, 255, 0, 224}, Case{0, 0, 255, 82},
                        Case{1, 1, 1, 1}, Case{254, 254, 254, 254}, Case{10, 20, 30, 15}}) {
    ColorConverter converter;
    converter.SetColor(c.red, c.green, c.blue);
    EXPECT_EQ(converter.Lightness(), c.lightness)
        << int{c.red} << "," << int{c.green} << "," << int{c.blue};
    // This second call on the same object also shows that the first one left the working copy as
    // it found it.
    converter.SetAdaptation(true);
    EXPECT_EQ(converter.Lightness(), c.lightness) << "the adaptation is the identity";
  }
}

TEST(ColorConverter, LabGoesBackToTheLinearRgbItCameFrom) {
  for (const Triple& rgb : {Triple{0.2, 0.5, 0.8}, Triple{1, 1, 1}, Triple{0.001, 0.002, 0.0005},
                            Triple{0.9, 0.1, 0.3}}) {
    const Triple back = ColorConverter::LabToLinearRgb(LinearRgbToLab(rgb, false));
    // The sample {0.001, 0.002, 0.0005} has all three white-relative XYZ values below 216/24389,
    // so it exercises the linear piece in both directions.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], rgb[i], 1e-5);
  }
  // The white point itself is L* 100 with no colour (the two published
  // matrices are inverse to about 1e-6).
  const Triple white = LinearRgbToLab(ColorConverter::LabToLinearRgb({100, 0, 0}), false);
  EXPECT_NEAR(white[0], 100, 1e-4);
  EXPECT_NEAR(white[1], 0, 1e-4);
  EXPECT_NEAR(white[2], 0, 1e-4);
}

TEST(ColorConverter, CompandingHasTwoPiecesAndInverts) {
  // The threshold itself belongs to the linear piece, because the comparison is <=.
  EXPECT_DOUBLE_EQ(SrgbToLinear(0.04045), 0.04045 / 12.92);
  EXPECT_NEAR(SrgbToLinear(0.5), 0.214041, 1e-6);
  EXPECT_DOUBLE_EQ(LinearToSrgb(0.0031308), 12.92 * 0.0031308);
  // Here 0.0 and 0.02 take the linear piece and the other values the power curve.
  for (double c : {0.0, 0.02, 0.3, 0.75, 1.0}) EXPECT_NEAR(LinearToSrgb(SrgbToLinear(c)), c, 1e-9);
}

}  // namespace
}  // namespace qvk::cardfm
