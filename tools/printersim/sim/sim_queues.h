#pragma once
// Print queues of the simulated machine that reach a simulated printer, as
// the installer would set them up: a queue on a USB port ("USB%03d"), on a
// port of the package's TCP/IP port monitor, or on its HID port monitor.
#include <cstdint>
#include <string_view>

namespace qvk::printersim {

bool InstallUsbQueue(std::u16string_view printer, uint32_t port_number);
bool InstallTcpQueue(std::u16string_view printer, std::u16string_view port,
                     std::u16string_view address);
bool InstallHidQueue(std::u16string_view printer, std::u16string_view port, uint32_t vendor_id,
                     uint32_t product_id);

}  // namespace qvk::printersim
