/*
 * Changes pixels in place in two ways: a fixed gain, the same for each channel, and the
 * brightness, contrast and saturation of the side being printed. The gain is looked up in a
 * 256-entry table built on first use. The balance is read from the private DEVMODE, checked, and
 * turned into tables that each thread keeps until the values change. SideAdjustment holds a copy
 * of those tables for a whole side, while AdjustSidePixel makes one for a single pixel.
 */
#include "driver/render/tone_curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "driver/render/oem_pdev.h"
#include "driver/shared/color_adjust/adjust_pixel_color.h"

namespace qvk::driver {

namespace {

constexpr uint8_t kBlackLevel = 0, kWhiteLevel = 255;
constexpr double kRound = 0.5;
// The pages' fixed gain: tan(255 pi / 940), about 1.1434898.
const double kChannelGain = std::tan(255.0 * std::numbers::pi / 940.0);

bool IsBlackOrWhite(uint8_t r, uint8_t g, uint8_t b) {
  return (r == kBlackLevel && g == kBlackLevel && b == kBlackLevel) ||
         (r == kWhiteLevel && g == kWhiteLevel && b == kWhiteLevel);
}

// Rounds half up and clamps before the cast, so a bright value cannot wrap: 100 gives 114.85 and
// so 114, while 224 gives 256.64 and so 255.
uint8_t Gained(uint8_t v) {
  return static_cast<uint8_t>(
      std::min(255.0, std::trunc(static_cast<double>(v) * kChannelGain + kRound)));
}

// Balance values are read through their low byte, signed.
int32_t BalanceValue(int16_t field) {
  // The cast to int8_t brings the sign back: 0x00F6 reads as -10.
  return static_cast<int8_t>(static_cast<uint16_t>(field) & 0xFF);
}
// 100 + value taken as an unsigned byte: above 200 is out of range.
bool InRange(int32_t value) { return static_cast<uint8_t>(100 + value) <= 200; }

struct SideBalance {
  int32_t brightness, contrast, saturation;
  bool operator==(const SideBalance&) const = default;
};

std::optional<SideBalance> BalanceOfSide(const com::DEVOBJ* devobj) {
  const settings::PrivateDevmode* priv = PrivateOf(devobj);
  const OemPdev* pdev = PdevOf(devobj);
  if (!priv || !pdev || !devobj->pPublicDM) return std::nullopt;
  // A one-sided job stays on the front block even when the page counter is even.
  const bool front = devobj->pPublicDM->dmDuplex == 1 || pdev->state.pageCounter % 2 == 1;
  const settings::GraphicSettings& side =
      priv->Graphic[front ? settings::kFrontSide : settings::kBackSide];
  const SideBalance balance{BalanceValue(side.brightness), BalanceValue(side.contrast),
                            BalanceValue(side.saturation)};
  // All zeros counts as no balance, so changesPixels() is false and the tables are not built.
  if (balance == SideBalance{0, 0, 0}) return std::nullopt;
  if (balance.brightness < pages::kBalanceMin || balance.brightness > pages::kBalanceMax)
    return std::nullopt;
  // One value out of range drops the whole balance; nothing is clamped. For -101 the sum is -1,
  // which as a byte is 255 and fails.
  if (!InRange(balance.contrast) || !InRange(balance.saturation)) return std::nullopt;
  return balance;
}

// The tables of the last values this thread balanced with: AdjustPixelColor
// as look-ups, made again only when the side's values change.
const pages::ColorBalance& BalanceTables(const SideBalance& values) {
  thread_local std::optional<SideBalance> made;
  thread_local std::optional<pages::ColorBalance> tables;
  if (!made || !(*made == values)) {
    tables.emplace(values.brightness, values.contrast, values.saturation);
    made = values;
  }
  return *tables;
}

}  // namespace

// Gained of every byte, looked up per pixel.
const ToneCurves::Table& ChannelGainTable() {
  static const ToneCurves::Table table = [] {
    ToneCurves::Table made;
    for (int i = 0; i < 256; ++i) made[i] = Gained(static_cast<uint8_t>(i));
    return made;
  }();
  return table;
}

void ApplyChannelGain(ToneCurves*, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (IsBlackOrWhite(r, g, b)) return;
  const ToneCurves::Table& gained = ChannelGainTable();
  r = gained[r];
  g = gained[g];
  b = gained[b];
}

SideAdjustment::SideAdjustment(const com::DEVOBJ* devobj) {
  const std::optional<SideBalance> balance = BalanceOfSide(devobj);
  // Copied because BalanceTables returns a reference to the thread's tables, which a later call
  // with other values replaces.
  if (balance) tables_.emplace(BalanceTables(*balance));
}

SideAdjustment::~SideAdjustment() = default;

void AdjustSidePixel(com::DEVOBJ* devobj, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (IsBlackOrWhite(r, g, b)) return;
  SideAdjustment(devobj).Apply(r, g, b);
}

}  // namespace qvk::driver
