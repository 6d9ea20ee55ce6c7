#include "driver/langmon/printer_status.h"

#include <algorithm>

#include "common/printerport/packets/command_packet.h"

namespace qvk::langmon {
namespace {

// The status request: the read of this group flag is 1C 01 02 00.
constexpr uint64_t kStatusReadFlag = 0x2000000000;
// A reply that repeats the request's first bytes is the printer's answer;
// the status area follows the 22-byte head.
constexpr size_t kEchoedBytes = 12;
constexpr size_t kAreaOffset = 22;
// Bytes of the status area: temperatures little-endian, codes big-endian.
constexpr size_t kHeadTemperature = 6;
constexpr size_t kHeaterTemperature = 10;
constexpr size_t kMainStatus = 12;
constexpr size_t kErrorCode = 20;
constexpr size_t kWarningCode = 24;
constexpr size_t kAreaUsed = kWarningCode + 4;

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

uint16_t LittleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

std::vector<uint8_t> StatusRequest() {
  uint8_t* packet = nullptr;
  uint32_t needed = 0;
  const int32_t size = printerport::BuildFlagPacket(nullptr, 0, &packet, 0, &needed,
                                                    kStatusReadFlag, printerport::kGroupRead);
  const printerport::PacketBuffer owned(packet);
  if (size <= 0) return {};
  return std::vector<uint8_t>(packet, packet + size);
}

std::optional<PrinterStatus> StatusOfReply(std::span<const uint8_t> request,
                                           std::span<const uint8_t> reply) {
  if (request.size() < kEchoedBytes || reply.size() < kAreaOffset + kAreaUsed ||
      !std::equal(request.begin(), request.begin() + kEchoedBytes, reply.begin())) {
    return std::nullopt;
  }
  const uint8_t* area = reply.data() + kAreaOffset;
  PrinterStatus status;
  status.headTemperature = LittleEndian16(area + kHeadTemperature);
  status.heaterTemperature = LittleEndian16(area + kHeaterTemperature);
  status.mainStatus = BigEndian32(area + kMainStatus);
  status.error = BigEndian32(area + kErrorCode);
  status.warning = BigEndian32(area + kWarningCode);
  // A fresh printer's area is all zero: no error code is no error.
  if (status.error == 0) status.error = kNoError;
  return status;
}

}  // namespace qvk::langmon
