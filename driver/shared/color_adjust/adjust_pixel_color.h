#pragma once
// The property pages' colour balance of one pixel (brightness, contrast and
// saturation through YCbCr), which the print path applies with the same
// numbers. Single precision throughout; no result, no failure.
#include <array>
#include <cstdint>

namespace qvk::pages {

// The settings range of brightness, contrast and saturation.
inline constexpr int32_t kBalanceMin = -100;
inline constexpr int32_t kBalanceMax = 100;

// Changes `pixel` (blue, green, red) in place. `unused` is not read (callers
// pass 1); brightness, contrast and saturation are -100..100.
void AdjustPixelColor(uint8_t* pixel, uint64_t unused, int32_t brightness, int32_t contrast,
                      int32_t saturation);

// The same function for one setting, prepared as tables: every step of
// AdjustPixelColor that depends on one byte is looked up, the additions that
// combine them are made in the same order, so Apply gives the same bytes.
class ColorBalance {
 public:
  ColorBalance(int32_t brightness, int32_t contrast, int32_t saturation);
  void Apply(uint8_t* pixel) const;

 private:
  static constexpr int kDifferences = 511;                 // B - Y and R - Y, -255..255
  std::array<uint8_t, 256> level_{};                       // step 1, per byte
  std::array<float, 256> y_red_{}, y_green_{}, y_blue_{};  // the products of Y
  std::array<uint8_t, kDifferences> cb_{}, cr_{};          // Cb of B - Y, Cr of R - Y
  std::array<uint8_t, 256> chroma_{};                      // step 3: Cb -> Cb', Cr -> Cr'
  std::array<float, 256> blue_of_cb_{}, green_of_cb_{}, green_of_cr_{},
      red_of_cr_{};  // step 4 products
};

}  // namespace qvk::pages
