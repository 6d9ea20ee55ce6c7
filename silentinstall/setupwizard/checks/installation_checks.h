#pragma once
// What the installer asks the spooler before and after it installs: which
// installed drivers are the package's and how their versions compare with
// the package's INF, which printers use them, whether a printer of the
// wanted name exists with the right driver, which ports exist. Every call
// asks afresh; only FindPrinter changes the system.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "silentinstall/setupwizard/spooler/spooler_control.h"

namespace qvk::setup {

// How an installed driver compares with the package.
inline constexpr int kDriverNotJudged = 0;      // no printer, driver or package version
inline constexpr int kDriverSameVersion = 1;    // the package's, same version
inline constexpr int kDriverOtherRevision = 2;  // the package's, same build part
inline constexpr int kDriverOtherBuild = 3;     // the package's, another build part
inline constexpr int kDriverOtherProvider = 4;  // not the maker's

// The installed package drivers: pairs of entries, {judgement, driver name}
// then {0, environment}.
struct DriverListEntry {
  uint32_t number = 0;
  std::u16string text;
  bool operator==(const DriverListEntry&) const = default;
};
using DriverList = std::vector<DriverListEntry>;

// The print environment of this machine's architecture: "Windows NT x86",
// "Windows x64" or "Windows IA64".
std::u16string SystemEnvironment();

// The INF's DriverVer ("date,major.minor.build.revision") ORed into
// *version, the major part in the top 16 bits. No DriverVer: true with the
// version unchanged; nothing after the comma, or no path: false.
bool ReadInfDriverVersion(std::u16string_view inf_path, uint64_t* version);
// kDriverNotJudged for package version 0, else same, other revision or other
// build of an installed version given as its two 32-bit halves.
int CompareDriverVersion(uint32_t installed_low, uint32_t installed_high, uint64_t package_version);
// The judgement of the printer's driver.
int CheckPrinterDriver(std::u16string_view printer_name, uint64_t package_version);
// True when the local printer `printer_name` exists on the package's driver
// of the same version (its port into *port_name when asked). One on the
// package's other version goes, with that driver; one on another maker's
// driver goes, its driver stays; one that cannot be judged is left alone.
// The last three answer false.
bool FindPrinter(SpoolerControl& spooler, std::u16string_view printer_name,
                 uint64_t package_version, std::u16string* port_name);
// `base_name`, or "base_name (Copy N)" with the first N whose printer is not
// on the package's same-version driver. Only asks; deletes nothing.
bool MakeUniquePrinterName(std::u16string_view base_name, uint64_t package_version,
                           std::u16string* unique_name);
// True when a path is given and the INF gives a version (into *version).
bool CheckInfVersion(std::u16string_view inf_path, uint64_t* version);
// True when an installed driver's name begins with `driver_name`; a failed
// enumeration stores its error in *error.
bool IsDriverInstalled(std::u16string_view driver_name, uint32_t* error);
// The installed drivers named like one of `models`, judged; with
// `changed_only` those of the same version are left out.
bool ListInstalledPackageDrivers(DriverList* list, const std::vector<std::u16string>& models,
                                 bool changed_only, uint64_t package_version);
// Local printers and connections on a driver of `drivers` of this machine's
// environment, in enumeration order.
bool ListPackagePrinters(std::vector<std::u16string>* list, const DriverList& drivers);
bool ListPorts(std::vector<std::u16string>* list);
// A removal step that does nothing and succeeds.
int EmptyRemovalStep();

}  // namespace qvk::setup
