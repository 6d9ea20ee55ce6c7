#pragma once
// The magnetic-stripe encoder's frames, as the card-encoding tool and the
// encoder exchange them through the printer's tunnel packets (A4 to the
// encoder, A3 for its bytes):
//
//   F2 | L (16-bit big-endian) | body (L bytes) | CRC-16/XMODEM of all before (big-endian)
//
// A command body is "C", two digits and the parameters; a reply body is a
// status letter, two bytes nobody looks at, two status digits and data. A
// one-byte acknowledgement (06) goes each way between a frame and its reply.
//
// The readers below take a reply as the tunnel delivered it: the 8-byte
// read header (its 32-bit count at byte 4 says how many encoder bytes
// follow), then the encoder's bytes from byte 8. Every length a reply
// states is checked against the bytes received before anything is copied.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qvk::encoding {

inline constexpr uint8_t kFrameStart = 0xF2;
inline constexpr uint8_t kEncoderAck = 0x06;
inline constexpr uint8_t kCommandLetter = 'C';
// Start byte and length before the body; the CRC after it.
inline constexpr size_t kFrameHeadSize = 3;
inline constexpr size_t kFrameCrcSize = 2;
// A reply body's status letter, the two bytes not examined, two status digits.
inline constexpr size_t kReplyStatusSize = 5;
// The tunnel's read header in front of the encoder's bytes.
inline constexpr size_t kTunnelHeadSize = 8;
// Where a reply frame's fields lie in a tunnel read reply.
inline constexpr size_t kReplyFrameAt = kTunnelHeadSize;
inline constexpr size_t kReplyLetterAt = kReplyFrameAt + kFrameHeadSize;
inline constexpr size_t kReplyDigitsAt = kReplyLetterAt + 3;
inline constexpr size_t kReplyDataAt = kReplyLetterAt + kReplyStatusSize;
// A positive reply without data: header, frame head, status, CRC.
inline constexpr size_t kPlainReplySize = kTunnelHeadSize + kFrameHeadSize + kReplyStatusSize +
                                          kFrameCrcSize;
static_assert(kPlainReplySize == 18);
// The encoder's acknowledgement as the tunnel delivers it.
inline constexpr size_t kAckReplySize = kTunnelHeadSize + 1;
// A track holds at most this many bytes.
inline constexpr size_t kTrackCapacity = 128;

// CRC-16/XMODEM: polynomial 0x1021, start 0, most significant bit first,
// no reflection, no final XOR.
uint16_t EncoderCrc16(std::span<const uint8_t> bytes);

// A whole frame around a body: start byte, length, body, CRC.
std::vector<uint8_t> EncoderFrame(std::span<const uint8_t> body);
// A command frame: "C", the two digits of the command, its parameters.
std::vector<uint8_t> EncoderCommandFrame(char tens, char units,
                                         std::span<const uint8_t> parameters = {});

// ---- Readers of tunnel read replies ----

// The 9-byte reply carrying the encoder's acknowledgement (count 1, byte 06).
bool IsEncoderAckReply(std::span<const uint8_t> reply);
// Exactly a positive reply without data (18 bytes, "P" or "p", "00").
bool IsPlainPositiveReply(std::span<const uint8_t> reply);
// A frame starts at byte 8 whose status is positive ("P"/"p" and "00").
bool HasPositiveStatus(std::span<const uint8_t> reply);
// A frame starts at byte 8, lies whole within the reply and its CRC holds.
bool HasIntactFrame(std::span<const uint8_t> reply);

// What a track-read reply says.
struct TrackReply {
  enum class Kind {
    Data,      // a positive frame whose CRC holds: `data` are the track's bytes
    Negative,  // status letter "N": `error` is its two digits as a number
    Other,     // anything else: too short, no frame, a cut frame, a bad CRC
  } kind = Kind::Other;
  std::span<const uint8_t> data;  // inside the reply
  int32_t error = 0;
};
TrackReply ReadTrackReply(std::span<const uint8_t> reply);

}  // namespace qvk::encoding
