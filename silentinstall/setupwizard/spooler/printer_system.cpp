/*
 * Takes printers, drivers and monitor files out of the print system, and starts the status
 * monitor. The removals build on each other: DeletePrinterByName first empties the queue through
 * CancelAllJobs, and ForceDeletePrinterDriver runs RemoveLanguageMonitorFiles after a failed
 * attempt. The spooler holds the modules it has loaded, so it is stopped to free them, but it must
 * run again to carry out printer, driver and monitor deletions; each stop here is therefore paired
 * with a start. Error codes come from the thread's last error, which has to be read before another
 * call replaces it.
 */
#include "silentinstall/setupwizard/spooler/printer_system.h"

#include "driver/shared/helpers/status_client.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/process/create_process.h"
#include "platform/process/module.h"
#include "platform/registry/registry.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/system/system.h"

namespace qvk::setup {
namespace {

// "InfPath" is read into a buffer of this many bytes.
constexpr uint32_t kInfPathBytes = 520;

std::u16string SystemFolder() { return files::KnownFolderPath(files::KnownFolder::System); }

// The host file of a module in the system directory, in Windows form.
std::u16string SystemModuleFile(std::u16string_view file) {
  return process::ModuleFileOnHost(SystemFolder() + u"\\" + std::u16string(file));
}

// True for a file that was deleted and for one that was never there; `present` tells the two
// apart.
bool DeleteIfPresent(std::u16string_view file, bool* present) {
  const std::u16string path = SystemModuleFile(file);
  *present = files::FileExists(path);
  return !*present || files::DeleteFileW(path);
}

// The status monitor runs from its program: it is told to end (its pipe's
// "ExitStatus"), and its program goes once it has, within a bound. One that
// does not end keeps its program, and the deletion fails.
bool RemoveStatusMonitorProgram() {
  const std::u16string program = SystemModuleFile(kStatusMonitorFile);
  if (!files::FileExists(program)) return true;
  // Tried before any message is sent, so a program that isn't running goes at once, without a
  // wait.
  if (files::DeleteFileW(program)) return true;
  // Access denied is taken as the sign of a running program. Another error would not pass by
  // waiting, so it ends the removal.
  if (sys::GetLastError() != ERROR_ACCESS_DENIED) return false;
  driver::PostStatusMonitorMessage(kStatusMonitorExitMessage);
  // The deadline is checked only after a failed try. With 10'000 ms and pauses of 200 ms that
  // makes about 50 pauses, with one more try at the end.
  const uint64_t deadline = sys::GetTickCount64() + kStatusMonitorExitWaitMs;
  for (;;) {
    if (files::DeleteFileW(program)) return true;
    if (sys::GetLastError() != ERROR_ACCESS_DENIED || sys::GetTickCount64() >= deadline)
      return false;
    sys::Sleep(kStatusMonitorExitPollMs);
  }
}

bool DeleteDriver(std::u16string_view driver_name, std::u16string_view environment) {
  // A view need not end in a null character, so the name is copied before its c_str() is passed.
  // An empty environment becomes null, which stands for the current one.
  const std::u16string env(environment);
  return spool::DeletePrinterDriverExW(nullptr, env.empty() ? nullptr : env.c_str(), driver_name,
                                       spool::DPD_DELETE_UNUSED_FILES, 0);
}

}  // namespace

bool CancelAllJobs(spool::PrinterHandle printer) {
  if (!spool::GetPrinter2(printer)) return false;
  for (int round = 0; round < kCancelJobRounds; ++round) {
    // Read afresh in each round: a deletion is only a request, and the job counts until the
    // spooler has dropped it. A queue already empty returns without a pause.
    const auto info = spool::GetPrinter2(printer);
    if (!info) return false;
    if (info->jobs == 0) return true;
    for (const spool::JobInfo2& job : spool::EnumJobs(printer, 0, info->jobs)) {
      spool::SetJob(printer, job.jobId, spool::JOB_CONTROL_DELETE);
    }
    sys::Sleep(kCancelJobPollMs);
  }
  return false;
}

bool DeletePrinterByName(std::u16string_view printer_name) {
  spool::PrinterDefaults defaults;
  // Purging and deleting need administrative rights on the printer, which opening it without
  // defaults would not ask for.
  defaults.desiredAccess = spool::PRINTER_ALL_ACCESS;
  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(printer_name, &printer, &defaults)) return false;
  bool deleted = false;
  // A printer that still has jobs would only be marked for deletion, so it is left alone unless
  // the queue is empty.
  if (CancelAllJobs(printer)) {
    spool::SetPrinterControl(printer, spool::PRINTER_CONTROL_PURGE);
    spool::DeletePrinterConnectionW(printer_name);  // there may be none
    deleted = spool::DeletePrinter(printer);
  }
  // Deleting the printer doesn't close its handle, so it is closed on both paths.
  spool::ClosePrinter(printer);
  return deleted;
}

bool ForceDeletePrinterDriver(SpoolerControl& spooler, std::u16string_view driver_name,
                              std::u16string_view environment) {
  if (driver_name.empty()) return true;
  for (int attempt = 0; attempt < kDriverDeleteAttempts; ++attempt) {
    if (DeleteDriver(driver_name, environment)) return true;
    spooler.StopSpooler();
    RemoveLanguageMonitorFiles(spooler);
    spooler.StartSpooler();
  }
  return false;
}

bool DeletePrinterDriverWithRetries(SpoolerControl& spooler, std::u16string_view driver_name,
                                    std::u16string_view environment) {
  if (driver_name.empty()) return true;
  for (int attempt = 0; attempt < kDriverDeleteAttempts; ++attempt) {
    if (DeleteDriver(driver_name, environment)) return true;
    // Makes the spooler let go of driver files it has loaded, so that the next try may find them
    // free. The last failure is followed by a restart too: a driver that never goes costs six.
    spooler.StopSpooler();
    spooler.StartSpooler();
  }
  return false;
}

uint32_t DeleteListedMonitor(std::u16string_view monitor_name) {
  if (spool::DeleteMonitor(monitor_name)) return ERROR_SUCCESS;
  const uint32_t error = sys::GetLastError();
  return error == spool::ERROR_UNKNOWN_PRINT_MONITOR ? ERROR_SUCCESS : error;
}

bool RemoveLanguageMonitorFiles(SpoolerControl& spooler, uint32_t* monitor_error) {
  uint32_t error = DeleteListedMonitor(kLanguageMonitorName);
  // The restart unloads the monitor. There is one second try, and its result, good or bad, decides
  // below whether the file may go.
  if (error == spool::ERROR_PRINT_MONITOR_IN_USE) {
    spooler.StopSpooler();
    spooler.StartSpooler();
    error = DeleteListedMonitor(kLanguageMonitorName);
  }
  if (monitor_error) *monitor_error = error;
  // Kept for the return value; what happens to the texts and the language monitor's file doesn't
  // change it.
  const bool status_monitor_gone = RemoveStatusMonitorProgram();
  files::DeleteFileW(SystemFolder() + u"\\" + kStatusTextsFile);  // the install put it there too
  const std::u16string language_monitor = SystemModuleFile(kLanguageMonitorFile);
  // A monitor the spooler still lists keeps its file: without it the spooler
  // could not load the monitor at its next start.
  if (error == ERROR_SUCCESS && files::FileExists(language_monitor)) {
    spooler.StopSpooler();
    // The module may stay held for a moment after the stop. Ten failed tries pause 10 x 500 ms, 5
    // seconds in all, and the spooler is started again even if the file stayed.
    for (int attempt = 0; attempt < kMonitorFileDeleteAttempts; ++attempt) {
      if (files::DeleteFileW(language_monitor)) break;
      sys::Sleep(kMonitorFileRetryPauseMs);
    }
    spooler.StartSpooler();
  }
  return status_monitor_gone;
}

bool RemovePortMonitorFiles() {
  bool outcome = true;
  for (const char16_t* file : {kTcpPortMonitorFile, kTcpPortMonitorUiFile}) {
    bool present = false;
    const bool gone = DeleteIfPresent(file, &present);
    if (present) outcome = gone;
  }
  return outcome;
}

bool ReadDriverInfPath(std::u16string_view driver_name, std::u16string_view environment,
                       std::u16string* inf_path) {
  if (driver_name.empty() || environment.empty() || !inf_path) return false;
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, spool::DriverKeyPath(environment, driver_name), &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  uint8_t buffer[kInfPathBytes] = {};
  uint32_t type = 0;
  // Capacity on the way in, bytes read on the way out. 520 bytes hold 260 UTF-16 units; a longer
  // value fails the query instead of being cut, and `inf_path` stays unchanged.
  uint32_t size = sizeof buffer;
  if (reg::QueryValue(key, u"InfPath", &type, buffer, &size) != ERROR_SUCCESS) return false;
  *inf_path = reg::StringFromData({buffer, size});
  return true;
}

bool GetDriverInfPath(std::u16string_view driver_name, std::u16string_view environment,
                      InfPathTable* table) {
  if (driver_name.empty() || !table) return false;
  std::u16string inf_path;
  if (!ReadDriverInfPath(driver_name, environment, &inf_path)) return false;
  const std::u16string_view slots[] = {spool::kEnvironmentX86, spool::kEnvironmentX64,
                                       spool::kEnvironmentIa64};
  // The order of `slots` is the table's layout and both have three entries, so they must change
  // together. "Windows x64" fills entry 1 and leaves 0 and 2 as they were.
  for (size_t slot = 0; slot < table->size(); ++slot) {
    if (environment == slots[slot]) (*table)[slot] = inf_path;
  }
  return true;
}

bool StartStatusMonitor() {
  const std::u16string folder = SystemFolder();
  // No separate program name is passed below, so the program is taken from this line; the quotes
  // keep a folder with spaces in one piece.
  const std::u16string line = u"\"" + folder + u"\\" + kStatusMonitorFile + u"\"";
  process::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  process::PROCESS_INFORMATION started{};
  if (!process::CreateProcessW(nullptr, line.c_str(), nullptr, nullptr, false,
                               process::CREATE_NEW_CONSOLE, nullptr, folder.c_str(), &startup,
                               &started)) {
    return false;
  }
  // Closing the handles doesn't end the process. Left open, they would leak with each start.
  process::CloseHandle(started.hProcess);
  process::CloseHandle(started.hThread);
  return true;
}

}  // namespace qvk::setup
