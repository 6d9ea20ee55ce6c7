/*
 * Checks the sharpening against a slow reference that blurs rows, then columns, one element at a
 * time, and against results worked out by hand. The reference takes its weights from BuildKernel,
 * as the tested code does, so an error in the weights would pass the byte comparisons; a separate
 * test holds them to fixed numbers. The byte comparisons are exact, so a change to the order of
 * the float operations or to a rounding step in the fast path can fail them. The remaining tests
 * cover refused arguments, sharpening in place and the bytes after each row's pixels.
 */
#include "driver/render/sharpen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace qvk::driver {
namespace {

// The blur as the product-table description reads, element by element: the
// fast blur must give these bytes.
std::vector<uint8_t> ReferenceBlurLine(const std::vector<float>& w,
                                       const std::vector<std::vector<float>>& table,
                                       const uint8_t* source, int count, int channels, int step) {
  // `step` is the distance in bytes between neighbours on the line: the pixel size along a row,
  // the stride down a column. The output is packed by `channels`, whatever the step.
  const int n = static_cast<int>(w.size()), c = n / 2;
  std::vector<uint8_t> out(static_cast<size_t>(count) * channels);
  for (int k = 0; k < count; ++k) {
    for (int ch = 0; ch < channels; ++ch) {
      const uint8_t* s = source + ch;
      float value = 0.0f;
      // All n taps fall on the line here, and the weights already sum to 1, so nothing is divided.
      // With 11 taps (c = 5), a line of 11 has one such element, k = 5, and a shorter line has
      // none.
      if (k >= c && k < count - c) {
        for (int j = 0; j < n; ++j) value += table[j][s[(k - c + j) * step]];
      } else {
        // Both ends can be cut at once on a short line: with c = 5, count = 5 and k = 2, taps 3 to
        // 7 remain and read elements 0 to 4.
        const int first = k < c ? c - k : 0;
        const int last = k >= count - c ? count - k + c - 1 : n - 1;
        float sum = 0.0f, weights = 0.0f;
        for (int j = first; j <= last; ++j) {
          sum += w[j] * static_cast<float>(s[(k + j - c) * step]);
          weights += w[j];
        }
        // Dividing by the weights actually used keeps the ends from darkening where taps are
        // missing.
        value = sum / weights;
      }
      out[static_cast<size_t>(k) * channels + ch] =
          static_cast<uint8_t>(std::min(int(value + 0.5f), 255));
    }
  }
  return out;
}

std::vector<uint8_t> ReferenceSharpen(float radius, float strength,
                                      const std::vector<uint8_t>& image, int width, int height,
                                      int pixel_bytes) {
  const std::vector<float> w = BuildKernel(radius);
  std::vector<std::vector<float>> table(w.size(), std::vector<float>(256));
  for (size_t j = 0; j < w.size(); ++j) {
    for (int v = 0; v < 256; ++v) table[j][v] = static_cast<float>(v) * w[j];
  }
  const int stride = static_cast<int>(image.size()) / height;
  // The row pass is stored as bytes, so its rounding feeds the column pass just as in the tested
  // blur. The zero fill also gives padding bytes their expected value, since the loops below write
  // pixel bytes only.
  std::vector<uint8_t> across(image.size(), 0), blurred(image.size(), 0), result(image.size(), 0);
  for (int y = 0; y < height; ++y) {
    auto line =
        ReferenceBlurLine(w, table, image.data() + y * stride, width, pixel_bytes, pixel_bytes);
    std::copy(line.begin(), line.end(), across.begin() + y * stride);
  }
  for (int x = 0; x < width * pixel_bytes; ++x) {
    // Each byte column is a line of its own: one channel, with the stride as step.
    auto column = ReferenceBlurLine(w, table, across.data() + x, height, 1, stride);
    for (int y = 0; y < height; ++y) blurred[y * stride + x] = column[y];
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * pixel_bytes; ++x) {
      const int i = y * stride + x;
      // The pushed value is truncated, not rounded: 225.8 becomes 225.
      const float pushed =
          static_cast<float>(image[i]) + static_cast<float>(image[i] - blurred[i]) * strength;
      result[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(pushed), 0, 255));
    }
  }
  return result;
}

int Sharpen(float strength, const std::vector<uint8_t>& image, int width, int height, int bits,
            std::vector<uint8_t>& out) {
  // The fill value makes output bytes that were never written stand out in a comparison.
  out.assign(image.size(), 0xAB);
  uint8_t* target = out.data();
  return SharpenImage(kSharpenRadius, strength, image.data(), static_cast<int>(image.size()), width,
                      height, &target, static_cast<int>(out.size()), bits);
}

// Radius 5 gives sigma 2.75 and reach 5.5, so five weights on each side of the centre. The centre
// slightly exceeds its neighbours because it averages the same stretch of the Gaussian, 0.5 to
// 1.5, with the sample at 0.5 added.
TEST(BuildKernel, RadiusFiveGivesElevenWeights) {
  const std::vector<float> w = BuildKernel(5.0f);
  const double expected[] = {0.02964, 0.05346, 0.08461, 0.11749, 0.14314, 0.14330,
                             0.14314, 0.11749, 0.08461, 0.05346, 0.02964};
  ASSERT_EQ(w.size(), 11u);
  for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], expected[i], 0.000005) << i;
  EXPECT_EQ(BuildKernel(0.0f).size(), 1u);  // sigma 0.25: reach 0.5, one weight
  EXPECT_FLOAT_EQ(BuildKernel(0.0f)[0], 1.0f);
}

TEST(SharpenImage, AColumnStandsOutOfItsField) {
  constexpr int kWidth = 40, kHeight = 30, kColumn = 20;
  for (int bits : {8, 24}) {
    const int pixel_bytes = bits / 8;
    std::vector<uint8_t> image(kWidth * kHeight * pixel_bytes, 100);
    for (int y = 0; y < kHeight; ++y) {
      for (int b = 0; b < pixel_bytes; ++b) image[(y * kWidth + kColumn) * pixel_bytes + b] = 200;
    }
    std::vector<uint8_t> out;
    ASSERT_EQ(Sharpen(0.3f, image, kWidth, kHeight, bits, out), 1);
    const int row = 15 * kWidth;
    const auto at = [&](int x) { return int(out[(row + x) * pixel_bytes]); };
    // The column blurs to 114 (100 + 100 * 0.1433), and 200 + 86 * 0.3 = 225.8. Its neighbours
    // also blur to 114, giving 100 - 14 * 0.3 = 95.8.
    EXPECT_EQ(at(kColumn), 225) << bits;
    EXPECT_EQ(at(kColumn - 1), 95);
    EXPECT_EQ(at(kColumn + 1), 95);
    EXPECT_EQ(at(kColumn - 2), 96);
    EXPECT_EQ(at(kColumn + 2), 96);
    EXPECT_EQ(at(5), 100);  // beyond the kernel's reach
  }
}

// The difference from the blur must be exactly 0, or a larger strength would magnify it. The rows
// have no padding, so the whole buffer can be compared.
TEST(SharpenImage, AUniformImageStaysForAnyStrength) {
  for (float strength : {0.1f, 0.5f, 1.0f, 3.0f}) {
    for (uint8_t level : {0, 1, 77, 254, 255}) {
      const std::vector<uint8_t> image(33 * 17 * 3, level);
      std::vector<uint8_t> out;
      ASSERT_EQ(Sharpen(strength, image, 33, 17, 24, out), 1);
      EXPECT_EQ(out, image) << strength << " " << int(level);
    }
  }
}

TEST(SharpenImage, RefusesOtherDepthsAndSizes) {
  // Rows are 64 bytes, enough for 16 pixels at any depth tried, so each refusal below comes from
  // the one argument that is wrong.
  const std::vector<uint8_t> image(16 * 16 * 4, 100);
  std::vector<uint8_t> out(image.size(), 0xAB);
  uint8_t* target = out.data();
  const int bytes = static_cast<int>(image.size());
  for (int bits : {1, 4, 16, 32}) {
    EXPECT_EQ(SharpenImage(5.0f, 0.3f, image.data(), bytes, 16, 16, &target, bytes, bits), 0)
        << bits;
  }
  EXPECT_EQ(SharpenImage(5.0f, 0.3f, image.data(), bytes, 16, 16, &target, bytes - 1, 24), 0);
  EXPECT_EQ(SharpenImage(5.0f, 0.3f, image.data(), bytes, 16, 16, nullptr, bytes, 24), 0);
  uint8_t* none = nullptr;
  EXPECT_EQ(SharpenImage(5.0f, 0.3f, image.data(), bytes, 16, 16, &none, bytes, 24), 0);
  // Rows too short for their pixels.
  EXPECT_EQ(SharpenImage(5.0f, 0.3f, image.data(), bytes, 100, 16, &target, bytes, 24), 0);
  EXPECT_EQ(target, out.data());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0xAB; }));
}

TEST(SharpenImage, GivesTheBytesOfTheProductTableBlur) {
  struct Case {
    int width, height, bits, padding;
  };
  // Row lengths that are no multiple of the lane groups reach the one-at-a-time loop too: 61 * 3 =
  // 183 bytes leave 7. The 7x5 image has only edge elements.
  const Case cases[] = {
      {64, 48, 24, 0}, {61, 37, 24, 1}, {50, 29, 8, 2}, {12, 11, 24, 0}, {7, 5, 8, 1}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    const int stride = c.width * c.bits / 8 + c.padding;
    std::vector<uint8_t> image(static_cast<size_t>(stride) * c.height);
    // Padding gets random bytes as well, so reading it as pixels or copying it through would show.
    for (uint8_t& v : image) v = static_cast<uint8_t>(random());
    std::vector<uint8_t> out;
    ASSERT_EQ(Sharpen(0.7f, image, c.width, c.height, c.bits, out), 1);
    const std::vector<uint8_t> expected =
        ReferenceSharpen(5.0f, 0.7f, image, c.width, c.height, c.bits / 8);
    EXPECT_EQ(out, expected) << c.width << "x" << c.height << "x" << c.bits;
  }
}

TEST(SharpenImage, InPlaceGivesTheBytesOfTheProductTableBlur) {
  struct Case {
    int width, height, bits, padding;
  };
  // Heights below, at and above the kernel's 11 taps, rows with padding.
  const Case cases[] = {{40, 30, 24, 0}, {33, 11, 24, 3}, {29, 6, 8, 1}, {17, 2, 24, 2}};
  std::mt19937 random(3);
  for (const Case& c : cases) {
    const int stride = c.width * c.bits / 8 + c.padding;
    std::vector<uint8_t> image(static_cast<size_t>(stride) * c.height);
    for (uint8_t& v : image) v = static_cast<uint8_t>(random());
    // This has to come before the call, which overwrites the image.
    const std::vector<uint8_t> expected =
        ReferenceSharpen(5.0f, 0.5f, image, c.width, c.height, c.bits / 8);
    uint8_t* same = image.data();
    const int bytes = static_cast<int>(image.size());
    ASSERT_EQ(SharpenImage(kSharpenRadius, 0.5f, image.data(), bytes, c.width, c.height, &same,
                           bytes, c.bits),
              1);
    EXPECT_EQ(image, expected) << c.width << "x" << c.height << "x" << c.bits;
  }
}

TEST(GaussianBlur, BytesAfterTheRowsPixelsComeOutZero) {
  constexpr int kWidth = 20, kHeight = 15, kStride = kWidth * 3 + 4;
  // Padding starts at 90 like the pixels, so a zero there can only come from clearing.
  std::vector<uint8_t> image(kStride * kHeight, 90);
  std::vector<uint8_t> out(image.size(), 0xAB);
  uint8_t* target = out.data();
  ASSERT_TRUE(GaussianBlur(5.0f, image.data(), static_cast<int>(image.size()), kWidth, kHeight,
                           &target, static_cast<int>(out.size()), 24));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kStride; ++x)
      EXPECT_EQ(out[y * kStride + x], x < kWidth * 3 ? 90 : 0) << x << "," << y;
  }
}

}  // namespace
}  // namespace qvk::driver
