#include "driver/ui/printerinfo/printer_info.h"

namespace qvk::driver {

uint32_t ReplyWordAt42(std::span<const uint8_t>) { return 0; }
uint32_t ReplyByteAt23(std::span<const uint8_t>) { return 0; }
int32_t GetPortKind(std::u16string_view, spool::PrinterHandle) { return -1; }
int32_t QueryPrinterInfo(settings::PrivateDevmode*, spool::DevMode*, std::u16string_view,
                         spool::PrinterHandle, ValueSlots*, const printerport::PortSettings&) {
  return 0;
}
int32_t StoreInformationBlock(std::span<const uint8_t>, settings::PrivateDevmode*, spool::DevMode*) {
  return 0;
}
uint32_t ExchangeForValue(printerport::PrinterPort&, printerport::PortHandle&, printerport::PortKind,
                          std::span<const uint8_t>, ReplyParser) {
  return 0;
}
bool IsNetworkPrinter(spool::PrinterHandle) { return false; }

}  // namespace qvk::driver
