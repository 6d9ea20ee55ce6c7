#pragma once
// The machine's printers as a whole: EnumPrintersW at level 2 over the local
// queues and the user's printer connections, the default printer, and a
// queue's purge.
//
// As on Windows: a printer connection ("\\SERVER\PRINTER") is the user's
// link to a queue of a print server, listed with PRINTER_ENUM_CONNECTIONS
// and kept below HKCU\Printers\Connections (as ",,SERVER,PRINTER"); the
// default printer is the user's "Device" value ("NAME,winspool,PORT") below
// HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows, and deleting
// that printer or connection clears it.
// Here: there are no print servers; a connection keeps the driver name its
// server would report (connections_testing.h makes one).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/printers.h"

namespace qvk::spool {

inline constexpr uint32_t PRINTER_ENUM_LOCAL = 0x00000002;
inline constexpr uint32_t PRINTER_ENUM_CONNECTIONS = 0x00000004;

inline constexpr uint32_t PRINTER_CONTROL_PURGE = 3;

// The user's key of the default printer (its "Device" value).
inline constexpr char16_t kWindowsKeyPath[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// The printers of the kinds `flags` asks for, local queues first (in name
// order), then connections; the default printer carries
// PRINTER_ATTRIBUTE_DEFAULT. Level 2 only (ERROR_INVALID_LEVEL otherwise).
std::optional<std::vector<PrinterInfo2>> EnumPrintersW(uint32_t flags, const char16_t* name,
                                                       uint32_t level);

// ERROR_INVALID_PRINTER_NAME when there is no such connection.
bool DeletePrinterConnectionW(std::u16string_view name);

// SetPrinter with level 0 and a command: PRINTER_CONTROL_PURGE deletes every
// job of the queue; other commands give ERROR_INVALID_PARAMETER.
bool SetPrinterControl(PrinterHandle handle, uint32_t command);

// ERROR_INVALID_PRINTER_NAME for a name that is neither a queue nor a
// connection.
bool SetDefaultPrinterW(std::u16string_view name);
// ERROR_FILE_NOT_FOUND when there is no default printer.
std::optional<std::u16string> GetDefaultPrinterW();
// Used by the deletions: clears the default when it names `name`.
void ForgetDefaultPrinter(std::u16string_view name);

}  // namespace qvk::spool
