#pragma once
// The common frame of the engine's image exports: load the caller's raw
// image, run one operation on it, hand the result back as a packed DIB in
// global memory.
#include <functional>
#include <optional>

#include "driver/cardfm/image/dib.h"

namespace qvk::cardfm {

// Takes the loaded image and gives the image to deliver, or nullopt when it
// failed.
using ImageOperation = std::function<std::optional<DibImage>(DibImage)>;

// 1 with the DIB in `*dib` (a new fixed block when `*dib` is null, else the
// caller's buffer, which must be large enough) and its size in `*dib_size`;
// 0 with both untouched when an argument is null, the image cannot be made,
// the operation fails or the DIB cannot be copied. The export pauses 10 ms
// after releasing its image whatever the outcome, as it always has.
int RunImageExport(const RawImage& raw, sys::HGLOBAL* dib, uint32_t* dib_size,
                   const ImageOperation& operation);

}  // namespace qvk::cardfm
