// The engine module's stand-alone image export.
#include <cstdint>

#include "driver/cardfm/image/unsharp_mask.h"

extern "C" __attribute__((visibility("default"))) int UnsharpMaskImg(
    uint32_t width, uint32_t height, uint32_t bits_per_pixel, uint32_t bytes_per_row,
    const uint8_t* input, uint32_t input_length, void** dib, uint32_t* dib_size, float radius,
    float amount) {
  return qvk::cardfm::UnsharpMaskImgImpl(width, height, bits_per_pixel, bytes_per_row, input,
                                         input_length, dib, dib_size, radius, amount);
}
