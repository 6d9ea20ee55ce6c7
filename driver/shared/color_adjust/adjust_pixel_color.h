#pragma once
// The property pages' colour balance of one pixel (brightness, contrast and
// saturation through YCbCr), which the print path applies with the same
// numbers. Single precision throughout; no result, no failure.
#include <algorithm>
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
  // Inline: a side's loop over its colours runs it for each colour not met before.
  void Apply(uint8_t* pixel) const {
    const int32_t b = level_[pixel[0]];
    const int32_t g = level_[pixel[1]];
    const int32_t r = level_[pixel[2]];
    const int32_t y = ByteOf(y_red_[r] + y_green_[g] + y_blue_[b]);
    const uint8_t cb = chroma_[cb_[b - y + 255]];
    const uint8_t cr = chroma_[cr_[r - y + 255]];
    const float luma = static_cast<float>(y);
    pixel[0] = ByteOf(luma + blue_of_cb_[cb]);
    pixel[1] = ByteOf(luma - green_of_cb_[cb] - green_of_cr_[cr]);
    pixel[2] = ByteOf(luma + red_of_cr_[cr]);
  }

 private:
  // Truncation toward zero, then limited to a byte, as AdjustPixelColor takes its values.
  static uint8_t ByteOf(float value) {
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(value), 0, 255));
  }

  static constexpr int kDifferences = 511;                 // B - Y and R - Y, -255..255
  std::array<uint8_t, 256> level_{};                       // step 1, per byte
  std::array<float, 256> y_red_{}, y_green_{}, y_blue_{};  // the products of Y
  std::array<uint8_t, kDifferences> cb_{}, cr_{};          // Cb of B - Y, Cr of R - Y
  std::array<uint8_t, 256> chroma_{};                      // step 3: Cb -> Cb', Cr -> Cr'
  std::array<float, 256> blue_of_cb_{}, green_of_cb_{}, green_of_cr_{},
      red_of_cr_{};  // step 4 products
};

}  // namespace qvk::pages
