#pragma once
// The encoder's command frames as the card-encoding tool sends them, and
// the template fields copied out of the session's CommandTemplateBlock.
//
//   C60 start reading (the next card pass is read)   C61-C63 send track 1-3
//   C66 clear the data buffer                        C70 coercivity "0" Lo-Co, "1" Hi-Co
//   C76-C78 load track 1-3 into the write cache      C79 write the cache on the next pass
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/printerport/encoder/card_packet.h"

namespace qvk::encoding {

// A template field as bytes to change and send.
template <size_t N>
std::vector<uint8_t> CopyTemplate(const uint8_t (&field)[N]) {
  return std::vector<uint8_t>(field, field + N);
}

std::vector<uint8_t> TrackReadFrame(const CommandTemplateBlock& templates, int track);
std::vector<uint8_t> WriteModeFrame(const CommandTemplateBlock& templates, bool hi_co);
// Track 1 gives C76, track 2 C77, any other C78.
std::vector<uint8_t> TrackCacheFrame(int track, std::span<const uint8_t> bytes);
std::vector<uint8_t> CacheToCardFrame();

}  // namespace qvk::encoding
