#pragma once
// Test hooks of the spooler's monitors.
#include <string_view>

namespace qvk::spool {

// DeleteMonitor of the monitor gives ERROR_PRINT_MONITOR_IN_USE until the
// spooler stops.
bool MarkMonitorInUseForTesting(std::u16string_view monitor_name);

}  // namespace qvk::spool
