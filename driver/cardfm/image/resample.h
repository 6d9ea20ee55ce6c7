#pragma once
// Resizing of the engine's images: an area-averaging shrink and a resampler.
// The engine keeps ResampleImg beside UnsharpMaskImg; nothing calls it yet.
#include <cstdint>
#include <optional>

#include "driver/cardfm/image/dib.h"
#include "platform/system/global_memory.h"

namespace qvk::cardfm {

enum class ResampleMethod : uint32_t { Bilinear = 0, Nearest = 1 };

// Each new pixel is the average of the source area it covers. Nullopt when
// either new side is 0 or larger than the old one.
std::optional<DibImage> ShrinkByAreaAverage(const DibImage& image, uint32_t new_width,
                                            uint32_t new_height);

// Nullopt for an empty new size or a method other than those above.
std::optional<DibImage> Resample(const DibImage& image, uint32_t new_width, uint32_t new_height,
                                 uint32_t method);

// `raw` resized: shrunk by area averaging when either side gets smaller
// (which fails if the other side would grow), else resampled with `method`;
// delivered as UnsharpMaskImg delivers (see RunImageExport). 0 as well when
// the image's bit count is not `required_bits_per_pixel`.
int ResampleImg(const RawImage& raw, uint32_t new_width, uint32_t new_height,
                uint32_t required_bits_per_pixel, sys::HGLOBAL* dib, uint32_t* dib_size,
                uint32_t method);

}  // namespace qvk::cardfm
