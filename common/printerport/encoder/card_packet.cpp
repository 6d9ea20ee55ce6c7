/*
 * Builds the byte packets for the card printer and picks the state byte out of its reply.
 * CardPacket alone lays out the head; the tunnel packets and the ready-made block go through it,
 * so a change to the head belongs there. The block also holds encoder frames, which are not card
 * packets and have no such head.
 */
#include "common/printerport/encoder/card_packet.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/printerport/encoder/encoder_frame.h"
#include "platform/system/byte_order.h"

namespace qvk::encoding {
namespace {

constexpr std::string_view kFindCardName = "RFID Find Card";
constexpr std::string_view kFindStopName = "RFID Find Stop";
// The target and phase offsets, 22 and 23, are derived from a 14-byte name, so a name of another
// length would shift both bytes.
static_assert(kFindCardName.size() == kMoveNameSize && kFindStopName.size() == kMoveNameSize);
// The load and eject packets and the card-state query carry 8 zero bytes.
constexpr size_t kPlainPayloadSize = 8;

// Copies no more than the field holds and leaves the rest of it untouched, so a short source
// relies on the field having been zeroed before.
template <size_t N>
void Put(uint8_t (&field)[N], std::span<const uint8_t> bytes) {
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), field);
}

std::vector<uint8_t> MovePayload(std::string_view name, uint8_t target) {
  std::vector<uint8_t> payload(name.begin(), name.end());
  payload.push_back(target);
  payload.push_back(0);  // phase
  return payload;
}

}  // namespace

std::vector<uint8_t> CardPacket(uint8_t lead, uint8_t letter, uint8_t command,
                                std::span<const uint8_t> payload) {
  // Zero filling supplies byte 3 of the head, which is not set below.
  std::vector<uint8_t> packet(kCardPacketHeadSize + payload.size(), 0);
  packet[0] = lead;
  packet[1] = letter;
  packet[2] = command;
  sys::StoreLE32(&packet[kCardPacketLengthAt], static_cast<uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), packet.begin() + kCardPacketHeadSize);
  return packet;
}

std::vector<uint8_t> EncoderWritePacket(std::span<const uint8_t> bytes) {
  return CardPacket(kCardLead, kCardClass, kEncoderWriteCommand, bytes);
}

// The count is itself the payload, so the length field says 4. For 384 the packet is 1C AA A3 00,
// 04 00 00 00, 80 01 00 00.
std::vector<uint8_t> EncoderReadPacket(uint32_t count) {
  uint8_t payload[4];
  sys::StoreLE32(payload, count);
  return CardPacket(kCardLead, kCardClass, kEncoderReadCommand, payload);
}

std::optional<uint8_t> FindCardState(std::span<const uint8_t> reply) {
  constexpr uint8_t kStateHead[] = {kCardLead, kCardClass, kCardStateCommand};
  // Searching, rather than looking only at the start, finds the reply behind other bytes that were
  // read before it.
  const auto found = std::search(reply.begin(), reply.end(), std::begin(kStateHead),
                                 std::end(kStateHead));
  if (found == reply.end()) return std::nullopt;
  const size_t at = static_cast<size_t>(found - reply.begin());
  // The state byte needs 29 bytes counted from the 1C. With the head at index 5, a reply of 33
  // bytes leaves 28 and gives nothing, while 34 bytes give the one at index 33.
  if (reply.size() - at <= kCardStateOffset) return std::nullopt;
  return reply[at + kCardStateOffset];
}

CommandTemplateBlock MakeCommandTemplateBlock() {
  CommandTemplateBlock block;
  // Put writes only the bytes it is given, so this zeroes the remaining ones and the unused last
  // byte.
  std::memset(&block, 0, sizeof block);
  const uint8_t tunnel_head[] = {kCardLead, kCardClass, 0, 0};
  Put(block.tunnelHead, tunnel_head);
  Put(block.readFrame, EncoderCommandFrame('6', '0'));
  // The track digit's place, index 5, stays zero here, since the digit differs from track to
  // track.
  const uint8_t track_read[] = {kFrameStart, 0, 3, kCommandLetter, '6'};
  Put(block.trackReadFrame, track_read);
  const uint8_t write_mode[] = {kFrameStart, 0, 4, kCommandLetter, '7', '0'};
  Put(block.writeModeFrame, write_mode);
  sys::StoreLE32(block.readCount, kEncoderReadCount);
  Put(block.clearFrame, EncoderCommandFrame('6', '6'));
  const std::vector<uint8_t> zeros(kPlainPayloadSize, 0);
  // An 8-byte head and 8 zero bytes fill the 16-byte field exactly; the move and stop packets fill
  // their 24 with 8, 14 and 2.
  Put(block.cardStateQuery, CardPacket(kCardLead, kCardClass, kCardStateCommand, zeros));
  Put(block.loadCard, CardPacket(kEscapeLead, kLoadCardLetter, 0, zeros));
  // An empty payload leaves just the head with length 0, which is the 8 bytes the reply fields
  // hold.
  Put(block.loadCardReply, CardPacket(kEscapeLead, kLoadCardLetter, 0, {}));
  Put(block.cardMove, CardPacket(kCardLead, kCardClass, kCardMoveCommand,
                                 MovePayload(kFindCardName, kMoveToReadWrite)));
  Put(block.cardMoveReply, CardPacket(kCardLead, kCardClass, kCardMoveCommand, {}));
  Put(block.cardStop,
      CardPacket(kCardLead, kCardClass, kCardStopCommand, MovePayload(kFindStopName, 0)));
  Put(block.eject, CardPacket(kEscapeLead, kEjectLetter, 0, zeros));
  return block;
}

}  // namespace qvk::encoding
