#pragma once
// What the running spooler does with the monitors: it loads each monitor's
// file from the system directory (held until it stops, services.h), and a
// monitor a port uses cannot be deleted. Shared by the spooler's source
// files only.
#include <string>
#include <string_view>

namespace qvk::spool {

// The monitor's file is loaded by the running spooler and at every start.
void LoadMonitorFile(std::u16string_view dll_name);
// The monitor is gone: its file stays loaded until the spooler stops.
void UnloadMonitorFileAtStop(std::u16string_view dll_name);
bool MonitorInUse(std::u16string_view monitor_name);

}  // namespace qvk::spool
