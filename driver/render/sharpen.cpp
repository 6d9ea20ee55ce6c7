#include "driver/render/sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

namespace qvk::driver {

namespace {

// Each kernel weight is the mean of this many samples of the Gaussian.
constexpr int kSamples = 50;
constexpr float kSampleStep = 0.02f;
constexpr float kRound = 0.5f;

// x86-64 builds by GCC carry an AVX2 copy of the hot loops beside the
// baseline one; both do the same single-precision operations in the same
// order (no fused multiply-add: contraction is off), so they give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__)
#define QVK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define QVK_WIDE_LANES
#else
#define QVK_VECTOR_CLONES
#endif

struct Geometry {
  int width = 0, height = 0, stride = 0, pixelBytes = 0;
  int RowBytes() const { return width * pixelBytes; }
};

// The image's rows, or nothing when the arguments do not describe one.
bool GeometryOf(const uint8_t* image, int bytes, int width, int height, uint8_t** out,
                int out_bytes, int bits_per_pixel, Geometry* geometry) {
  if (bits_per_pixel != 8 && bits_per_pixel != 24) return false;
  if (bytes != out_bytes || !out || !*out || !image) return false;
  if (width <= 0 || height <= 0 || bytes <= 0) return false;
  geometry->width = width;
  geometry->height = height;
  geometry->stride = bytes / height;
  geometry->pixelBytes = bits_per_pixel / 8;
  // Rows must hold their pixels, or the blur would read past the image.
  return static_cast<int64_t>(width) * geometry->pixelBytes <= geometry->stride;
}

uint8_t RoundedByte(float value) {
  return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(value + kRound), 0, 255));
}

// One output element near an end of the line, where only the taps `first`
// to `last` fall on it: the weighted mean of those taps, products and weights
// summed in tap order. `tap(j)` is the byte under tap j.
template <typename Tap>
uint8_t EdgeElement(const std::vector<float>& w, int first, int last, Tap&& tap) {
  float sum = 0.0f, weights = 0.0f;
  for (int j = first; j <= last; ++j) {
    sum += w[j] * static_cast<float>(tap(j));
    weights += w[j];
  }
  return RoundedByte(sum / weights);
}

// The taps of element k of a line of `count` that fall on the line.
int FirstTap(int k, int c) { return std::max(0, c - k); }
int LastTap(int k, int count, int c, int n) { return std::min(n - 1, count - k + c - 1); }

// `length` outputs x, each the sum over taps j (in order) of weight j times
// taps[j][x], the taps being bytes held as floats. The product of a byte and
// a weight is what the product table holds for it, so this is the table sum.
// Eight lanes of single precision; each lane does the scalar operations.
typedef float Lanes __attribute__((vector_size(32)));
typedef int32_t IntLanes __attribute__((vector_size(32)));
typedef uint8_t ByteLanes __attribute__((vector_size(32)));
constexpr int kLanes = 8;

// Each lane rounded as a byte: min(lane + 0.5 truncated, 255), kept to its
// low byte as a static_cast to uint8_t keeps it; the eight bytes are stored.
void StoreRounded(const Lanes& sums, uint8_t* dest) {
  const IntLanes rounded = __builtin_convertvector(sums + kRound, IntLanes);
  const IntLanes below = rounded < 255;  // all ones where true
  const IntLanes limited = (rounded & below) | (255 & ~below);
  ByteLanes bytes;
  std::memcpy(&bytes, &limited, sizeof bytes);
#if defined(__clang__)
  const ByteLanes low_bytes =
      __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
#else
  const ByteLanes low_bytes = __builtin_shuffle(bytes, ByteLanes{0, 4, 8, 12, 16, 20, 24, 28});
#endif
  std::memcpy(dest, &low_bytes, kLanes);
}

#if defined(QVK_WIDE_LANES)
// Sixteen lanes where the processor has them: the same operations on each
// lane, in half the instructions.
typedef float WideLanes __attribute__((vector_size(64)));
typedef int32_t WideIntLanes __attribute__((vector_size(64)));
typedef uint8_t WideByteLanes __attribute__((vector_size(16)));

// As StoreRounded: the int32 lanes narrowed to bytes keep their low bytes.
__attribute__((always_inline)) inline void StoreRounded(const WideLanes& sums, uint8_t* dest) {
  const WideIntLanes rounded = __builtin_convertvector(sums + kRound, WideIntLanes);
  const WideIntLanes below = rounded < 255;
  const WideIntLanes limited = (rounded & below) | (255 & ~below);
  const WideByteLanes bytes = __builtin_convertvector(limited, WideByteLanes);
  std::memcpy(dest, &bytes, sizeof(bytes));
}
#endif

// From output `x` on, groups of `kGroups` vectors of lanes `V` that share
// each tap's weight and address, as long as a whole group fits; the first
// tap's products start the sums (0 + p is p). Where the groups end.
template <typename V, int kGroups>
__attribute__((always_inline)) inline int GroupsOfLanes(int x, const float* const* taps,
                                                        int length, const float* w, int n,
                                                        uint8_t* __restrict dest) {
  constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(float));
  const auto load = [](const float* p) __attribute__((always_inline)) {
    V v;
    std::memcpy(&v, p, sizeof(v));
    return v;
  };
  for (; x + kGroups * kWidth <= length; x += kGroups * kWidth) {
    V sums[kGroups];
    for (int i = 0; i < kGroups; ++i) sums[i] = load(taps[0] + x + i * kWidth) * w[0];
    for (int j = 1; j < n; ++j) {
      const float* tap = taps[j] + x;
      for (int i = 0; i < kGroups; ++i) sums[i] += load(tap + i * kWidth) * w[j];
    }
    for (int i = 0; i < kGroups; ++i) StoreRounded(sums[i], dest + x + i * kWidth);
  }
  return x;
}

// The outputs from `x` on: four groups of eight lanes, then two, then one
// output at a time.
QVK_VECTOR_CLONES
void MiddleElementsFrom(int x, const float* const* taps, int length, const float* w, int n,
                        uint8_t* __restrict dest) {
  x = GroupsOfLanes<Lanes, 4>(x, taps, length, w, n, dest);
  x = GroupsOfLanes<Lanes, 2>(x, taps, length, w, n, dest);
  for (; x < length; ++x) {
    float acc = taps[0][x] * w[0];
    for (int j = 1; j < n; ++j) acc += taps[j][x] * w[j];
    dest[x] = static_cast<uint8_t>(std::min(static_cast<int32_t>(acc + kRound), 255));
  }
}

#if defined(QVK_WIDE_LANES)
__attribute__((target("avx512f"))) void MiddleElementsWide(const float* const* taps, int length,
                                                           const float* w, int n,
                                                           uint8_t* __restrict dest) {
  MiddleElementsFrom(GroupsOfLanes<WideLanes, 4>(0, taps, length, w, n, dest), taps, length, w, n,
                     dest);
}
#endif

void MiddleElementsNarrow(const float* const* taps, int length, const float* w, int n,
                          uint8_t* __restrict dest) {
  MiddleElementsFrom(0, taps, length, w, n, dest);
}

using MiddleElementsFn = void (*)(const float* const*, int, const float*, int, uint8_t*);
MiddleElementsFn ChooseMiddleElements() {
#if defined(QVK_WIDE_LANES)
  if (__builtin_cpu_supports("avx512f")) return MiddleElementsWide;
#endif
  return MiddleElementsNarrow;
}
const MiddleElementsFn MiddleElements = ChooseMiddleElements();

QVK_VECTOR_CLONES
void BytesToFloats(const uint8_t* __restrict bytes, int length, float* __restrict floats) {
  for (int x = 0; x < length; ++x) floats[x] = static_cast<float>(bytes[x]);
}

// One row blurred across: `count` pixels of `channels` bytes. `row` holds
// the source as floats for the taps.
void BlurRow(const std::vector<float>& w, const uint8_t* source, uint8_t* dest, int count,
             int channels, std::vector<float>& row, std::vector<const float*>& taps) {
  const int n = static_cast<int>(w.size());
  const int c = n / 2;
  const int middle_end = std::max(c, count - c);
  if (c < middle_end) {
    BytesToFloats(source, count * channels, row.data());
    for (int j = 0; j < n; ++j) taps[j] = row.data() + static_cast<ptrdiff_t>(j) * channels;
    MiddleElements(taps.data(), (middle_end - c) * channels, w.data(), n,
                   dest + static_cast<ptrdiff_t>(c) * channels);
  }
  for (int k = 0; k < count; ++k) {
    if (k >= c && k < middle_end) continue;
    for (int ch = 0; ch < channels; ++ch) {
      const uint8_t* element = source + ch;
      dest[static_cast<ptrdiff_t>(k) * channels + ch] =
          EdgeElement(w, FirstTap(k, c), LastTap(k, count, c, n),
                      [&](int j) { return element[static_cast<ptrdiff_t>(k + j - c) * channels]; });
    }
  }
}

// Blurs the image and hands each blurred row (its pixel bytes) to `row_done`
// with the row's index. The rows blurred across wait (as floats) in a ring of
// one row per tap until the column blur has used them, so no image-sized
// buffer is needed.
template <typename RowDone>
void Blur(float radius, const uint8_t* image, const Geometry& g, RowDone&& row_done) {
  const std::vector<float> w = BuildKernel(radius);
  const int n = static_cast<int>(w.size());
  const int c = n / 2;
  const int row_bytes = g.RowBytes();
  std::vector<float> ring(static_cast<size_t>(n) * static_cast<size_t>(row_bytes));
  const auto across = [&](int y) {
    return ring.data() + static_cast<ptrdiff_t>(y % n) * row_bytes;
  };
  std::vector<float> row(static_cast<size_t>(row_bytes));
  std::vector<const float*> taps(static_cast<size_t>(n));
  std::vector<uint8_t> line(static_cast<size_t>(row_bytes));
  int next_row = 0;  // the next row to blur across
  for (int k = 0; k < g.height; ++k) {
    // Row k + c replaces row k - c - 1, which no later output row needs.
    for (; next_row <= std::min(g.height - 1, k + c); ++next_row) {
      BlurRow(w, image + static_cast<ptrdiff_t>(next_row) * g.stride, line.data(), g.width,
              g.pixelBytes, row, taps);
      BytesToFloats(line.data(), row_bytes, across(next_row));
    }
    if (k >= c && k < g.height - c) {
      for (int j = 0; j < n; ++j) taps[j] = across(k - c + j);
      MiddleElements(taps.data(), row_bytes, w.data(), n, line.data());
    } else {
      const int first = FirstTap(k, c), last = LastTap(k, g.height, c, n);
      for (int x = 0; x < row_bytes; ++x) {
        line[x] = EdgeElement(w, first, last, [&](int j) { return across(k + j - c)[x]; });
      }
    }
    row_done(k, line.data());
  }
}

// The bytes that are not pixels (after each row's pixels, after the last row) become 0.
void ClearNonPixels(uint8_t* out, int bytes, const Geometry& g) {
  for (int y = 0; y < g.height; ++y) {
    std::memset(out + static_cast<ptrdiff_t>(y) * g.stride + g.RowBytes(), 0,
                static_cast<size_t>(g.stride - g.RowBytes()));
  }
  const int rows_end = g.stride * g.height;
  std::memset(out + rows_end, 0, static_cast<size_t>(bytes - rows_end));
}

QVK_VECTOR_CLONES
void PushRow(const uint8_t* image, const uint8_t* blurred, uint8_t* result, int length,
             float strength) {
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

bool GaussianBlur(float radius, const uint8_t* image, int bytes, int width, int height,
                  uint8_t** out, int out_bytes, int bits_per_pixel) {
  Geometry g;
  if (!GeometryOf(image, bytes, width, height, out, out_bytes, bits_per_pixel, &g)) return false;
  uint8_t* target = *out;
  Blur(radius, image, g, [&](int y, const uint8_t* blurred) {
    std::memcpy(target + static_cast<ptrdiff_t>(y) * g.stride, blurred,
                static_cast<size_t>(g.RowBytes()));
  });
  ClearNonPixels(target, bytes, g);
  return true;
}

int SharpenImage(float radius, float strength, const uint8_t* image, int bytes, int width,
                 int height, uint8_t** out, int out_bytes, int bits_per_pixel) {
  Geometry g;
  if (!GeometryOf(image, bytes, width, height, out, out_bytes, bits_per_pixel, &g)) return 0;
  // Every check is made: from here on the output is written row by row.
  // Output row y is written once the blur has read source rows up to y + c
  // into its ring and only needs row y's own bytes, each before it is
  // overwritten: sharpening in place (out == image) gives the same bytes.
  uint8_t* target = *out;
  Blur(radius, image, g, [&](int y, const uint8_t* blurred) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(y) * g.stride;
    PushRow(image + row, blurred, target + row, g.RowBytes(), strength);
  });
  ClearNonPixels(target, bytes, g);
  return 1;
}

}  // namespace qvk::driver
