#pragma once
// Image routines of the toolbox: turning an image by quarter turns, bilinear
// resampling of a plane, a square-kernel convolution of three planes, a
// Gaussian blur from a one-dimensional kernel, and the recursive ordered-
// dither (Bayer) matrix. Arithmetic is single precision where marked.
// Planes and images are row-major; an interleaved image has b bytes a pixel.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/cardfm/dither/dither.h"
#include "platform/gdi/dib.h"

namespace qvk::cardfm::screening {

// --- turning ------------------------------------------------------------------

enum TurnKind : std::int32_t {
  kQuarterTurnCounterClockwise = 1,  // (x, y) -> (y, W - 1 - x)
  kHalfTurn = 2,                     // (x, y) -> (W - 1 - x, H - 1 - y)
  kQuarterTurnClockwise = 3,         // (x, y) -> (H - 1 - y, x)
};                                   // any other kind: (x, y) -> (x, y)

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytesPerPixel = 0;
  std::vector<std::uint8_t> bytes;
};

// The source (W x H pixels of 8 or 24 bits) turned; nullopt for another bit
// count, or when the image's byte count does not fit in memory's sizes.
std::optional<Image> TurnedImage(const std::uint8_t* source, std::uint32_t width,
                                 std::uint32_t height, std::int32_t bitsPerPixel,
                                 std::int32_t kind);

// The handed-out shape. 0 for a null address of the destination pointer,
// output width or height, an unsupported bit count, or a destination given
// whose `capacity` (bytes) is below the turned image. A null *destination
// receives a buffer of the C heap (malloc; the caller frees it), capacity
// unread. Sets the output sizes and copies the turned image: 1.
int TurnImage(const Ditherer& ditherer, const std::uint8_t* source, std::uint32_t width,
              std::uint32_t height, std::uint8_t** destination, std::size_t capacity,
              std::uint32_t* outWidth, std::uint32_t* outHeight, std::int32_t bitsPerPixel,
              std::int32_t kind);

// --- resampling and convolution ----------------------------------------------

// Bilinear, single precision. Returns 1; nothing when a size is 0.
int ResamplePlaneBilinear(const Ditherer& ditherer, const std::uint8_t* source,
                          std::uint32_t source_height, std::uint32_t source_width,
                          std::uint8_t* destination, std::uint32_t destination_height,
                          std::uint32_t destination_width);

// Convolves the ink (255 - value) of three planes in place with a k x k
// kernel, the pixels whose window lies inside the plane, row-major, so later
// windows read pixels already changed. Returns 1; nothing for k below 1.
int ConvolvePlanes3(const Ditherer& ditherer, std::uint8_t* plane_a, std::uint8_t* plane_b,
                    std::uint8_t* plane_c, std::uint32_t width, std::uint32_t height,
                    const std::int32_t* kernel, std::int32_t k, std::int32_t divisor,
                    std::int32_t offset);

// --- Gaussian blur -------------------------------------------------------------

// n odd weights (single precision) summing to 1 in *kernel (new[]; the caller
// releases it with delete[]); returns n. A radius that is not a number counts
// as 0.
std::int32_t BuildGaussKernel(const Ditherer& ditherer, float radius, float** kernel);
std::vector<float> GaussKernel(float radius);

// n x 256 values, entry [i][v] = kernel[i] * v (new[]; delete[]).
float* BuildWeightTable(const Ditherer& ditherer, const float* kernel, std::int32_t n);
std::vector<float> WeightTable(const float* kernel, std::int32_t n);

// Filters m positions of b bytes from source into destination, renormalising
// by the taps that meet a position at the ends and on lines shorter than the
// kernel.
void BlurLines(const Ditherer& ditherer, const float* table, const float* kernel, std::int32_t n,
               const std::uint8_t* source, std::uint8_t* destination, std::int32_t m,
               std::int32_t b);

// Blurs every row (radius 2.0) of the image the header describes, rows of
// `rowLength` pixels, into the bits at *destination. Only rows reach the
// destination. Returns 1; nothing when *destination is null.
int GaussianBlurImage(const gdi::BitmapInfoHeader* header, const std::uint8_t* source, std::int32_t,
                      std::uint8_t** destination, std::int32_t, std::int32_t rowLength);

// Copies pixel (x, y) of every row to the next place of the destination.
int GatherColumn(const gdi::BitmapInfoHeader* header, const std::uint8_t* bits,
                 std::uint8_t* destination, std::int32_t x);

// --- ordered-dither matrix ---------------------------------------------------

// a shifted left count - 1 places (a for count <= 1); the count is taken
// modulo 32, as the processor shifts.
std::int32_t PowerOfTwoShift(const Ditherer& ditherer, std::int32_t a, std::int32_t count);

inline constexpr std::int32_t kBayerRowLength = 64;
using BayerRow = std::int32_t[kBayerRowLength];

// The matrix of side 2^a (a 1..6) in the top-left corner; other a: unchanged.
BayerRow* BuildBayerMatrix(const Ditherer& ditherer, BayerRow* matrix, std::int32_t a);
// Side 2^a to 2^(a+1): [[4M, 4M + 2], [4M + 3, 4M + 1]]. Nothing for a outside
// 0..5. The result has no meaning (0).
std::int32_t ExpandBayerMatrix(const Ditherer& ditherer, BayerRow* matrix, std::int32_t a);

}  // namespace qvk::cardfm::screening
