#include "driver/cardfm/screening/image_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qvk::cardfm::screening {

// --- turning ------------------------------------------------------------------

namespace {

// The byte count of a W x H image of b bytes a pixel; nullopt when it does
// not fit in memory's sizes.
std::optional<std::size_t> ImageBytes(std::uint32_t width, std::uint32_t height, std::size_t b) {
  std::size_t size = 0;
  if (__builtin_mul_overflow(static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                             &size) ||
      __builtin_mul_overflow(size, b, &size) || size > std::vector<std::uint8_t>().max_size()) {
    return std::nullopt;
  }
  return size;
}

std::optional<std::size_t> BytesPerPixel(std::int32_t bitsPerPixel) {
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return std::nullopt;
  return static_cast<std::size_t>(bitsPerPixel) / 8;
}

}  // namespace

std::optional<Image> TurnedImage(const std::uint8_t* source, std::uint32_t width,
                                 std::uint32_t height, std::int32_t bitsPerPixel,
                                 std::int32_t kind) {
  const std::optional<std::size_t> b = BytesPerPixel(bitsPerPixel);
  if (!b) return std::nullopt;
  const std::optional<std::size_t> size = ImageBytes(width, height, *b);
  if (!size || (*size != 0 && !source)) return std::nullopt;
  const bool swaps_sizes = kind == kQuarterTurnCounterClockwise || kind == kQuarterTurnClockwise;
  Image turned{swaps_sizes ? height : width, swaps_sizes ? width : height,
               static_cast<std::uint32_t>(*b), std::vector<std::uint8_t>(*size, 255)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t tx = x, ty = y;
      switch (kind) {
        case kQuarterTurnCounterClockwise:
          tx = y, ty = width - 1 - x;
          break;
        case kHalfTurn:
          tx = width - 1 - x, ty = height - 1 - y;
          break;
        case kQuarterTurnClockwise:
          tx = height - 1 - y, ty = x;
          break;
        default:
          break;
      }
      std::memcpy(&turned.bytes[(static_cast<std::size_t>(ty) * turned.width + tx) * *b],
                  &source[(static_cast<std::size_t>(y) * width + x) * *b], *b);
    }
  }
  return turned;
}

int TurnImage(const Ditherer&, const std::uint8_t* source, std::uint32_t width,
              std::uint32_t height, std::uint8_t** destination, std::size_t capacity,
              std::uint32_t* outWidth, std::uint32_t* outHeight, std::int32_t bitsPerPixel,
              std::int32_t kind) {
  if (!destination || !outWidth || !outHeight) return 0;
  const std::optional<std::size_t> b = BytesPerPixel(bitsPerPixel);
  if (!b) return 0;
  // A destination given is refused before anything is read when it is short.
  const std::optional<std::size_t> size = ImageBytes(width, height, *b);
  if (!size || (*destination && capacity < *size)) return 0;
  const std::optional<Image> turned = TurnedImage(source, width, height, bitsPerPixel, kind);
  if (!turned) return 0;
  if (!*destination) {
    *destination = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(*size, 1)));
    if (!*destination) return 0;
  }
  *outWidth = turned->width;
  *outHeight = turned->height;
  std::copy(turned->bytes.begin(), turned->bytes.end(), *destination);
  return 1;
}

// --- resampling and convolution ----------------------------------------------

int ResamplePlaneBilinear(const Ditherer&, const std::uint8_t* source, std::uint32_t source_height,
                          std::uint32_t source_width, std::uint8_t* destination,
                          std::uint32_t destination_height, std::uint32_t destination_width) {
  if (source_height == 0 || source_width == 0 || destination_height == 0 || destination_width == 0)
    return 1;
  const float ratio_y = static_cast<float>(source_height) / static_cast<float>(destination_height);
  const float ratio_x = static_cast<float>(source_width) / static_cast<float>(destination_width);
  auto at = [&](std::uint32_t y, std::uint32_t x) {
    return static_cast<float>(source[static_cast<std::size_t>(y) * source_width + x]);
  };
  for (std::uint32_t i = 0; i < destination_height; ++i) {
    const float fy = static_cast<float>(i) * ratio_y;
    const std::uint32_t y0 = std::min(static_cast<std::uint32_t>(fy), source_height - 1);
    const std::uint32_t y1 = std::min(y0 + 1, source_height - 1);
    const float wy = fy - static_cast<float>(y0);
    for (std::uint32_t j = 0; j < destination_width; ++j) {
      const float fx = static_cast<float>(j) * ratio_x;
      const std::uint32_t x0 = std::min(static_cast<std::uint32_t>(fx), source_width - 1);
      const std::uint32_t x1 = std::min(x0 + 1, source_width - 1);
      const float wx = fx - static_cast<float>(x0);
      const float left = at(y0, x0) + (at(y1, x0) - at(y0, x0)) * wy;
      const float right = at(y0, x1) + (at(y1, x1) - at(y0, x1)) * wy;
      destination[static_cast<std::size_t>(i) * destination_width + j] =
          static_cast<std::uint8_t>(left + (right - left) * wx);
    }
  }
  return 1;
}

int ConvolvePlanes3(const Ditherer&, std::uint8_t* plane_a, std::uint8_t* plane_b,
                    std::uint8_t* plane_c, std::uint32_t width, std::uint32_t height,
                    const std::int32_t* kernel, std::int32_t k, std::int32_t divisor,
                    std::int32_t offset) {
  if (k < 1) return 1;
  const std::int64_t half = k / 2, hi = k - half;
  std::int64_t kernel_sum = 0;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(k) * k; ++i) kernel_sum += kernel[i];
  std::uint8_t* const planes[3] = {plane_a, plane_b, plane_c};
  const std::int64_t w = width, h = height;
  for (std::int64_t y = half; y < h - 1 && y + hi <= h; ++y) {
    for (std::int64_t x = half; x < w - 1 && x + hi <= w; ++x) {
      std::int64_t window_sum = 0;
      std::int64_t ink[3] = {0, 0, 0};
      for (std::int64_t dy = -half; dy < hi; ++dy) {
        for (std::int64_t dx = -half; dx < hi; ++dx) {
          const std::int64_t weight = kernel[(dx + half) + k * (dy + half)];
          const std::size_t pixel = static_cast<std::size_t>((y + dy) * w + x + dx);
          window_sum += weight;
          for (int p = 0; p < 3; ++p) ink[p] += weight * (255 - planes[p][pixel]);
        }
      }
      for (int p = 0; p < 3; ++p) {
        std::int64_t new_ink = 0;
        if (divisor == 0 || window_sum == 0) {
          new_ink = offset + ink[p];
        } else if (window_sum == kernel_sum) {
          new_ink = offset + ink[p] / divisor;
        } else {
          new_ink = offset + kernel_sum * ink[p] / (divisor * window_sum);
        }
        planes[p][static_cast<std::size_t>(y * w + x)] =
            static_cast<std::uint8_t>(255 - std::clamp<std::int64_t>(new_ink, 0, 255));
      }
    }
  }
  return 1;
}

// --- Gaussian blur -------------------------------------------------------------

std::vector<float> GaussKernel(float radius) {
  if (std::isnan(radius)) radius = 0.0f;
  const float s = std::fabs(radius / 2.0f) + 0.25f;
  const float half_width = std::ceil(2.0f * s - 0.5f);
  // Beyond this the kernel could not be allocated anyway.
  if (!(half_width < static_cast<float>(1 << 28))) throw std::bad_alloc();
  const std::int32_t n = std::max(2 * static_cast<std::int32_t>(half_width) + 1, 1);
  const std::int32_t middle = n / 2;
  constexpr int kSamples = 50;
  constexpr float kSampleStep = 0.02f;
  const float two_sigma_squared = 2.0f * s * s;
  std::vector<float> kernel(static_cast<std::size_t>(n));
  for (std::int32_t i = middle + 1; i < n; ++i) {
    const float e = static_cast<float>(i - middle) - 0.5f;
    float sum = 0.0f;
    for (int j = 1; j <= kSamples; ++j) {
      const float x = e + kSampleStep * static_cast<float>(j);
      if (x > 2.0f * s) break;
      sum += std::exp(-(x * x) / two_sigma_squared);
    }
    kernel[static_cast<std::size_t>(i)] = sum / static_cast<float>(kSamples);
  }
  for (std::int32_t i = 0; i < middle; ++i)
    kernel[static_cast<std::size_t>(i)] = kernel[static_cast<std::size_t>(n - 1 - i)];
  float centre = 0.0f;
  for (int j = 0; j <= kSamples; ++j) {
    const float x = -0.5f + kSampleStep * static_cast<float>(j);
    centre += std::exp(-(x * x) / two_sigma_squared);
  }
  kernel[static_cast<std::size_t>(middle)] = centre / static_cast<float>(kSamples + 1);
  float total = 0.0f;
  for (const float weight : kernel) total += weight;
  for (float& weight : kernel) weight /= total;
  return kernel;
}

std::int32_t BuildGaussKernel(const Ditherer&, float radius, float** kernel) {
  const std::vector<float> weights = GaussKernel(radius);
  auto* buffer = new float[weights.size()];
  std::copy(weights.begin(), weights.end(), buffer);
  *kernel = buffer;
  return static_cast<std::int32_t>(weights.size());
}

std::vector<float> WeightTable(const float* kernel, std::int32_t n) {
  std::vector<float> table(static_cast<std::size_t>(std::max(n, 0)) * 256);
  for (std::int32_t i = 0; i < n; ++i) {
    for (int v = 0; v < 256; ++v)
      table[static_cast<std::size_t>(i) * 256 + v] = kernel[i] * static_cast<float>(v);
  }
  return table;
}

float* BuildWeightTable(const Ditherer&, const float* kernel, std::int32_t n) {
  const std::vector<float> table = WeightTable(kernel, n);
  auto* buffer = new float[std::max<std::size_t>(table.size(), 1)];
  std::copy(table.begin(), table.end(), buffer);
  return buffer;
}

namespace {

std::uint8_t Rounded(float value) {
  return static_cast<std::uint8_t>(std::min(value + 0.5f, 255.0f));
}

// Sum of source[(i + l - half)][k] * kernel[l] over the taps l of [first,
// last], divided by the sum of those taps.
std::uint8_t RenormalisedTap(const float* kernel, const std::uint8_t* source, std::int32_t i,
                             std::int32_t half, std::int32_t first, std::int32_t last,
                             std::int32_t b, std::int32_t k) {
  float sum = 0.0f, weights = 0.0f;
  for (std::int32_t l = first; l <= last; ++l) {
    sum += static_cast<float>(source[static_cast<std::size_t>(i + l - half) * b + k]) * kernel[l];
    weights += kernel[l];
  }
  return Rounded(sum / weights);
}

}  // namespace

void BlurLines(const Ditherer&, const float* table, const float* kernel, std::int32_t n,
               const std::uint8_t* source, std::uint8_t* destination, std::int32_t m,
               std::int32_t b) {
  const std::int32_t half = n / 2;
  for (std::int32_t i = 0; i < m; ++i) {
    for (std::int32_t k = 0; k < b; ++k) {
      std::uint8_t result = 0;
      if (m < n) {
        // The taps l = j + half - i that meet a position j of the line.
        result = RenormalisedTap(kernel, source, i, half, std::max(half - i, 0),
                                 std::min(m - 1 + half - i, n - 1), b, k);
      } else if (i < half) {
        result = RenormalisedTap(kernel, source, i, half, half - i, n - 1, b, k);
      } else if (i >= m - half) {
        result = RenormalisedTap(kernel, source, i, half, 0, m - i + half - 1, b, k);
      } else {
        float sum = 0.0f;
        for (std::int32_t l = 0; l < n; ++l) {
          sum += table[static_cast<std::size_t>(l) * 256 +
                       source[static_cast<std::size_t>(i - half + l) * b + k]];
        }
        result = Rounded(sum);
      }
      destination[static_cast<std::size_t>(i) * b + k] = result;
    }
  }
}

int GaussianBlurImage(const gdi::BitmapInfoHeader* header, const std::uint8_t* source, std::int32_t,
                      std::uint8_t** destination, std::int32_t, std::int32_t rowLength) {
  if (!header || !destination || !*destination) return 1;
  constexpr float kBlurRadius = 2.0f;
  const std::vector<float> kernel = GaussKernel(kBlurRadius);
  const auto n = static_cast<std::int32_t>(kernel.size());
  const std::vector<float> table = WeightTable(kernel.data(), n);
  const std::int32_t b = header->biBitCount / 8;
  const Ditherer ditherer;
  // Only the rows reach the destination; a pass along the columns would be
  // read by nobody, so none is run.
  for (std::int32_t y = 0; y < header->biHeight; ++y) {
    const std::size_t offset =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(rowLength) * b;
    BlurLines(ditherer, table.data(), kernel.data(), n, source + offset, *destination + offset,
              header->biWidth, b);
  }
  return 1;
}

int GatherColumn(const gdi::BitmapInfoHeader* header, const std::uint8_t* bits,
                 std::uint8_t* destination, std::int32_t x) {
  const std::size_t b = header->biBitCount / 8u;
  for (std::int32_t y = 0; y < header->biHeight; ++y) {
    const std::size_t pixel =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(header->biWidth) +
        static_cast<std::size_t>(x);
    std::memcpy(destination + static_cast<std::size_t>(y) * b, bits + pixel * b, b);
  }
  return 1;
}

// --- ordered-dither matrix ---------------------------------------------------

std::int32_t PowerOfTwoShift(const Ditherer&, std::int32_t a, std::int32_t count) {
  if (count <= 1) return a;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << ((count - 1) & 31));
}

BayerRow* BuildBayerMatrix(const Ditherer& ditherer, BayerRow* matrix, std::int32_t a) {
  constexpr std::int32_t kLargestOrder = 6;  // side 64, the row length
  if (a < 1 || a > kLargestOrder) return matrix;
  if (a == 1) {
    matrix[0][0] = 0, matrix[0][1] = 2;
    matrix[1][0] = 3, matrix[1][1] = 1;
    return matrix;
  }
  BuildBayerMatrix(ditherer, matrix, a - 1);
  ExpandBayerMatrix(ditherer, matrix, a - 1);
  return matrix;
}

std::int32_t ExpandBayerMatrix(const Ditherer&, BayerRow* matrix, std::int32_t a) {
  if (a < 0 || a > 5) return 0;
  const std::int32_t side = 1 << a;
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      const std::int32_t m = 4 * matrix[y][x];
      matrix[y][x] = m;
      matrix[y][x + side] = m + 2;
      matrix[y + side][x] = m + 3;
      matrix[y + side][x + side] = m + 1;
    }
  }
  return 0;
}

}  // namespace qvk::cardfm::screening
