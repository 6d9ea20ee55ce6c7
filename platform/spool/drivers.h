#pragma once
// A print queue's driver, as GetPrinterDriverW describes it.
//
// As on Windows: level 6 gives the driver's names and files and its 64-bit
// version (four 16-bit parts, the most significant first, e.g. 5.1.2600.0);
// GetPrinterDriverW, its buffer form, is in info_buffers.h.
// Here: the driver is the queue's driver name in the environment
// "Windows x64", of the version-3 driver model; its version is kept with the
// queue (the installer, the tests and `printersim queue` set it) and is 0
// until set; the file fields are empty. Other levels give ERROR_INVALID_LEVEL,
// a handle that is not open ERROR_INVALID_HANDLE.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

struct DriverInfo6 {
  uint32_t version = kDriverModelVersion;
  std::u16string name;
  std::u16string environment{kDriverEnvironment};
  uint64_t driverVersion = 0;
};

std::optional<DriverInfo6> GetPrinterDriver6(PrinterHandle handle);
// Keeps `version` as the driver version of the queue `printer`.
bool SetPrinterDriverVersion(std::u16string_view printer, uint64_t version);

}  // namespace qvk::spool
