#pragma once
// The printer's command frame. Every command and data block sent to the
// printer in a print stream or a maintenance exchange is one frame:
//
//   0  magic FE DC BA 98          12  payload length (u32)
//   4  command code (4 bytes)     16  header sum (u16) of bytes 0..15
//   8  tag bytes 8..11            18  payload sum (u16)
//      (byte 8: sequence,         20  payload
//       byte 10: frame flag)
//
// Multi-byte numbers are little-endian. The builders are pure apart from the
// process-wide sequence counter; they do no I/O.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qvk::printerport {

using CommandCode = std::array<uint8_t, 4>;

inline constexpr uint32_t kPacketHeaderSize = 20;
inline constexpr CommandCode kPacketMagic = {0xFE, 0xDC, 0xBA, 0x98};

// Byte offsets inside a frame.
inline constexpr size_t kPacketCodeOffset = 4;
inline constexpr size_t kPacketSequenceOffset = 8;
inline constexpr size_t kPacketFrameFlagOffset = 10;
inline constexpr size_t kPacketLengthOffset = 12;
inline constexpr size_t kPacketHeaderSumOffset = 16;
inline constexpr size_t kPacketPayloadSumOffset = 18;

// The printer's command vocabulary. 0..8: the ESC family of the print stream;
// 9..51: the FS family (1C, group, sub-group, item), group 01/02 reading and
// group 03 writing the printer's settings groups. 50 and 51 are the same code.
inline constexpr int32_t kCommandCodeCount = 52;
inline constexpr std::array<CommandCode, kCommandCodeCount> CommandCodeTable = {{
    {0x1B, 0x01, 0x00, 0x00}, {0x1B, 0x02, 0x00, 0x00}, {0x1B, 0x05, 0x00, 0x00},
    {0x1B, 0x07, 0x00, 0x00}, {0x1B, 0x06, 0x00, 0x00}, {0x1B, 0x08, 0x00, 0x00},
    {0x1B, 0x0A, 0x00, 0x00}, {0x1B, 0x0B, 0x00, 0x00}, {0x1B, 0x0D, 0x00, 0x00},
    {0x1C, 0x01, 0x01, 0x00}, {0x1C, 0x01, 0x02, 0x00}, {0x1C, 0x02, 0x01, 0x00},
    {0x1C, 0x02, 0x01, 0x01}, {0x1C, 0x02, 0x01, 0x02}, {0x1C, 0x02, 0x02, 0x00},
    {0x1C, 0x02, 0x02, 0x01}, {0x1C, 0x02, 0x02, 0x02}, {0x1C, 0x02, 0x02, 0x03},
    {0x1C, 0x02, 0x02, 0x04}, {0x1C, 0x02, 0x03, 0x00}, {0x1C, 0x02, 0x04, 0x00},
    {0x1C, 0x02, 0x05, 0x00}, {0x1C, 0x02, 0x05, 0x01}, {0x1C, 0x02, 0x06, 0x00},
    {0x1C, 0x02, 0x07, 0x01}, {0x1C, 0x02, 0x07, 0x02}, {0x1C, 0x02, 0x07, 0x03},
    {0x1C, 0x02, 0x07, 0x04}, {0x1C, 0x02, 0x07, 0x05}, {0x1C, 0x02, 0x08, 0x00},
    {0x1C, 0x02, 0x08, 0x01}, {0x1C, 0x02, 0x09, 0x00}, {0x1C, 0x03, 0x02, 0x00},
    {0x1C, 0x03, 0x02, 0x01}, {0x1C, 0x03, 0x02, 0x02}, {0x1C, 0x03, 0x02, 0x03},
    {0x1C, 0x03, 0x02, 0x04}, {0x1C, 0x03, 0x03, 0x00}, {0x1C, 0x03, 0x04, 0x00},
    {0x1C, 0x03, 0x05, 0x00}, {0x1C, 0x03, 0x05, 0x01}, {0x1C, 0x03, 0x06, 0x00},
    {0x1C, 0x03, 0x07, 0x01}, {0x1C, 0x03, 0x07, 0x02}, {0x1C, 0x03, 0x07, 0x03},
    {0x1C, 0x03, 0x07, 0x04}, {0x1C, 0x03, 0x07, 0x05}, {0x1C, 0x03, 0x08, 0x00},
    {0x1C, 0x03, 0x0E, 0x00}, {0x1C, 0x03, 0x0E, 0x01}, {0x1C, 0x03, 0x10, 0x00},
    {0x1C, 0x03, 0x10, 0x00},
}};

// A settings group of the printer is one bit of a 64-bit group mask.
struct GroupMapRow {
  uint8_t bit;    // the group is the mask value 1 << bit
  uint8_t index;  // into CommandCodeTable
};

// Searched in this order by BuildFlagPacket.
inline constexpr std::array<GroupMapRow, 22> GroupReadMap = {{
    {0, 9},   {3, 11},  {4, 12},  {18, 13}, {1, 14},  {2, 15},  {19, 16}, {32, 17},
    {33, 18}, {5, 19},  {6, 20},  {12, 21}, {13, 22}, {8, 23},  {9, 24},  {10, 25},
    {11, 26}, {29, 27}, {35, 28}, {7, 29},  {34, 30}, {37, 10},
}};

// A write of group 29 uses 1C 03 07 04, the write form of its read code; the
// code 1C 03 07 05 belongs to group 35.
inline constexpr std::array<GroupMapRow, 18> GroupWriteMap = {{
    {1, 32},
    {2, 33},
    {19, 34},
    {32, 35},
    {33, 36},
    {5, 37},
    {6, 38},
    {12, 39},
    {13, 40},
    {8, 41},
    {9, 42},
    {10, 43},
    {11, 44},
    {29, 45},
    {35, 46},
    {7, 48},
    {34, 49},
    {24, 0},
}};

// The mode argument of BuildFlagPacket and MakeCommandCode.
inline constexpr int32_t kGroupRead = 0;
inline constexpr int32_t kGroupWrite = 1;

// Unsigned 16-bit sum, wrapping, of all bytes, added to start.
uint16_t ByteSum16(std::span<const uint8_t> data, uint16_t start);

// The process-wide 8-bit frame counter: starts at 0, wraps from 255 to 0.
class PacketSequence {
 public:
  // The value for one frame; reading and advancing are one atomic step.
  static uint8_t Take();
  static uint8_t Current();
};

// Owns a buffer that a builder allocated for an empty caller pointer.
using PacketBuffer = std::unique_ptr<uint8_t[]>;

// Frames payload under CommandCodeTable[index] with frame flag 1 and the
// bytes of tag (zero-terminated, at most 4 used, may be null) at 8..11.
// buffer: the caller's buffer, or an empty pointer that receives a new
// zero-filled buffer of exactly the frame's size (release it with delete[] or
// a PacketBuffer). capacity 0: no size check, the caller guarantees room.
// needed receives the frame size once the index is known good. Returns the
// frame size; 0 for an index outside the table, or when capacity is too small
// (nothing is written then);
// -1 when buffer is null, payload is null with a non-zero length, or the frame
// size does not fit 32 bits.
int32_t BuildCommandPacket(const uint8_t* payload, uint32_t payloadLength, uint8_t** buffer,
                           uint32_t capacity, uint32_t* needed, int32_t index, const char* tag);

// The 20-byte header that BuildCommandPacket puts before payload (frame flag
// 1, no tag), for callers that place a large payload themselves. index must
// lie inside the table.
std::array<uint8_t, kPacketHeaderSize> CommandPacketHeader(int32_t index,
                                                           std::span<const uint8_t> payload);

// Frames the read (mode kGroupRead, never a payload) or the write (mode
// kGroupWrite, payload required) of the single group bit groupMask, with the
// next PacketSequence value in byte 8. Returns as BuildCommandPacket; -1 also
// for a write without payload, 0 for another mode or a mask that no row of the
// mode's map names. The counter advances only when a frame is attempted.
int32_t BuildFlagPacket(const uint8_t* payload, uint32_t payloadLength, uint8_t** buffer,
                        uint32_t capacity, uint32_t* needed, uint64_t groupMask, int32_t mode);

// The settings-block code of the low group bits 0 and 2..19 (1C, group,
// sub-group, item); mode kGroupWrite gives group 03 for bits 7..19. Any other
// mask gives 1C 00 00 00.
CommandCode MakeCommandCode(uint64_t groupMask, int32_t mode);

// A frame with code, the next PacketSequence value in byte 8, bytes 9..11 zero
// and the payload (null with length 0 for none). Empty when payload is null
// with a non-zero length or the frame would not fit 32 bits.
std::vector<uint8_t> BuildBlockPacket(const CommandCode& code, const uint8_t* payload,
                                      uint32_t payloadLength);

// The frame of code and payload with tag_bytes at bytes 8..11, for requests
// whose tag bytes are fixed (no counter). Empty when the frame would not fit
// 32 bits.
std::vector<uint8_t> FrameCommandPacket(const CommandCode& code,
                                        const std::array<uint8_t, 4>& tag_bytes,
                                        std::span<const uint8_t> payload);

}  // namespace qvk::printerport
