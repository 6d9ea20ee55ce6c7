#pragma once
// Replies of the printer as the card-encoding tool reads them, for tests.
#include <cstdint>
#include <vector>

#include "common/printerport/encoder/encoder_frame.h"
#include "platform/system/byte_order.h"

namespace qvk::encoding::test {

using Bytes = std::vector<uint8_t>;

// An encoder read's reply: the header with its count, then the bytes.
inline Bytes EncoderBytes(const Bytes& bytes) {
  Bytes reply = {0x1C, 0xAA, 0xA3, 0, 0, 0, 0, 0};
  sys::StoreLE32(&reply[4], static_cast<uint32_t>(bytes.size()));
  reply.insert(reply.end(), bytes.begin(), bytes.end());
  return reply;
}
inline Bytes AckReply() { return EncoderBytes({kEncoderAck}); }
// A reply frame: status letter, the command's digits, two status digits, data.
inline Bytes ReplyFrame(char letter, const char* digits, const Bytes& data = {}) {
  Bytes body = {static_cast<uint8_t>(letter), '6', '2', static_cast<uint8_t>(digits[0]),
                static_cast<uint8_t>(digits[1])};
  body.insert(body.end(), data.begin(), data.end());
  return EncoderBytes(EncoderFrame(body));
}
// The card-state reply with the position in its byte 28.
inline Bytes StateReply(uint8_t state) {
  Bytes reply = {0x1C, 0xAA, 0x8C, 0, 24, 0, 0, 0};
  reply.resize(32, 0);
  reply[28] = state;
  return reply;
}

}  // namespace qvk::encoding::test
