/*
 * Builds 256-entry gamma tables and sends pixels through them. A new object already holds usable
 * tables, all at kDefaultGamma; the setters replace them, and ApplyToneCurves only looks values
 * up.
 */
#include "driver/shared/color_adjust/tone_curves.h"

#include <algorithm>
#include <cmath>

namespace qvk::driver {
namespace {

constexpr float kGammaPerStep = 0.8f;
constexpr float kGammaPercent = 100.0f;

ToneCurves::Table IdentityTable() {
  ToneCurves::Table table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  return table;
}

// entry i = truncate(i^e / (255^e / 255)) with e = 1 / gamma taken in single
// precision; the powers in double precision.
ToneCurves::Table GammaTable(float gamma) {
  const double exponent = static_cast<double>(1.0f / gamma);
  // Scales the curve so that 255 maps back to about 255. Rounding can leave the quotient just
  // below it, and truncation then gives 254, as at gamma 1.8.
  const double scale = std::pow(255.0, exponent) / 255.0;
  ToneCurves::Table table;
  for (int i = 0; i < 256; ++i) {
    const double value = std::pow(static_cast<double>(i), exponent) / scale;
    table[i] =
        static_cast<uint8_t>(std::clamp(static_cast<int64_t>(value), int64_t{0}, int64_t{255}));
  }
  return table;
}

}  // namespace

float GammaOfSetting(int16_t setting) {
  return (static_cast<float>(setting) * kGammaPerStep + kGammaPercent) / kGammaPercent;
}

ToneCurves::ToneCurves() {
  for (Curve& curve : curves_) curve = {IdentityTable(), 0};
  contrast_ = {IdentityTable(), 0};
  red_gamma_ = green_gamma_ = blue_gamma_ = common_gamma_ = GammaTable(kDefaultGamma);
  red_built_ = green_built_ = blue_built_ = common_built_ = 1;
}

ToneCurves::~ToneCurves() = default;

void ToneCurves::SetChannelGamma(float red, float green, float blue) {
  // Tested before any table is built, so one bad gamma leaves all three channels as they were.
  if (red <= 0.0f || green <= 0.0f || blue <= 0.0f) return;
  red_gamma_ = GammaTable(red);
  green_gamma_ = GammaTable(green);
  blue_gamma_ = GammaTable(blue);
  red_built_ = green_built_ = blue_built_ = 1;
}

void ToneCurves::SetGamma(float gamma) {
  common_gamma_ = GammaTable(gamma);
  common_built_ = 1;
}

// Changes the channels in place, so a second call applies the curve again: with the default table
// 128 becomes 145.
void ToneCurves::ApplyToneCurves(uint8_t& r, uint8_t& g, uint8_t& b, bool common) const {
  if (common) {
    r = common_gamma_[r];
    g = common_gamma_[g];
    b = common_gamma_[b];
  } else {
    r = red_gamma_[r];
    g = green_gamma_[g];
    b = blue_gamma_[b];
  }
}

}  // namespace qvk::driver
