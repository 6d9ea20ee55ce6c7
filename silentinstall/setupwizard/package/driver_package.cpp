/*
 * Puts the driver package into the system's driver store and then adds its printer drivers,
 * reporting through the shared InstallerState. DriverOnlyInstallThread drives the run: it locates
 * the INF, stages the package with the DIFx library on major version 5 or with pnputil on other
 * versions, and then starts rundll32 for each model. The INF path in the state is used by all of
 * these steps, so LocateDriverPackage has to run before them. The outcome is stored in `success`
 * before `done` is set.
 */
#include "silentinstall/setupwizard/package/driver_package.h"

#include <algorithm>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/setup/inf_file.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/format.h"
#include "silentinstall/setupwizard/checks/installation_checks.h"
#include "silentinstall/setupwizard/spooler/program_runs.h"

namespace qvk::setup {
namespace {

constexpr uint32_t kDifxAlreadyExists = ERROR_ALREADY_EXISTS;
// Differs from both statuses that count as staged, so a run that never reached the library cannot
// pass for a success.
constexpr int32_t kNothingDone = -1;

using DriverPackagePreinstallFn = uint32_t(const char16_t* inf_path, uint32_t flags);

// The package printers as the spooler lists them now; false when the
// package drivers cannot be listed.
bool ListPrintersNow(const std::vector<std::u16string>& models, uint64_t package_version,
                     std::vector<std::u16string>* printers) {
  // Two steps: the installed drivers that belong to the package, then the printers that use them.
  // When the first fails, `printers` is not touched.
  DriverList drivers;
  if (!ListInstalledPackageDrivers(&drivers, models, false, package_version)) return false;
  return ListPackagePrinters(printers, drivers);
}

void LogFinish(InstallerState& state) {
  state.WriteLog(text::FormatW(u"Install: Finish time: %s", FormatTimestamp().c_str()), kLogInfo);
}

// Stages the package on a system of major version 5: the library's status,
// kNothingDone when it cannot be called.
int32_t PreinstallWithLibrary(InstallerState& state, const process::Module& difx) {
  auto* preinstall = difx.Proc<DriverPackagePreinstallFn>(kDifxPreinstall);
  if (!preinstall) {
    state.WriteLog(u"Install: API request - Fail to get proc addr", kLogError, sys::GetLastError());
    return kNothingDone;
  }
  const uint32_t status = preinstall(state.infPath.c_str(), 0);
  // An existing package is logged as a warning with code 0, which adds no code line, and the
  // caller counts it as staged.
  if (status == kDifxAlreadyExists) {
    state.WriteLog(u"Install: Result - Detect already exists, exit installation.", kLogWarning, 0);
  } else if (status == ERROR_SUCCESS) {
    state.WriteLog(u"Install: Adding - Driver package", kLogInfo);
  } else {
    state.WriteLog(u"Install: Adding - Driver package", kLogError, status);
  }
  return static_cast<int32_t>(status);
}

// NotStaged still lets the drivers be added afterwards, though the run cannot succeed;
// PnputilNotStarted ends the run at once.
enum class Staging { Staged, NotStaged, PnputilNotStarted };

// Repeats pnputil up to kPackageAddRuns times. A run that brings a new USB queue ends the loop
// with success, and a failure to start pnputil ends it without a retry. An Ethernet run is only
// remembered in `staged`, and the loop goes on.
Staging StageWithPnputil(InstallerState& state) {
  bool staged = false;  // pnputil ran for an Ethernet connection: no queue to wait for
  for (int run = 1; run <= kPackageAddRuns; ++run) {
    std::vector<std::u16string> new_queues;
    uint32_t run_error = 0;
    const int result = AddDriverPackage(state, &new_queues, &run_error);
    if (result == kPackageAddedWithQueues) {
      state.WriteLog(u"Install: Adding - Success to add driver by pnputil", kLogInfo);
      return Staging::Staged;
    }
    if (result == kPnputilNotStarted) {
      state.WriteLog(u"Install: Adding - Fail to add package via PnPutil", kLogError, run_error);
      return Staging::PnputilNotStarted;
    }
    if (result == kNoNewUsbQueue) {
      // `run` counts from 1, so the last run logs 0 remaining retries.
      state.WriteLog(
          text::FormatW(u"Install: Adding - Fail:  remaining retries: %d", kPackageAddRuns - run),
          kLogInfo);
    }
    staged = staged || result == kPackageAdded;
  }
  return staged ? Staging::Staged : Staging::NotStaged;
}

// Adds the state's model, or every model of the INF; false when rundll32
// could not be started for one of them.
bool AddDrivers(InstallerState& state) {
  std::vector<std::u16string> models;
  const bool one_model = !state.driverModel.empty();
  if (one_model) models.push_back(state.driverModel);
  else ReadInfModels(state, &models);
  bool all_started = true;
  for (const std::u16string& model : models) {
    state.WriteLog(text::FormatW(u"Install: Adding - Driver program: %s", model.c_str()), kLogInfo);
    // The quotes keep model names and paths with spaces together as single arguments.
    const std::u16string parameters = text::FormatW(
        u"PRINTUI.DLL,PrintUIEntry /ia /m \"%s\" /f \"%s\" /F \"%s\"", model.c_str(),
        state.infPath.c_str(), state.infPath.c_str());
    uint32_t run_error = 0;
    if (!RunRundll32(parameters, &run_error, false)) {
      state.WriteLog(text::FormatW(u"Install: Adding - Fail to add program: %s to \"Print server "
                                   u"properties\"",
                                   model.c_str()),
                     kLogWarning, run_error);
      all_started = false;
    }
    // The pause comes only when going through the INF's models, after each of them, also after one
    // that failed to start.
    if (!one_model) sys::Sleep(kDriverAddPauseMs);
  }
  return all_started;
}

}  // namespace

// Keeps the trailing backslash, which LocateDriverPackage relies on when it appends the package
// folder: C:\Setup\run.exe gives C:\Setup\. Empty when the program's path has no Windows form or
// no backslash.
std::u16string GetInstallerFolder() {
  const auto windows = files::WindowsPath(process::ProgramPath());
  if (!windows) return u"";
  const size_t slash = windows->rfind(u'\\');
  return slash == std::u16string::npos ? u"" : windows->substr(0, slash + 1);
}

// A folder already in the state is kept, while the INF path is built anew on each call. The result
// is 1 in either case, so an empty infPath is the sign that no folder was found.
int LocateDriverPackage(InstallerState& state) {
  if (state.installerFolder.empty()) state.installerFolder = GetInstallerFolder();
  state.infPath = state.installerFolder.empty()
                      ? u""
                      : state.installerFolder + kPackageFolderName + u"\\" + kPackageInfName;
  return 1;
}

// False means no INF path, an INF that does not parse, or an unclosed quote; an INF that cannot be
// read or lacks the section gives true with no models. It also sets the state's infPath as a side
// effect.
bool ReadInfModels(InstallerState& state, std::vector<std::u16string>* models) {
  models->clear();
  LocateDriverPackage(state);
  if (state.infPath.empty()) return false;
  std::string error;
  const auto bytes = files::ReadFileBytes(state.infPath);
  if (!bytes) return true;  // no INF: no models
  const auto inf = InfFile::Parse(*bytes, &error);
  if (!inf) return false;
  const InfSection* section = inf->Section(kInfModelSection);
  if (!section) return true;
  for (const InfLine& line : section->lines) {
    const size_t open = line.text.find(u'"');
    // The first line without a quote ends the list, and the models found so far are kept.
    if (open == std::u16string::npos) return true;
    const size_t close = line.text.find(u'"', open + 1);
    if (close == std::u16string::npos) {
      models->clear();
      return false;
    }
    // For a line that begins "Orbane X", open is 0 and close is 9, so 8 characters are taken from
    // position 1.
    models->push_back(line.text.substr(open + 1, close - open - 1));
  }
  return true;
}

int AddDriverPackage(InstallerState& state, std::vector<std::u16string>* new_queues,
                     uint32_t* run_error) {
  new_queues->clear();
  std::vector<std::u16string> models;
  ReadInfModels(state, &models);
  // This snapshot has to be taken before pnputil runs; otherwise a queue it creates would be
  // listed in both and not be seen as new.
  std::vector<std::u16string> before;
  ListPrintersNow(models, state.packageDriverVersion, &before);
  state.WriteLog(u"Install: Adding - Driver package", kLogInfo);
  if (!RunProgram(kPnputilProgram, u" -i -a \"" + state.infPath + u"\"", run_error))
    return kPnputilNotStarted;
  if (state.connectionType == kConnectionUsb) {
    state.WriteLog(u"Install: Searching - Client usb printer device", kLogInfo);
    // Windows creates the queue of a connected USB printer some time after its driver arrives, so
    // a listing made at once could miss it.
    sys::Sleep(kUsbQueueWaitMs);
    std::vector<std::u16string> after;
    ListPrintersNow(models, state.packageDriverVersion, &after);
    // Only names missing from the first list count: A and B before, then A, B and C after, give C.
    for (const std::u16string& printer : after) {
      if (std::find(before.begin(), before.end(), printer) == before.end())
        new_queues->push_back(printer);
    }
    return new_queues->empty() ? kNoNewUsbQueue : kPackageAddedWithQueues;
  }
  // A connection that is neither USB nor Ethernet gets the same result as USB without a new queue,
  // so StageWithPnputil retries it and does not count it as staged.
  return state.connectionType == kConnectionEthernet ? kPackageAdded : kNoNewUsbQueue;
}

// Returns 0 on each path; whoever waits for `done` reads the outcome from `success`, so that must
// be set first.
uint32_t DriverOnlyInstallThread(InstallerState& state) {
  LocateDriverPackage(state);
  // Loaded once for the run; it stays loaded, as the library is never freed.
  static process::Module difx = process::LoadLibraryW(kDifxLibrary);
  const bool version5 = sys::GetOsVersion().major == kSystemMajorVersion5;
  int32_t run_status = kNothingDone;
  bool staged = false;
  // Without the library nothing is staged and no driver is added, on systems that would use
  // pnputil as well.
  if (!difx) {
    state.WriteLog(u"Install: API request - Fail to load library", kLogError, 0);
  } else if (version5) {
    run_status = PreinstallWithLibrary(state, difx);
    staged = run_status == ERROR_SUCCESS || run_status == static_cast<int32_t>(kDifxAlreadyExists);
  } else {
    const Staging staging = StageWithPnputil(state);
    // This early exit must set `done` itself, or a thread waiting for it would not be woken.
    if (staging == Staging::PnputilNotStarted) {
      LogFinish(state);
      state.success = false;
      state.done.Set();
      return 0;
    }
    staged = staging == Staging::Staged;
  }
  // Kept apart from `staged` so that the drivers are tried even when staging failed; joining both
  // in one && with `staged` first would skip them.
  const bool drivers_started = difx && AddDrivers(state);
  // Success: the package is in the store and every driver's run started.
  state.success = staged && drivers_started;
  // Logged for failed runs too: it marks the end of the work, not its success.
  state.WriteLog(u"Install: Result - Complete", kLogInfo);
  LogFinish(state);
  state.done.Set();
  return 0;
}

}  // namespace qvk::setup
