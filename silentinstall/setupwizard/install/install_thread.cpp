#include "silentinstall/setupwizard/install/install_thread.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "driver/shared/helpers/language_monitor_switch.h"
#include "platform/registry/registry.h"
#include "platform/setup/pnp/pnp.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/scoped_printer_handle.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"
#include "silentinstall/setupwizard/log/marks.h"
#include "silentinstall/setupwizard/package/driver_package.h"
#include "silentinstall/setupwizard/package/usb_printers.h"
#include "silentinstall/setupwizard/spooler/printer_system.h"
#include "silentinstall/setupwizard/spooler/program_runs.h"

namespace qvk::setup {
namespace {

using spool::ScopedPrinterHandle;

constexpr char16_t kPrintUiFailure[] =
    u"Install: Adding - Fail to add printer device via PrintUIEntry";
constexpr char16_t kPrintUiLine[] =
    u"PRINTUI.DLL,PrintUIEntry /if /f \"%s\" /m \"%s\" /b \"%s\" /r \"%s\" %s";

// The spooler's error for a printer name that another printer has.
constexpr uint32_t kPrinterNameTaken = 1802;  // ERROR_PRINTER_ALREADY_EXISTS

enum class Next { GoOn, OntoNewPort, End };

void LogFinish(InstallerState& state, int level = kLogInfo) {
  state.WriteLog(text::FormatW(u"Install: Finish time: %s", FormatTimestamp().c_str()), level);
}

ScopedPrinterHandle OpenWithAllAccess(std::u16string_view name) {
  return spool::OpenPrinterWithAccess(name, spool::PRINTER_ALL_ACCESS);
}

// The wizard offers the installation again: Finish, relabelled "Retry", and
// Cancel are enabled.
void ShowRetryButtons(ui::HWND sheet) {
  ui::PostMessageW(sheet, ui::PSM_SETWIZBUTTONS, 0, ui::PSWIZB_FINISH);
  const ui::HWND finish = ui::GetDlgItem(sheet, ui::ID_WIZFINISH);
  ui::SetWindowTextW(finish, kRetryLabel);
  ui::EnableWindow(finish, true);
  ui::EnableWindow(ui::GetDlgItem(sheet, ui::IDCANCEL), true);
}

enum class Retry { Offered, NotOffered };

// The one report of a failed run, after its log lines.
void ReportFailure(InstallerState& state, Retry retry) {
  state.success = false;
  if (state.quiet) {
    state.done.Set();
    return;
  }
  if (retry == Retry::Offered) ShowRetryButtons(state.sheet);
  ui::SendMessageW(state.installingPage, kInstallFailedMessage, 0,
                   reinterpret_cast<ui::LPARAM>(state.printerName.c_str()));
}

void EnableLanguageMonitor(InstallerState& state, spool::PrinterHandle queue);

// A run ended after the queue was configured (a killed process) left the
// steps after it undone; a rerun that finds the queue does them before it
// answers success. Each is harmless when the first run did it: the switch is
// written again, and a second status monitor ends at once.
void FinishExistingInstallation(InstallerState& state) {
  if (state.enableLm) {
    const ScopedPrinterHandle queue = OpenWithAllAccess(state.printerName);
    if (queue) EnableLanguageMonitor(state, queue.get());
  }
  StartStatusMonitor();
  if (state.setDefaultFlag) spool::SetDefaultPrinterW(state.printerName);
}

// Without PRINTER= a network printer is named after its model, as Plug and
// Play names an attached USB printer's queue: the printer of that name on
// another port is then another printer, not the one asked for.
bool NameLeftToModel(const InstallerState& state) {
  return state.connectionType == kConnectionEthernet && state.options[Option::Printer].empty();
}

// The first local printer on `port` with the package's same-version model.
std::optional<std::u16string> PackagePrinterOnPort(const InstallerState& state,
                                                   std::u16string_view port) {
  const auto printers = spool::EnumPrintersW(spool::PRINTER_ENUM_LOCAL, nullptr, 2);
  if (!printers) return std::nullopt;
  for (const spool::PrinterInfo2& printer : *printers) {
    if (printer.portName == port && printer.driverName == state.driverModel &&
        CheckPrinterDriver(printer.printerName, state.packageDriverVersion) == kDriverSameVersion)
      return printer.printerName;
  }
  return std::nullopt;
}

// A quiet run looks for the printer it is asked for first: one of the
// package's same version on the wanted port ends the run as done.
Next CheckExistingPrinter(InstallerState& state) {
  std::u16string found_port;
  bool on_other_port = false;
  if (NameLeftToModel(state)) {
    if (auto there = PackagePrinterOnPort(state, state.portName)) state.printerName = *there;
  }
  if (FindPrinter(state.spooler, state.printerName, state.packageDriverVersion, &found_port)) {
    state.SetMarkIfEnabled(kMarkPrinterExists);
    if (found_port == state.portName) {
      state.WriteLog(text::FormatW(u"Install: Result - The driver for device named '%s' on port "
                                   u"'%s' already exists, exit installation.",
                                   state.printerName.c_str(), found_port.c_str()),
                     kLogWarning);
      FinishExistingInstallation(state);
      LogFinish(state);
      state.success = true;
      state.done.Set();
      return Next::End;
    }
    state.SetMarkIfEnabled(kMarkPrinterOnOtherPort);
    on_other_port = !NameLeftToModel(state);  // else a new printer, under a free name
    state.WriteLog(text::FormatW(u"Install: Result - Detect that '%s' already exists, and the "
                                 u"port '%s' to '%s', installation.",
                                 state.printerName.c_str(), found_port.c_str(),
                                 state.portName.c_str()),
                   kLogWarning);
  }
  if (state.options[Option::Printer].empty() && state.options[Option::Ip].empty()) {
    DriverOnlyInstallThread(state);  // it reports instead
    return Next::End;
  }
  return on_other_port ? Next::OntoNewPort : Next::GoOn;
}

// The printers on the package's installed drivers, in the spooler's order;
// none when the drivers cannot be listed.
std::vector<std::u16string> PackagePrintersNow(const std::vector<std::u16string>& models,
                                               uint64_t package_version) {
  DriverList drivers;
  std::vector<std::u16string> printers;
  if (ListInstalledPackageDrivers(&drivers, models, false, package_version))
    ListPackagePrinters(&printers, drivers);
  return printers;
}

// Gives the queue the printer's name and, with the share flag, its share
// name, comment, location and the shared attribute. A refusal is logged and
// the installation goes on.
void ConfigureQueue(InstallerState& state, spool::PrinterHandle queue) {
  std::optional<spool::PrinterInfo2> info = spool::GetPrinter2(queue);
  state.WriteLog(u"Install: Configuring - Setting printer", kLogInfo);
  if (info) {
    info->printerName = state.printerName;
    if (state.shareFlag) {
      info->shareName = state.shareName;
      info->comment = state.comment;
      info->location = state.location;
      info->attributes |= spool::PRINTER_ATTRIBUTE_SHARED;
    }
  }
  if (!info || !spool::SetPrinter2(queue, *info)) {
    state.WriteLog(u"Install: Configuring - Fail to set printer", kLogWarning, sys::GetLastError());
  }
}

// The configured USB queue; `failed` when the run has ended (reported).
struct UsbQueue {
  bool failed = false;
  ScopedPrinterHandle queue;
};

// Plug and Play names each new queue after its model, so with two printers
// attached the chosen one's queue may find its name taken by the other's.
// A queue Plug and Play made in this run gives the name up for a free one;
// a printer of the machine's own keeps it, and the run ends saying so.
bool FreeNameForChosenQueue(InstallerState& state, std::u16string_view chosen,
                            const std::vector<std::u16string>& new_queues) {
  if (text::EqualsIgnoreCase(chosen, state.printerName)) return true;
  ScopedPrinterHandle holder = OpenWithAllAccess(state.printerName);
  if (!holder) return true;
  std::u16string free_name;
  std::optional<spool::PrinterInfo2> info;
  if (std::find(new_queues.begin(), new_queues.end(), state.printerName) != new_queues.end() &&
      MakeUniquePrinterName(state.printerName, state.packageDriverVersion, &free_name) &&
      (info = spool::GetPrinter2(holder.get()))) {
    info->printerName = free_name;
    if (spool::SetPrinter2(holder.get(), *info)) {
      state.WriteLog(text::FormatW(u"Install: Configuring - The queue '%s' of another printer is "
                                   u"renamed '%s'",
                                   state.printerName.c_str(), free_name.c_str()),
                     kLogInfo);
      return true;
    }
  }
  state.WriteLog(text::FormatW(u"Install: Configuring - Fail to set printer: the name '%s' is "
                               u"taken by another printer",
                               state.printerName.c_str()),
                 kLogError, kPrinterNameTaken);
  LogFinish(state);
  ReportFailure(state, Retry::NotOffered);
  return false;
}

// The first of the new queues on the wanted port with the wanted model,
// configured; the others are left as Plug and Play made them.
UsbQueue TakeNewUsbQueue(InstallerState& state, const std::vector<std::u16string>& new_queues) {
  for (const std::u16string& name : new_queues) {
    ScopedPrinterHandle queue = OpenWithAllAccess(name);
    if (!queue) continue;
    const auto info = spool::GetPrinter2(queue.get());
    if (!info || info->portName != state.portName || info->driverName != state.driverModel)
      continue;
    state.WriteLog(u"Install: Searching - Client usb printer device is found", kLogInfo);
    if (!FreeNameForChosenQueue(state, name, new_queues)) return {true, {}};
    ConfigureQueue(state, queue.get());
    return {false, std::move(queue)};
  }
  return {};
}

struct Staging {
  bool failed = false;        // pnputil could not start, or the USB queue cannot be named:
                              // reported, the run ends
  ScopedPrinterHandle queue;  // the USB printer's queue, configured
};

// Stages the package with pnputil, a second time while a USB printer's
// queue has not appeared.
Staging StagePackage(InstallerState& state) {
  Staging staging;
  for (int tries_left = kPackageAddRuns - 1; tries_left >= 0; --tries_left) {
    std::vector<std::u16string> new_queues;
    uint32_t run_error = 0;
    const int result = AddDriverPackage(state, &new_queues, &run_error);
    if (result == kPackageAddedWithQueues) {
      state.WriteLog(u"Install: Adding - Success to add driver by pnputil", kLogInfo);
      if (state.connectionType == kConnectionUsb) {
        UsbQueue usb = TakeNewUsbQueue(state, new_queues);
        staging.failed = usb.failed;
        staging.queue = std::move(usb.queue);
      }
      return staging;
    }
    if (result == kPackageAdded) {
      state.WriteLog(u"Install: Adding - Success to add package by pnputil", kLogInfo);
      return staging;
    }
    if (result == kPnputilNotStarted) {
      state.WriteLog(u"Install: Adding - Fail to add package by PnPutil", kLogError, run_error);
      LogFinish(state, kLogError);
      ReportFailure(state, Retry::Offered);
      staging.failed = true;
      return staging;
    }
    state.WriteLog(
        text::FormatW(u"Install: System Adding Driver - Fail:  remaining retries: %d", tries_left),
        kLogInfo);
  }
  return staging;
}

// Staging the package lets Plug and Play make a queue for an attached USB
// printer, named after its model as the printer page names a new printer:
// the network printer takes a name no printer of the package has, so that
// the print UI makes it instead of refusing the name.
void TakeFreePrinterName(InstallerState& state) {
  std::u16string free_name;
  MakeUniquePrinterName(state.printerName, state.packageDriverVersion, &free_name);
  if (free_name == state.printerName) return;
  state.WriteLog(text::FormatW(u"Install: Adding - The printer name '%s' is taken, the printer is "
                               u"named '%s'",
                               state.printerName.c_str(), free_name.c_str()),
                 kLogWarning);
  state.printerName = std::move(free_name);
}

bool HoldsQuote(std::u16string_view text) { return text.find(u'"') != std::u16string_view::npos; }

// Makes the queue with the print UI's entry point. A value holding a double
// quote would end its quoted field early and give the entry point other
// options: it is refused instead.
bool CreateQueue(InstallerState& state) {
  state.WriteLog(u"Install: Adding - Printer device via PrintUIEntry", kLogInfo);
  uint32_t run_error = ERROR_INVALID_PARAMETER;
  const bool quoted = HoldsQuote(state.infPath) || HoldsQuote(state.driverModel) ||
                      HoldsQuote(state.printerName) || HoldsQuote(state.portName);
  if (quoted ||
      !RunRundll32(text::FormatW(kPrintUiLine, state.infPath.c_str(), state.driverModel.c_str(),
                                 state.printerName.c_str(), state.portName.c_str(), u""),
                   &run_error, !state.quiet)) {
    state.WriteLog(kPrintUiFailure, kLogError, run_error);
    LogFinish(state);
    ReportFailure(state, Retry::Offered);
    return false;
  }
  return true;
}

bool CheckDriverInstalled(InstallerState& state) {
  uint32_t error = 0;
  if (IsDriverInstalled(state.driverModel, &error)) return true;
  state.WriteLog(kPrintUiFailure, kLogError, error ? error : kCodeDriverMissingAfterInstall);
  LogFinish(state);
  ReportFailure(state, Retry::NotOffered);
  return false;
}

// Which package printer is the one PrintUIEntry made: the first not among
// `before`, and on a network road the first of those on the chosen port, as
// Plug and Play may have made a queue for an attached USB printer meanwhile.
struct NewPrinterSought {
  const std::vector<std::u16string>& before;
  std::optional<std::u16string_view> port;
};

bool IsOnPort(std::u16string_view printer, std::u16string_view port) {
  const ScopedPrinterHandle queue = OpenWithAllAccess(printer);
  if (!queue) return false;
  const auto info = spool::GetPrinter2(queue.get());
  return info && info->portName == port;
}

std::optional<std::u16string> FindNewPrinter(const std::vector<std::u16string>& models,
                                             uint64_t package_version,
                                             const NewPrinterSought& sought) {
  for (const std::u16string& printer : PackagePrintersNow(models, package_version)) {
    if (std::find(sought.before.begin(), sought.before.end(), printer) != sought.before.end())
      continue;
    if (!sought.port || IsOnPort(printer, *sought.port)) return printer;
  }
  return std::nullopt;
}

// The spooler may list the queue PrintUIEntry made a moment after rundll32
// ended: it is looked for until kNewQueueWaitMs have passed.
std::optional<std::u16string> WaitForNewPrinter(const std::vector<std::u16string>& models,
                                                uint64_t package_version,
                                                const NewPrinterSought& sought) {
  const uint64_t deadline = sys::GetTickCount64() + kNewQueueWaitMs;
  for (;;) {
    if (auto printer = FindNewPrinter(models, package_version, sought)) return printer;
    if (sys::GetTickCount64() >= deadline) return std::nullopt;
    sys::Sleep(kNewQueuePollMs);
  }
}

// The queue PrintUIEntry made, opened and configured; empty (reported) when
// there is none.
ScopedPrinterHandle TakeNewQueue(InstallerState& state, const std::vector<std::u16string>& models,
                                 const NewPrinterSought& sought) {
  const auto printer = WaitForNewPrinter(models, state.packageDriverVersion, sought);
  ScopedPrinterHandle queue;
  uint32_t error = kCodeNoNewPrinterAfterInstall;
  if (printer) {
    queue = OpenWithAllAccess(*printer);
    error = sys::GetLastError();
  }
  if (!queue) {
    state.WriteLog(kPrintUiFailure, kLogError, error);
    LogFinish(state);
    ReportFailure(state, Retry::NotOffered);
    return {};
  }
  ConfigureQueue(state, queue.get());
  return queue;
}

void EnableLanguageMonitor(InstallerState& state, spool::PrinterHandle queue) {
  state.WriteLog(u"Install: Configuring - Enable status monitor", kLogInfo);
  const uint32_t result = spool::SetPrinterDataEx(
      queue, driver::kLanguageMonitorSwitchKey, driver::kLanguageMonitorSwitchValue, reg::REG_SZ,
      reg::DataFromString(driver::kLanguageMonitorSwitchOn));
  if (result != ERROR_SUCCESS) {
    state.WriteLog(u"Install: Configuring - Fail to enable status monitor", kLogWarning, result);
  }
}

// Binds the USB device to the package's INF; its outcome is not looked at.
void UpdateUsbDeviceDriver(InstallerState& state) {
  std::u16string hardware_id;
  if (!ReadInfHardwareId(state.infPath, state.driverModel, &hardware_id)) return;
  UpdateDriverForPlugAndPlayDevicesW(nullptr, hardware_id, state.infPath, INSTALLFLAG_FORCE,
                                     nullptr);
}

// The steps after the queue is configured, each whatever the last gave.
void FinishInstallation(InstallerState& state) {
  if (state.usbDetectedFlag) UpdateUsbDeviceDriver(state);
  RescanDevices();
  sys::Sleep(kRescanSettleMs);
  StartStatusMonitor();
  if (state.setDefaultFlag) spool::SetDefaultPrinterW(state.printerName);
  state.spooler.StopSpooler();
  state.spooler.StartSpooler();
  state.WriteLog(u"Install: Result - Complete", kLogInfo);
  LogFinish(state);
  state.success = true;
  if (state.quiet) {
    state.done.Set();
  } else {
    ui::SendMessageW(state.installingPage, kInstallSucceededMessage, 0, 0);
  }
}

// The printer found on another port goes onto the wanted one: the print UI
// would refuse to make a second printer of its name, and the printer keeps
// its settings. A printer that cannot be moved ends the run.
ScopedPrinterHandle MoveExistingQueue(InstallerState& state) {
  ScopedPrinterHandle queue = OpenWithAllAccess(state.printerName);
  std::optional<spool::PrinterInfo2> info;
  if (queue) info = spool::GetPrinter2(queue.get());
  if (info) info->portName = state.portName;
  if (!info || !spool::SetPrinter2(queue.get(), *info)) {
    state.WriteLog(u"Install: Configuring - Fail to set printer", kLogError, sys::GetLastError());
    LogFinish(state);
    ReportFailure(state, Retry::NotOffered);
    return {};
  }
  ConfigureQueue(state, queue.get());
  return queue;
}

// Stages the package and makes, takes or moves the queue; the configured
// queue, or empty when the run failed (and was reported).
ScopedPrinterHandle InstallQueue(InstallerState& state, Next next) {
  std::vector<std::u16string> models;
  ReadInfModels(state, &models);
  const std::vector<std::u16string> before = PackagePrintersNow(models, state.packageDriverVersion);
  Staging staging;
  if (sys::GetOsVersion().major != kSystemMajorVersion5) {
    staging = StagePackage(state);
    if (staging.failed) return {};
  }
  if (staging.queue) return std::move(staging.queue);
  if (state.connectionType == kConnectionUsb) {
    state.WriteLog(u"Install: Searching - Can not find client usb printer device", kLogWarning,
                   kCodeNoUsbQueue);
  }
  if (next == Next::OntoNewPort) return MoveExistingQueue(state);
  // On the USB road the queue of the attached printer is the printer, and
  // PrintUIEntry makes it only when Plug and Play did not.
  const bool network = state.connectionType == kConnectionEthernet;
  if (network) TakeFreePrinterName(state);
  if (!CreateQueue(state) || !CheckDriverInstalled(state)) return {};
  NewPrinterSought sought{before, std::nullopt};
  if (network) sought.port = state.portName;
  return TakeNewQueue(state, models, sought);
}

}  // namespace

uint32_t InstallThread(InstallerState& state) {
  const Next next = state.quiet ? CheckExistingPrinter(state) : Next::GoOn;
  if (next == Next::End) return 0;
  {
    ScopedPrinterHandle queue = InstallQueue(state, next);
    if (!queue) return 0;
    if (state.enableLm) EnableLanguageMonitor(state, queue.get());
  }  // the queue is closed before the devices and the spooler are touched
  FinishInstallation(state);
  return 0;
}

}  // namespace qvk::setup
