/*
 * Builds the printer's command frames, with MakeHeader as the single place that lays out a header
 * and its sums. The builders with a buffer argument go through BuildIndexedFrame and PlaceFrame,
 * which write to the caller's memory or allocate it; the vector builders end in
 * FrameCommandPacket. BuildFlagPacket and BuildBlockPacket draw their sequence byte from one
 * process-wide atomic counter, after their arguments are checked, so a rejected request uses no
 * number.
 */
#include "common/printerport/packets/command_packet.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <optional>

#include "platform/system/byte_order.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvk::printerport {
namespace {

using Header = std::array<uint8_t, kPacketHeaderSize>;
using TagBytes = std::array<uint8_t, 4>;

// Bytes 8..11 before a tag is copied in: only the frame flag is set.
constexpr TagBytes kFlaggedTag = {0, 0, 1, 0};

// The builders report the frame size as a signed 32-bit number.
constexpr uint64_t kMaxPayloadLength =
    static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - kPacketHeaderSize;

std::atomic<uint8_t> g_packetSequence{0};

// The parameter is 64-bit so that a size_t length is compared before anything narrows it. The
// limit is 2147483647 - 20 = 2147483627 bytes.
bool FitsFrame(uint64_t payloadLength) { return payloadLength <= kMaxPayloadLength; }

Header MakeHeader(const CommandCode& code, const TagBytes& tag, std::span<const uint8_t> payload) {
  Header header{};
  std::copy(kPacketMagic.begin(), kPacketMagic.end(), header.begin());
  std::copy(code.begin(), code.end(), header.begin() + kPacketCodeOffset);
  std::copy(tag.begin(), tag.end(), header.begin() + kPacketSequenceOffset);
  sys::StoreLE32(header.data() + kPacketLengthOffset, static_cast<uint32_t>(payload.size()));
  // This sum covers bytes 0..15, so magic, code, tag and length must already be in place. The
  // payload sum at byte 18 lies outside it.
  sys::StoreLE16(header.data() + kPacketHeaderSumOffset,
                 ByteSum16(std::span(header).first(kPacketHeaderSumOffset), 0));
  sys::StoreLE16(header.data() + kPacketPayloadSumOffset, ByteSum16(payload, 0));
  return header;
}

// The text overwrites the default tag from byte 8 on: "AB" gives 41 42 01 00 and keeps the frame
// flag, "ABC" gives 41 42 43 00 and replaces it. Null or empty text leaves 00 00 01 00.
TagBytes TagFromText(const char* tag) {
  TagBytes bytes = kFlaggedTag;
  for (size_t i = 0; tag != nullptr && i < bytes.size() && tag[i] != '\0'; ++i) {
    bytes[i] = static_cast<uint8_t>(tag[i]);
  }
  return bytes;
}

// Writes the frame to the caller's buffer, or to a new one when the caller's
// pointer is empty.
int32_t PlaceFrame(const Header& header, std::span<const uint8_t> payload, uint8_t** buffer,
                   uint32_t capacity, uint32_t* needed) {
  const auto total = static_cast<uint32_t>(kPacketHeaderSize + payload.size());
  // Set before the capacity check, so a caller whose buffer is too small still learns the size to
  // provide.
  if (needed != nullptr) *needed = total;
  // This also applies when the buffer is still to be allocated: a non-zero capacity below the
  // frame size returns 0 without allocating.
  if (capacity != 0 && capacity < total) return 0;
  uint8_t* out = *buffer;
  if (out == nullptr) {
    out = new (std::nothrow) uint8_t[total]();
    if (out == nullptr) return -1;
    *buffer = out;
  }
  std::copy(header.begin(), header.end(), out);
  std::copy(payload.begin(), payload.end(), out + kPacketHeaderSize);
  return static_cast<int32_t>(total);
}

int32_t BuildIndexedFrame(const uint8_t* payload, uint32_t payloadLength, uint8_t** buffer,
                          uint32_t capacity, uint32_t* needed, int32_t index, const TagBytes& tag) {
  if (buffer == nullptr) return -1;
  // The index is tested before the payload, so a bad index returns 0 even when the payload
  // arguments are wrong too.
  if (index < 0 || index >= kCommandCodeCount) return 0;
  if ((payload == nullptr && payloadLength != 0) || !FitsFrame(payloadLength)) return -1;
  const std::span<const uint8_t> body(payload, payloadLength);
  return PlaceFrame(MakeHeader(CommandCodeTable[index], tag, body), body, buffer, capacity, needed);
}

// The mask must equal exactly one row's bit; zero or a mask with two bits set finds nothing. The
// 64-bit one is needed because the maps hold bits above 31.
std::optional<int32_t> FindGroupIndex(std::span<const GroupMapRow> map, uint64_t groupMask) {
  for (const GroupMapRow& row : map) {
    if (groupMask == (uint64_t{1} << row.bit)) return row.index;
  }
  return std::nullopt;
}

struct GroupCodeRow {
  uint8_t bit;
  CommandCode code;  // the read form
};

// These bit numbers are not those of GroupReadMap: bit 3 is 1C 01 05 00 here, but index 11 there,
// which is 1C 02 01 00. The two tables can't stand in for each other.
constexpr std::array<GroupCodeRow, 19> kGroupCodes = {{
    {0, {0x1C, 0x01, 0x01, 0x00}},  {2, {0x1C, 0x01, 0x04, 0x00}},  {3, {0x1C, 0x01, 0x05, 0x00}},
    {4, {0x1C, 0x01, 0x06, 0x00}},  {5, {0x1C, 0x01, 0x07, 0x00}},  {6, {0x1C, 0x01, 0x08, 0x00}},
    {7, {0x1C, 0x02, 0x01, 0x00}},  {8, {0x1C, 0x02, 0x02, 0x00}},  {9, {0x1C, 0x02, 0x03, 0x00}},
    {10, {0x1C, 0x02, 0x04, 0x00}}, {11, {0x1C, 0x02, 0x05, 0x00}}, {12, {0x1C, 0x02, 0x06, 0x00}},
    {13, {0x1C, 0x02, 0x07, 0x00}}, {14, {0x1C, 0x02, 0x09, 0x00}}, {15, {0x1C, 0x02, 0x0A, 0x00}},
    {16, {0x1C, 0x02, 0x08, 0x01}}, {17, {0x1C, 0x02, 0x08, 0x02}}, {18, {0x1C, 0x02, 0x08, 0x03}},
    {19, {0x1C, 0x02, 0x08, 0x04}},
}};

// Read-only groups (group byte 01) keep their code in a write.
constexpr uint8_t kReadGroup = 0x02;
constexpr uint8_t kWriteGroup = 0x03;

}  // namespace

// The sum modulo 65536 is the low 16 bits of the full sum, so the bytes are
// added in 64-bit lanes (a raw panel block is megabytes long).
uint16_t ByteSum16(std::span<const uint8_t> data, uint16_t start) {
  uint64_t sum = start;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Four sums side by side, 64 bytes a step: one sum alone waits on its own
  // additions (a panel block's payload is hundreds of kilobytes).
  __m128i lanes[4] = {zero, zero, zero, zero};
  const auto* at = data.data();
  // The three loops share i: 100 bytes are taken as one step of 64, two of 16 and four single
  // bytes. Without SSE2 the last loop does the whole sum.
  for (; i + 64 <= data.size(); i += 64) {
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i + 16 * k));
      // The sum of absolute differences against zero adds up 8 bytes in each 64-bit half, at most
      // 8 * 255 = 2040 a step, so a lane doesn't overflow for lengths that fit in memory.
      lanes[k] = _mm_add_epi64(lanes[k], _mm_sad_epu8(bytes, zero));
    }
  }
  for (; i + 16 <= data.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    lanes[0] = _mm_add_epi64(lanes[0], _mm_sad_epu8(bytes, zero));
  }
  const __m128i all =
      _mm_add_epi64(_mm_add_epi64(lanes[0], lanes[1]), _mm_add_epi64(lanes[2], lanes[3]));
  // The low half is read directly; the high half has to be moved down first.
  sum += static_cast<uint64_t>(_mm_cvtsi128_si64(all)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(all, all)));
#endif
  for (; i < data.size(); ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

// fetch_add returns the value before the increment, so concurrent callers get different numbers
// until the 8 bits wrap. Relaxed order is enough because the counter guards no other data.
uint8_t PacketSequence::Take() { return g_packetSequence.fetch_add(1, std::memory_order_relaxed); }

// Only a snapshot of the next number; another thread may take it before the caller does.
uint8_t PacketSequence::Current() { return g_packetSequence.load(std::memory_order_relaxed); }

int32_t BuildCommandPacket(const uint8_t* payload, uint32_t payloadLength, uint8_t** buffer,
                           uint32_t capacity, uint32_t* needed, int32_t index, const char* tag) {
  return BuildIndexedFrame(payload, payloadLength, buffer, capacity, needed, index,
                           TagFromText(tag));
}

std::array<uint8_t, kPacketHeaderSize> CommandPacketHeader(int32_t index,
                                                           std::span<const uint8_t> payload) {
  // at() throws std::out_of_range for a bad index; a negative one becomes a huge size_t and is
  // caught the same way.
  return MakeHeader(CommandCodeTable.at(static_cast<size_t>(index)), kFlaggedTag, payload);
}

int32_t BuildFlagPacket(const uint8_t* payload, uint32_t payloadLength, uint8_t** buffer,
                        uint32_t capacity, uint32_t* needed, uint64_t groupMask, int32_t mode) {
  if (buffer == nullptr) return -1;
  // Tested before the mask is looked up, so a write without payload returns -1 even for an unknown
  // group.
  if (mode == kGroupWrite && (payload == nullptr || payloadLength == 0)) return -1;
  std::optional<int32_t> index;
  if (mode == kGroupRead) index = FindGroupIndex(GroupReadMap, groupMask);
  if (mode == kGroupWrite) index = FindGroupIndex(GroupWriteMap, groupMask);
  // Leaving here, before Take, keeps unknown modes and masks from using up a sequence number.
  if (!index) return 0;
  if (mode == kGroupRead) {
    payload = nullptr;
    payloadLength = 0;
  }
  TagBytes tag = kFlaggedTag;
  // Only byte 8 changes; the frame flag at byte 10 stays set. A frame that then fails for lack of
  // capacity has still used its number.
  tag[0] = PacketSequence::Take();
  return BuildIndexedFrame(payload, payloadLength, buffer, capacity, needed, *index, tag);
}

CommandCode MakeCommandCode(uint64_t groupMask, int32_t mode) {
  for (const GroupCodeRow& row : kGroupCodes) {
    if (groupMask != (uint64_t{1} << row.bit)) continue;
    CommandCode code = row.code;
    // Bit 7 turns from 1C 02 01 00 into 1C 03 01 00 for a write, while bit 3 stays 1C 01 05 00 in
    // both modes.
    if (mode == kGroupWrite && code[1] == kReadGroup) code[1] = kWriteGroup;
    return code;
  }
  return {0x1C, 0x00, 0x00, 0x00};
}

std::vector<uint8_t> BuildBlockPacket(const CommandCode& code, const uint8_t* payload,
                                      uint32_t payloadLength) {
  if ((payload == nullptr && payloadLength != 0) || !FitsFrame(payloadLength)) return {};
  // Unlike the frames tagged from kFlaggedTag, this one has byte 10 at zero.
  const TagBytes tag = {PacketSequence::Take(), 0, 0, 0};
  return FrameCommandPacket(code, tag, std::span(payload, payloadLength));
}

std::vector<uint8_t> FrameCommandPacket(const CommandCode& code,
                                        const std::array<uint8_t, 4>& tag_bytes,
                                        std::span<const uint8_t> payload) {
  // Checked here as well for direct callers, since MakeHeader stores the length in 32 bits.
  if (!FitsFrame(payload.size())) return {};
  const Header header = MakeHeader(code, tag_bytes, payload);
  std::vector<uint8_t> frame(header.begin(), header.end());
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

}  // namespace qvk::printerport
