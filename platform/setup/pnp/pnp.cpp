/*
 * Gives present USB printers their driver, port and queue. A rescan and a staged package go
 * through InstallPresentUsbPrinters, a driver update through its own loop; both pick a model with
 * FindModel and finish in InstallDevice. Devices, queues and staged packages are read afresh on
 * each run. The queue hold lives in the registry and the rescan count in a file, so both outlast
 * the process, while the injected results and the update recorder belong to this process alone.
 */
#include "platform/setup/pnp/pnp.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/devices/devices.h"
#include "platform/setup/pnp/pnp_testing.h"
#include "platform/registry/registry.h"
#include "platform/setup/driver_install.h"
#include "platform/setup/driver_store.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/printers.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::setup {
namespace {

constexpr char16_t kPnpKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Pnp";
constexpr char16_t kQueueHoldRuns[] = u"QueueHoldRuns";
constexpr char16_t kPortNumber[] = u"Port Number";
constexpr char16_t kUsbPortDescription[] = u"Virtual printer port for USB";
// The one node CM_Locate_DevNodeW hands out and CM_Reenumerate_DevNode accepts.
constexpr DEVINST kRootNode = 1;

// The count of re-enumerations: the layer's own record, kept in the host
// root beside the machine (not in its registry), as a rescan leaves no trace
// on a Windows machine.
std::filesystem::path RescanRecord() { return sys::HostRoot() / "pnp" / "rescans"; }

// CR_SUCCESS is 0 and means that nothing is injected, so the real checks run.
std::atomic<uint32_t> g_locate_result{CR_SUCCESS};
std::atomic<uint32_t> g_reenumerate_result{CR_SUCCESS};
std::mutex g_recorder_mutex;
DriverUpdateRecorder* g_update_recorder = nullptr;  // under g_recorder_mutex

void RecordDriverUpdate(std::u16string_view hardware_id, std::u16string_view inf_path,
                        uint32_t flags) {
  // Held throughout Record, so the recorder's destructor cannot finish while a call is being
  // added. The lock order is this mutex, then the recorder's own.
  std::lock_guard lock(g_recorder_mutex);
  if (g_update_recorder)
    g_update_recorder->Record({std::u16string(hardware_id), std::u16string(inf_path), flags});
}

struct PresentPrinter {
  std::u16string instanceId;
  std::vector<std::u16string> hardwareIds;
  // Without a number there is no port name: the driver is installed but no queue is made.
  std::optional<uint32_t> portNumber;
};

std::vector<PresentPrinter> PresentUsbPrinters() {
  std::vector<PresentPrinter> printers;
  const devices::DeviceInterfaceSet set(devices::kUsbPrinterInterface);
  std::u16string path;
  // Indexes run from 0 until InterfacePath finds no further interface.
  for (uint32_t i = 0; set.InterfacePath(i, &path); ++i) {
    PresentPrinter printer;
    set.InstanceId(i, &printer.instanceId);
    printer.hardwareIds = devices::DeviceHardwareIds(printer.instanceId);
    printer.portNumber = devices::InterfaceParameter(devices::kUsbPrinterInterface, path, kPortNumber);
    printers.push_back(std::move(printer));
  }
  return printers;
}

bool HasId(const std::vector<std::u16string>& ids, std::u16string_view id) {
  return std::any_of(ids.begin(), ids.end(),
                     [&](const std::u16string& listed) { return text::EqualsIgnoreCase(listed, id); });
}

struct Match {
  StagedPackage package;
  std::u16string model;
};

// The first package (in the order given) whose INF has a model of one of the ids.
std::optional<Match> FindModel(const std::vector<StagedPackage>& packages,
                               const std::vector<std::u16string>& ids) {
  // Package order decides first, then the order of models in the INF. The device's ids are not
  // ranked: the first model listing any of them wins, and a match in an earlier package beats
  // every match in a later one.
  for (const StagedPackage& package : packages) {
    std::string error;
    const auto inf = InfFile::Load(package.infPath, &error);
    // A package whose INF cannot be loaded is passed over, so the others can still match.
    if (!inf) continue;
    for (const InfModel& model : InfModels(*inf)) {
      for (const std::u16string& id : ids) {
        if (HasId(model.hardwareIds, id)) return Match{package, model.name};
      }
    }
  }
  return std::nullopt;
}

// Pads to three digits: 3 gives USB003.
std::u16string UsbPortName(uint32_t number) { return text::FormatW(u"USB%03u", number); }

// The local queues as the spooler lists them (Plug and Play opens none).
std::vector<spool::PrinterInfo2> LocalQueues() {
  // A failed listing counts as no queues.
  return spool::EnumPrintersW(spool::PRINTER_ENUM_LOCAL, nullptr, 2)
      .value_or(std::vector<spool::PrinterInfo2>{});
}

bool QueueOnPort(std::u16string_view port) {
  for (const spool::PrinterInfo2& queue : LocalQueues()) {
    if (text::EqualsIgnoreCase(queue.portName, port)) return true;
  }
  return false;
}

std::u16string FreeQueueName(const std::u16string& model) {
  const std::vector<spool::PrinterInfo2> queues = LocalQueues();
  const auto taken = [&](const std::u16string& name) {
    return std::any_of(queues.begin(), queues.end(), [&](const spool::PrinterInfo2& queue) {
      return text::EqualsIgnoreCase(queue.printerName, name);
    });
  };
  std::u16string name = model;
  // Tries the model name, then "(Copy 1)", "(Copy 2)" and so on, against the one list read above.
  // Names are compared without case.
  for (uint32_t copy = 1; taken(name); ++copy) name = model + text::FormatW(u" (Copy %u)", copy);
  return name;
}

bool EnsureUsbPort(const std::u16string& port) {
  // An existing port of that name is accepted as it is; AddPort runs only when none is found.
  return spool::FindPort(port) ||
         spool::AddPort({port, spool::kUsbPortMonitorName, kUsbPortDescription,
                         spool::PORT_TYPE_WRITE | spool::PORT_TYPE_READ});
}

// One run's hold of new queues (the test knob); counts the run down.
bool TakeQueueHold() {
  reg::Key key;
  // Opens and never creates the key, so a machine without a hold gets no trace of one.
  if (reg::OpenKey(reg::Hive::LocalMachine, kPnpKey, &key) != ERROR_SUCCESS) return false;
  const uint32_t runs = reg::GetDword(key, kQueueHoldRuns).value_or(0);
  if (runs == 0) return false;
  reg::SetDword(key, kQueueHoldRuns, runs - 1);
  return true;
}

DeviceInstall InstallDevice(const PresentPrinter& printer, const Match& match, bool hold) {
  DeviceInstall done;
  done.instanceId = printer.instanceId;
  done.model = match.model;
  if (printer.portNumber) done.port = UsbPortName(*printer.portNumber);
  const DriverInstallResult installed =
      InstallDriverFromInf(match.package.infPath, match.model);
  done.error = installed.error;
  // A failed driver install ends here, before the device is bound or a port or queue is made.
  if (installed.error) return done;
  // Binding comes before the queue checks, so a device whose queue is held back, or already there,
  // is still bound to the package.
  BindDeviceToPackage(match.package.publishedName, printer.instanceId);
  // The order matters: EnsureUsbPort may add a port, so it comes last and is not reached when the
  // queue is held back or the port already has one.
  if (done.port.empty() || hold || QueueOnPort(done.port) || !EnsureUsbPort(done.port)) return done;
  spool::PrinterInfo2 queue;
  queue.printerName = FreeQueueName(match.model);
  queue.portName = done.port;
  queue.driverName = match.model;
  // `queue` is filled only once the spooler has made it; otherwise `error` takes the spooler's
  // last error, so it is not limited to driver failures.
  if (spool::AddPrinter(queue)) done.queue = queue.printerName;
  else done.error = sys::GetLastError();
  return done;
}

}  // namespace

uint32_t CM_Locate_DevNodeW(DEVINST* devinst, const char16_t* device_id, uint32_t flags) {
  // An injected result comes before the argument checks and leaves `devinst` untouched.
  if (const uint32_t injected = g_locate_result.load()) return injected;
  if (flags != CM_LOCATE_DEVNODE_NORMAL) return CR_INVALID_FLAG;
  if (device_id && *device_id) return CR_NO_SUCH_DEVNODE;
  *devinst = kRootNode;
  return CR_SUCCESS;
}

uint32_t CM_Reenumerate_DevNode(DEVINST devinst, uint32_t flags) {
  if (const uint32_t injected = g_reenumerate_result.load()) return injected;
  if (flags != 0) return CR_INVALID_FLAG;
  if (devinst != kRootNode) return CR_NO_SUCH_DEVNODE;
  // Counted only after the checks above, so a refused call leaves the count as it was.
  const uint32_t rescans = RescanCount() + 1;
  std::error_code ec;
  std::filesystem::create_directories(RescanRecord().parent_path(), ec);
  // The temporary stream closes at the end of this statement, so the new count is written before
  // the installs start.
  std::ofstream(RescanRecord(), std::ios::trunc) << rescans << '\n';
  // The empty name means any staged package. The outcomes for single devices are not reported to
  // the caller.
  InstallPresentUsbPrinters({});
  return CR_SUCCESS;
}

std::vector<DeviceInstall> InstallPresentUsbPrinters(std::u16string_view published_name) {
  std::vector<StagedPackage> packages;
  if (published_name.empty()) {
    packages = StagedPackages();
    // FindModel takes the first match, so this order lets the newest package win.
    std::reverse(packages.begin(), packages.end());  // the newest first
  } else if (auto package = FindStagedPackage(published_name)) {
    packages.push_back(std::move(*package));
  }
  // Taken once per run, before the loop: one hold covers all printers of the run and is used up
  // even when none is present.
  const bool hold = TakeQueueHold();
  std::vector<DeviceInstall> installs;
  for (const PresentPrinter& printer : PresentUsbPrinters()) {
    const auto match = FindModel(packages, printer.hardwareIds);
    if (!match) {
      // An entry with only the instance id tells the caller that no package matched.
      installs.push_back(DeviceInstall{printer.instanceId});
      continue;
    }
    // A rescan leaves a device that has its queue alone; a new package installs anew.
    if (published_name.empty() && printer.portNumber &&
        QueueOnPort(UsbPortName(*printer.portNumber))) {
      // A skipped device gets no entry, so the result can be shorter than the list of present
      // printers.
      continue;
    }
    installs.push_back(InstallDevice(printer, *match, hold));
  }
  return installs;
}

bool UpdateDriverForPlugAndPlayDevicesW(void*, std::u16string_view hardware_id,
                                        std::u16string_view inf_path, uint32_t flags,
                                        bool* reboot_required) {
  // Recorded before anything can fail, so refused updates are seen too.
  RecordDriverUpdate(hardware_id, inf_path, flags);
  if (reboot_required) *reboot_required = false;
  std::u16string published;
  const uint32_t staged = StageDriverPackage(inf_path, &published);
  // A package already in the store is no failure; the update goes on with it.
  if (staged != ERROR_SUCCESS && staged != ERROR_ALREADY_EXISTS) {
    sys::SetLastError(staged);
    return false;
  }
  const auto package = FindStagedPackage(published);
  bool found = false;
  for (const PresentPrinter& printer : PresentUsbPrinters()) {
    if (!HasId(printer.hardwareIds, hardware_id)) continue;
    found = true;
    // Only the requested id is matched, not the device's other ids, so the model is the one listed
    // for that id.
    const auto match = FindModel({*package}, {std::u16string(hardware_id)});
    if (!match) continue;
    // An update ignores the queue hold and does not count it down.
    const DeviceInstall done = InstallDevice(printer, *match, false);
    if (done.error) {
      sys::SetLastError(done.error);
      // Stops at the first device that fails; devices handled before it keep what they got.
      return false;
    }
  }
  if (!found) sys::SetLastError(ERROR_NO_SUCH_DEVINST);
  return found;
}

uint32_t RescanCount() {
  uint32_t rescans = 0;
  // When the file is missing the read fails and the count stays 0.
  std::ifstream(RescanRecord()) >> rescans;
  return rescans;
}

DriverUpdateRecorder::DriverUpdateRecorder() {
  std::lock_guard lock(g_recorder_mutex);
  // The newest recorder takes over from an earlier one, which gets no further calls.
  g_update_recorder = this;
}

DriverUpdateRecorder::~DriverUpdateRecorder() {
  std::lock_guard lock(g_recorder_mutex);
  // Clears the pointer only if it is still this recorder's, so destroying an older one does not
  // cut off its successor.
  if (g_update_recorder == this) g_update_recorder = nullptr;
}

std::vector<DriverUpdateCall> DriverUpdateRecorder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void DriverUpdateRecorder::Record(DriverUpdateCall call) {
  // Calls() may run on another thread. RecordDriverUpdate already holds g_recorder_mutex here, so
  // this method must not take it.
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void HoldQueuesBackForTesting(uint32_t runs) {
  reg::Key key;
  if (reg::CreateKey(reg::Hive::LocalMachine, kPnpKey, &key) == ERROR_SUCCESS)
    reg::SetDword(key, kQueueHoldRuns, runs);
}

void FailLocateForTesting(uint32_t result) { g_locate_result = result; }
void FailReenumerateForTesting(uint32_t result) { g_reenumerate_result = result; }

}  // namespace qvk::setup
