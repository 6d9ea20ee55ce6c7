/*
 * Turns a gamma setting into a factor; the tone curve and gain calls leave the pixel as it is.
 */
#include "driver/driver/tone_curves.h"

namespace qvk::driver {

// Setting 0 gives 1.0 and 25 gives 1.2.
float GammaOfSetting(int16_t setting) { return (static_cast<float>(setting) * 0.8f + 100.0f) / 100.0f; }

ToneCurves::ToneCurves() = default;
ToneCurves::~ToneCurves() = default;
void ToneCurves::SetChannelGamma(float, float, float) {}
void ToneCurves::SetGamma(float) {}
void ToneCurves::ApplyToneCurves(uint8_t&, uint8_t&, uint8_t&, bool) const {}
void ApplyChannelGain(ToneCurves*, uint8_t&, uint8_t&, uint8_t&) {}
void AdjustSidePixel(com::DEVOBJ*, uint8_t&, uint8_t&, uint8_t&) {}

}  // namespace qvk::driver
