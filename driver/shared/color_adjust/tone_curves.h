#pragma once
// Gamma tone curves (one common curve or one per channel) that the
// rendering plug-in prints with and the property pages' previews show.
// Tables are built in the precision the print path uses; no failure.
#include <array>
#include <cstdint>

namespace qvk::driver {

// The gamma of every table a new ToneCurves object builds.
inline constexpr float kDefaultGamma = 1.23f;
// GraphicSettings::gammaMode values.
inline constexpr uint16_t kGammaPerChannel = 1;
inline constexpr uint16_t kGammaCommon = 2;

// A gamma setting -100..100 as the gamma (s * 0.8 + 100) / 100: 0.2 .. 1.8.
float GammaOfSetting(int16_t setting);

class ToneCurves {
 public:
  ToneCurves();
  virtual ~ToneCurves();

  // Builds the red, green and blue tables; nothing when any gamma is 0 or less.
  void SetChannelGamma(float red, float green, float blue);
  // Builds the common table.
  void SetGamma(float gamma);
  // Each channel through the common table (common) or its own.
  void ApplyToneCurves(uint8_t& r, uint8_t& g, uint8_t& b, bool common) const;

  using Table = std::array<uint8_t, 256>;
  const Table& RedTable() const { return red_gamma_; }
  const Table& GreenTable() const { return green_gamma_; }
  const Table& BlueTable() const { return blue_gamma_; }
  const Table& CommonTable() const { return common_gamma_; }

 private:
  struct Levels {
    float gamma = 1.0f;
    uint8_t inLow = 0, inHigh = 255, outLow = 0, outHigh = 255;
  };
  struct Curve {
    Table values{};
    uint32_t used = 0;
  };
  // Kept for the property pages' previews; the print path applies only the gamma tables.
  std::array<Levels, 4> levels_{};
  std::array<Curve, 4> curves_{};
  Curve contrast_{};
  Table red_gamma_{}, green_gamma_{}, blue_gamma_{}, common_gamma_{};
  uint32_t red_built_ = 0, green_built_ = 0, blue_built_ = 0, common_built_ = 0;
};

}  // namespace qvk::driver
