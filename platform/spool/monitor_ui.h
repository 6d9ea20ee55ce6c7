#pragma once
// A port monitor's UI library: as on Windows, its export
// "InitializePrintMonitorUI" answers the monitor's table of UI entries. The
// add-port entry shows the monitor's dialog over `window`, makes the port the
// user asked for and hands its name back in a block of global memory
// (sys::GlobalAlloc) that the caller frees with sys::GlobalFree; on failure
// it answers false with the last error set, ERROR_CANCELLED (1223) when the
// user cancelled. The entries the installer does not call (configure,
// delete) may be null.
#include <cstdint>

namespace qvk::ui {
struct Window;
}

namespace qvk::spool {

using AddPortUiFn = bool(const char16_t* server_name, ui::Window* window,
                         const char16_t* monitor_name, char16_t** port_name);
using ConfigurePortUiFn = bool(const char16_t* server_name, ui::Window* window,
                               const char16_t* port_name);
using DeletePortUiFn = bool(const char16_t* server_name, ui::Window* window,
                            const char16_t* port_name);

struct MonitorUi {
  uint32_t size;  // of this table
  AddPortUiFn* addPortUi;
  ConfigurePortUiFn* configurePortUi;
  DeletePortUiFn* deletePortUi;
};

using InitializePrintMonitorUiFn = const MonitorUi*();
inline constexpr char kInitializePrintMonitorUiExport[] = "InitializePrintMonitorUI";

}  // namespace qvk::spool
