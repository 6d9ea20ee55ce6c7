#pragma once
// A page-sized byte mask handed between the mask builders and the strip
// intake: the bytes and their count. A count of 0 means "no mask", whatever
// the bytes pointer holds.
#include <cstdint>
#include <memory>
#include <span>

namespace qvk::cardfm {

struct MaskBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;

  bool HasMask() const { return bytes && size != 0; }
  std::span<uint8_t> view() const { return {bytes.get(), bytes ? size : 0u}; }
};

// Makes `mask` hold at least `needed` bytes: a null buffer gets a new cleared
// one of `needed` bytes; a buffer whose count is at least `needed` is kept with
// its content; a smaller one is released and replaced by a new cleared one.
// On an allocation failure the buffer is null with count 0 and false returned.
bool ProvideMaskBuffer(MaskBuffer& mask, uint32_t needed);

}  // namespace qvk::cardfm
