/*
 * Turns sRGB bytes into CIE lightness, and L*a*b* values back into linear RGB. The forward way
 * undoes the companding, multiplies into XYZ, divides by kConverterWhite and applies the cube-root
 * curve; the way back reverses this but stops at linear values, unclamped. Between calls the
 * working copy equals the stored colour.
 */
#include "driver/cardfm/image/color_converter.h"

#include <algorithm>
#include <cmath>

namespace qvk::cardfm {
namespace {

using Matrix = std::array<Triple, 3>;

// sRGB primaries with the D65 white.
constexpr Matrix kRgbToXyz = {{{0.4124564, 0.3575761, 0.1804375},
                               {0.2126729, 0.7151522, 0.0721750},
                               {0.0193339, 0.1191920, 0.9503041}}};
constexpr Matrix kXyzToRgb = {{{3.2404542, -1.5371385, -0.4985314},
                               {-0.9692660, 1.8760108, 0.0415560},
                               {0.0556434, -0.2040259, 1.0572252}}};
constexpr Matrix kAdaptation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The two pieces of the curve meet here: at 216/24389, which is (6/29) cubed, both give 6/29. The
// product kKappa * kEpsilon is 8, the L* at which the inverse changes piece.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

Triple Multiply(const Matrix& m, const Triple& v) {
  Triple out{};
  for (size_t r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
  return out;
}

double LabF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }

}  // namespace

double SrgbToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

Triple LinearRgbToLab(const Triple& rgb, bool adaptation) {
  Triple xyz = Multiply(kRgbToXyz, rgb);
  if (adaptation) xyz = Multiply(kAdaptation, xyz);
  const double fx = LabF(xyz[0] / kConverterWhite[0]);
  const double fy = LabF(xyz[1] / kConverterWhite[1]);
  const double fz = LabF(xyz[2] / kConverterWhite[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

void ColorConverter::SetColor(uint8_t red, uint8_t green, uint8_t blue) {
  color_ = {red / 255.0, green / 255.0, blue / 255.0};
  working_ = color_;
}

uint8_t ColorConverter::Lightness() {
  if (color_ == Triple{0, 0, 0}) return 0;
  if (color_ == Triple{1, 1, 1}) return 255;
  for (double& c : working_) c = SrgbToLinear(c);
  const double lightness = LinearRgbToLab(working_, adaptation_ != 0)[0];
  // Lightness linearises the copy in place, so without this reset a second call would linearise it
  // twice.
  working_ = color_;
  // Grey 128 has L* 53.59: 136.65 + 0.55 is 137.2, cut to 137.
  return static_cast<uint8_t>(std::clamp(lightness / 100.0 * 255.0 + 0.55, 0.0, 255.0));
}

Triple ColorConverter::LabToLinearRgb(const Triple& lab) {
  const double fy = (lab[0] + 16.0) / 116.0;
  const double fx = fy + lab[1] / 500.0;
  const double fz = fy - lab[2] / 200.0;
  const auto inverse = [](double f) {
    return f * f * f > kEpsilon ? f * f * f : (116.0 * f - 16.0) / kKappa;
  };
  // Y comes from L* alone, so its piece is chosen by L* > 8, the same point as the test on the
  // cube in the lambda.
  const double yr = lab[0] > kKappa * kEpsilon ? fy * fy * fy : lab[0] / kKappa;
  const Triple xyz = {inverse(fx) * kConverterWhite[0], yr * kConverterWhite[1],
                      inverse(fz) * kConverterWhite[2]};
  return Multiply(kXyzToRgb, xyz);
}

}  // namespace qvk::cardfm
