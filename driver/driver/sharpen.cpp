#include "driver/driver/sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace qvk::driver {

namespace {

// Each kernel weight is the mean of this many samples of the Gaussian.
constexpr int kSamples = 50;
constexpr float kSampleStep = 0.02f;
constexpr float kRound = 0.5f;

// x86-64 builds by GCC carry an AVX2 copy of the hot loops beside the
// baseline one; both do the same single-precision operations in the same
// order (no fused multiply-add: contraction is off), so they give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define QVK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QVK_VECTOR_CLONES
#endif

struct Geometry {
  int width = 0, height = 0, stride = 0, pixelBytes = 0;
  int RowBytes() const { return width * pixelBytes; }
};

// The image's rows, or nothing when the arguments do not describe one.
bool GeometryOf(const uint8_t* image, int bytes, int width, int height, uint8_t** out, int outBytes,
                int bitsPerPixel, Geometry* geometry) {
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return false;
  if (bytes != outBytes || !out || !*out || !image) return false;
  if (width <= 0 || height <= 0 || bytes <= 0) return false;
  geometry->width = width;
  geometry->height = height;
  geometry->stride = bytes / height;
  geometry->pixelBytes = bitsPerPixel / 8;
  // Rows must hold their pixels, or the blur would read past the image.
  return static_cast<int64_t>(width) * geometry->pixelBytes <= geometry->stride;
}

uint8_t RoundedByte(float value) {
  return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(value + kRound), 0, 255));
}

// One output element near an end of the line, where only some taps fall on
// it: the weighted mean of those taps, weights and products summed in tap order.
uint8_t EdgeElement(const std::vector<float>& w, const uint8_t* source, int k, int count, int step) {
  const int n = static_cast<int>(w.size());
  const int c = n / 2;
  const int first = std::max(0, c - k);
  const int last = std::min(n - 1, count - k + c - 1);
  float sum = 0.0f, weights = 0.0f;
  for (int j = first; j <= last; ++j) {
    sum += w[j] * static_cast<float>(source[static_cast<ptrdiff_t>(k + j - c) * step]);
    weights += w[j];
  }
  return RoundedByte(sum / weights);
}

// `length` outputs, each the sum over taps j (in order) of weight j times the
// byte j * tap_step after its first tap. The product of a byte and a weight
// is what the product table holds for it, so this is the table sum.
QVK_VECTOR_CLONES
void MiddleElements(const uint8_t* first_tap, ptrdiff_t tap_step, int length, const float* w, int n,
                    float* acc, uint8_t* dest) {
  for (int x = 0; x < length; ++x) acc[x] = 0.0f;
  for (int j = 0; j < n; ++j) {
    const uint8_t* tap = first_tap + j * tap_step;
    const float weight = w[j];
    for (int x = 0; x < length; ++x) acc[x] += static_cast<float>(tap[x]) * weight;
  }
  for (int x = 0; x < length; ++x) {
    dest[x] = static_cast<uint8_t>(std::min(static_cast<int32_t>(acc[x] + kRound), 255));
  }
}

void BlurRow(const std::vector<float>& w, const uint8_t* source, uint8_t* dest, int count, int channels,
             std::vector<float>& acc) {
  const int c = static_cast<int>(w.size()) / 2;
  const int middle_end = std::max(c, count - c);
  for (int k = 0; k < count; ++k) {
    if (k == c && c < middle_end) {
      const int length = (middle_end - c) * channels;
      MiddleElements(source, channels, length, w.data(), static_cast<int>(w.size()), acc.data(),
                     dest + static_cast<ptrdiff_t>(c) * channels);
      k = middle_end - 1;
      continue;
    }
    for (int ch = 0; ch < channels; ++ch) {
      dest[static_cast<ptrdiff_t>(k) * channels + ch] = EdgeElement(w, source + ch, k, count, channels);
    }
  }
}

// Every column of `source` blurred into `dest`; a whole output row at a time.
void BlurColumns(const std::vector<float>& w, const uint8_t* source, uint8_t* dest, const Geometry& g,
                 std::vector<float>& acc) {
  const int c = static_cast<int>(w.size()) / 2;
  const int row_bytes = g.RowBytes();
  for (int k = 0; k < g.height; ++k) {
    uint8_t* out_row = dest + static_cast<ptrdiff_t>(k) * g.stride;
    if (k >= c && k < g.height - c) {
      MiddleElements(source + static_cast<ptrdiff_t>(k - c) * g.stride, g.stride, row_bytes, w.data(),
                     static_cast<int>(w.size()), acc.data(), out_row);
      continue;
    }
    for (int x = 0; x < row_bytes; ++x) out_row[x] = EdgeElement(w, source + x, k, g.height, g.stride);
  }
}

// The blur into `blurred` (zeroed: bytes after each row's pixels stay 0).
void Blur(float radius, const uint8_t* image, const Geometry& g, std::vector<uint8_t>& blurred) {
  const std::vector<float> w = BuildKernel(radius);
  const size_t bytes = static_cast<size_t>(g.stride) * g.height;
  std::vector<uint8_t> across(bytes, 0);
  std::vector<float> acc(static_cast<size_t>(std::max(g.RowBytes(), 1)));
  for (int y = 0; y < g.height; ++y) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(y) * g.stride;
    BlurRow(w, image + row, across.data() + row, g.width, g.pixelBytes, acc);
  }
  blurred.assign(bytes, 0);
  BlurColumns(w, across.data(), blurred.data(), g, acc);
}

QVK_VECTOR_CLONES
void PushRow(const uint8_t* image, const uint8_t* blurred, uint8_t* result, int length, float strength) {
  for (int x = 0; x < length; ++x) {
    const int32_t v = image[x];
    const float difference = static_cast<float>(v - blurred[x]);
    const float pushed = static_cast<float>(v) + difference * strength;
    result[x] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(pushed), 0, 255));
  }
}

}  // namespace

std::vector<float> BuildKernel(float radius) {
  const float sigma = std::fabs(radius * 0.5f) + 0.25f;
  const float reach = 2.0f * sigma;
  const float two_sigma_squared = 2.0f * sigma * sigma;
  const int n = std::max(1, 2 * static_cast<int>(std::ceil(reach - 0.5f)) + 1);
  const int c = n / 2;
  std::vector<float> w(static_cast<size_t>(n), 0.0f);
  auto gauss = [&](float x) { return std::exp(-(x * x) / two_sigma_squared); };
  for (int i = c + 1; i < n; ++i) {
    const float base = static_cast<float>(i - c) - 0.5f;
    float sum = 0.0f;
    for (int j = 1; j <= kSamples; ++j) {
      const float x = base + kSampleStep * static_cast<float>(j);
      if (x <= reach) sum += gauss(x);
    }
    w[i] = sum / static_cast<float>(kSamples);
  }
  for (int i = 0; i < c; ++i) w[i] = w[n - 1 - i];
  float centre = 0.0f;
  for (int j = 0; j <= kSamples; ++j) centre += gauss(0.5f + kSampleStep * static_cast<float>(j));
  w[c] = centre / static_cast<float>(kSamples + 1);
  float total = 0.0f;
  for (float weight : w) total += weight;
  for (float& weight : w) weight /= total;
  return w;
}

bool GaussianBlur(float radius, const uint8_t* image, int bytes, int width, int height, uint8_t** out,
                  int outBytes, int bitsPerPixel) {
  Geometry g;
  if (!GeometryOf(image, bytes, width, height, out, outBytes, bitsPerPixel, &g)) return false;
  std::vector<uint8_t> blurred;
  Blur(radius, image, g, blurred);
  std::memcpy(*out, blurred.data(), blurred.size());
  std::memset(*out + blurred.size(), 0, static_cast<size_t>(bytes) - blurred.size());
  return true;
}

int SharpenImage(float radius, float strength, const uint8_t* image, int bytes, int width, int height,
                 uint8_t** out, int outBytes, int bitsPerPixel) {
  Geometry g;
  if (!GeometryOf(image, bytes, width, height, out, outBytes, bitsPerPixel, &g)) return 0;
  std::vector<uint8_t> blurred;
  Blur(radius, image, g, blurred);
  std::vector<uint8_t> result(static_cast<size_t>(bytes), 0);
  for (int y = 0; y < g.height; ++y) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(y) * g.stride;
    PushRow(image + row, blurred.data() + row, result.data() + row, g.RowBytes(), strength);
  }
  std::memcpy(*out, result.data(), result.size());
  return 1;
}

}  // namespace qvk::driver
