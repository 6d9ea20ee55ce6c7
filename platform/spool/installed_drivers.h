#pragma once
// The printer drivers installed on the simulated machine.
//
// As on Windows: AddPrinterDriverExW installs (or replaces) a driver of one
// environment; each lives in the registry below
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Environments\<env>\Drivers\Version-3\<name>
// with its files, version, provider and "InfPath". EnumPrinterDriversW
// lists one environment's drivers, or every environment's for "all".
// DeletePrinterDriverExW removes a driver no queue uses; with
// DPD_DELETE_UNUSED_FILES the files that no other installed driver lists
// leave the driver folder, with DPD_DELETE_ALL_FILES all its files.
// The driver's configuration module hears of both (driver_events.h): after
// the driver is added, and before a removal deletes its files.
// Here: the files are not copied (the installer has put them in the driver
// folder); a module file ("X.dll") is deleted as the host file it stands for
// (process/module.h). Only the version-3 driver model exists.
//
// Failures: false or nullopt with ERROR_INVALID_NAME (a server other than
// this machine), ERROR_INVALID_LEVEL, ERROR_INVALID_ENVIRONMENT,
// ERROR_INVALID_PARAMETER (no name, another driver model),
// ERROR_UNKNOWN_PRINTER_DRIVER, ERROR_PRINTER_DRIVER_IN_USE.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/drivers.h"

namespace qvk::spool {

inline constexpr uint32_t ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
inline constexpr uint32_t ERROR_PRINTER_DRIVER_IN_USE = 3001;

inline constexpr uint32_t DPD_DELETE_UNUSED_FILES = 0x1;
inline constexpr uint32_t DPD_DELETE_SPECIFIC_VERSION = 0x2;
inline constexpr uint32_t DPD_DELETE_ALL_FILES = 0x4;

// Where the drivers are registered: <kEnvironmentsPath>\<env><kVersion3Drivers>\<name>.
inline constexpr char16_t kEnvironmentsPath[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments";
inline constexpr char16_t kVersion3Drivers[] = u"\\Drivers\\Version-3";

// EnumPrinterDriversW's environment for every environment at once.
inline constexpr char16_t kAllEnvironments[] = u"all";

inline constexpr uint32_t kDriverLevel2 = 2;
inline constexpr uint32_t kDriverLevel6 = 6;

// Level 6 only. `server` null or empty: this machine.
bool AddPrinterDriverExW(const char16_t* server, uint32_t level, const DriverInfo6& info,
                         uint32_t copy_flags);
// Levels 2 (version, name, environment, driver, data and configuration
// files; the rest left empty) and 6; `environment` null: this machine's.
// In environment order (x86, x64, IA64), by name within one.
std::optional<std::vector<DriverInfo6>> EnumPrinterDriversW(const char16_t* server,
                                                            const char16_t* environment,
                                                            uint32_t level);
bool DeletePrinterDriverExW(const char16_t* server, const char16_t* environment,
                            std::u16string_view driver_name, uint32_t delete_flags,
                            uint32_t version);

// The installed driver of that name and environment, or nullopt.
std::optional<DriverInfo6> FindInstalledDriver(std::u16string_view name,
                                               std::u16string_view environment);
// "SYSTEM\CurrentControlSet\Control\Print\Environments\<env>\Drivers\Version-3\<name>".
std::u16string DriverKeyPath(std::u16string_view environment, std::u16string_view name);

}  // namespace qvk::spool
