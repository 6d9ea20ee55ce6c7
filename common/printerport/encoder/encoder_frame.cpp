/*
 * Builds the encoder's frames and reads its replies. Commands pass through EncoderCommandFrame to
 * EncoderFrame, which adds length and CRC; the readers check with the same CRC function.
 * HasIntactFrame and ReadTrackReply first cut the reply to what the header announces and then
 * check the frame's own length against that, while the acknowledgement and status checks use fixed
 * offsets in the raw reply. Nothing is kept between calls.
 */
#include "common/printerport/encoder/encoder_frame.h"

#include <algorithm>
#include <optional>

#include "platform/system/byte_order.h"

namespace qvk::encoding {
namespace {

constexpr uint16_t kCrcPolynomial = 0x1021;
constexpr size_t kCountAt = 4;  // the read header's count of encoder bytes

bool IsPositiveLetter(uint8_t letter) { return letter == 'P' || letter == 'p'; }

// The reply as far as both the bytes received and the header's count reach.
std::span<const uint8_t> AnnouncedBytes(std::span<const uint8_t> reply) {
  if (reply.size() < kTunnelHeadSize) return {};
  // The sum is 64-bit because a count near 2^32 plus 8 would wrap to a small number in 32 bits.
  const uint64_t announced = kTunnelHeadSize + uint64_t{sys::LoadLE32(&reply[kCountAt])};
  return reply.first(static_cast<size_t>(std::min<uint64_t>(announced, reply.size())));
}

// The body length of the frame at byte 8, when its head was received.
std::optional<size_t> FrameBodyLength(std::span<const uint8_t> reply) {
  if (reply.size() < kReplyFrameAt + kFrameHeadSize || reply[kReplyFrameAt] != kFrameStart) {
    return std::nullopt;
  }
  return sys::LoadBE16(&reply[kReplyFrameAt + 1]);
}

bool CrcMatches(std::span<const uint8_t> framed, std::span<const uint8_t> crc) {
  // The size is tested first because LoadBE16 reads two bytes.
  return crc.size() == kFrameCrcSize && EncoderCrc16(framed) == sys::LoadBE16(crc.data());
}

}  // namespace

uint16_t EncoderCrc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (const uint8_t byte : bytes) {
    crc = static_cast<uint16_t>(crc ^ (uint16_t{byte} << 8));
    for (int bit = 0; bit < 8; ++bit) {
      // Bit 15 has to be read before the shift drops it; it decides whether the polynomial is
      // applied.
      const bool carry = (crc & 0x8000) != 0;
      crc = static_cast<uint16_t>(crc << 1);
      if (carry) crc = static_cast<uint16_t>(crc ^ kCrcPolynomial);
    }
  }
  return crc;
}

std::vector<uint8_t> EncoderFrame(std::span<const uint8_t> body) {
  std::vector<uint8_t> frame(kFrameHeadSize + body.size() + kFrameCrcSize);
  frame[0] = kFrameStart;
  // The length field has 16 bits, so a body may be at most 65535 bytes.
  sys::StoreBE16(&frame[1], static_cast<uint16_t>(body.size()));
  std::copy(body.begin(), body.end(), frame.begin() + kFrameHeadSize);
  const size_t framed = kFrameHeadSize + body.size();
  sys::StoreBE16(&frame[framed], EncoderCrc16(std::span(frame).first(framed)));
  return frame;
}

std::vector<uint8_t> EncoderCommandFrame(char tens, char units,
                                         std::span<const uint8_t> parameters) {
  std::vector<uint8_t> body = {kCommandLetter, static_cast<uint8_t>(tens),
                               static_cast<uint8_t>(units)};
  body.insert(body.end(), parameters.begin(), parameters.end());
  return EncoderFrame(body);
}

bool IsEncoderAckReply(std::span<const uint8_t> reply) {
  return reply.size() == kAckReplySize && reply[kCountAt] == 1 &&
         reply[kTunnelHeadSize] == kEncoderAck;
}

bool HasPositiveStatus(std::span<const uint8_t> reply) {
  // 16 bytes reach just past the second status digit at byte 15, so this one size test covers the
  // indexes used below.
  return reply.size() >= kReplyDataAt && reply[kReplyFrameAt] == kFrameStart &&
         IsPositiveLetter(reply[kReplyLetterAt]) && reply[kReplyDigitsAt] == '0' &&
         reply[kReplyDigitsAt + 1] == '0';
}

bool IsPlainPositiveReply(std::span<const uint8_t> reply) {
  return reply.size() == kPlainReplySize && HasPositiveStatus(reply);
}

bool HasIntactFrame(std::span<const uint8_t> reply) {
  const auto bytes = AnnouncedBytes(reply);
  const auto body = FrameBodyLength(bytes);
  if (!body) return false;
  const size_t framed = kFrameHeadSize + *body;
  // A body of 10 bytes gives framed = 13, so the reply must hold 8 + 13 + 2 = 23 bytes.
  if (kReplyFrameAt + framed + kFrameCrcSize > bytes.size()) return false;
  return CrcMatches(bytes.subspan(kReplyFrameAt, framed),
                    bytes.subspan(kReplyFrameAt + framed, kFrameCrcSize));
}

// The CRC is read from the last two announced bytes, whereas HasIntactFrame takes the two right
// behind the body. The returned data points into reply, which must outlive it.
TrackReply ReadTrackReply(std::span<const uint8_t> reply) {
  TrackReply out;
  const auto bytes = AnnouncedBytes(reply);
  if (bytes.size() < kReplyDataAt || bytes[kReplyFrameAt] != kFrameStart) return out;
  const uint8_t letter = bytes[kReplyLetterAt];
  const uint8_t tens = bytes[kReplyDigitsAt], units = bytes[kReplyDigitsAt + 1];
  if (letter == 'N') {
    out.kind = TrackReply::Kind::Negative;
    // Signed arithmetic on the ASCII digits: "24" gives 2 * 10 + 4 = 24.
    out.error = (int32_t{tens} - '0') * 10 + (int32_t{units} - '0');
    return out;
  }
  if (!IsPositiveLetter(letter) || tens != '0' || units != '0') return out;
  // This always holds a value: the size and start byte tested above are the conditions
  // FrameBodyLength needs.
  const size_t body = *FrameBodyLength(bytes);
  const size_t framed = kFrameHeadSize + body;
  // A body shorter than the 5 status bytes would make the subtraction for the data length wrap.
  if (body < kReplyStatusSize || kReplyFrameAt + framed + kFrameCrcSize > bytes.size()) return out;
  // The CRC closes what was received.
  if (!CrcMatches(bytes.subspan(kReplyFrameAt, framed), bytes.last(kFrameCrcSize))) return out;
  out.kind = TrackReply::Kind::Data;
  out.data = bytes.subspan(kReplyDataAt, body - kReplyStatusSize);
  return out;
}

}  // namespace qvk::encoding
