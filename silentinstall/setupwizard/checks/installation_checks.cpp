/*
 * Compares the printer drivers and printers found on this system with the version of the package
 * being set up, and removes a printer whose driver does not match. Versions are 64-bit numbers of
 * four 16-bit parts, read from an INF's DriverVer or taken from the spooler. Judge turns provider
 * and version into one kDriver code, and both the check of a single printer and the listing of
 * installed drivers go through it. FindPrinter acts on that code, while the list functions only
 * report. ListInstalledPackageDrivers fills the paired list that ListPackagePrinters later walks.
 */
#include "silentinstall/setupwizard/checks/installation_checks.h"

#include <optional>

#include "driver/shared/helpers/system_helpers.h"
#include "platform/files/profile.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/info_buffers.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/system/system.h"
#include "platform/text/numbers.h"
#include "platform/text/text.h"
#include "silentinstall/setupwizard/spooler/printer_system.h"

namespace qvk::setup {
namespace {

constexpr uint32_t kInfValueChars = 4096;
constexpr int kVersionParts = 4;
constexpr int kPartBits = 16;
constexpr uint64_t kPartMask = 0xFFFF;
// The maker's providers: six letters beginning with these.
constexpr std::u16string_view kProviderPrefix = u"ORB";
constexpr size_t kProviderLength = 6;
constexpr char16_t kCopyFormat[] = u" (Copy ";

// The length is tested as well as the prefix, so a longer name that merely starts with the prefix
// is not accepted.
bool IsOwnProvider(std::u16string_view provider) {
  return provider.size() == kProviderLength &&
         provider.substr(0, kProviderPrefix.size()) == kProviderPrefix;
}

uint32_t BuildPart(uint32_t low_half) { return low_half >> kPartBits; }

// The provider is tested first, so another maker's driver gets kDriverOtherProvider even when its
// version equals the package's or package_version is 0.
int Judge(const std::u16string& provider, uint64_t driver_version, uint64_t package_version) {
  if (!IsOwnProvider(provider)) return kDriverOtherProvider;
  return CompareDriverVersion(static_cast<uint32_t>(driver_version),
                              static_cast<uint32_t>(driver_version >> 32), package_version);
}

std::optional<spool::PrinterInfo2> FindLocalPrinter(std::u16string_view name) {
  const auto printers = spool::EnumPrintersW(spool::PRINTER_ENUM_LOCAL, nullptr, 2);
  if (!printers) return std::nullopt;
  for (const spool::PrinterInfo2& printer : *printers) {
    if (printer.printerName == name) return printer;  // same length, same case
  }
  return std::nullopt;
}

}  // namespace

std::u16string SystemEnvironment() {
  switch (driver::GetOsArchitecture()) {
    case 1:
      return std::u16string(spool::kEnvironmentX64);
    case 2:
      return std::u16string(spool::kEnvironmentIa64);
    default:
      return std::u16string(spool::kEnvironmentX86);
  }
}

bool ReadInfDriverVersion(std::u16string_view inf_path, uint64_t* version) {
  if (inf_path.empty() || !version) return false;
  std::u16string value(kInfValueChars, u'\0');
  const uint32_t length = files::GetPrivateProfileStringW(u"Version", u"DriverVer", u"",
                                                          value.data(), kInfValueChars, inf_path);
  // This case returns true with *version untouched, so true alone does not prove that a version
  // was read; CheckInfVersion tests the number instead. Any other empty value fails at the comma
  // test below.
  if (length == 0 && sys::GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  value.resize(length);
  const size_t comma = value.find(u',');
  if (comma == value.npos || comma + 1 == value.size()) return false;
  std::u16string_view rest = std::u16string_view(value).substr(comma + 1);
  for (int part = 0; part < kVersionParts && !rest.empty(); ++part) {
    size_t end = 0;
    const uint32_t number = text::StrToUL(rest, &end, 10);
    // A part is 16 bits: a larger number must not run into the part above.
    *version |= (uint64_t{number} & kPartMask) << (kPartBits * (kVersionParts - 1 - part));
    const size_t dot = rest.find(u'.');
    if (dot == rest.npos) break;
    rest = rest.substr(dot + 1);
  }
  return true;
}

int CompareDriverVersion(uint32_t installed_low, uint32_t installed_high,
                         uint64_t package_version) {
  if (package_version == 0) return kDriverNotJudged;
  const uint64_t installed = uint64_t{installed_high} << 32 | installed_low;
  if (installed == package_version) return kDriverSameVersion;
  return BuildPart(installed_low) == BuildPart(static_cast<uint32_t>(package_version))
             ? kDriverOtherRevision
             : kDriverOtherBuild;
}

int CheckPrinterDriver(std::u16string_view printer_name, uint64_t package_version) {
  if (printer_name.empty()) return kDriverNotJudged;
  spool::PrinterDefaults defaults;
  defaults.desiredAccess = spool::PRINTER_ALL_ACCESS;
  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(printer_name, &printer, &defaults)) return kDriverNotJudged;
  int judgement = kDriverNotJudged;
  uint32_t needed = 0;
  // The first call passes no buffer and only fetches the size needed; the second fills a buffer of
  // that size. If either yields nothing, the judgement stays kDriverNotJudged and the handle is
  // still closed.
  spool::GetPrinterDriverW(printer, nullptr, spool::kDriverLevel6, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  if (needed > 0 && spool::GetPrinterDriverW(printer, nullptr, spool::kDriverLevel6, buffer.data(),
                                             needed, &needed)) {
    const auto* info = reinterpret_cast<const spool::DRIVER_INFO_6W*>(buffer.data());
    // The strings in info point into buffer, so they must be used while it lives. A null provider
    // is replaced because Judge builds a std::u16string from it.
    judgement =
        Judge(info->pszProvider ? info->pszProvider : u"", info->dwlDriverVersion, package_version);
  }
  spool::ClosePrinter(printer);
  return judgement;
}

// Returns true only for a printer whose driver has exactly the package's version, and only then
// sets port_name. A false result can also mean that the printer existed and its deletion was
// requested here.
bool FindPrinter(SpoolerControl& spooler, std::u16string_view printer_name,
                 uint64_t package_version, std::u16string* port_name) {
  const auto printer = FindLocalPrinter(printer_name);
  if (!printer) return false;
  const int judgement = CheckPrinterDriver(printer_name, package_version);
  if (judgement == kDriverSameVersion) {
    if (port_name) *port_name = printer->portName;
    return true;
  }
  if (judgement == kDriverNotJudged) return false;  // nothing known to act on
  // The printer goes first, since Windows does not delete a driver that a printer still uses. The
  // copy held in printer still supplies driverName afterwards.
  DeletePrinterByName(printer_name);
  // Another maker's driver may serve other printers: only the package's goes.
  if (judgement != kDriverOtherProvider)
    ForceDeletePrinterDriver(spooler, printer->driverName, SystemEnvironment());
  return false;
}

// Tries "Name", then "Name (Copy 1)", "Name (Copy 2)" and so on. A name counts as taken only if a
// local printer bears it and its driver is judged the same version as the package.
bool MakeUniquePrinterName(std::u16string_view base_name, uint64_t package_version,
                           std::u16string* unique_name) {
  std::u16string candidate(base_name);
  for (int copy = 1;; ++copy) {
    const bool taken = FindLocalPrinter(candidate) &&
                       CheckPrinterDriver(candidate, package_version) == kDriverSameVersion;
    if (!taken) break;
    // Built from base_name each time, so that suffixes do not pile up.
    candidate =
        std::u16string(base_name) + kCopyFormat + text::ToUtf16(std::to_string(copy)) + u")";
  }
  if (unique_name) *unique_name = candidate;
  return true;
}

bool CheckInfVersion(std::u16string_view inf_path, uint64_t* version) {
  if (inf_path.empty() || !version) return false;
  ReadInfDriverVersion(inf_path, version);
  return *version != 0;
}

// Matches by prefix and case: "Foo" is found when "Foo PS" is installed. Drivers of all
// environments are searched, and error is written only when the enumeration fails.
bool IsDriverInstalled(std::u16string_view driver_name, uint32_t* error) {
  const auto drivers =
      spool::EnumPrinterDriversW(nullptr, spool::kAllEnvironments, spool::kDriverLevel2);
  if (!drivers) {
    if (error) *error = sys::GetLastError();
    return false;
  }
  for (const spool::DriverInfo6& driver : *drivers) {
    if (std::u16string_view(driver.name).substr(0, driver_name.size()) == driver_name) return true;
  }
  return false;
}

bool ListInstalledPackageDrivers(DriverList* list, const std::vector<std::u16string>& models,
                                 bool changed_only, uint64_t package_version) {
  const auto drivers =
      spool::EnumPrinterDriversW(nullptr, spool::kAllEnvironments, spool::kDriverLevel6);
  if (!drivers || !list) return false;
  list->clear();
  for (const spool::DriverInfo6& driver : *drivers) {
    bool is_model = false;
    for (const std::u16string& model : models) is_model = is_model || model == driver.name;
    if (!is_model) continue;
    const int judgement = Judge(driver.provider, driver.driverVersion, package_version);
    if (changed_only && judgement == kDriverSameVersion) continue;
    // Each driver takes two entries, judgement with name and then 0 with environment.
    // ListPackagePrinters steps through the list by two, so this order and pairing must hold.
    list->push_back({static_cast<uint32_t>(judgement), driver.name});
    list->push_back({0, driver.environment});
  }
  return true;
}

// Drivers for other environments are passed over, as a printer matches only on driver name and
// this system's environment together. Matches are appended to what the list already holds; a
// failed enumeration empties it.
bool ListPackagePrinters(std::vector<std::u16string>* list, const DriverList& drivers) {
  if (!list) return false;
  const auto printers =
      spool::EnumPrintersW(spool::PRINTER_ENUM_LOCAL | spool::PRINTER_ENUM_CONNECTIONS, nullptr, 2);
  if (!printers) {
    list->clear();
    return false;
  }
  const std::u16string environment = SystemEnvironment();
  for (const spool::PrinterInfo2& printer : *printers) {
    for (size_t i = 0; i + 1 < drivers.size(); i += 2) {
      if (drivers[i].text == printer.driverName && drivers[i + 1].text == environment) {
        list->push_back(printer.printerName);
        // Stops at the first match, so a driver listed twice does not add the printer twice.
        break;
      }
    }
  }
  return true;
}

// Appends to the list without clearing it, and leaves it unchanged on failure.
bool ListPorts(std::vector<std::u16string>* list) {
  const auto ports = spool::EnumPorts();
  if (!ports || !list) return false;
  for (const spool::PortInfo2& port : *ports) list->push_back(port.portName);
  return true;
}

int EmptyRemovalStep() { return 1; }

}  // namespace qvk::setup
