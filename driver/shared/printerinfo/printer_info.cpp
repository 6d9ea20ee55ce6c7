/*
 * Asks a printer for its information block and carries the answer into the driver's settings.
 * QueryPrinterInfo first needs a known port kind from GetPortKind, then has ReadDeviceId fill a
 * block, which StoreInformationBlock turns into fields of the private record and the DEVMODE. If
 * the caller wants the value slots too, a hook passes the open port to FillValueSlots, which sends
 * two more requests through ExchangeForValue, each with its own parser.
 */
#include "driver/shared/printerinfo/printer_info.h"

#include <algorithm>
#include <vector>

#include "platform/system/byte_order.h"

namespace qvk::driver {
namespace {

using printerport::PortHandle;
using printerport::PortKind;
using printerport::PrinterPort;

constexpr size_t kStatusReplyBuffer = 54;
// The word takes bytes 42 to 45, so the buffer above must keep at least 46.
constexpr size_t kStatusWordOffset = 42;
constexpr size_t kCardInputReplyBuffer = 58;
constexpr size_t kCardInputOffset = 23;
constexpr int32_t kNoPortKind = -1;

// The reply as the parsers read it: copied into a zero-filled buffer of
// their size, so that bytes the reply lacks read as 0.
template <size_t Size>
std::array<uint8_t, Size> ZeroFilledCopy(std::span<const uint8_t> reply) {
  // A longer reply is cut at Size. With 44 bytes, the word at 42 keeps its upper half and reads 0
  // for the lower.
  std::array<uint8_t, Size> buffer{};
  std::copy_n(reply.begin(), std::min(reply.size(), Size), buffer.begin());
  return buffer;
}

std::vector<uint8_t> ValueRequest(const printerport::CommandCode& code) {
  return printerport::FrameCommandPacket(code, {0, 0, 0, 0}, {});
}

// The two value requests of the UI plug-in, on the port ReadDeviceId opened:
// on USB and HID on its handle, on a TCP/IP port each over a connection of
// its own.
void FillValueSlots(std::u16string_view printer_name, PrinterPort& port, PortHandle& handle,
                    PortKind kind, ValueSlots& slots) {
  // The order here is the order of the slots: the status word goes to slot 0, the card input byte
  // to slot 1.
  const std::array<std::pair<printerport::CommandCode, ReplyParser>, 2> requests = {{
      {kStatusWordRequestCode, ReplyWordAt42},
      {kCardInputRequestCode, ReplyByteAt23},
  }};
  for (size_t slot = 0; slot < requests.size(); ++slot) {
    const auto request = ValueRequest(requests[slot].first);
    if (kind == PortKind::TcpIp) {
      PortHandle connection = printerport::kInvalidPortHandle;
      PortKind connection_kind = PortKind::TcpIp;
      port.OpenPrinterPort(printer_name, connection, connection_kind, nullptr, {false, 3, false});
      // ExchangeForValue closes a TCP/IP connection itself, so none is closed here.
      slots[slot] =
          ExchangeForValue(port, connection, PortKind::TcpIp, request, requests[slot].second);
    } else {
      // This exchange leaves the handle open, as the second request needs it again.
      slots[slot] = ExchangeForValue(port, handle, kind, request, requests[slot].second);
    }
  }
}

}  // namespace

uint32_t ReplyWordAt42(std::span<const uint8_t> reply) {
  const auto buffer = ZeroFilledCopy<kStatusReplyBuffer>(reply);
  // The most significant byte comes first: 00 00 01 02 gives 258.
  return sys::LoadBE32(&buffer[kStatusWordOffset]);
}

uint32_t ReplyByteAt23(std::span<const uint8_t> reply) {
  return ZeroFilledCopy<kCardInputReplyBuffer>(reply)[kCardInputOffset];
}

int32_t GetPortKind(std::u16string_view printer_name, spool::PrinterHandle printer) {
  // An empty name fails even if the caller passes an open handle.
  if (printer_name.empty()) return kNoPortKind;
  spool::PrinterHandle opened = nullptr;
  // Only this handle value asks for opening by name; any other is used as it is.
  if (printer == spool::InvalidPrinterHandle()) {
    if (!spool::OpenPrinter(printer_name, &opened)) return kNoPortKind;
    printer = opened;
  }
  int32_t result = kNoPortKind;
  if (const auto info = spool::GetPrinter2(printer)) {
    PrinterPort port(printerport::PortSettings::UiPlugin());
    if (const auto kind = port.KindOfPortName(info->portName)) result = static_cast<int32_t>(*kind);
  }
  // Closes only what was opened above; a handle passed in stays the caller's.
  if (opened) spool::ClosePrinter(opened);
  return result;
}

int32_t StoreInformationBlock(std::span<const uint8_t> block, settings::PrivateDevmode* record,
                              spool::DevMode* dm) {
  // Checked before any offset is read, and nothing is changed when it fails.
  if (!record || block.size() < kInfoBlockMinimum) return 0;
  const uint32_t mask = sys::LoadLE32(block.data() + kInfoRibbonMaskOffset);
  // A mask of 0 counts as not reported and leaves the record's own mask in place.
  if (mask != 0) record->PrinterRibbonMask = mask;
  if (block[kInfoDuplexOffset] & kInfoDuplexBit) {
    record->DuplexUnitPresent = 1;
  } else if (mask != 0) {
    // The printer reports what it takes and no duplex unit: print one side.
    record->DuplexUnitPresent = 0;
    if (dm) dm->dmDuplex = spool::DMDUP_SIMPLEX;
  } else {
    // Without a mask, a clear duplex bit does not prove that the unit is missing, so it is taken
    // as present and dmDuplex stays.
    record->DuplexUnitPresent = 1;
  }
  record->LaminatorPresent = block[kInfoLaminatorOffset];
  // The reported ribbon replaces the chosen one only while AutoRbCheck is 1; otherwise the user's
  // choice stands.
  if (record->AutoRbCheck == 1 && block[kInfoRibbonOffset] != record->Ribbon) {
    record->Ribbon = block[kInfoRibbonOffset];
  }
  return 1;
}

int32_t QueryPrinterInfo(settings::PrivateDevmode* record, spool::DevMode* dm,
                         std::u16string_view printer_name, spool::PrinterHandle printer,
                         ValueSlots* slots, const printerport::PortSettings& settings) {
  // Both checks come before any port traffic.
  if (!record || GetPortKind(printer_name, printer) == kNoPortKind) return 0;
  PrinterPort port(settings);
  std::array<uint8_t, kInfoBufferSize> block{};
  uint32_t length = 0;
  PrinterPort::DeviceIdHook hook;
  if (slots) {
    // Captures locals by reference, so it may run only during the ReadDeviceId call below. Without
    // slots the hook stays empty.
    hook = [&](PrinterPort& p, PortHandle& handle, PortKind kind) {
      FillValueSlots(printer_name, p, handle, kind, *slots);
    };
  }
  const int32_t read = port.ReadDeviceId(printer_name, block, &length, hook);
  // Any result other than 1 goes back unchanged, and the record is not touched.
  if (read != 1) return read;
  // Only the bytes read are passed on, so a short answer fails the minimum size instead of being
  // read as zeros.
  return StoreInformationBlock(std::span<const uint8_t>(block.data(), length), record, dm);
}

uint32_t ExchangeForValue(printerport::PrinterPort& port, printerport::PortHandle& handle,
                          printerport::PortKind kind, std::span<const uint8_t> request,
                          ReplyParser parse) {
  const std::vector<uint8_t> copy(request.begin(), request.end());
  auto reply = printerport::PortReply::Allocate();
  if (kind == PortKind::TcpIp) {
    port.PortExchangeAndClose(handle, kind, copy, reply, 0);
  } else {
    port.PortExchange(handle, kind, copy, reply, 0);
  }
  // With the two parsers above, a reply without bytes gives 0.
  return parse(reply.bytes());
}

bool IsNetworkPrinter(spool::PrinterHandle printer) {
  if (!printer) return false;
  const auto info = spool::GetPrinter4(printer);
  // A failed query counts as not being a network printer.
  return info && (info->attributes & spool::PRINTER_ATTRIBUTE_NETWORK) != 0;
}

}  // namespace qvk::driver
