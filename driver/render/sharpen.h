#pragma once
// Unsharp masking of a rendered card side: a Gaussian blur (separable, a
// kernel of single-precision weights) and every byte pushed away from its
// blurred value by the strength. Rows are `bytes / height` bytes; a pixel is
// 1 byte (8 bits per pixel) or 3 bytes (24); bytes after a row's last pixel
// are not pixels and come out as 0.
#include <cstdint>
#include <vector>

namespace qvk::driver {

// The radius the flush passes; the strength is the side's sharpness / 10.
inline constexpr float kSharpenRadius = 5.0f;

// 1 and the sharpened image in *out (out_bytes == bytes, allocated by the
// caller, or the image itself: sharpening in place needs no copy); 0 and *out untouched when bits_per_pixel is neither 8 nor 24, the
// sizes differ, or out or *out is null.
int SharpenImage(float radius, float strength, const uint8_t* image, int bytes, int width,
                 int height, uint8_t** out, int out_bytes, int bits_per_pixel);

// The blurred image, with the same preconditions.
bool GaussianBlur(float radius, const uint8_t* image, int bytes, int width, int height,
                  uint8_t** out, int out_bytes, int bits_per_pixel);

// The odd number of weights, symmetric, summing to 1 (11 for radius 5).
std::vector<float> BuildKernel(float radius);

}  // namespace qvk::driver
