#pragma once
// Ports and port monitors of the simulated spooler. Ports live in the
// registry below HKLM\SYSTEM\CurrentControlSet\Control\Print\Ports, monitors
// below ...\Print\Monitors. A monitor's XcvData commands are handlers, found
// by the monitor's name; the layer carries the package's two port monitors
// (they are outside the package): each keeps one configuration record per
// port and answers "PortExists", "AddPort", "DeletePort", "PortDeleted",
// "SetConfig" and "GetConfig". XcvData handles come from OpenPrinter on
// ",XcvPort NAME" or ",XcvMonitor NAME".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/printers.h"
#include "platform/system/max_path.h"

namespace qvk::spool {

// Where the installed port and language monitors are registered, one key each.
inline constexpr char16_t kMonitorsPath[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
inline constexpr char16_t kPortsPath[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Ports";

// The level-2 information of a port, as EnumPorts gives it.
struct PortInfo2 {
  std::u16string portName;
  std::u16string monitorName;
  std::u16string description;
  uint32_t portType = 0;
  uint32_t reserved = 0;
};
inline constexpr uint32_t PORT_TYPE_WRITE = 0x1;
inline constexpr uint32_t PORT_TYPE_READ = 0x2;

struct MonitorInfo2 {
  std::u16string name;
  std::u16string environment;
  std::u16string dllName;
};

inline constexpr uint32_t ERROR_UNKNOWN_PRINT_MONITOR = 3000;
inline constexpr uint32_t ERROR_PRINT_MONITOR_ALREADY_INSTALLED = 3006;
inline constexpr uint32_t ERROR_PRINT_MONITOR_IN_USE = 3008;
inline constexpr uint32_t ERROR_UNKNOWN_PORT = 1796;

// The system's monitor of USB printer ports ("USB001", ...).
inline constexpr char16_t kUsbPortMonitorName[] = u"USB Monitor";
// The package's port monitors, which the layer simulates.
inline constexpr char16_t kTcpPortMonitorName[] = u"QVK7100 TCP/IP Port Monitor";
inline constexpr char16_t kTcpPortDescription[] = u"QVK7100 TCP/IP Port";
inline constexpr char16_t kHidPortMonitorName[] = u"K930 HID Port Monitor";
inline constexpr char16_t kHidPortDescription[] = u"K930 HID Port";

// The TCP/IP port monitor's record of one port ("GetConfig", "SetConfig").
struct TcpPortConfig {
  char16_t portName[sys::kMaxPath];
  char16_t printerAddress[sys::kMaxPath];  // host name or dotted IPv4 address
  uint8_t reserved[520];
};
static_assert(sizeof(TcpPortConfig) == 1560);
static_assert(offsetof(TcpPortConfig, printerAddress) == 520);

// The HID port monitor's record of one port.
struct HidPortConfig {
  char16_t portName[sys::kMaxPath];
  uint32_t vendorId;
  uint32_t productId;
};
static_assert(sizeof(HidPortConfig) == 528);
static_assert(offsetof(HidPortConfig, vendorId) == 520);
static_assert(offsetof(HidPortConfig, productId) == 524);

// ---- Monitors -----------------------------------------------------------

// As on Windows, the running spooler loads a monitor's file (dllName, in the
// system directory) and keeps it loaded until it stops, also after the
// monitor is deleted: the file cannot be deleted meanwhile (files.h).
bool AddMonitor(const MonitorInfo2& info);  // ERROR_PRINT_MONITOR_ALREADY_INSTALLED
// ERROR_UNKNOWN_PRINT_MONITOR; ERROR_PRINT_MONITOR_IN_USE while the monitor
// serves (monitors_testing.h marks it so).
bool DeleteMonitor(std::u16string_view name);
std::optional<std::vector<MonitorInfo2>> EnumMonitors();

// ---- Ports --------------------------------------------------------------

// Lists a port (what a monitor's AddPort does; system ports such as
// "USB001" or "LPT1:" are listed the same way). ERROR_ALREADY_EXISTS for a
// name in use, ERROR_INVALID_NAME for an empty name or one with '\'.
bool AddPort(const PortInfo2& info);
bool DeletePort(std::u16string_view name);  // ERROR_UNKNOWN_PORT
// EnumPorts level 2, in name order.
std::optional<std::vector<PortInfo2>> EnumPorts();
std::optional<PortInfo2> FindPort(std::u16string_view name);

// A port of one of the simulated monitors with its configuration record
// (a TcpPortConfig or HidPortConfig as bytes).
bool AddConfiguredPort(std::u16string_view monitor_name, std::u16string_view port_name,
                       std::span<const uint8_t> record);

// ---- XcvData ------------------------------------------------------------

struct XcvRequest {
  std::u16string_view monitor;
  std::u16string_view port;  // empty on a ",XcvMonitor" handle
  std::span<const uint8_t> input;
  std::span<uint8_t> output;
  uint32_t* needed;  // never null
};
// Returns the status XcvData reports (0 success).
using XcvHandler = std::function<uint32_t(const XcvRequest&)>;

// Adds or replaces the handler of `command` for the monitor `monitor_name`
// in this process; hands back the one it replaced (empty when there was
// none), which registering again puts back. An empty handler takes the
// command away.
XcvHandler RegisterXcvHandler(std::u16string_view monitor_name, std::u16string_view command,
                              XcvHandler handler);

// XcvDataW: false (last error set) for a handle that is no XcvData handle;
// otherwise true with the command's status in *status. A command the
// monitor does not know gives ERROR_INVALID_FUNCTION.
bool XcvData(PrinterHandle handle, std::u16string_view command, std::span<const uint8_t> input,
             std::span<uint8_t> output, uint32_t* needed, uint32_t* status);

// The names OpenPrinter takes for XcvData handles: the prefix and then the
// port's or the monitor's name.
inline constexpr char16_t kXcvPortPrefix[] = u",XcvPort ";
inline constexpr char16_t kXcvMonitorPrefix[] = u",XcvMonitor ";

// What an XcvData handle reaches: a monitor, and on a ",XcvPort" handle its port.
struct XcvTarget {
  std::u16string monitor;
  std::u16string port;  // empty on a ",XcvMonitor" handle
};
// Used by OpenPrinter: the target of ",XcvPort P" of a listed port or of
// ",XcvMonitor M" of an installed monitor; nullopt for any other name. The
// handle keeps it: after "DeletePort" the port's handle still reaches its
// monitor ("PortDeleted").
std::optional<XcvTarget> FindXcvTarget(std::u16string_view name);

}  // namespace qvk::spool
