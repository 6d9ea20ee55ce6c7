#pragma once
// The tone and colour steps of the page pipeline: the gamma tone curves
// (driver/shared/color_adjust, shared with the property pages), the fixed channel
// gain, and the side's colour balance (AdjustPixelColor of the property
// pages). Pixels are changed in place.
#include <cstdint>
#include <optional>

#include "driver/shared/color_adjust/adjust_pixel_color.h"
#include "driver/shared/color_adjust/tone_curves.h"
#include "platform/com/print_oem.h"

namespace qvk::driver {

// The fixed channel gain k = tan(255 pi / 940); black and white stay.
// The object is not used.
void ApplyChannelGain(ToneCurves* curves, uint8_t& r, uint8_t& g, uint8_t& b);
// The gain of each byte, as ApplyChannelGain gives it for a pixel that is
// neither black nor white.
const ToneCurves::Table& ChannelGainTable();

// The colour balance of the side being printed (front block for a one-sided
// job or an odd page, else the back block); out-of-range values mean none.
void AdjustSidePixel(com::DEVOBJ* devobj, uint8_t& r, uint8_t& g, uint8_t& b);

// AdjustSidePixel with the side's balance read once, for every pixel of a side.
class SideAdjustment {
 public:
  explicit SideAdjustment(const com::DEVOBJ* devobj);
  ~SideAdjustment();
  // Inline, as the balance's own Apply: it runs for each colour of a side not met before.
  void Apply(uint8_t& r, uint8_t& g, uint8_t& b) const {
    if (!tables_ || (r | g | b) == 0 || (r & g & b) == 0xFF) return;  // black and white stay
    uint8_t pixel[3] = {b, g, r};
    tables_->Apply(pixel);
    b = pixel[0];
    g = pixel[1];
    r = pixel[2];
  }
  // False when the side has no balance: Apply leaves every pixel as it is.
  bool changesPixels() const { return tables_.has_value(); }

 private:
  std::optional<pages::ColorBalance> tables_;
};

}  // namespace qvk::driver
