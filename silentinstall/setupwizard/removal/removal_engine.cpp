#include "silentinstall/setupwizard/removal/removal_engine.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "driver/render/colour_table_folder.h"
#include "platform/files/paths.h"

#include "platform/services/services.h"
#include "platform/setup/driver_store.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"
#include "silentinstall/setupwizard/log/marks.h"
#include "silentinstall/setupwizard/package/driver_package.h"
#include "silentinstall/setupwizard/port/tcp_port_setup.h"
#include "silentinstall/setupwizard/removal/removal_steps.h"
#include "silentinstall/setupwizard/spooler/printer_system.h"
#include "silentinstall/setupwizard/spooler/program_runs.h"

namespace qvk::setup {
namespace {

constexpr char16_t kOemPrefix[] = u"oem";

// The colour tables the package's printing left in the machine's cache
// folder: they are the package's and go with it.
void RemoveColourTables() {
  const std::u16string folder = files::KnownFolderPath(files::KnownFolder::ColorDirectory) + u"\\" +
                                driver::kColourTableFolderName;
  if (const auto host = files::HostPath(folder)) {
    std::error_code ignored;
    std::filesystem::remove_all(*host, ignored);
  }
}
constexpr char16_t kNoDriverFilesText[] =
    u"Can not find the driver files. Recheck the driver installation package and retry later. ";
constexpr char16_t kNoDriverFilesCaption[] = u"Error";
constexpr char16_t kOtherVersionText[] =
    u"The computer had installed different version driver. If you want to install current "
    u"version driver, you must uninstall the installed driver. Click [OK] to uninstall the old "
    u"and continue the installing. Click [Cancel] to terminate the installing.";
constexpr char16_t kOtherVersionCaption[] = u"Warning";
constexpr char16_t kSpoolerNotStartedRemovalText[] =
    u"Uninstall: Starting - Fail to start the print spooler";

void LogFinishTime(InstallerState& state) {
  state.WriteLog(text::FormatW(u"Uninstall: Finish time: %s", FormatTimestamp().c_str()), kLogInfo);
}

// The INF folder's file names, each ended by a zero, the list by an empty name.
std::vector<std::u16string> SplitFileList(const std::vector<char16_t>& buffer) {
  std::vector<std::u16string> names;
  size_t start = 0;
  while (start < buffer.size() && buffer[start] != u'\0') {
    size_t end = start;
    while (end < buffer.size() && buffer[end] != u'\0') ++end;
    names.emplace_back(buffer.begin() + static_cast<ptrdiff_t>(start),
                       buffer.begin() + static_cast<ptrdiff_t>(end));
    start = end + 1;
  }
  return names;
}

// Both names lower-cased, as the copies' names may be in any case.
bool IsPackageInf(std::u16string_view original_name) {
  return text::EqualsIgnoreCase(original_name, kPackageInfName);
}

void EnableSheetButtons(ui::HWND sheet, bool enable) {
  ui::EnableWindow(ui::GetDlgItem(sheet, ui::IDCANCEL), enable);
  ui::EnableWindow(ui::GetDlgItem(sheet, ui::ID_WIZNEXT), enable);
}

// The wait dialog shown by the sheet's window thread while `work` runs.
template <typename Work>
void WithWaitDialog(InstallerState& state, bool interactive, Work work) {
  if (interactive) {
    state.waitDialog.Expect();
    ui::PostMessageW(state.sheet, WM_SHOW_WAIT_DIALOG, 0, 0);
  }
  work();
  if (interactive) state.waitDialog.Close();
}

// The running spooler keeps a deleted monitor's file loaded until it stops,
// so the first deletion leaves it: after a stop it goes (the language
// monitor's clean-up has usually stopped the spooler already). A pass's
// outcome is that of the last file it tried, so a second pass tells whether
// one is left.
void RemoveReleasedPortMonitorFiles(SpoolerControl& spooler) {
  if (RemovePortMonitorFiles() && RemovePortMonitorFiles()) return;
  spooler.StopSpooler();
  RemovePortMonitorFiles();
  spooler.StartSpooler();
}

void LogMonitorStays(InstallerState& state, std::u16string_view monitor_name, uint32_t error) {
  const std::u16string name(monitor_name);
  state.WriteLog(text::FormatW(u"Uninstall: Removing - Fail to remove monitor: %s", name.c_str()),
                 kLogError, error);
}

// Takes the monitor off; true once the spooler no longer lists it. Only then
// may its files go: a registered monitor without them is one the spooler
// cannot load, and every later port set-up would fail on its library.
bool RemovePortMonitor(InstallerState& state) {
  const uint32_t error = DeleteListedMonitor(spool::kTcpPortMonitorName);
  if (error == ERROR_SUCCESS) return true;
  LogMonitorStays(state, spool::kTcpPortMonitorName, error);
  return false;
}

void RemovePortMonitorAndFiles(InstallerState& state) {
  if (RemovePortMonitor(state)) RemoveReleasedPortMonitorFiles(state.spooler);
}

// The own TCP/IP ports of the removal's list; false when one stays (each
// such is logged by name). One that is not there counts as gone.
bool RemoveTcpIpPorts(InstallerState& state) {
  bool all_gone = true;
  for (const std::u16string& port : state.removalPorts) {
    if (RemoveTcpIpPort(state, port) == PortDeletion::Failed) all_gone = false;
  }
  return all_gone;
}

// The language monitor with the status monitor's and its own files; false
// while the spooler still lists the monitor (its file then stays).
bool RemoveLanguageMonitor(InstallerState& state) {
  uint32_t error = ERROR_SUCCESS;
  RemoveLanguageMonitorFiles(state.spooler, &error);
  if (error == ERROR_SUCCESS) return true;
  LogMonitorStays(state, kLanguageMonitorName, error);
  return false;
}

// An installed driver was made from the INF at `inf_path`.
bool DriverMadeFrom(std::u16string_view inf_path) {
  const auto drivers = spool::EnumPrinterDriversW(nullptr, nullptr, spool::kDriverLevel6);
  if (!drivers) return true;  // not known: the copy stays
  return std::any_of(drivers->begin(), drivers->end(), [&](const spool::DriverInfo6& driver) {
    return text::EqualsIgnoreCase(driver.infPath, inf_path);
  });
}

void RemoveCopiesStagedByThisRun(InstallerState& state) {
  const std::vector<std::u16string>& before = state.packageCopiesBefore;
  for (const StagedPackage& copy : StagedPackagesNamed(kPackageInfName)) {
    if (std::find(before.begin(), before.end(), copy.publishedName) != before.end() ||
        DriverMadeFrom(copy.infPath)) {
      continue;
    }
    state.WriteLog(u"Uninstall: Removing - Driver package", kLogInfo);
    if (!SetupUninstallOEMInfW(copy.publishedName, 0, nullptr)) {
      state.WriteLog(u"Uninstall: Removing - Fail to remove driver package", kLogError,
                     sys::GetLastError());
    }
  }
  state.packageCopiesListed = false;
}

}  // namespace

bool RemoveDriverPrograms(InstallerState& state) {
  const DriverList& drivers = state.installedDrivers;
  for (size_t i = 0; i + 1 < drivers.size(); i += 2) {
    const std::u16string& name = drivers[i].text;
    state.WriteLog(text::FormatW(u"Uninstall: Removing - Driver program: %s", name.c_str()), kLogInfo);
    if (!DeletePrinterDriverWithRetries(state.spooler, name, drivers[i + 1].text)) {
      state.WriteLog(text::FormatW(u"Uninstall: Removing - Fail to remove driver program: %s", name.c_str()),
                     kLogError, kCodeDriverNotRemoved);
      return false;
    }
  }
  RemoveDriverPackage(state);
  // A port that stays keeps its monitor, which a later removal needs to
  // delete it.
  const bool ports_gone = RemoveTcpIpPorts(state);
  const bool monitor_gone = ports_gone && RemovePortMonitor(state);
  if (monitor_gone) RemovePortMonitorFiles();  // those the spooler still holds go below
  const bool language_monitor_gone = RemoveLanguageMonitor(state);
  if (monitor_gone) RemoveReleasedPortMonitorFiles(state.spooler);
  RemoveColourTables();
  // Whatever the spooler did not take off is there for the next removal; this
  // one is not complete.
  if (!monitor_gone || !language_monitor_gone) return false;
  state.WriteLog(u"Uninstall: Result - Complete", kLogInfo);
  LogFinishTime(state);
  return true;
}

bool RemoveDriverPackage(InstallerState& state) {
  state.WriteLog(u"Uninstall: Removing - Driver package", kLogInfo);
  uint32_t needed = 0;
  SetupGetInfFileListW(nullptr, INF_STYLE_WIN4, nullptr, 0, &needed);
  if (needed == 0) {
    state.WriteLog(u"Uninstall: Removing - Fail to get inf file list", kLogError, sys::GetLastError());
    return false;
  }
  std::vector<char16_t> buffer(needed, u'\0');
  if (!SetupGetInfFileListW(nullptr, INF_STYLE_WIN4, buffer.data(), needed, &needed)) {
    state.WriteLog(u"Uninstall: Removing - Fail to get inf file list", kLogError, sys::GetLastError());
    return false;
  }
  return RemoveOemInfCopies(state, SplitFileList(buffer));
}

bool RemoveOemInfCopies(InstallerState& state, const std::vector<std::u16string>& inf_files) {
  bool result = false;
  uint32_t error = 0;
  for (const std::u16string& name : inf_files) {
    if (!name.starts_with(kOemPrefix)) continue;
    InfInformation information;
    if (!SetupGetInfInformationW(name, &information)) {
      state.WriteLog(u"Uninstall: Removing - Fail to get inf information", kLogError,
                     sys::GetLastError());
      return false;
    }
    result = true;
    uint64_t version = 0;
    if (IsPackageInf(information.originalName) && CheckInfVersion(information.infPath, &version)) {
      result = SetupUninstallOEMInfW(name, SUOI_FORCEDELETE, nullptr);
      error = sys::GetLastError();
    }
  }
  if (!result) state.WriteLog(u"Uninstall: Removing - Fail to remove driver package", kLogError, error);
  return result;
}

bool CheckInstalledVersion(InstallerState& state, bool interactive) {
  std::vector<std::u16string> models;
  ReadInfModels(state, &models);
  if (models.empty()) {
    ui::MessageBoxW(state.sheet, kNoDriverFilesText, kNoDriverFilesCaption, ui::MB_ICONERROR);
    return false;
  }
  state.packagePrinters.clear();
  state.installedDrivers.clear();
  state.removalPorts.clear();
  ListInstalledPackageDrivers(&state.installedDrivers, models, true, state.packageDriverVersion);
  ListPackagePrinters(&state.packagePrinters, state.installedDrivers);
  ListTcpIpPorts(&state.removalPorts);
  if (!state.installedDrivers.empty()) {
    if (interactive && ui::MessageBoxW(state.sheet, kOtherVersionText, kOtherVersionCaption,
                                       ui::MB_ICONWARNING | ui::MB_OKCANCEL) != ui::IDOK) {
      return false;
    }
    WithWaitDialog(state, interactive, [&] {
      if (RemovePrinters(state)) RemoveDriverPrograms(state);
    });
    return true;
  }
  ListInstalledPackageDrivers(&state.installedDrivers, models, false, state.packageDriverVersion);
  if (!state.installedDrivers.empty()) return true;  // the package's own version
  WithWaitDialog(state, interactive, [&] {
    for (const std::u16string& port : state.removalPorts) DeleteTcpIpPort(state, port);
    state.removalPorts.clear();
    RemoveDriverPrograms(state);
    sys::Sleep(kLeftoverRemovalPauseMs);
  });
  return true;
}

bool ListRemovalTargets(InstallerState& state) {
  std::vector<std::u16string> models;
  ReadInfModels(state, &models);
  const char16_t* failed = nullptr;
  if (!ListInstalledPackageDrivers(&state.installedDrivers, models, false,
                                   state.packageDriverVersion)) {
    failed = u"Uninstall: Searching - Fail to list the package's drivers";
  } else if (!ListPackagePrinters(&state.packagePrinters, state.installedDrivers)) {
    failed = u"Uninstall: Searching - Fail to list the package's printers";
  } else if (!ListTcpIpPorts(&state.removalPorts)) {
    failed = u"Uninstall: Searching - Fail to list the TCP/IP ports";
  }
  state.removalTargetsListed = failed == nullptr;
  if (failed) state.WriteLog(failed, kLogError, sys::GetLastError());
  return state.removalTargetsListed;
}

uint32_t UninstallThread(InstallerState& state) {
  state.removalSuccess = false;
  const bool spooler_runs = state.spooler.StartSpoolerIfStopped();
  state.WriteLog(text::FormatW(u"Uninstall: Start time: %s", FormatTimestamp().c_str()), kLogInfo);
  if (!spooler_runs) {
    state.WriteLog(kSpoolerNotStartedRemovalText, kLogError, svc::RPC_S_SERVER_UNAVAILABLE);
  }
  // The lists are what the removal removes: one the spooler cannot give must
  // not make the removal a success, nor take anything off, so that the same
  // line later removes it all.
  const bool listed = ListRemovalTargets(state);
  if (listed) RemoveUserDevModes();
  if (!listed || !RemovePrinters(state) || !RemoveDriverPrograms(state)) {
    state.success = false;
    LogFinishTime(state);  // RemoveDriverPrograms logs it only when it is complete
    state.done.Set();
    return 0;
  }
  ScanForHardwareChanges(state.log);
  state.success = true;
  state.removalSuccess = true;
  state.SetMarkIfEnabled(kMarkRemovalFinished);
  state.done.Set();  // last: the main thread ends the run as soon as it is set
  return 0;
}

uint32_t VersionCheckThread(InstallerState& state) {
  if (!CheckInstalledVersion(state, !state.quiet))
    ui::SendMessageW(state.sheet, ui::WM_CLOSE, 0, 0);
  if (!state.quiet) EnableSheetButtons(state.sheet, true);
  return 0;
}

uint32_t PortMonitorRollbackThread(InstallerState& state) {
  EnableSheetButtons(state.sheet, false);
  RemovePortMonitorAndFiles(state);
  EnableSheetButtons(state.sheet, true);
  return 0;
}

void NotePackageCopies(InstallerState& state) {
  state.packageCopiesBefore.clear();
  for (const StagedPackage& copy : StagedPackagesNamed(kPackageInfName))
    state.packageCopiesBefore.push_back(copy.publishedName);
  state.packageCopiesListed = true;
}

void RemoveFailedRunsPortSetUp(InstallerState& state) {
  if (state.packageCopiesListed) RemoveCopiesStagedByThisRun(state);
  if (state.tcpPortAdded) DeleteTcpIpPort(state, state.portName);
  state.tcpPortAdded = false;
  if (!state.tcpPortMonitorAdded) return;
  state.tcpMonitorUi.Free();  // its file goes with the monitor
  RemovePortMonitorAndFiles(state);
  state.tcpPortMonitorAdded = false;
}

void SetPortMonitorRollback(InstallerState& state) {
  state.startPortMonitorRollback = [](InstallerState& rolled_back) {
    // Runs alone, as every worker; the state outlives it (it lives for the run).
    std::thread([&rolled_back] { PortMonitorRollbackThread(rolled_back); }).detach();
  };
}

}  // namespace qvk::setup
