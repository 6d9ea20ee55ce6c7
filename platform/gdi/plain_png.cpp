#include "platform/gdi/plain_png.h"
#include "platform/gdi/plain_png_testing.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <smmintrin.h>
#endif

namespace qvk::gdi {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kChunkFrame = 12;  // length, type, CRC
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr uint8_t kGrey = 0, kTruecolour = 2;
constexpr uint8_t kSrgbIntents = 4;
// libpng's own ceilings of a row count and width; a file beyond them is its to refuse.
constexpr uint32_t kMaxSide = 1'000'000;
enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilters };
// The reconstruction reads one byte past a pixel of three.
constexpr size_t kRowSlack = 1;

uint32_t LoadBE32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool TypeIs(const uint8_t* type, const char (&name)[5]) { return std::memcmp(type, name, 4) == 0; }

struct Layout {
  uint32_t width = 0, height = 0;
  uint32_t channels = 0;                     // 1 grey, 3 RGB
  std::vector<std::span<const uint8_t>> data;  // the IDATs' data in order
};

// The chunks of a sound file this decoder takes, or nullopt.
std::optional<Layout> ReadChunks(std::span<const uint8_t> bytes) {
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, 8) != 0)
    return std::nullopt;
  Layout layout;
  bool header = false, srgb = false, ended = false;
  enum { kBeforeData, kInData, kAfterData } stage = kBeforeData;
  for (size_t at = sizeof kSignature; at < bytes.size();) {
    if (ended || bytes.size() - at < kChunkFrame) return std::nullopt;
    const uint32_t length = LoadBE32(&bytes[at]);
    if (length > kMaxChunkLength || length > bytes.size() - at - kChunkFrame) return std::nullopt;
    const uint8_t* type = &bytes[at + 4];
    const uint8_t* data = type + 4;
    const uLong crc = crc32(crc32(0, nullptr, 0), type, length + 4);
    if (crc != LoadBE32(data + length)) return std::nullopt;
    at += kChunkFrame + length;
    if (!header) {
      // 8 bits per sample, deflate, adaptive filtering, not interlaced.
      if (!TypeIs(type, "IHDR") || length != 13 || data[8] != 8 ||
          (data[9] != kGrey && data[9] != kTruecolour) || data[10] != 0 || data[11] != 0 ||
          data[12] != 0) {
        return std::nullopt;
      }
      layout.width = LoadBE32(data);
      layout.height = LoadBE32(data + 4);
      layout.channels = data[9] == kGrey ? 1 : 3;
      if (layout.width == 0 || layout.height == 0 || layout.width > kMaxSide ||
          layout.height > kMaxSide) {
        return std::nullopt;
      }
      header = true;
      continue;
    }
    if (TypeIs(type, "IDAT")) {
      if (stage == kAfterData) return std::nullopt;
      stage = kInData;
      if (length) layout.data.emplace_back(data, length);
      continue;
    }
    if (stage == kInData) stage = kAfterData;
    if (TypeIs(type, "IEND")) {
      if (length != 0 || stage != kAfterData) return std::nullopt;
      ended = true;
      continue;
    }
    // sRGB says what libpng's reader assumes of a file without colour
    // chunks; the physical size and the time change no pixel.
    if (stage == kBeforeData && TypeIs(type, "sRGB") && length == 1 && !srgb &&
        data[0] < kSrgbIntents) {
      srgb = true;
      continue;
    }
    if ((TypeIs(type, "pHYs") && length == 9) || (TypeIs(type, "tIME") && length == 7)) continue;
    return std::nullopt;
  }
  if (!ended || layout.data.empty()) return std::nullopt;
  return layout;
}

// Adler-32 as zlib defines it. Each block is short enough that no sum
// overflows 32 bits before it is reduced.
constexpr uint32_t kAdlerBase = 65521;
constexpr size_t kAdlerBlock = 5552;

uint32_t Adler32(uint32_t adler, const uint8_t* p, size_t size) {
  uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  while (size > 0) {
    size_t n = std::min(size, kAdlerBlock);
    size -= n;
#if defined(__x86_64__)
    // Sixteen bytes at a time: their sum, and their sum weighted 16 down to 1.
    const size_t vector_bytes = n & ~size_t{15};
    s2 += s1 * vector_bytes;
    const __m128i zero = _mm_setzero_si128();
    const __m128i first_weights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i last_weights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i sums = zero, weighted = zero, sums_before = zero;
    for (size_t i = 0; i < vector_bytes; i += 16, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      sums_before = _mm_add_epi32(sums_before, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted,
                               _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), first_weights));
      weighted = _mm_add_epi32(weighted,
                               _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), last_weights));
    }
    const auto lanes = [](__m128i v) {
      alignas(16) uint32_t lane[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lane), v);
      return uint64_t{lane[0]} + lane[1] + lane[2] + lane[3];
    };
    s2 += 16 * lanes(sums_before) + lanes(weighted);
    s1 += lanes(sums);
    n -= vector_bytes;
#endif
    for (; n > 0; --n) {
      s1 += *p++;
      s2 += s1;
    }
    s1 %= kAdlerBase;
    s2 %= kAdlerBase;
  }
  return static_cast<uint32_t>(s2 << 16 | s1);
}

// The zlib stream across the IDATs, inflated a row at a time. The header is
// read here and the stream inflated raw with the window it names, which is
// what zlib does with the header itself; the Adler-32 is kept alongside.
class RowInflater {
 public:
  explicit RowInflater(const std::vector<std::span<const uint8_t>>& data) : data_(data) {}
  ~RowInflater() {
    if (open_) inflateEnd(&stream_);
  }
  RowInflater(const RowInflater&) = delete;
  RowInflater& operator=(const RowInflater&) = delete;

  bool Open() {
    uint8_t head[2];
    if (!Take(head, 2)) return false;
    const unsigned method = head[0] & 0x0F, window_bits = (head[0] >> 4) + 8u;
    // Deflate, a window of at most 32 KiB, no preset dictionary, the check bits.
    if (method != Z_DEFLATED || window_bits > MAX_WBITS || (head[1] & 0x20) ||
        (head[0] * 256u + head[1]) % 31 != 0) {
      return false;
    }
    open_ = inflateInit2(&stream_, -static_cast<int>(window_bits)) == Z_OK;
    return open_;
  }

  // Fills `out` whole; false when the stream ends or fails first.
  bool Inflate(uint8_t* out, size_t size) {
    if (ended_) return false;
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out > 0) {
      if (stream_.avail_in == 0 && !NextInput()) return false;
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;  // the last block may end together with the last row
        break;
      }
      if (rc != Z_OK) return false;
    }
    if (stream_.avail_out > 0) return false;
    adler_ = Adler32(adler_, out, size);
    return true;
  }

  // True when the deflate data ends here, its Adler-32 follows and nothing after it.
  bool EndsHere() {
    uint8_t spare;
    stream_.next_out = &spare;
    stream_.avail_out = 1;
    while (!ended_) {
      if (stream_.avail_in == 0 && !NextInput()) return false;
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) ended_ = true;
      else if (rc != Z_OK || stream_.avail_out == 0) return false;
    }
    if (stream_.avail_out == 0) return false;
    uint8_t check[4];
    if (!Take(check, 4) || LoadBE32(check) != adler_) return false;
    return stream_.avail_in == 0 && chunk_ == data_.size();
  }

 private:
  bool NextInput() {
    if (chunk_ == data_.size()) return false;
    stream_.next_in = const_cast<Bytef*>(data_[chunk_].data());
    stream_.avail_in = static_cast<uInt>(data_[chunk_].size());
    ++chunk_;
    return true;
  }
  // Bytes of the stream itself (its header, its check), across chunks.
  bool Take(uint8_t* out, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (stream_.avail_in == 0 && !NextInput()) return false;
      out[i] = *stream_.next_in++;
      --stream_.avail_in;
    }
    return true;
  }

  const std::vector<std::span<const uint8_t>>& data_;
  size_t chunk_ = 0;
  z_stream stream_{};
  bool open_ = false, ended_ = false;
  uint32_t adler_ = 1;
};

uint8_t PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Reconstructs one row of `size` bytes of pixels of `bpp` bytes from its
// filtered bytes and the row above (zeros above the first row).
void ReconstructRow(uint8_t filter, size_t bpp, const uint8_t* raw, const uint8_t* up,
                    uint8_t* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const int a = i >= bpp ? out[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case kSub: predicted = a; break;
      case kUp: predicted = b; break;
      case kAverage: predicted = (a + b) >> 1; break;
      case kPaeth: predicted = PaethPredictor(a, b, c); break;
      default: break;
    }
    out[i] = static_cast<uint8_t>(raw[i] + predicted);
  }
}

#if defined(__x86_64__)
#define QVK_SSE41 __attribute__((target("sse4.1")))

// A pixel of three bytes in the low three 16-bit lanes as blue, green, red
// (a fourth byte read along): the file's red-green-blue order, turned.
QVK_SSE41 __m128i LoadPixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}
QVK_SSE41 __m128i LoadTurnedPixel(const uint8_t* p) {
  return _mm_shufflelo_epi16(LoadPixel(p), _MM_SHUFFLE(3, 0, 1, 2));
}

template <uint8_t kFilter>
QVK_SSE41 __m128i Predicted(__m128i a, __m128i b, __m128i c) {
  if constexpr (kFilter == kSub) return a;
  if constexpr (kFilter == kUp) return b;
  if constexpr (kFilter == kAverage) return _mm_srli_epi16(_mm_add_epi16(a, b), 1);
  if constexpr (kFilter == kPaeth) {
    const __m128i b_c = _mm_sub_epi16(b, c), a_c = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_abs_epi16(b_c), pb = _mm_abs_epi16(a_c);
    const __m128i pc = _mm_abs_epi16(_mm_add_epi16(b_c, a_c));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    // Ties go to a, then to b.
    return _mm_blendv_epi8(_mm_blendv_epi8(c, b, _mm_cmpeq_epi16(smallest, pb)), a,
                           _mm_cmpeq_epi16(smallest, pa));
  }
  return _mm_setzero_si128();
}

// An RGB row reconstructed a pixel at a time straight into the image's BGR
// row `bgr`, from the BGR row above it: the filters work on each channel
// alone, so turning the channels first changes nothing. Each pixel's store
// is four bytes wide, its fourth overwritten by the next pixel; the last
// pixel's is three, for it may end the image.
template <uint8_t kFilter>
QVK_SSE41 void ReconstructRgbRow(const uint8_t* raw, const uint8_t* up, uint8_t* bgr,
                                 size_t width) {
  const __m128i low_bytes = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  const auto next = [&](size_t x) QVK_SSE41 {
    const __m128i b = LoadPixel(up + 3 * x);
    a = _mm_and_si128(_mm_add_epi16(LoadTurnedPixel(raw + 3 * x), Predicted<kFilter>(a, b, c)),
                      low_bytes);
    c = b;
    return _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
  };
  for (size_t x = 0; x + 1 < width; ++x) {
    const int32_t pixel = next(x);
    std::memcpy(bgr + 3 * x, &pixel, 4);
  }
  const int32_t last = next(width - 1);
  std::memcpy(bgr + 3 * (width - 1), &last, 3);
}

QVK_SSE41 void ReconstructRgbRow(uint8_t filter, const uint8_t* raw, const uint8_t* up,
                                 uint8_t* bgr, size_t width) {
  switch (filter) {
    case kNone: return ReconstructRgbRow<kNone>(raw, up, bgr, width);
    case kSub: return ReconstructRgbRow<kSub>(raw, up, bgr, width);
    case kUp: return ReconstructRgbRow<kUp>(raw, up, bgr, width);
    case kAverage: return ReconstructRgbRow<kAverage>(raw, up, bgr, width);
    default: return ReconstructRgbRow<kPaeth>(raw, up, bgr, width);
  }
}

#else
void ReconstructRgbRow(uint8_t, const uint8_t*, const uint8_t*, uint8_t*, size_t) {}
#endif

bool scalar_rows_asked = false;  // by a test

bool VectorRows() {
#if defined(__x86_64__)
  static const bool supported = __builtin_cpu_supports("sse4.1");
  return supported && !scalar_rows_asked;
#else
  return false;
#endif
}

// One reconstructed row (RGB or grey) as the image's BGR row.
void WriteBgr(const uint8_t* row, uint32_t channels, size_t width, uint8_t* bgr) {
  for (size_t x = 0; x < width; ++x, bgr += 3) {
    if (channels == 1) {
      bgr[0] = bgr[1] = bgr[2] = row[x];
    } else {
      bgr[0] = row[3 * x + 2];
      bgr[1] = row[3 * x + 1];
      bgr[2] = row[3 * x];
    }
  }
}

}  // namespace

std::optional<Image> DecodePlainPng(std::span<const uint8_t> bytes) {
  auto layout = ReadChunks(bytes);
  if (!layout) return std::nullopt;
  const size_t row_bytes = size_t{layout->width} * layout->channels;
  RowInflater inflater(layout->data);
  if (!inflater.Open()) return std::nullopt;
  // The filtered row after its filter byte; the reconstructed rows, where
  // they are not the image's own (zeros above the first row).
  std::vector<uint8_t> filtered(1 + row_bytes + kRowSlack);
  std::vector<uint8_t> above(row_bytes + kRowSlack), current(row_bytes + kRowSlack);
  Image image{layout->width, layout->height, 3, {}};
  image.pixels.resize(image.RowBytes() * image.height);
  const bool into_image = layout->channels == 3 && VectorRows();
  for (uint32_t y = 0; y < layout->height; ++y) {
    if (!inflater.Inflate(filtered.data(), 1 + row_bytes)) return std::nullopt;
    const uint8_t filter = filtered[0];
    if (filter >= kFilters) return std::nullopt;
    uint8_t* bgr = image.pixels.data() + size_t{y} * image.RowBytes();
    if (into_image) {
      ReconstructRgbRow(filter, &filtered[1], y > 0 ? bgr - image.RowBytes() : above.data(), bgr,
                        layout->width);
      continue;
    }
    ReconstructRow(filter, layout->channels, &filtered[1], above.data(), current.data(),
                   row_bytes);
    WriteBgr(current.data(), layout->channels, layout->width, bgr);
    above.swap(current);
  }
  if (!inflater.EndsHere()) return std::nullopt;
  return image;
}

namespace testing {
void ReconstructWithoutVectors(bool scalar) { scalar_rows_asked = scalar; }
}  // namespace testing

}  // namespace qvk::gdi
