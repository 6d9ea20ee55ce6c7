/*
 * Sharpens an image by comparing each sample with a Gaussian-blurred copy of its channel.
 * UnsharpMask checks the numbers, builds one kernel and runs SharpenChannel per colour channel,
 * which lifts the channel into a float plane, blurs it in two passes and writes the adjusted
 * samples back. UnsharpMaskImgImpl wraps this for the export by describing the caller's bytes as a
 * RawImage and passing the sharpening step to RunImageExport.
 */
#include "driver/cardfm/image/unsharp_mask.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "driver/cardfm/image/image_export.h"

namespace qvk::cardfm {
namespace {

// Weights for the offsets −reach..reach of a Gaussian of σ = radius, summing
// to 1. The reach is 3σ, and never more than the image's longer side: beyond
// it every tap would read a repeated edge sample anyway.
std::vector<float> GaussianKernel(float radius, uint32_t longest_side) {
  const double sigma = radius;
  // The limit is applied while the value is still a double, because a huge finite radius would not
  // fit the integer. Radius 1 gives a reach of 3 and thus 7 weights.
  const auto reach =
      static_cast<int64_t>(std::min(std::ceil(3.0 * sigma), static_cast<double>(longest_side)));
  std::vector<float> weights(static_cast<size_t>(2 * reach + 1));
  double sum = 0;
  for (int64_t offset = -reach; offset <= reach; ++offset) {
    const double x = static_cast<double>(offset);
    const double weight = std::exp(-(x * x) / (2 * sigma * sigma));
    weights[static_cast<size_t>(offset + reach)] = static_cast<float>(weight);
    sum += weight;
  }
  // Cutting the tails off leaves a sum that depends on the radius; dividing by it keeps a flat
  // area at its own level after blurring.
  for (float& weight : weights) weight = static_cast<float>(weight / sum);
  return weights;
}

// One plane of samples as floats, `width` × `height`, row-major.
struct Plane {
  uint32_t width;
  uint32_t height;
  std::vector<float> samples;
  // Widening y first keeps the index from wrapping in 32 bits on large images.
  float& at(uint32_t x, uint32_t y) { return samples[size_t{y} * width + x]; }
  float at(uint32_t x, uint32_t y) const { return samples[size_t{y} * width + x]; }
};

Plane ExtractChannel(const DibImage& image, uint32_t channel) {
  Plane plane{image.width(), image.height(),
              std::vector<float>(size_t{image.width()} * image.height())};
  const uint32_t step = image.bytes_per_pixel();
  for (uint32_t y = 0; y < image.height(); ++y) {
    std::span<const uint8_t> row = image.Row(y);
    for (uint32_t x = 0; x < image.width(); ++x) plane.at(x, y) = row[x * step + channel];
  }
  return plane;
}

// Convolves along x (horizontal) or y with the kernel, repeating edge samples.
Plane Convolve(const Plane& source, const std::vector<float>& kernel, bool horizontal) {
  Plane out{source.width, source.height, std::vector<float>(source.samples.size())};
  const auto reach = static_cast<int64_t>(kernel.size() / 2);
  const int64_t last = static_cast<int64_t>(horizontal ? source.width : source.height) - 1;
  for (uint32_t y = 0; y < source.height; ++y) {
    for (uint32_t x = 0; x < source.width; ++x) {
      const int64_t centre = horizontal ? x : y;
      float sum = 0;
      for (int64_t offset = -reach; offset <= reach; ++offset) {
        // The position is signed because centre + offset drops below 0 near the start; at centre 1
        // with reach 3, offsets −3 to −1 all read sample 0.
        const auto tap = static_cast<uint32_t>(std::clamp<int64_t>(centre + offset, 0, last));
        const float sample = horizontal ? source.at(tap, y) : source.at(x, tap);
        sum += kernel[static_cast<size_t>(offset + reach)] * sample;
      }
      out.at(x, y) = sum;
    }
  }
  return out;
}

// For example, 200 over a blur of 115.92 with amount 0.5 gives 200 + 42.04, stored as 242.
uint8_t Sharpened(float original, float blurred, float amount) {
  return RoundToByte(original + amount * (original - blurred));
}

void SharpenChannel(DibImage& image, uint32_t channel, const std::vector<float>& kernel,
                    float amount) {
  const Plane original = ExtractChannel(image, channel);
  // A Gaussian blur splits into a horizontal and a vertical pass, so a reach of 3 costs 14 taps
  // per sample instead of 49. Both passes finish before any row is written, so sharpened samples
  // never feed the blur.
  const Plane blurred = Convolve(Convolve(original, kernel, true), kernel, false);
  const uint32_t step = image.bytes_per_pixel();
  for (uint32_t y = 0; y < image.height(); ++y) {
    std::span<uint8_t> row = image.Row(y);
    for (uint32_t x = 0; x < image.width(); ++x) {
      row[x * step + channel] = Sharpened(original.at(x, y), blurred.at(x, y), amount);
    }
  }
}

}  // namespace

bool UnsharpMask(DibImage& image, float radius, float amount) {
  if (!std::isfinite(radius) || radius < 0 || !std::isfinite(amount)) return false;
  // This must come before the kernel is built: with σ = 0 the centre weight would be 0 / 0.
  if (radius == 0) return true;
  // Three channels for 32-bit pixels too, which leaves their fourth byte as copied.
  const uint32_t channels = image.bits_per_pixel() == 8 ? 1 : 3;
  try {
    const std::vector<float> kernel =
        GaussianKernel(radius, std::max(image.width(), image.height()));
    // Work on a copy so that running out of memory halfway leaves the image as it was.
    DibImage result = image;
    for (uint32_t channel = 0; channel < channels; ++channel) {
      SharpenChannel(result, channel, kernel, amount);
    }
    image = std::move(result);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int UnsharpMaskImgImpl(uint32_t width, uint32_t height, uint32_t bits_per_pixel,
                       uint32_t bytes_per_row, const uint8_t* input, uint32_t input_length,
                       sys::HGLOBAL* dib, uint32_t* dib_size, float radius, float amount) {
  // A null input gets length 0 whatever the caller claims, so the span never pairs a null pointer
  // with a size.
  const RawImage raw{
      width, height, bits_per_pixel, bytes_per_row, {input, input ? input_length : 0}};
  return RunImageExport(raw, dib, dib_size, [&](DibImage image) -> std::optional<DibImage> {
    if (!UnsharpMask(image, radius, amount)) return std::nullopt;
    return image;
  });
}

}  // namespace qvk::cardfm
