/*
 * Resizes images by area averaging, nearest pixel or bilinear blending. Each method supplies only
 * a function that computes one channel of one new pixel; Build calls it for the whole image,
 * rounds the results and carries the palette over. ResampleImg picks the method from the requested
 * size first and the method number second, and runs it inside the common export frame.
 */
#include "driver/cardfm/image/resample.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "driver/cardfm/image/image_export.h"

namespace qvk::cardfm {
namespace {

using SampleAt = std::function<float(uint32_t x, uint32_t y, uint32_t channel)>;

// A new image of the same kind and palette, each sample given by `sample`.
std::optional<DibImage> Build(const DibImage& like, uint32_t width, uint32_t height,
                              const SampleAt& sample) {
  std::optional<DibImage> out = DibImage::Create(width, height, like.bits_per_pixel());
  if (!out) return std::nullopt;
  out->SetPalette(like.palette());
  const uint32_t step = like.bytes_per_pixel();
  for (uint32_t y = 0; y < height; ++y) {
    std::span<uint8_t> row = out->Row(y);
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < step; ++c) row[x * step + c] = RoundToByte(sample(x, y, c));
    }
  }
  return out;
}

uint8_t SampleOf(const DibImage& image, uint32_t x, uint32_t y, uint32_t channel) {
  return image.Row(y)[x * image.bytes_per_pixel() + channel];
}

// The source span [first, last] that new index i covers, with the share of
// its first and last source index inside the span.
struct Coverage {
  uint32_t first;
  uint32_t last;
  double firstShare;
  double lastShare;
};
// Needs new_size from 1 to old_size, which ShrinkByAreaAverage checks. For 5 pixels to 2 the scale
// is 2.5: index 0 covers pixels 0 to 2 with shares 1 and 0.5, index 1 covers pixels 2 to 4 with
// shares 0.5 and 1.
std::vector<Coverage> Coverages(uint32_t old_size, uint32_t new_size) {
  std::vector<Coverage> spans(new_size);
  const double scale = static_cast<double>(old_size) / new_size;
  for (uint32_t i = 0; i < new_size; ++i) {
    const double begin = i * scale;
    const double end = (i + 1) * scale;
    Coverage& c = spans[i];
    c.first = static_cast<uint32_t>(begin);
    // The end is exclusive, so an end of exactly 3 gives last pixel 2. The min keeps a product
    // rounded slightly above old_size from naming a pixel outside the image.
    c.last = std::min(old_size - 1, static_cast<uint32_t>(std::ceil(end)) - 1);
    c.firstShare = std::min(end, c.first + 1.0) - begin;
    c.lastShare = c.first == c.last ? c.firstShare : end - c.last;
  }
  return spans;
}

double CoverageWeight(const Coverage& c, uint32_t index) {
  // The first index is tested first, so a span of one pixel gets its share once; pixels between
  // the two ends count in full.
  if (index == c.first) return c.firstShare;
  if (index == c.last) return c.lastShare;
  return 1.0;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Source position of new index i, pixel centres aligned, clamped to the image.
float SourcePosition(uint32_t i, uint32_t old_size, uint32_t new_size) {
  // For 2 pixels to 4 the positions are -0.25, 0.25, 0.75 and 1.25; the clamp turns the outer two
  // into 0 and 1.
  const float position = (i + 0.5f) * old_size / new_size - 0.5f;
  return std::clamp(position, 0.0f, static_cast<float>(old_size - 1));
}

}  // namespace

std::optional<DibImage> ShrinkByAreaAverage(const DibImage& image, uint32_t new_width,
                                            uint32_t new_height) {
  if (new_width == 0 || new_height == 0 || new_width > image.width() ||
      new_height > image.height()) {
    return std::nullopt;
  }
  const std::vector<Coverage> across = Coverages(image.width(), new_width);
  const std::vector<Coverage> down = Coverages(image.height(), new_height);
  return Build(image, new_width, new_height, [&](uint32_t x, uint32_t y, uint32_t channel) {
    double sum = 0;
    double area = 0;
    for (uint32_t sy = down[y].first; sy <= down[y].last; ++sy) {
      for (uint32_t sx = across[x].first; sx <= across[x].last; ++sx) {
        // The product of the two shares is the part of the source pixel's area that lies under the
        // new pixel.
        const double weight = CoverageWeight(down[y], sy) * CoverageWeight(across[x], sx);
        sum += weight * SampleOf(image, sx, sy, channel);
        area += weight;
      }
    }
    // Dividing by the summed weights keeps flat areas at their value. A row 10, 20, 30 shrunk to 2
    // gives (10 + 10) / 1.5 = 13.3 and (10 + 30) / 1.5 = 26.7, stored as 13 and 27.
    return static_cast<float>(sum / area);
  });
}

std::optional<DibImage> Resample(const DibImage& image, uint32_t new_width, uint32_t new_height,
                                 uint32_t method) {
  if (new_width == 0 || new_height == 0) return std::nullopt;
  if (method == static_cast<uint32_t>(ResampleMethod::Nearest)) {
    return Build(image, new_width, new_height, [&](uint32_t x, uint32_t y, uint32_t channel) {
      // The 64-bit product cannot wrap, and as x is below new_width the result stays below the
      // source width. For 3 pixels to 5 the sources are 0, 0, 1, 1, 2.
      const auto sx = static_cast<uint32_t>(uint64_t{x} * image.width() / new_width);
      const auto sy = static_cast<uint32_t>(uint64_t{y} * image.height() / new_height);
      return static_cast<float>(SampleOf(image, sx, sy, channel));
    });
  }
  if (method != static_cast<uint32_t>(ResampleMethod::Bilinear)) return std::nullopt;
  return Build(image, new_width, new_height, [&](uint32_t x, uint32_t y, uint32_t channel) {
    const float fx = SourcePosition(x, image.width(), new_width);
    const float fy = SourcePosition(y, image.height(), new_height);
    const auto x0 = static_cast<uint32_t>(fx);
    const auto y0 = static_cast<uint32_t>(fy);
    // On the last column or row both neighbours are the same pixel, so the blend returns that
    // pixel and reads nothing beyond the edge.
    const uint32_t x1 = std::min(x0 + 1, image.width() - 1);
    const uint32_t y1 = std::min(y0 + 1, image.height() - 1);
    const float top =
        Lerp(SampleOf(image, x0, y0, channel), SampleOf(image, x1, y0, channel), fx - x0);
    const float bottom =
        Lerp(SampleOf(image, x0, y1, channel), SampleOf(image, x1, y1, channel), fx - x0);
    return Lerp(top, bottom, fy - y0);
  });
}

int ResampleImg(const RawImage& raw, uint32_t new_width, uint32_t new_height,
                uint32_t required_bits_per_pixel, sys::HGLOBAL* dib, uint32_t* dib_size,
                uint32_t method) {
  // A wrong bit count returns before the export frame starts, so this refusal comes without its
  // pause.
  if (raw.bitsPerPixel != required_bits_per_pixel) return 0;
  return RunImageExport(raw, dib, dib_size, [&](DibImage image) {
    // One smaller side is enough to select averaging, and the method number is then not looked at.
    // A size that shrinks one way and grows the other is refused there, so the export returns 0.
    if (new_width < image.width() || new_height < image.height()) {
      return ShrinkByAreaAverage(image, new_width, new_height);
    }
    return Resample(image, new_width, new_height, method);
  });
}

}  // namespace qvk::cardfm
