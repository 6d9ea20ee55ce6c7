#include "tools/printersim/sim/sim_queues.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/spool/ports.h"
#include "platform/spool/printers.h"
#include "platform/text/text.h"

namespace qvk::printersim {
namespace {

bool AddQueue(std::u16string_view printer, std::u16string_view port) {
  spool::PrinterInfo2 info;
  info.printerName = std::u16string(printer);
  info.portName = std::u16string(port);
  info.driverName = u"QVK7100 Card Printer";
  return spool::AddPrinter(info);
}

template <typename Record>
std::vector<uint8_t> Bytes(const Record& record) {
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

}  // namespace

bool InstallUsbQueue(std::u16string_view printer, uint32_t port_number) {
  char name[16];
  std::snprintf(name, sizeof name, "USB%03u", port_number);
  const std::u16string port = text::ToUtf16(name);
  if (!spool::FindPort(port) &&
      !spool::AddPort({port, spool::kUsbPortMonitorName, u"Virtual printer port for USB",
                       spool::PORT_TYPE_WRITE | spool::PORT_TYPE_READ})) {
    return false;
  }
  return AddQueue(printer, port);
}

bool InstallTcpQueue(std::u16string_view printer, std::u16string_view port,
                     std::u16string_view address) {
  spool::TcpPortConfig config{};
  text::CopyBounded(config.portName, port);
  text::CopyBounded(config.printerAddress, address);
  return spool::AddConfiguredPort(spool::kTcpPortMonitorName, port, Bytes(config)) &&
         AddQueue(printer, port);
}

bool InstallHidQueue(std::u16string_view printer, std::u16string_view port, uint32_t vendor_id,
                     uint32_t product_id) {
  spool::HidPortConfig config{};
  text::CopyBounded(config.portName, port);
  config.vendorId = vendor_id;
  config.productId = product_id;
  return spool::AddConfiguredPort(spool::kHidPortMonitorName, port, Bytes(config)) &&
         AddQueue(printer, port);
}

}  // namespace qvk::printersim
