#include "driver/cardfm/masks/mask_buffer.h"

#include <new>

namespace qvk::cardfm {

bool ProvideMaskBuffer(MaskBuffer& mask, uint32_t needed) {
  if (mask.bytes && mask.size >= needed) return true;
  mask.bytes.reset(new (std::nothrow) uint8_t[needed]());
  mask.size = mask.bytes ? needed : 0;
  return mask.bytes != nullptr;
}

}  // namespace qvk::cardfm
