#pragma once
// Test hooks of the printer list: a printer connection without a server.
#include <string_view>

namespace qvk::spool {

// Adds the connection "\\SERVER\PRINTER" whose server reports `driver_name`.
bool AddPrinterConnectionForTesting(std::u16string_view name, std::u16string_view driver_name);

}  // namespace qvk::spool
