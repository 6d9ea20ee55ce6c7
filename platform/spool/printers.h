#pragma once
// Print queues of the simulated spooler. A queue lives in the registry below
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers\<name>; handles are
// per process. Failures return false (or nullopt) with the Win32 error in the
// last error, as the spooler API does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace qvk::spool {

// Where the local printers are registered below HKLM, one key each.
inline constexpr char16_t kPrintersPath[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

struct PrinterHandleTag;
using PrinterHandle = PrinterHandleTag*;  // null is never a valid handle
// The "invalid handle" value callers compare with (all bits set).
inline PrinterHandle InvalidPrinterHandle() {
  return reinterpret_cast<PrinterHandle>(~uintptr_t{0});
}

inline constexpr uint32_t PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
inline constexpr uint32_t PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
inline constexpr uint32_t PRINTER_ATTRIBUTE_SHARED = 0x00000008;
inline constexpr uint32_t PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
inline constexpr uint32_t PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
// Printed jobs stay in the queue (with JOB_STATUS_PRINTED) until deleted.
inline constexpr uint32_t PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;

// The level-2 information of a queue. `devMode` holds the queue's default
// DEVMODE bytes (public part followed by the driver's private part).
struct PrinterInfo2 {
  std::u16string serverName;
  std::u16string printerName;
  std::u16string shareName;
  std::u16string portName;
  std::u16string driverName;
  std::u16string comment;
  std::u16string location;
  std::vector<uint8_t> devMode;
  std::u16string sepFile;
  std::u16string printProcessor = u"winprint";
  std::u16string datatype = u"RAW";
  std::u16string parameters;
  uint32_t attributes = PRINTER_ATTRIBUTE_LOCAL;
  uint32_t priority = 1;
  uint32_t defaultPriority = 0;
  uint32_t startTime = 0;
  uint32_t untilTime = 0;
  uint32_t status = 0;
  uint32_t jobs = 0;  // filled by GetPrinter2 from the queue's jobs
  uint32_t averagePPM = 0;
};

struct PrinterInfo4 {
  std::u16string printerName;
  std::u16string serverName;
  uint32_t attributes = 0;
};

// Access rights a PrinterDefaults asks (the layer grants every right).
inline constexpr uint32_t SERVER_ACCESS_ADMINISTER = 0x00000001;
inline constexpr uint32_t PRINTER_ALL_ACCESS = 0x000F000C;

struct PrinterDefaults {
  std::u16string datatype;
  std::vector<uint8_t> devMode;
  uint32_t desiredAccess = 0;
};

// Installs a queue (the installer's AddPrinter). ERROR_ALREADY_EXISTS for a
// name in use; ERROR_INVALID_PRINTER_NAME for an empty name or one with '\'.
bool AddPrinter(const PrinterInfo2& info);
bool OpenPrinter(std::u16string_view name, PrinterHandle* out,
                 const PrinterDefaults* defaults = nullptr);
bool ClosePrinter(PrinterHandle handle);
bool DeletePrinter(PrinterHandle handle);

// ERROR_INVALID_HANDLE for a handle that is not open (or whose queue was deleted).
std::optional<PrinterInfo2> GetPrinter2(PrinterHandle handle);
std::optional<PrinterInfo4> GetPrinter4(PrinterHandle handle);
bool SetPrinter2(PrinterHandle handle, const PrinterInfo2& info);
std::vector<PrinterInfo4> EnumPrinters();

bool IsOpenHandle(PrinterHandle handle);
// The queue name behind an open handle.
std::optional<std::u16string> PrinterNameOf(PrinterHandle handle);
// The registry key of a queue (for the printer-data and job areas).
reg::Key PrinterKey(std::u16string_view printer_name);

// Used by the spooler's functions: true (with the last error set) when the
// call must fail: the Spooler service is not running (every call then gives
// RPC_S_SERVER_UNAVAILABLE, as on Windows), or a failure was injected for
// `function` (printers_testing.h).
bool TakeInjectedFailure(std::string_view function);

}  // namespace qvk::spool
