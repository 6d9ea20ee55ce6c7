/*
 * Maps 8-bit colour values through 256-entry gamma tables. The setters compute the tables in
 * advance, so applying a curve costs one lookup per channel. ApplyToneCurves uses either the three
 * channel tables or the common one, not one after the other, and until a setter runs they all hold
 * kDefaultGamma.
 */
#include "driver/ui/color_adjust/tone_curves.h"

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
  // Gamma 2 gives exponent 0.5 and scale 15.97 / 255 = 0.0626, so entry 64 is 8 / 0.0626 = 127.7,
  // truncated to 127. A gamma above 1 brightens the midtones.
  const double exponent = static_cast<double>(1.0f / gamma);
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

// Setting 0 gives gamma 1.0, 100 gives 1.8 and -100 gives 0.2; the result is positive only for
// settings above -125.
float GammaOfSetting(int16_t setting) {
  return (static_cast<float>(setting) * kGammaPerStep + kGammaPercent) / kGammaPercent;
}

ToneCurves::ToneCurves() {
  for (Curve& curve : curves_) curve = {IdentityTable(), 0};
  contrast_ = {IdentityTable(), 0};
  redGamma_ = greenGamma_ = blueGamma_ = commonGamma_ = GammaTable(kDefaultGamma);
  redBuilt_ = greenBuilt_ = blueBuilt_ = commonBuilt_ = 1;
}

ToneCurves::~ToneCurves() = default;

void ToneCurves::SetChannelGamma(float red, float green, float blue) {
  // One gamma that is zero or negative rejects the whole call, so the three tables change together
  // or not at all.
  if (red <= 0.0f || green <= 0.0f || blue <= 0.0f) return;
  redGamma_ = GammaTable(red);
  greenGamma_ = GammaTable(green);
  blueGamma_ = GammaTable(blue);
  redBuilt_ = greenBuilt_ = blueBuilt_ = 1;
}

void ToneCurves::SetGamma(float gamma) {
  commonGamma_ = GammaTable(gamma);
  commonBuilt_ = 1;
}

void ToneCurves::ApplyToneCurves(uint8_t& r, uint8_t& g, uint8_t& b, bool common) const {
  if (common) {
    r = commonGamma_[r];
    g = commonGamma_[g];
    b = commonGamma_[b];
  } else {
    r = redGamma_[r];
    g = greenGamma_[g];
    b = blueGamma_[b];
  }
}

}  // namespace qvk::driver
