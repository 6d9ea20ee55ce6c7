#pragma once
// A print queue's driver, as GetPrinterDriverW describes it.
//
// As on Windows: level 6 gives the driver's names and files and its 64-bit
// version (four 16-bit parts, the most significant first, e.g. 5.1.2600.0);
// GetPrinterDriverW, its buffer form, is in info_buffers.h.
// Here: the queue's driver as installed in the environment "Windows x64"
// (installed_drivers.h), with its files and version. A queue whose driver is
// not installed still answers: its driver name, of the version-3 driver
// model, with a version kept with the queue (the tests and `printersim
// queue` set it; 0 until set) and empty file fields. Other levels give
// ERROR_INVALID_LEVEL, a handle that is not open ERROR_INVALID_HANDLE.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/driver_directory.h"
#include "platform/spool/printers.h"

namespace qvk::spool {

inline constexpr std::u16string_view kDriverEnvironment = kEnvironmentX64;
inline constexpr uint32_t kDriverModelVersion = 3;

// The four parts of a driver version, the most significant first.
constexpr uint64_t DriverVersion(uint16_t major, uint16_t minor, uint16_t build,
                                 uint16_t revision) {
  return uint64_t{major} << 48 | uint64_t{minor} << 32 | uint64_t{build} << 16 | revision;
}

// Files are full paths in the environment's driver folder (a bare name given
// to AddPrinterDriverEx is taken to be there, in "3").
struct DriverInfo6 {
  uint32_t version = kDriverModelVersion;
  std::u16string name;
  std::u16string environment{kDriverEnvironment};
  std::u16string driverPath;
  std::u16string dataFile;
  std::u16string configFile;
  std::u16string helpFile;
  std::vector<std::u16string> dependentFiles;
  std::u16string monitorName;
  std::u16string defaultDataType;
  uint64_t driverVersion = 0;
  std::u16string mfgName;
  std::u16string hardwareId;
  std::u16string provider;
  // Where the driver came from: the registry's "InfPath" of the driver (what
  // a later level of the Windows call gives; level 6 does not carry it).
  std::u16string infPath;
};

std::optional<DriverInfo6> GetPrinterDriver6(PrinterHandle handle);
// Keeps `version` as the driver version of the queue `printer`.
bool SetPrinterDriverVersion(std::u16string_view printer, uint64_t version);

}  // namespace qvk::spool
