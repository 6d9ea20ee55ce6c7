#pragma once
// Installing a printer driver from an INF, as the class installer does for
// pnputil, the print UI and Plug and Play: the model's line in the
// manufacturer's model section names its install section and hardware ids;
// an INF not in the driver store yet is staged first; the install section's
// CopyFiles lists are copied from the package's folder (the staged INF's
// source folder) to their destination
// (66000: the environment's driver folder "...\spool\drivers\x64\3", 11:
// the system directory), and the driver is added to the spooler with the
// INF's provider and DriverVer, its language monitor first.
//
// An existing file is replaced only by a package of the same or a newer
// DriverVer than the one that put it there (recorded per file). Module
// names are the host files they stand for (process::ModuleFileOnHost), and
// programs keep their executable bit. The INF comes from outside: a file
// name with a folder part or "..", or a destination other than those two,
// is refused before anything is copied.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/setup/inf_file.h"

namespace qvk::setup {

inline constexpr uint32_t kDirIdSystem = 11;
inline constexpr uint32_t kDirIdPrinterDriver = 66000;

struct InfModel {
  std::u16string name;            // "ORBANE QVK7100"
  std::u16string manufacturer;    // the [Manufacturer] line's key
  std::u16string installSection;  // "QVK7100.Install"
  std::vector<std::u16string> hardwareIds;  // the line's other fields
};

// The models of every manufacturer's model section, in file order.
std::vector<InfModel> InfModels(const InfFile& inf);
std::optional<InfModel> FindInfModel(const InfFile& inf, std::u16string_view model);

struct DriverInstallResult {
  uint32_t error = 0;  // 0 installed, else a Win32 error
  std::string message;  // what went wrong, in words
};

// Installs `model` of the INF at `inf_path` for `environment` (empty: this
// machine's). Errors: ERROR_FILE_NOT_FOUND (the INF or a package file),
// ERROR_INVALID_DATA (no such install section, a bad line),
// ERROR_UNKNOWN_PRINTER_DRIVER (the INF has no such model),
// ERROR_INVALID_NAME (a refused file name or destination),
// ERROR_INVALID_ENVIRONMENT, or the driver store's or the spooler's error.
DriverInstallResult InstallDriverFromInf(std::u16string_view inf_path, std::u16string_view model,
                                         std::u16string_view environment = {});

}  // namespace qvk::setup
