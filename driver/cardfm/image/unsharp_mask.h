#pragma once
// Unsharp masking: every sample moves away from its Gaussian-blurred value,
// result = original + amount × (original − blurred), limited to 0..255.
#include <cstdint>

#include "driver/cardfm/image/dib.h"
#include "platform/system/global_memory.h"

namespace qvk::cardfm {

// Blurs with σ = radius (kernel out to 3σ, edges repeated) and adjusts every
// sample: 8-bit pixels as levels, 24- and 32-bit ones per blue, green and red
// (a 32-bit pixel's fourth byte is kept). Radius 0 leaves the image as it is.
// False, with the image unchanged, for a negative or non-finite radius, a
// non-finite amount, or when memory runs out.
bool UnsharpMask(DibImage& image, float radius, float amount);

// The engine's unsharp-mask export: the raw image (argument order and
// meaning as exported) sharpened and returned as a packed DIB; see
// RunImageExport for the outputs. 1 success, 0 failure.
int UnsharpMaskImgImpl(uint32_t width, uint32_t height, uint32_t bits_per_pixel,
                       uint32_t bytes_per_row, const uint8_t* input, uint32_t input_length,
                       sys::HGLOBAL* dib, uint32_t* dib_size, float radius, float amount);

// The module's export "UnsharpMaskImg", as a caller looks it up.
using UnsharpMaskImgFn = int (*)(uint32_t width, uint32_t height, uint32_t bits_per_pixel,
                                 uint32_t bytes_per_row, const uint8_t* input,
                                 uint32_t input_length, void** dib, uint32_t* dib_size,
                                 float radius, float amount);

}  // namespace qvk::cardfm
