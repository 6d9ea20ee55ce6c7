#include "driver/langmon/printer_status.h"

#include <algorithm>

#include "common/printerport/packets/command_packet.h"
#include "platform/system/byte_order.h"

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
  status.headTemperature = sys::LoadLE16(area + kHeadTemperature);
  status.heaterTemperature = sys::LoadLE16(area + kHeaterTemperature);
  status.mainStatus = sys::LoadBE32(area + kMainStatus);
  status.error = sys::LoadBE32(area + kErrorCode);
  status.warning = sys::LoadBE32(area + kWarningCode);
  // A fresh printer's area is all zero: no error code is no error.
  if (status.error == 0) status.error = kNoError;
  return status;
}

}  // namespace qvk::langmon
