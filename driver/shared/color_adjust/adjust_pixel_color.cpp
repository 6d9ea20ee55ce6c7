/*
 * Computes the colour balance either directly or by filling the tables that ColorBalance::Apply
 * reads. Both paths go through the same helpers: level, luma, chroma, saturation, then the
 * products that turn YCbCr back into colours. Apply combines the table entries with additions of
 * its own, so a change to a sum here needs the same change there or the two stop matching.
 */
#include "driver/shared/color_adjust/adjust_pixel_color.h"

#include <algorithm>

namespace qvk::pages {

namespace {

constexpr int32_t kMid = 128;
constexpr float kPercent = 100.0f;
constexpr float kRound = 0.5f;
// The middle 128 plus 0.5, so truncation in ByteOf rounds the scaled chroma.
constexpr float kChromaRound = 128.5f;
// YCbCr weights, as the pages compute them.
constexpr float kYRed = 0.299f, kYGreen = 0.587f, kYBlue = 0.114f;
constexpr float kCbScale = 0.565f, kCrScale = 0.713f;
constexpr float kBlueOfCb = 1.77f, kGreenOfCb = 0.344f, kGreenOfCr = 0.714f, kRedOfCr = 1.403f;

// Truncation toward zero, then limited to a byte.
uint8_t ByteOf(float value) {
  // The cast precedes the clamp, so the float must fit an int32. Settings of -100..100 keep Level
  // within -227.5..482.5.
  return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(value), 0, 255));
}

// Step 1: contrast about the middle, then brightness.
uint8_t Level(int32_t v, int32_t brightness, int32_t contrast) {
  // With brightness 10 and contrast 20, v = 50 gives -78 * 120 / 100 + 10 + 128 + 0.5 = 44.9,
  // hence 44.
  return ByteOf(static_cast<float>(v - kMid) * static_cast<float>(contrast + 100) / kPercent +
                static_cast<float>(brightness) + static_cast<float>(kMid) + kRound);
}

uint8_t LumaOf(float red, float green, float blue) { return ByteOf(red + green + blue); }
uint8_t ChromaOf(int32_t difference, float scale) {
  return ByteOf(static_cast<float>(difference) * scale + static_cast<float>(kMid));
}
// Step 3: saturation scales the chroma; the product is an integer.
uint8_t Saturate(int32_t chroma, int32_t saturation) {
  // Chroma 77 at saturation 30 gives -51 * 130 / 100 + 128.5 = 62.2, hence 62.
  return ByteOf(static_cast<float>((chroma - kMid) * (saturation + 100)) / kPercent + kChromaRound);
}
float Product(float weight, int32_t chroma) { return weight * static_cast<float>(chroma - kMid); }

}  // namespace

void AdjustPixelColor(uint8_t* pixel, uint64_t, int32_t brightness, int32_t contrast,
                      int32_t saturation) {
  const int32_t b = Level(pixel[0], brightness, contrast);
  const int32_t g = Level(pixel[1], brightness, contrast);
  const int32_t r = Level(pixel[2], brightness, contrast);
  const int32_t y = LumaOf(kYRed * static_cast<float>(r), kYGreen * static_cast<float>(g),
                           kYBlue * static_cast<float>(b));
  const int32_t cb = Saturate(ChromaOf(b - y, kCbScale), saturation);
  const int32_t cr = Saturate(ChromaOf(r - y, kCrScale), saturation);
  const float luma = static_cast<float>(y);
  pixel[0] = ByteOf(luma + Product(kBlueOfCb, cb));
  pixel[1] = ByteOf(luma - Product(kGreenOfCb, cb) - Product(kGreenOfCr, cr));
  pixel[2] = ByteOf(luma + Product(kRedOfCr, cr));
}

ColorBalance::ColorBalance(int32_t brightness, int32_t contrast, int32_t saturation) {
  for (int32_t v = 0; v < 256; ++v) {
    level_[v] = Level(v, brightness, contrast);
    y_red_[v] = kYRed * static_cast<float>(v);
    y_green_[v] = kYGreen * static_cast<float>(v);
    y_blue_[v] = kYBlue * static_cast<float>(v);
    chroma_[v] = Saturate(v, saturation);
    blue_of_cb_[v] = Product(kBlueOfCb, v);
    green_of_cb_[v] = Product(kGreenOfCb, v);
    green_of_cr_[v] = Product(kGreenOfCr, v);
    red_of_cr_[v] = Product(kRedOfCr, v);
  }
  // The index is the difference plus 255, because B - Y and R - Y run from -255 to 255.
  for (int32_t d = 0; d < kDifferences; ++d) {
    cb_[d] = ChromaOf(d - 255, kCbScale);
    cr_[d] = ChromaOf(d - 255, kCrScale);
  }
}

}  // namespace qvk::pages
