#pragma once
// The card printer's card packets: an 8-byte head, then the payload.
//
//   1C AA CMD 00 | length (32-bit little-endian) | payload     card commands
//   1B LETTER P 00 | length | payload                           load ("P"), eject ("E")
//
// 1C AA: 8C card state, 80 card move, 82 card stop, A4 bytes to the encoder,
// A3 bytes from the encoder. CommandTemplateBlock holds every packet the
// card-encoding tool sends, ready made, as each session starts with it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qvk::encoding {

inline constexpr uint8_t kCardLead = 0x1C;   // FS
inline constexpr uint8_t kEscapeLead = 0x1B; // ESC
inline constexpr uint8_t kCardClass = 0xAA;
inline constexpr uint8_t kCardStateCommand = 0x8C;
inline constexpr uint8_t kCardMoveCommand = 0x80;
inline constexpr uint8_t kCardStopCommand = 0x82;
inline constexpr uint8_t kEncoderWriteCommand = 0xA4;
inline constexpr uint8_t kEncoderReadCommand = 0xA3;
inline constexpr uint8_t kLoadCardLetter = 'P';
inline constexpr uint8_t kEjectLetter = 'E';
inline constexpr size_t kCardPacketHeadSize = 8;
inline constexpr size_t kCardPacketLengthAt = 4;
// The encoder-write payload's limit.
inline constexpr size_t kMaxTunnelPayload = 260;
// The card-state byte lies this far behind the 1C of the state reply.
inline constexpr size_t kCardStateOffset = 28;
// A card move's and a card stop's payload: a 14-byte name, target, phase.
inline constexpr size_t kMoveNameSize = 14;
inline constexpr size_t kMovePayloadSize = 16;
inline constexpr size_t kMoveTargetAt = kCardPacketHeadSize + kMoveNameSize;  // 22
inline constexpr size_t kMovePhaseAt = kMoveTargetAt + 1;                     // 23
inline constexpr uint8_t kMoveToReadWrite = 3;
inline constexpr uint8_t kMoveEncodingPass = 4;
// The encoder bytes a read asks for: a reply, or one acknowledgement.
inline constexpr uint32_t kEncoderReadCount = 384;
inline constexpr uint32_t kAckReadCount = 1;

// The head of a card packet.
struct CardPacketHead {
  uint8_t lead;
  uint8_t letter;    // 0xAA after 1C; the command letter after 1B
  uint8_t command;   // after 1C AA; a parameter after 1B
  uint8_t zero;
  uint8_t length[4];  // payload length, little-endian
};
static_assert(sizeof(CardPacketHead) == kCardPacketHeadSize);
static_assert(offsetof(CardPacketHead, length) == kCardPacketLengthAt);

// A card packet: its head with the payload's length, then the payload.
std::vector<uint8_t> CardPacket(uint8_t lead, uint8_t letter, uint8_t command,
                                std::span<const uint8_t> payload);
// The tunnel packets: encoder bytes out (A4), and the request for the
// encoder's next `count` bytes (A3).
std::vector<uint8_t> EncoderWritePacket(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncoderReadPacket(uint32_t count);

// The printer's card-position byte in the bytes of a card-state reply: the
// first 1C AA 8C found, its byte 28; nullopt when there is none or the
// bytes end before the state byte.
std::optional<uint8_t> FindCardState(std::span<const uint8_t> reply);

// The ready-made packets and frames of a session (bytes not listed are 0).
struct CommandTemplateBlock {
  uint8_t tunnelHead[4];      // 1C AA 00 00: byte 2 becomes A4 or A3
  uint8_t readFrame[8];       // C60
  uint8_t trackReadFrame[8];  // C6 and the track digit, then the CRC
  uint8_t writeModeFrame[7];  // C70 and the mode digit, then the CRC
  uint8_t readCount[4];       // 384, little-endian
  uint8_t clearFrame[8];      // C66
  uint8_t cardStateQuery[16];
  uint8_t loadCard[16];       // byte 2 becomes 1 in the copy sent
  uint8_t loadCardReply[8];   // the beginning of a load taken
  uint8_t cardMove[24];       // target at 22, phase at 23
  uint8_t cardMoveReply[8];   // the beginning of a move (or first stop) accepted
  uint8_t cardStop[24];       // phase at 23
  uint8_t eject[16];
  uint8_t unused;
};
static_assert(sizeof(CommandTemplateBlock) == 152);
static_assert(offsetof(CommandTemplateBlock, tunnelHead) == 0);
static_assert(offsetof(CommandTemplateBlock, readFrame) == 4);
static_assert(offsetof(CommandTemplateBlock, trackReadFrame) == 12);
static_assert(offsetof(CommandTemplateBlock, writeModeFrame) == 20);
static_assert(offsetof(CommandTemplateBlock, readCount) == 27);
static_assert(offsetof(CommandTemplateBlock, clearFrame) == 31);
static_assert(offsetof(CommandTemplateBlock, cardStateQuery) == 39);
static_assert(offsetof(CommandTemplateBlock, loadCard) == 55);
static_assert(offsetof(CommandTemplateBlock, loadCardReply) == 71);
static_assert(offsetof(CommandTemplateBlock, cardMove) == 79);
static_assert(offsetof(CommandTemplateBlock, cardMoveReply) == 103);
static_assert(offsetof(CommandTemplateBlock, cardStop) == 111);
static_assert(offsetof(CommandTemplateBlock, eject) == 135);
static_assert(offsetof(CommandTemplateBlock, unused) == 151);

CommandTemplateBlock MakeCommandTemplateBlock();

}  // namespace qvk::encoding
