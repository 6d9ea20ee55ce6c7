#include "driver/cardfm/separation/separation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "driver/settings/ribbon_codes.h"

namespace qvk::cardfm {
namespace {

using namespace settings::ribbon_codes;

constexpr uint8_t kNothingWithK = 0xF0;

// Reads a special-layer mask; rows or columns beyond it read 0.
inline uint8_t LayerAt(const uint8_t* mask, const SeparationInput& in, uint32_t x, uint32_t y) {
  if (!mask || x >= in.planeWidth || y >= in.planeHeight) return 0;
  return mask[size_t{y} * in.planeWidth + x];
}

inline bool ProtectedAt(const SeparationInput& in, uint32_t x, uint32_t y) {
  if (!in.protectedArea || x >= kCanvasColumns || y >= kCanvasRows) return false;
  return in.protectedArea[size_t{y} * kCanvasColumns + x] != 0;
}

struct Pixel {
  uint8_t p[kPlaneCount];
};

// An address `bytes` past `p`, for a prefetch only: it may lie past the end
// of the buffer, so it is formed as a number, not by pointer arithmetic.
inline const char* AheadOf(const uint8_t* p, size_t bytes) {
  return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + bytes);
}

// The low half of a mark byte names the kinds of black drawing at its pixel.
constexpr uint8_t kKindBits = 0x0F;

// The strongest level each of the three planes gets in a row: the
// complement of its channel's weakest byte (0 for an empty row); and whether
// any mark byte of the row names a kind of black drawing, read in the same
// pass, so that a row without one is not scanned again.
struct RowLevels {
  uint8_t most[3] = {};
  bool marked = false;
};

using ComplementsFn = RowLevels (*)(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                                    size_t);

// The complements of a row's blue, green and red bytes.
RowLevels ComplementsScalar(const uint8_t* __restrict bgr, const uint8_t* __restrict flags,
                            uint8_t* __restrict yellow, uint8_t* __restrict magenta,
                            uint8_t* __restrict cyan, size_t columns) {
  uint8_t least[3] = {255, 255, 255};
  uint8_t kinds = 0;
  for (size_t x = 0; x < columns; ++x) {
    const uint8_t b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
    yellow[x] = static_cast<uint8_t>(255 - b);
    magenta[x] = static_cast<uint8_t>(255 - g);
    cyan[x] = static_cast<uint8_t>(255 - r);
    least[0] = std::min(least[0], b);
    least[1] = std::min(least[1], g);
    least[2] = std::min(least[2], r);
    kinds |= flags[x];
  }
  RowLevels levels;
  for (int k = 0; k < 3; ++k) levels.most[k] = static_cast<uint8_t>(255 - least[k]);
  levels.marked = (kinds & kKindBits) != 0;
  return levels;
}

// The levels of two parts of a row together.
RowLevels Stronger(RowLevels a, const RowLevels& b) {
  for (int k = 0; k < 3; ++k) a.most[k] = std::max(a.most[k], b.most[k]);
  a.marked = a.marked || b.marked;
  return a;
}

#if defined(__x86_64__) || defined(__i386__)
constexpr size_t kPrefetchAhead = 4096;

// The smallest byte of a vector: halves folded onto each other until byte 0
// holds it.
__attribute__((target("ssse3"))) uint8_t SmallestByte(__m128i v) {
  v = _mm_min_epu8(v, _mm_srli_si128(v, 8));
  v = _mm_min_epu8(v, _mm_srli_si128(v, 4));
  v = _mm_min_epu8(v, _mm_srli_si128(v, 2));
  v = _mm_min_epu8(v, _mm_srli_si128(v, 1));
  return static_cast<uint8_t>(_mm_cvtsi128_si32(v));
}

// For channel k, the byte of pixel i (3i + k) from the first, second and
// third 16 bytes of sixteen pixels; -1 selects zero.
alignas(16) constexpr int8_t kChannelFrom[3][3][16] = {
    {{0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13}},
    {{1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14}},
    {{2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15}}};

// Sixteen pixels at a time: three byte shuffles gather one channel from the
// 48 bytes (the compiler's own vectorisation of the three-byte stride is
// several times slower).
__attribute__((target("ssse3"))) RowLevels ComplementsSsse3(const uint8_t* __restrict bgr,
                                                            const uint8_t* __restrict flags,
                                                            uint8_t* __restrict yellow,
                                                            uint8_t* __restrict magenta,
                                                            uint8_t* __restrict cyan,
                                                            size_t columns) {
  __m128i first[3], second[3], third[3], least[3];
  for (int k = 0; k < 3; ++k) {
    first[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(kChannelFrom[k][0]));
    second[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(kChannelFrom[k][1]));
    third[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(kChannelFrom[k][2]));
    least[k] = _mm_set1_epi8(-1);
  }
  const __m128i all_ones = _mm_set1_epi8(-1);
  __m128i kinds = _mm_setzero_si128();
  uint8_t* const planes[3] = {yellow, magenta, cyan};
  // A row of 16 pixels or more ends with its last sixteen, whether or not
  // they overlap pixels already done: a pixel done twice gives the same bytes
  // and levels, and costs less than the last pixels one at a time.
  size_t done = 0;
  while (done + 16 <= columns || (done < columns && columns >= 16)) {
    const size_t x = std::min(done, columns - 16);
    kinds = _mm_or_si128(kinds, _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + x)));
    // The strip comes from memory, not the cache: asking for the bytes a few
    // kilobytes ahead keeps the loads from waiting (a prefetch never faults).
    _mm_prefetch(AheadOf(bgr + 3 * x, kPrefetchAhead), _MM_HINT_T0);
    const auto* in = reinterpret_cast<const __m128i*>(bgr + 3 * x);
    const __m128i a = _mm_loadu_si128(in);
    const __m128i b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2);
    for (int k = 0; k < 3; ++k) {
      const __m128i channel =
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, first[k]), _mm_shuffle_epi8(b, second[k])),
                       _mm_shuffle_epi8(c, third[k]));
      least[k] = _mm_min_epu8(least[k], channel);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[k] + x), _mm_xor_si128(channel, all_ones));
    }
    done = x + 16;
  }
  RowLevels levels;
  for (int k = 0; k < 3; ++k) {
    levels.most[k] = done == 0 ? 0 : static_cast<uint8_t>(255 - SmallestByte(least[k]));
  }
  const __m128i kind_bits = _mm_and_si128(kinds, _mm_set1_epi8(kKindBits));
  levels.marked = _mm_movemask_epi8(_mm_cmpeq_epi8(kind_bits, _mm_setzero_si128())) != 0xFFFF;
  if (done == columns) return levels;
  return Stronger(levels, ComplementsScalar(bgr + 3 * done, flags + done, yellow + done,
                                            magenta + done, cyan + done, columns - done));
}

// Thirty-two pixels at a time: each 128-bit lane takes sixteen pixels (48
// bytes) as ComplementsSsse3 does, lane 1 the sixteen after lane 0's, so
// that the lanes' results lie in pixel order.
__attribute__((target("avx2"))) RowLevels ComplementsAvx2(const uint8_t* __restrict bgr,
                                                          const uint8_t* __restrict flags,
                                                          uint8_t* __restrict yellow,
                                                          uint8_t* __restrict magenta,
                                                          uint8_t* __restrict cyan,
                                                          size_t columns) {
  __m256i from[3][3], least[3];
  for (int k = 0; k < 3; ++k) {
    for (int part = 0; part < 3; ++part) {
      from[k][part] = _mm256_broadcastsi128_si256(
          _mm_load_si128(reinterpret_cast<const __m128i*>(kChannelFrom[k][part])));
    }
    least[k] = _mm256_set1_epi8(-1);
  }
  const __m256i all_ones = _mm256_set1_epi8(-1);
  __m256i kinds = _mm256_setzero_si256();
  uint8_t* const planes[3] = {yellow, magenta, cyan};
  size_t done = 0;  // as ComplementsSsse3 ends a row: with its last 32 pixels
  while (done + 32 <= columns || (done < columns && columns >= 32)) {
    const size_t x = std::min(done, columns - 32);
    _mm_prefetch(AheadOf(bgr + 3 * x, kPrefetchAhead), _MM_HINT_T0);
    _mm_prefetch(AheadOf(bgr + 3 * x + 64, kPrefetchAhead), _MM_HINT_T0);
    kinds = _mm256_or_si256(kinds,
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(flags + x)));
    const auto* in = reinterpret_cast<const __m128i*>(bgr + 3 * x);
    __m256i part[3];
    for (int i = 0; i < 3; ++i) {  // bytes 16i.. of lane 0's pixels and of lane 1's
      part[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(in + i)),
                                        _mm_loadu_si128(in + 3 + i), 1);
    }
    for (int k = 0; k < 3; ++k) {
      const __m256i channel = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(part[0], from[k][0]),
                          _mm256_shuffle_epi8(part[1], from[k][1])),
          _mm256_shuffle_epi8(part[2], from[k][2]));
      least[k] = _mm256_min_epu8(least[k], channel);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[k] + x),
                          _mm256_xor_si256(channel, all_ones));
    }
    done = x + 32;
  }
  RowLevels levels;
  for (int k = 0; k < 3; ++k) {
    const __m128i folded = _mm_min_epu8(_mm256_castsi256_si128(least[k]),
                                        _mm256_extracti128_si256(least[k], 1));
    levels.most[k] = done == 0 ? 0 : static_cast<uint8_t>(255 - SmallestByte(folded));
  }
  const __m256i kind_bits = _mm256_and_si256(kinds, _mm256_set1_epi8(kKindBits));
  levels.marked =
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(kind_bits, _mm256_setzero_si256())) != -1;
  if (done == columns) return levels;
  return Stronger(levels, ComplementsSsse3(bgr + 3 * done, flags + done, yellow + done,
                                           magenta + done, cyan + done, columns - done));
}

ComplementsFn ChooseComplements() {
  if (__builtin_cpu_supports("avx2")) return ComplementsAvx2;
  return __builtin_cpu_supports("ssse3") ? ComplementsSsse3 : ComplementsScalar;
}
#else
ComplementsFn ChooseComplements() { return ComplementsScalar; }
#endif

const ComplementsFn Complements = ChooseComplements();

// The strongest byte of each of the rows of planes 0..2.
void StrongestScalar(const uint8_t* const* planes, uint32_t columns, uint8_t* most) {
  for (int p = 0; p < 3; ++p) {
    const uint8_t* row = planes[p];
    uint8_t strongest = 0;
    for (uint32_t x = 0; x < columns; ++x) strongest = std::max(strongest, row[x]);
    most[p] = strongest;
  }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void StrongestAvx2(const uint8_t* const* planes,
                                                   uint32_t columns, uint8_t* most) {
  if (columns < 32) return StrongestScalar(planes, columns, most);
  for (int p = 0; p < 3; ++p) {
    const uint8_t* row = planes[p];
    __m256i strongest = _mm256_setzero_si256();
    for (uint32_t done = 0; done < columns;) {  // the last 32 again, as the complements do
      const uint32_t x = std::min(done, columns - 32);
      strongest = _mm256_max_epu8(
          strongest, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)));
      done = x + 32;
    }
    __m128i v = _mm_max_epu8(_mm256_castsi256_si128(strongest),
                             _mm256_extracti128_si256(strongest, 1));
    v = _mm_max_epu8(v, _mm_srli_si128(v, 8));
    v = _mm_max_epu8(v, _mm_srli_si128(v, 4));
    v = _mm_max_epu8(v, _mm_srli_si128(v, 2));
    v = _mm_max_epu8(v, _mm_srli_si128(v, 1));
    most[p] = static_cast<uint8_t>(_mm_cvtsi128_si32(v));
  }
}
using StrongestFn = void (*)(const uint8_t* const*, uint32_t, uint8_t*);
const StrongestFn Strongest =
    __builtin_cpu_supports("avx2") ? StrongestAvx2 : StrongestScalar;
#else
const auto Strongest = StrongestScalar;
#endif

// The edge search's order: directions left, up, right, down, distances 1 to
// 6 in each; step k (1..24) is distance 1 + (k - 1) % 6 in direction
// (k - 1) / 6.
constexpr int kSearchDx[4] = {-1, 0, 1, 0};
constexpr int kSearchDy[4] = {0, -1, 0, 1};
constexpr int kSearchSteps = 24;
struct SearchStep {
  int8_t dx = 0, dy = 0;
};
constexpr std::array<SearchStep, kSearchSteps + 1> kSearchStep = [] {
  std::array<SearchStep, kSearchSteps + 1> steps{};
  for (int k = 1; k <= kSearchSteps; ++k) {
    const int direction = (k - 1) / 6, distance = 1 + (k - 1) % 6;
    steps[static_cast<size_t>(k)] = {static_cast<int8_t>(kSearchDx[direction] * distance),
                                     static_cast<int8_t>(kSearchDy[direction] * distance)};
  }
  return steps;
}();

#if defined(__x86_64__) || defined(__i386__)
// For each of the 32 marks from `m` (`stride` bytes from the row above and
// the row below), the first step of the edge search that meets a mark
// printed without K, 0 when none does: each step is one comparison of 32
// marks, the later steps first, so that the earliest one that finds is what
// stays. Every mark of the 24 steps must lie within the strip's marks.
__attribute__((target("avx2"))) void FirstStepsWithoutKAvx2(const uint8_t* m, ptrdiff_t stride,
                                                           uint8_t* steps) {
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0xF0));
  __m256i first = _mm256_setzero_si256();
#pragma GCC unroll 24
  for (int k = kSearchSteps; k >= 1; --k) {
    const SearchStep step = kSearchStep[static_cast<size_t>(k)];
    const ptrdiff_t offset = step.dx + step.dy * stride;
    const __m256i marks = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + offset));
    const __m256i without_k = _mm256_cmpeq_epi8(_mm256_and_si256(marks, high), high);
    first = _mm256_blendv_epi8(first, _mm256_set1_epi8(static_cast<char>(k)), without_k);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps), first);
}

const bool kBlockSearch = __builtin_cpu_supports("avx2");
#else
void FirstStepsWithoutKAvx2(const uint8_t*, ptrdiff_t, uint8_t*) {}
const bool kBlockSearch = false;
#endif

// Bit 7 of byte i set when mark i of the `count` (1..8) at `flags` names a
// kind of black drawing.
inline uint64_t KindBytes(const uint8_t* flags, uint32_t count) {
  uint64_t word = 0;
  std::memcpy(&word, flags, count);
  const uint64_t kinds = word & 0x0F0F0F0F0F0F0F0Full;
  return (kinds + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;  // a byte is at most 0x0F: no carry
}

// Asks for the row of marks 7 rows on while this one is scanned: the edge
// search of a black pixel reads the marks up to 6 rows below it.
inline void PrefetchMarksAhead(const uint8_t* row, size_t length) {
  for (size_t at = 0; at < length; at += 64) __builtin_prefetch(AheadOf(row, 7 * length + at));
}

// True when any of 8 * Words mark bytes names a kind of black drawing.
template <int Words>
inline bool AnyKindMarked(const uint8_t* flags) {
  uint64_t any = 0;
  for (int i = 0; i < Words; ++i) {
    uint64_t word;
    std::memcpy(&word, flags + 8 * i, sizeof word);
    any |= word;
  }
  return (any & 0x0F0F0F0F0F0F0F0Full) != 0;
}

class ColourSeparator {
 public:
  ColourSeparator(const SeparationInput& in, SideMarks& marks) : in_(in), marks_(marks) {}

  // The row in passes that the compiler can vectorise: the separation of
  // every pixel (which also tells whether the row has marked pixels), then
  // the few marked black pixels, the layers, and the ink
  // flags and row marks of the whole row (per-pixel updates of the marks
  // within one row give the same result as one update for the row).
  // `plane[p]`: where plane p's row goes.
  void Row(uint32_t y, uint8_t* const (&plane)[kPlaneCount]) {
    const uint8_t* bgr = in_.strip + size_t{y} * in_.stripWidth * 3;
    const uint8_t* flags = in_.maskStrip + size_t{y} * in_.planeWidth;
    const uint32_t columns = Columns();
    uint8_t* const yellow = plane[0];
    uint8_t* const magenta = plane[1];
    uint8_t* const cyan = plane[2];
    uint8_t* const black = plane[3];
    PrefetchMarksAhead(flags, in_.planeWidth);
    const RowLevels levels = Complements(bgr, flags, yellow, magenta, cyan, columns);
    uint8_t black_ink = 0;  // the black pixels' plane 3 bytes together
    const bool black_seen = in_.ribbon != kRibbonYmcs && levels.marked &&
                            BlackPixels(y, bgr, flags, columns, plane, black_ink);
    if (in_.firstLayer || in_.secondLayer || in_.protectedArea) {
      for (uint32_t x = 0; x < columns; ++x) {
        Pixel px{{yellow[x], magenta[x], cyan[x], black[x], 0, 0, 0}};
        Layers(px, x, y);
        for (int p = 0; p < kPlaneCount; ++p) plane[p][x] = px.p[p];
      }
    }
    // Planes 0..2: the strongest level (non-zero exactly when the plane has
    // ink), as the complements left it unless black pixels or layers changed
    // the row. Plane 3 can hold ink only where a black pixel was decided or a
    // layer was laid, plane 4 never; planes 5 and 6 only with layers.
    const bool layered = in_.firstLayer || in_.secondLayer || in_.protectedArea;
    uint8_t any[kPlaneCount] = {};
    uint8_t strongest = 0;
    uint8_t most[3] = {levels.most[0], levels.most[1], levels.most[2]};
    if (black_seen || layered) Strongest(plane, columns, most);
    for (int p = 0; p < 3; ++p) {
      any[p] = most[p];
      strongest = std::max(strongest, most[p]);
    }
    // Without layers, plane 3 holds only what the black pixels were given.
    if (!layered) any[3] = black_ink;
    for (int p = 3; p < kPlaneCount; ++p) {
      if (p == 4 || !layered) continue;
      const uint8_t* row = plane[p];
      uint8_t seen = 0;
      for (uint32_t x = 0; x < columns; ++x) seen |= row[x];
      any[p] = seen;
    }
    for (int p = 0; p < kPlaneCount; ++p) {
      if (any[p] != 0) {
        marks_.inked = true;
        marks_.ink[p] = 1;
      }
    }
    RowMarks(strongest >= 20, any[3] != 0, any[5] != 0, any[6] != 0, static_cast<int32_t>(y));
    blank_ = 0;
    for (int p = 0; p < kPlaneCount; ++p) blank_ |= any[p] == 0 ? PlaneBit(p) : 0u;
    wrote_k_ = black_seen || layered;
  }
  uint32_t BlankPlanes() const { return blank_; }
  // Whether the last row wrote into plane 3 (only black pixels and layers do).
  bool WroteK() const { return wrote_k_; }
  // The bytes of a row that the separation writes; the rest stays zero.
  uint32_t Columns() const { return std::min<uint32_t>(in_.width, in_.planeWidth); }

 private:
  // The marked black pixels of row y, each given what the black rules
  // decide: true when the row had one. Blocks of 32 pixels without a mark
  // are passed over, and the marked pixels of the others picked out eight
  // marks at a time.
  bool BlackPixels(uint32_t y, const uint8_t* bgr, const uint8_t* flags, uint32_t columns,
                   uint8_t* const (&plane)[kPlaneCount], uint8_t& black_ink) {
    uint8_t* const yellow = plane[0];
    uint8_t* const magenta = plane[1];
    uint8_t* const cyan = plane[2];
    uint8_t* const black = plane[3];
    // Copied: for the compiler, a store into a plane could change the input.
    const uint16_t limit_r = in_.blackLimitR, limit_g = in_.blackLimitG, limit_b = in_.blackLimitB;
    // The usual side: K everywhere, black drawn by K, no rule of the mode; a
    // black pixel's outcome then follows from its mark and its neighbours,
    // never from its planes.
    const bool by_mark_alone = !in_.printArea && in_.blackPanelAvailable != 0 &&
                               in_.blackByK != 0 && !ModeKeepsKOff();
    bool seen = false;
    for (uint32_t x0 = 0; x0 < columns; x0 += kBlock) {
      const uint32_t end = std::min(x0 + kBlock, columns);
      if (end - x0 == kBlock && !AnyKindMarked<4>(flags + x0)) continue;
      StartBlock(x0, y);
      for (uint32_t at = x0; at < end; at += 8) {
        for (uint64_t marked = KindBytes(flags + at, std::min<uint32_t>(8, end - at)); marked != 0;
             marked &= marked - 1) {
          const uint32_t x = at + static_cast<uint32_t>(std::countr_zero(marked) >> 3);
          const uint8_t b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
          if (r > limit_r || g > limit_g || b > limit_b) continue;
          const uint8_t f = flags[x];
          Pixel px{};
          if (!by_mark_alone) {
            px = {{yellow[x], magenta[x], cyan[x], 0, 0, 0, 0}};
            BlackRules(px, x, y, f);
          } else if ((f & 0xF0) == kNothingWithK || (f & (f >> 4) & 0x0F) != 0) {
            NoK(px);  // as BlackRules decides for such a mark
          } else {
            EdgeSearch(px, static_cast<int32_t>(x), static_cast<int32_t>(y));
          }
          yellow[x] = px.p[0], magenta[x] = px.p[1], cyan[x] = px.p[2], black[x] = px.p[3];
          black_ink |= px.p[3];
          seen = true;
        }
      }
    }
    return seen;
  }

  // The edge search of a block's pixels: all 32 at once on their first
  // search, when every mark the searches read lies within the strip.
  static constexpr uint32_t kBlock = 32;
  void StartBlock(uint32_t x0, uint32_t y) {
    block_x0_ = x0;
    block_searched_ = false;
    block_search_ = kBlockSearch && x0 >= 6 && x0 + kBlock + 6 <= in_.planeWidth && y >= 6 &&
                    y + 6 < in_.lineCount;
  }
  static void NoK(Pixel& px) { px.p[0] = px.p[1] = px.p[2] = 255, px.p[3] = 0; }

  void BlackRules(Pixel& px, uint32_t x, uint32_t y, uint8_t f) {
    if (in_.printArea && !in_.printArea->Allows(static_cast<int32_t>(x), static_cast<int32_t>(y))) {
      return NoK(px);
    }
    if ((f & 0xF0) == kNothingWithK || in_.blackPanelAvailable == 0) return NoK(px);
    if (in_.blackByK == 0) {
      if (in_.blackByYmcK != 0) {
        px.p[0] = px.p[1] = px.p[2] = px.p[3] = 255;
      } else if (in_.blackByYmc != 0) {
        NoK(px);
      }
      return;
    }
    if ((f & (f >> 4) & 0x0F) != 0) return NoK(px);
    if (ModeKeepsKOff()) return NoK(px);
    EdgeSearch(px, static_cast<int32_t>(x), static_cast<int32_t>(y));
  }

  bool ModeKeepsKOff() const {
    return in_.ribbonMode == 1 && in_.ribbon != kRibbonYmckk && in_.duplex > 1;
  }

  static bool WithoutK(uint8_t mark) { return (mark & 0xF0) == kNothingWithK; }

  // Looks for the nearest neighbour printed without K, left, up, right, down.
  void EdgeSearch(Pixel& px, int32_t x, int32_t y) {
    int32_t nx = x, ny = y;
    if (NeighbourWithoutK(x, y, nx, ny)) {
      const uint8_t* n = in_.strip + (size_t(ny) * in_.stripWidth + nx) * 3;
      px.p[0] = static_cast<uint8_t>(255 - n[0]);
      px.p[1] = static_cast<uint8_t>(255 - n[1]);
      px.p[2] = static_cast<uint8_t>(255 - n[2]);
      px.p[3] = (n[0] >= 236 && n[1] >= 236 && n[2] >= 236) ? 255 : 128;
      return;
    }
    px.p[0] = px.p[1] = px.p[2] = 0;
    px.p[3] = 255;
  }

  // A direction is given up at the distance where any edge of the side is
  // reached. The pixel itself (distance 0) is marked for K, so it never ends
  // the search; at least 6 pixels from every edge nothing is given up, and
  // the search runs without tests of the edges.
  bool NeighbourWithoutK(int32_t x, int32_t y, int32_t& nx, int32_t& ny) {
    const int32_t columns = in_.planeWidth;
    const auto rows = static_cast<int32_t>(in_.lineCount);
    if (block_search_) {
      if (!block_searched_) {
        FirstStepsWithoutKAvx2(in_.maskStrip + size_t(y) * in_.planeWidth + block_x0_,
                               in_.planeWidth, block_steps_);
        block_searched_ = true;
      }
      const uint8_t k = block_steps_[static_cast<uint32_t>(x) - block_x0_];
      if (k == 0) return false;
      nx = x + kSearchStep[k].dx;
      ny = y + kSearchStep[k].dy;
      return true;
    }
    if (x >= 6 && y >= 6 && x + 6 < columns && y + 6 < rows) {
      const uint8_t* m = in_.maskStrip + size_t(y) * in_.planeWidth + x;
      const ptrdiff_t steps[4] = {-1, -ptrdiff_t{in_.planeWidth}, 1, in_.planeWidth};
      for (int dir = 0; dir < 4; ++dir) {
        for (int32_t d = 1; d <= 6; ++d) {
          if (WithoutK(m[steps[dir] * d])) {
            nx = x + kSearchDx[dir] * d;
            ny = y + kSearchDy[dir] * d;
            return true;
          }
        }
      }
      return false;
    }
    static constexpr int kDirections[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    for (const auto& dir : kDirections) {
      for (int32_t d = 0; d <= 6; ++d) {
        nx = x + dir[0] * d;
        ny = y + dir[1] * d;
        if (nx >= 0 && nx < columns && ny >= 0 && ny < rows &&
            WithoutK(in_.maskStrip[size_t(ny) * in_.planeWidth + nx])) {
          return true;
        }
        if (x - d < 0 || y - d < 0 || x + d >= columns || y + d >= rows) break;
      }
    }
    return false;
  }

  void Layers(Pixel& px, uint32_t x, uint32_t y) const {
    px.p[5] = LayerAt(in_.firstLayer, in_, x, y);
    px.p[6] = LayerAt(in_.secondLayer, in_, x, y);
    const bool prot = ProtectedAt(in_, x, y);
    if (in_.ribbon == kRibbonYmcki) {
      if (px.p[5] != 0 || prot) px.p[0] = px.p[1] = px.p[2] = px.p[3] = 0;
    } else if (in_.ribbon == kRibbonYmcksi) {
      if (px.p[6] != 0 || prot) px.p[0] = px.p[1] = px.p[2] = px.p[3] = px.p[5] = 0;
    } else if (prot) {
      std::memset(px.p, 0, sizeof px.p);
    }
  }

  void RowMarks(bool colour, bool k, bool first_layer, bool second_layer, int32_t y) {
    if (colour && marks_.lastColourRow < y) {
      if (marks_.firstColourRow == -1) marks_.firstColourRow = static_cast<int16_t>(y);
      if (marks_.lastColourRow == -1) marks_.lastColourRow = static_cast<int16_t>(y);
      const int32_t span = marks_.lastColourRow - marks_.firstColourRow;
      const int32_t reach = y - marks_.firstColourRow;
      if (span < kCanvasRows && reach < kCanvasRows) {
        marks_.colourRowExtent = static_cast<uint16_t>(y);
        if (span < 950 && reach < 950) marks_.lastColourRow = static_cast<int16_t>(y);
      }
    }
    if (k && marks_.kRowExtent <= y) marks_.kRowExtent = static_cast<uint16_t>(y);
    if (first_layer && marks_.firstSpecialRowExtent <= y) {
      marks_.firstSpecialRowExtent = static_cast<uint16_t>(y);
    }
    if (second_layer && marks_.secondSpecialRowExtent <= y) {
      marks_.secondSpecialRowExtent = static_cast<uint16_t>(y);
    }
  }

  const SeparationInput& in_;
  SideMarks& marks_;
  uint32_t blank_ = 0;
  bool wrote_k_ = false;
  uint32_t block_x0_ = 0;
  bool block_search_ = false;
  bool block_searched_ = false;
  uint8_t block_steps_[kBlock] = {};
};

// One special layer of the monochrome path: where it lies and where the
// protected area keeps K and the layer off.
inline uint8_t MonoLayer(const uint8_t* mask, bool clears_k_under_layer, const SeparationInput& in,
                         uint32_t x, uint32_t y, bool prot, uint8_t& k) {
  if (!mask) {
    if (prot) k = 0;
    return 0;
  }
  const uint8_t value = LayerAt(mask, in, x, y);
  if (clears_k_under_layer) {
    if (value != 0 || prot) k = 0;
    return value;
  }
  if (prot) {
    k = 0;
    return 0;
  }
  return value;
}

}  // namespace

void SeparateColour(const SeparationInput& in, SideMarks& marks, uint8_t* strip_buffer,
                    PlaneRowSink& sink) {
  ColourSeparator separator(in, marks);
  // Each row starts from a clear buffer. A row writes planes 0..2, 5 and 6
  // over their first columns and plane 3 only here and there: beyond the
  // buffer's first clearing, only plane 3 needs clearing again, after a row
  // that wrote into it.
  // Rows of planes 0..2 cover every column; they go straight where the sink
  // offers the strip a place, one row after the other.
  const size_t stride = in.rowLength;
  const bool whole_rows = separator.Columns() == in.rowLength;
  const StripTargets targets = whole_rows ? sink.TargetsFor(in.lineCount) : StripTargets{};
  uint8_t* plane[kPlaneCount];
  uint32_t in_place = 0;
  for (int p = 0; p < kPlaneCount; ++p) {
    uint8_t* const target = p < kInPlacePlanes ? targets.planes[static_cast<size_t>(p)] : nullptr;
    if (target) in_place |= PlaneBit(p);
    plane[p] = target ? target : strip_buffer + p * stride;
  }
  std::memset(strip_buffer, 0, stride * kPlaneCount);
  for (uint32_t y = 0; y < in.lineCount; ++y) {
    if (separator.WroteK()) std::memset(strip_buffer + 3 * stride, 0, stride);
    separator.Row(y, plane);
    sink.WriteRow({strip_buffer, PlaneSet::All, separator.BlankPlanes(), in_place});
    for (int p = 0; p < kInPlacePlanes; ++p) {
      if ((in_place & PlaneBit(p)) != 0) plane[p] += stride;
    }
  }
}

void SeparateMonochrome(const SeparationInput& in, SideMarks& marks, uint8_t* source,
                        uint8_t* strip_buffer, PlaneRowSink& sink, const DitherFunction& dither) {
  const size_t stride = in.rowLength;
  std::memset(strip_buffer, 0, stride * kPlaneCount);
  dither(in.halftoneMethod, source, in.maskStrip, in.lineCount, in.planeWidth, in.stripWidth);
  uint8_t* const k_row = strip_buffer + 3 * stride;
  uint8_t* const first_row = strip_buffer + 5 * stride;
  uint8_t* const second_row = strip_buffer + 6 * stride;
  const uint32_t columns = std::min<uint32_t>(in.rowLength, in.planeWidth);
  const bool layered = in.firstLayer || in.secondLayer || in.protectedArea;
  for (uint32_t y = 0; y < in.lineCount; ++y) {
    std::memset(strip_buffer, 0, stride);
    const uint8_t* halftoned = in.maskStrip + size_t{y} * in.planeWidth;
    uint8_t any_k = 0;
    for (uint32_t x = 0; x < columns; ++x) {
      k_row[x] = static_cast<uint8_t>(255 - halftoned[x]);
      any_k |= k_row[x];
    }
    // The first black pixel of the side flags K and the side's layers.
    if (any_k != 0 && !marks.inked) {
      marks.inked = true;
      marks.ink[3] = 1;
      if (in.firstLayer) marks.ink[5] = 1;
      if (in.secondLayer) marks.ink[6] = 1;
    }
    uint8_t any_first = 0, any_second = 0;
    if (layered) {
      any_k = 0;
      for (uint32_t x = 0; x < columns; ++x) {
        uint8_t k = k_row[x];
        const bool prot = ProtectedAt(in, x, y);
        first_row[x] = MonoLayer(in.firstLayer, in.ribbon == kRibbonYmcki, in, x, y, prot, k);
        second_row[x] = MonoLayer(in.secondLayer, in.ribbon == kRibbonYmcksi, in, x, y, prot, k);
        k_row[x] = k;
        any_k |= k;
        any_first |= first_row[x];
        any_second |= second_row[x];
      }
    }
    const auto next = static_cast<uint16_t>(y + 1);
    if (any_k != 0) marks.kRowExtent = next;
    if (any_first != 0) marks.firstSpecialRowExtent = next;
    if (any_second != 0) marks.secondSpecialRowExtent = next;
    const uint32_t blank = (any_k == 0 ? PlaneBit(3) : 0u) | (any_first == 0 ? PlaneBit(5) : 0u) |
                           (any_second == 0 ? PlaneBit(6) : 0u);
    sink.WriteRow({strip_buffer, PlaneSet::KAndSpecial, blank, 0});
  }
}

}  // namespace qvk::cardfm
