/*
 * Builds print streams in memory from the inside out: Compress packs raw bytes, PanelPayload puts
 * a header before them, Frame wraps a payload as a command, and Concat joins frames in the order
 * given.
 */
#pragma once
// Print streams for the decoder's tests: command frames, panel payloads,
// LZO data, concatenation.
#include <lzo/lzo1x.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "common/printerport/packets/command_packet.h"
#include "platform/system/byte_order.h"

namespace qvk::printersim {

inline std::vector<uint8_t> Frame(int index, std::vector<uint8_t> payload) {
  uint8_t* buffer = nullptr;
  uint32_t needed = 0;
  // An empty payload goes in as null with size 0; the returned buffer is ours to free once copied.
  const int32_t size = printerport::BuildCommandPacket(payload.empty() ? nullptr : payload.data(),
                                                       static_cast<uint32_t>(payload.size()),
                                                       &buffer, 0, &needed, index, nullptr);
  std::vector<uint8_t> frame(buffer, buffer + size);
  delete[] buffer;
  return frame;
}

inline std::vector<uint8_t> PanelPayload(const char* name, uint16_t w, uint16_t h,
                                         const std::vector<uint8_t>& data, bool lzo,
                                         uint16_t top = 0) {
  std::vector<uint8_t> p(24, 0);
  // Copied without its terminator; the name must fit bytes 0 to 7, since byte 8 is overwritten
  // next.
  std::memcpy(p.data(), name, std::strlen(name));
  p[8] = 0xFF;
  sys::StoreLE16(&p[9], w);
  sys::StoreLE16(&p[11], h);
  sys::StoreLE16(&p[15], top);
  // Only marks the data as LZO: the caller must have compressed it already.
  p[17] = lzo ? 1 : 0;
  p[20] = 1;
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw) {
  lzo_init();
  // Incompressible data grows under LZO, so this is the worst case: 1600 raw bytes get 1600 + 100
  // + 67 = 1767.
  std::vector<uint8_t> out(raw.size() + raw.size() / 16 + 67);
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint length = out.size();
  lzo1x_1_compress(raw.data(), raw.size(), out.data(), &length, work.data());
  out.resize(length);
  return out;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The card-type mark after a card's end command: the frame a job ends with.
inline std::vector<uint8_t> ClosingFrame() {
  return Frame(6, {0x54, 0x48, 0, 0x4D, 0x44, 1, 0, 0});
}

}  // namespace qvk::printersim
