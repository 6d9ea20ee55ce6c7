#include "tools/printersim/sim/sim_printer.h"

#include <algorithm>

#include "common/printerport/port/net_query_channel.h"
#include "platform/system/byte_order.h"

namespace qvk::printersim {
namespace {

// The few facts of the printer's command packet that its side needs: the
// magic, the code at bytes 4-7, the payload length at 12-15 (little-endian)
// after a 20-byte head. Kept here until the shared packet code is merged.
constexpr uint8_t kPacketMagic[] = {0xFE, 0xDC, 0xBA, 0x98};
constexpr size_t kPacketHead = 20;

bool IsPacket(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 &&
         std::equal(std::begin(kPacketMagic), std::end(kPacketMagic), bytes.begin());
}

uint32_t PayloadLength(std::span<const uint8_t> head) { return sys::LoadLE32(&head[12]); }

uint16_t Sum16(std::span<const uint8_t> bytes) {
  uint16_t sum = 0;
  for (const uint8_t b : bytes) sum = static_cast<uint16_t>(sum + b);
  return sum;
}

std::string CodeHex(std::span<const uint8_t> code) {
  std::string hex = FormatHex(code);
  std::erase(hex, ' ');
  return hex;
}

}  // namespace

size_t SimPrinter::RequestLength(std::span<const uint8_t> pending) {
  if (!IsPacket(pending)) return pending.size();
  if (pending.size() < kPacketHead) return 0;
  const uint64_t total = kPacketHead + uint64_t{PayloadLength(pending)};
  return total <= pending.size() ? static_cast<size_t>(total) : 0;
}

std::optional<bool> SimPrinter::StartsPrintJob(std::span<const uint8_t> head) {
  constexpr uint8_t kCardStart[] = {0xFE, 0xDC, 0xBA, 0x98, 0x1B, 0x02, 0x00, 0x00};
  const size_t n = std::min(head.size(), std::size(kCardStart));
  if (!std::equal(head.begin(), head.begin() + static_cast<ptrdiff_t>(n), kCardStart)) return false;
  if (n < std::size(kCardStart)) return std::nullopt;
  return true;
}

std::optional<std::vector<uint8_t>> SimPrinter::Answer(std::span<const uint8_t> request) {
  if (state_.mode() != ReplyMode::Answer) return std::nullopt;
  if (IsPacket(request) && request.size() >= kPacketHead) {
    std::vector<uint8_t> code(request.begin() + 4, request.begin() + 8);
    const auto payload = request.subspan(kPacketHead);
    if (code[0] == 0x1C && code[1] == 0x03 && !payload.empty()) {
      code[1] = 0x02;  // the block a read of the same group gives
      if (!state_.SetBlock(CodeHex(code), {payload.begin(), payload.end()})) {
        return std::vector<uint8_t>{kRefusal};  // no room for another block
      }
      return PacketReply(request, {});
    }
    if (const auto block = state_.Block(CodeHex(code))) return PacketReply(request, *block);
  }
  if (auto reply = state_.ExactReply(request)) return reply;
  return std::vector<uint8_t>{kRefusal};
}

// The reply frame: the request's first 12 bytes, the length of what follows
// the head, the head's and the payload's 16-bit sums, two unused bytes, data.
std::vector<uint8_t> SimPrinter::PacketReply(std::span<const uint8_t> request,
                                             std::span<const uint8_t> data) const {
  std::vector<uint8_t> reply(kPacketHead + 2 + data.size(), 0);
  std::copy_n(request.begin(), 12, reply.begin());
  const uint32_t length = static_cast<uint32_t>(2 + data.size());
  sys::StoreLE32(&reply[12], length);
  std::copy(data.begin(), data.end(), reply.begin() + kPacketHead + 2);
  const uint16_t head = Sum16({reply.data(), 16});
  const uint16_t body = Sum16({reply.data() + kPacketHead, length});
  sys::StoreLE16(&reply[16], head);
  sys::StoreLE16(&reply[18], body);
  return reply;
}

std::optional<std::vector<uint8_t>> SimPrinter::AnswerQuery(std::span<const uint8_t> d) const {
  if (state_.mode() == ReplyMode::Silent) return std::nullopt;
  if (d.size() != 22 || d[0] != 0xFF || d[1] != 0x13 || d[2] != 0x06 ||
      printerport::PacketSum8(d) != d[21]) {
    return std::nullopt;
  }
  std::vector<uint8_t> credential(6, 0);
  const std::string expected = state_.credential();
  std::copy_n(expected.begin(), std::min<size_t>(expected.size(), 6), credential.begin());
  if (!std::equal(credential.begin(), credential.end(), d.begin() + 9) ||
      !std::equal(credential.begin(), credential.end(), d.begin() + 15)) {
    return std::nullopt;  // a wrong credential gets no answer
  }
  std::vector<uint8_t> reply = {0xFF, 0x13, 0x06};
  const auto info = state_.info();
  reply.insert(reply.end(), info.begin(),
               info.begin() + std::min<size_t>(info.size(), kQueryReplyMax - 4));
  reply.push_back(0);
  reply.back() = printerport::PacketSum8(reply);
  return reply;
}

}  // namespace qvk::printersim
