/*
 * Puts simulated printers into the spooler: ports, the queues on them and the driver those queues
 * name. The USB and TCP/IP installs reuse a fitting port or add one, the HID install adds its port
 * outright, and all three then go through AddQueue. InstallPackageDriver has to run before them if
 * a queue is to take its papers from the installed driver, because AddQueue describes the papers
 * itself when it finds no such driver. Failures come back as false, with a sentence in *why where
 * the caller passed one, often worded from the spooler's last error.
 */
#include "tools/printersim/sim/sim_queues.h"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "driver/shared/helpers/language_monitor_switch.h"
#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/setup/driver_install.h"
#include "platform/spool/forms.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"
#include "platform/unidrv/description/printer_description.h"
#include "tools/printersim/sim/package_description.h"

namespace qvk::printersim {
namespace {

// A queue of the package's driver, installed from its INF, answers what the
// driver's data file describes. One of a driver that is not installed (the
// tests' queues) is told the package's description, so that it answers the
// same: its papers as spooler forms, their names and the resolutions.
bool DescribePaper(std::u16string_view printer, std::u16string_view driver) {
  if (spool::FindInstalledDriver(driver, spool::kDriverEnvironment)) return true;
  const auto description = unidrv::ParsePrinterDescription(kPackageDescriptionText, nullptr);
  if (!description) {
    // Set here so that RefuseWithLastError words this failure as an unreadable description and not
    // as whatever error was left from before.
    sys::SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  spool::PrinterHandle handle = nullptr;
  if (!spool::OpenPrinter(printer, &handle)) return false;
  spool::DriverCapabilities caps;
  // Once one form is refused, added stays false: the && skips the remaining AddForm calls and
  // SetDriverCapabilities, while the loop still runs on and the handle is still closed.
  bool added = true;
  for (const unidrv::DescribedPaper& paper : description->papers) {
    caps.paperNames.push_back(paper.name);
    added = added &&
            spool::AddForm(handle, spool::PrinterForm(paper.name, {paper.width, paper.length}));
  }
  caps.resolutions = description->resolutions;
  added = added && spool::SetDriverCapabilities(handle, caps);
  spool::ClosePrinter(handle);
  return added;
}

// The spooler's refusals that a queue's installation can meet, in words.
std::string ReasonOf(uint32_t error) {
  switch (error) {
    case ERROR_ALREADY_EXISTS:
      return "the name is in use";
    case ERROR_INVALID_PRINTER_NAME:
      return "a queue's name must be 1 to 220 characters without '\\'";
    case ERROR_INVALID_NAME:
      return "a port's name must not be empty or hold '\\'";
    case ERROR_ACCESS_DENIED:
      return "the host root's registry cannot be written";
    case ERROR_INVALID_DATA:
      return "the package's printer description cannot be read";
    // An error without words of its own keeps its number, so 1722 reads "the spooler's error
    // 1722".
    default:
      return "the spooler's error " + std::to_string(error);
  }
}

// Returns false in every case so that a caller can refuse in one return statement; with a null why
// the reason is dropped.
bool Refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

bool RefuseWithLastError(std::string* why) { return Refuse(why, ReasonOf(sys::GetLastError())); }

bool AddQueue(std::u16string_view printer, std::u16string_view port, std::string* why,
              std::u16string_view driver) {
  spool::PrinterInfo2 info;
  info.printerName = std::u16string(printer);
  info.portName = std::u16string(port);
  info.driverName = std::u16string(driver);
  // The order matters: DescribePaper opens the printer by name, so the queue must exist first.
  // When AddPrinter fails, DescribePaper is not run and the last error is still AddPrinter's.
  if (!spool::AddPrinter(info) || !DescribePaper(printer, driver)) return RefuseWithLastError(why);
  return true;
}

// The record's bytes as they lie in memory, padding included, so Record must be trivially copyable
// and hold its text inline, not through pointers.
template <typename Record>
std::vector<uint8_t> Bytes(const Record& record) {
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

}  // namespace

std::u16string UsbPortName(uint32_t port_number) {
  // At least three digits: 1 gives USB001 and 1234 gives USB1234. The largest 32-bit number has
  // ten digits, which makes 14 bytes with the prefix and the terminator, so 16 are enough.
  char name[16];
  std::snprintf(name, sizeof name, "USB%03u", port_number);
  return text::ToUtf16(name);
}

// Gives an empty string when the port is not listed, belongs to another monitor, or cannot be
// opened or read.
std::u16string TcpPortAddress(std::u16string_view port) {
  const auto listed = spool::FindPort(port);
  if (!listed || listed->monitorName != spool::kTcpPortMonitorName) return u"";
  spool::PrinterHandle handle = nullptr;
  // The ",XcvPort " prefix opens the port itself instead of a printer, which is the kind of handle
  // XcvData needs.
  if (!spool::OpenPrinter(u",XcvPort " + std::u16string(port), &handle)) return u"";
  spool::TcpPortConfig config{};
  uint32_t needed = 0;
  uint32_t status = 0;
  // Two results have to be good before config is used: XcvData's return value tells whether the
  // call went through, status what the port monitor made of it.
  const bool read = spool::XcvData(handle, u"GetConfig", {},
                                   std::span(reinterpret_cast<uint8_t*>(&config), sizeof config),
                                   &needed, &status) &&
                    status == ERROR_SUCCESS;
  spool::ClosePrinter(handle);
  return read ? std::u16string(text::View(config.printerAddress)) : u"";
}

bool InstallUsbQueue(std::u16string_view printer, uint32_t port_number, std::string* why,
                     std::u16string_view driver) {
  const std::u16string port = UsbPortName(port_number);
  // A USB port that is already listed is reused, so several queues can share one port number; the
  // same name under another monitor is refused.
  if (const auto listed = spool::FindPort(port)) {
    if (listed->monitorName != spool::kUsbPortMonitorName) {
      return Refuse(why, "the port " + text::ToUtf8(port) + " belongs to " +
                             text::ToUtf8(listed->monitorName));
    }
  } else if (!spool::AddPort({port, spool::kUsbPortMonitorName, u"Virtual printer port for USB",
                              spool::PORT_TYPE_WRITE | spool::PORT_TYPE_READ})) {
    return RefuseWithLastError(why);
  }
  return AddQueue(printer, port, why, driver);
}

bool InstallTcpQueue(std::u16string_view printer, std::u16string_view port,
                     std::u16string_view address, std::string* why, std::u16string_view driver) {
  if (spool::FindPort(port)) {
    const std::u16string reaches = TcpPortAddress(port);
    // The addresses are compared as text, so a host name and the numeric address it stands for
    // count as different.
    if (reaches != address) {
      return Refuse(
          why, "the port " + text::ToUtf8(port) + " exists and " +
                   (reaches.empty() ? "is no TCP/IP port" : "reaches " + text::ToUtf8(reaches)));
    }
    return AddQueue(printer, port, why, driver);
  }
  spool::TcpPortConfig config{};
  text::CopyBounded(config.portName, port);
  text::CopyBounded(config.printerAddress, address);
  if (!spool::AddConfiguredPort(spool::kTcpPortMonitorName, port, Bytes(config))) {
    return RefuseWithLastError(why);
  }
  return AddQueue(printer, port, why, driver);
}

bool InstallHidQueue(std::u16string_view printer, std::u16string_view port, uint32_t vendor_id,
                     uint32_t product_id) {
  spool::HidPortConfig config{};
  text::CopyBounded(config.portName, port);
  config.vendorId = vendor_id;
  config.productId = product_id;
  // Unlike the other two installs, this one does not look for an existing port first, and it gives
  // its caller no reason for a failure.
  return spool::AddConfiguredPort(spool::kHidPortMonitorName, port, Bytes(config)) &&
         AddQueue(printer, port, nullptr, kQueueDriverName);
}

bool InstallPackageDriver(const std::filesystem::path& package, std::string* why) {
  const std::filesystem::path source = package / "Printer Driver";
  const auto folder = files::HostPath(kPackageDriverFolder);
  std::error_code error;
  // Checked before anything is removed, so a missing package leaves the folder of an earlier
  // install as it was.
  if (!folder || !std::filesystem::is_directory(source, error)) {
    return Refuse(why, "the driver package " + source.string() +
                           " is missing (the build's target qvk_driver_package makes it)");
  }
  // Linked where the host root shares the build's file system (the package
  // is large and only read), copied where it does not.
  using Options = std::filesystem::copy_options;
  // The old folder goes first because the linking copy below does not overwrite and would fail on
  // files already there. Removing hard links leaves the package's own files in place.
  std::filesystem::remove_all(*folder, error);
  std::filesystem::create_directories(*folder, error);
  std::filesystem::copy(source, *folder, Options::recursive | Options::create_hard_links, error);
  if (error) {
    error.clear();
    std::filesystem::copy(source, *folder, Options::recursive | Options::overwrite_existing,
                          error);
  }
  if (error) {
    return Refuse(why,
                  "cannot copy the driver package to " + folder->string() + ": " + error.message());
  }
  // The INF is named by its path inside the host root, in the same folder that HostPath turned
  // into the real one above.
  const setup::DriverInstallResult installed = setup::InstallDriverFromInf(
      std::u16string(kPackageDriverFolder) + u"\\QVK7100.inf", kPackageModel);
  if (installed.error != 0) {
    return Refuse(why, "the driver " + text::ToUtf8(kPackageModel) +
                           " cannot be installed: " + installed.message);
  }
  return true;
}

bool SwitchLanguageMonitorOn(std::u16string_view printer) {
  spool::PrinterHandle handle = nullptr;
  if (!spool::OpenPrinter(printer, &handle)) return false;
  std::vector<uint8_t> on = text::Utf16LeBytes(driver::kLanguageMonitorSwitchOn);
  // REG_SZ data ends with a UTF-16 null, which is two zero bytes: a value of two characters is
  // stored as 4 + 2 = 6 bytes.
  on.insert(on.end(), {0, 0});
  // SetPrinterDataEx returns its error code directly, so closing the handle before the comparison
  // cannot disturb it.
  const uint32_t error =
      spool::SetPrinterDataEx(handle, driver::kLanguageMonitorSwitchKey,
                              driver::kLanguageMonitorSwitchValue, reg::REG_SZ, on);
  spool::ClosePrinter(handle);
  return error == ERROR_SUCCESS;
}

}  // namespace qvk::printersim
