#include "platform/spool/printers.h"

#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/services/services.h"
#include "platform/spool/fail.h"
#include "platform/spool/handle_internal.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/printers_testing.h"
#include "platform/spool/standing_print_system.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::spool {

namespace {

std::mutex g_mutex;
std::set<PrinterHandle> g_handles;
struct InjectedFailure {
  uint32_t error = 0;
  int times = 0;
  int after = 0;  // calls that still succeed before the failures start
};
std::map<std::string, InjectedFailure, std::less<>> g_failures;
struct ActionBeforeCall {
  std::function<void()> action;
  int after = 0;  // calls that come first
};
// Under g_mutex.
std::map<std::string, ActionBeforeCall, std::less<>> g_actions;
OpenPrinterRecorder* g_open_recorder = nullptr;  // under g_mutex

bool ValidPrinterName(std::u16string_view name) {
  return !name.empty() && name.find(u'\\') == std::u16string_view::npos && name.size() < 221;
}

std::u16string StringOf(const reg::Key& key, std::u16string_view name) {
  return reg::GetString(key, name).value_or(u"");
}
uint32_t Num(const reg::Key& key, std::u16string_view name) {
  return reg::GetDword(key, name).value_or(0);
}

void Store(const reg::Key& key, const PrinterInfo2& info) {
  reg::SetString(key, u"Name", info.printerName);
  reg::SetString(key, u"Share Name", info.shareName);
  reg::SetString(key, u"Port", info.portName);
  reg::SetString(key, kQueueDriverValue, info.driverName);
  reg::SetString(key, u"Description", info.comment);
  reg::SetString(key, u"Location", info.location);
  reg::SetString(key, u"Separator File", info.sepFile);
  reg::SetString(key, u"Print Processor", info.printProcessor);
  reg::SetString(key, u"Datatype", info.datatype);
  reg::SetString(key, u"Parameters", info.parameters);
  reg::SetValue(key, u"Default DevMode", reg::REG_BINARY, info.devMode);
  reg::SetDword(key, u"Attributes", info.attributes);
  reg::SetDword(key, u"Priority", info.priority);
  reg::SetDword(key, u"Default Priority", info.defaultPriority);
  reg::SetDword(key, u"StartTime", info.startTime);
  reg::SetDword(key, u"UntilTime", info.untilTime);
  reg::SetDword(key, u"Status", info.status);
}

PrinterInfo2 Load(const reg::Key& key) {
  PrinterInfo2 info;
  info.printerName = StringOf(key, u"Name");
  info.shareName = StringOf(key, u"Share Name");
  info.portName = StringOf(key, u"Port");
  info.driverName = StringOf(key, kQueueDriverValue);
  info.comment = StringOf(key, u"Description");
  info.location = StringOf(key, u"Location");
  info.sepFile = StringOf(key, u"Separator File");
  info.printProcessor = StringOf(key, u"Print Processor");
  info.datatype = StringOf(key, u"Datatype");
  info.parameters = StringOf(key, u"Parameters");
  if (auto dm = reg::GetValue(key, u"Default DevMode")) info.devMode = std::move(dm->data);
  info.attributes = Num(key, u"Attributes");
  info.priority = Num(key, u"Priority");
  info.defaultPriority = Num(key, u"Default Priority");
  info.startTime = Num(key, u"StartTime");
  info.untilTime = Num(key, u"UntilTime");
  info.status = Num(key, u"Status");
  return info;
}

std::optional<reg::Key> OpenQueueKey(PrinterHandle handle) {
  const auto name = PrinterNameOf(handle);
  if (!name) {
    sys::SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, PrinterKey(*name).path, &key) != ERROR_SUCCESS) {
    sys::SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return key;
}

// Copies the values and subkeys of `from`, all the way down, into `to`.
uint32_t CopyKeyTree(const reg::Key& from, const reg::Key& to) {
  reg::Value value;
  for (uint32_t index = 0; reg::EnumValue(from, index, &value) == ERROR_SUCCESS; ++index) {
    if (const uint32_t set = reg::SetValue(to, value.name, value.type, value.data)) return set;
  }
  for (const std::u16string& name : reg::SubKeys(from)) {
    reg::Key from_child, to_child;
    if (const uint32_t opened = reg::OpenKey(from, name, &from_child)) return opened;
    if (const uint32_t created = reg::CreateKey(to, name, &to_child)) return created;
    if (const uint32_t copied = CopyKeyTree(from_child, to_child)) return copied;
  }
  return ERROR_SUCCESS;
}

// Moves the queue's key, its printer data and jobs with it, to `new_name`,
// and points the open handles and the default printer at it. A change of
// letter case only is the same key.
bool RenameQueue(const std::u16string& old_name, const std::u16string& new_name) {
  if (!ValidPrinterName(new_name)) return Fail(ERROR_INVALID_PRINTER_NAME);
  if (!text::EqualsIgnoreCase(old_name, new_name)) {
    reg::Key target;
    bool created = false;
    if (reg::CreateKey(reg::Hive::LocalMachine, PrinterKey(new_name).path, &target, &created) !=
        ERROR_SUCCESS) {
      return Fail(ERROR_ACCESS_DENIED);
    }
    if (!created) return Fail(ERROR_PRINTER_ALREADY_EXISTS);
    if (CopyKeyTree(PrinterKey(old_name), target) != ERROR_SUCCESS) {
      reg::DeleteTree(reg::Hive::LocalMachine, target.path);
      return Fail(ERROR_ACCESS_DENIED);
    }
    reg::DeleteTree(reg::Hive::LocalMachine, PrinterKey(old_name).path);
  }
  reg::SetString(PrinterKey(new_name), u"Name", new_name);
  {
    std::lock_guard lock(g_mutex);
    for (PrinterHandle open : g_handles) {
      if (!open->xcv && text::EqualsIgnoreCase(open->name, old_name)) open->name = new_name;
    }
  }
  const auto default_printer = GetDefaultPrinterW();
  if (default_printer && text::EqualsIgnoreCase(*default_printer, old_name))
    SetDefaultPrinterW(new_name);
  return true;
}

}  // namespace

// A queue's jobs are the subkeys of its "Jobs" key (kept by the job area).
uint32_t CountJobs(const reg::Key& queue) {
  reg::Key jobs;
  if (reg::OpenKey(queue, u"Jobs", &jobs) != ERROR_SUCCESS) return 0;
  return static_cast<uint32_t>(reg::SubKeys(jobs).size());
}

reg::Key PrinterKey(std::u16string_view printer_name) {
  return reg::Key{reg::Hive::LocalMachine,
                  std::u16string(kPrintersPath) + u"\\" + std::u16string(printer_name)};
}

bool AddPrinter(const PrinterInfo2& info) {
  if (TakeInjectedFailure("AddPrinter")) return false;
  if (!ValidPrinterName(info.printerName)) return Fail(ERROR_INVALID_PRINTER_NAME);
  reg::Key key;
  bool created = false;
  if (reg::CreateKey(reg::Hive::LocalMachine, PrinterKey(info.printerName).path, &key, &created) !=
      ERROR_SUCCESS) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  if (!created) return Fail(ERROR_ALREADY_EXISTS);
  Store(key, info);
  return true;
}

bool OpenPrinter(std::u16string_view name, PrinterHandle* out, const PrinterDefaults* defaults) {
  {
    std::lock_guard lock(g_mutex);
    if (g_open_recorder) {
      std::lock_guard record(g_open_recorder->mutex_);
      g_open_recorder->calls_.push_back(
          {std::u16string(name), defaults ? defaults->desiredAccess : 0});
    }
  }
  return OpenPrinterForSpooler(name, out);
}

bool OpenPrinterForSpooler(std::u16string_view name, PrinterHandle* out) {
  if (out) *out = nullptr;
  if (TakeInjectedFailure("OpenPrinter")) return false;
  if (!out) return Fail(ERROR_INVALID_PARAMETER);
  reg::Key key;
  auto xcv = FindXcvTarget(name);  // an XcvData handle of a port or monitor
  if (!xcv &&
      (!ValidPrinterName(name) ||
       reg::OpenKey(reg::Hive::LocalMachine, PrinterKey(name).path, &key) != ERROR_SUCCESS)) {
    return Fail(ERROR_INVALID_PRINTER_NAME);
  }
  auto* handle = new PrinterHandleTag{xcv ? std::u16string(name) : StringOf(key, u"Name")};
  handle->xcv = std::move(xcv);
  std::lock_guard lock(g_mutex);
  g_handles.insert(handle);
  *out = handle;
  return true;
}

bool ClosePrinter(PrinterHandle handle) {
  std::lock_guard lock(g_mutex);
  if (!g_handles.erase(handle)) return Fail(ERROR_INVALID_HANDLE);
  LeaveUnendedJob(handle);  // an unfinished document stays spooled
  delete handle;
  return true;
}

bool DeletePrinter(PrinterHandle handle) {
  if (TakeInjectedFailure("DeletePrinter")) return false;
  const auto name = PrinterNameOf(handle);
  if (!name) return Fail(ERROR_INVALID_HANDLE);
  if (reg::DeleteTree(reg::Hive::LocalMachine, PrinterKey(*name).path) != ERROR_SUCCESS)
    return Fail(ERROR_INVALID_HANDLE);
  ForgetDefaultPrinter(*name);
  return true;
}

bool IsOpenHandle(PrinterHandle handle) {
  std::lock_guard lock(g_mutex);
  return g_handles.count(handle) != 0;
}

std::optional<std::u16string> PrinterNameOf(PrinterHandle handle) {
  std::lock_guard lock(g_mutex);
  if (!g_handles.count(handle)) return std::nullopt;
  return handle->name;
}

std::optional<XcvTarget> XcvTargetOfHandle(PrinterHandle handle) {
  std::lock_guard lock(g_mutex);
  if (!g_handles.count(handle)) return std::nullopt;
  return handle->xcv;
}

std::optional<PrinterInfo2> GetPrinter2(PrinterHandle handle) {
  if (TakeInjectedFailure("GetPrinter")) return std::nullopt;
  const auto key = OpenQueueKey(handle);
  if (!key) return std::nullopt;
  PrinterInfo2 info = Load(*key);
  info.jobs = CountJobs(*key);
  return info;
}

std::optional<PrinterInfo4> GetPrinter4(PrinterHandle handle) {
  const auto info = GetPrinter2(handle);
  if (!info) return std::nullopt;
  return PrinterInfo4{info->printerName, info->serverName, info->attributes};
}

bool SetPrinter2(PrinterHandle handle, const PrinterInfo2& info) {
  if (TakeInjectedFailure("SetPrinter")) return false;
  auto key = OpenQueueKey(handle);
  if (!key) return false;
  const std::u16string current = *PrinterNameOf(handle);
  PrinterInfo2 stored = info;
  if (stored.printerName.empty()) stored.printerName = current;  // a record without a name keeps it
  if (stored.printerName != current) {
    if (!RenameQueue(current, stored.printerName)) return false;
    key = OpenQueueKey(handle);
    if (!key) return false;
  }
  Store(*key, stored);
  return true;
}

std::vector<PrinterInfo4> EnumPrinters() {
  std::vector<PrinterInfo4> list;
  if (TakeInjectedFailure("EnumPrinters")) return list;
  reg::Key root;
  if (reg::OpenKey(reg::Hive::LocalMachine, kPrintersPath, &root) != ERROR_SUCCESS) return list;
  for (const auto& name : reg::SubKeys(root)) {
    reg::Key key;
    if (reg::OpenKey(root, name, &key) != ERROR_SUCCESS) continue;
    list.push_back({StringOf(key, u"Name"), u"", Num(key, u"Attributes")});
  }
  return list;
}

size_t OpenPrinterHandleCountForTesting() {
  std::lock_guard lock(g_mutex);
  return g_handles.size();
}

OpenPrinterRecorder::OpenPrinterRecorder() {
  std::lock_guard lock(g_mutex);
  g_open_recorder = this;
}

OpenPrinterRecorder::~OpenPrinterRecorder() {
  std::lock_guard lock(g_mutex);
  if (g_open_recorder == this) g_open_recorder = nullptr;
}

std::vector<OpenPrinterCall> OpenPrinterRecorder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FailNextCall(std::string_view function, uint32_t error, int times, int after) {
  std::lock_guard lock(g_mutex);
  g_failures[std::string(function)] = {error, times, after};
}

void RunBeforeNextCall(std::string_view function, std::function<void()> action, int after) {
  std::lock_guard lock(g_mutex);
  g_actions[std::string(function)] = {std::move(action), after};
}

void ClearInjectedFailures() {
  std::lock_guard lock(g_mutex);
  g_failures.clear();
  g_actions.clear();
}

namespace {

// The action due before this call of `function`, taken out so that it runs
// once and without the lock (it may call the spooler).
std::function<void()> TakeActionBeforeCall(std::string_view function) {
  std::lock_guard lock(g_mutex);
  const auto it = g_actions.find(function);
  if (it == g_actions.end()) return {};
  if (it->second.after > 0) {
    --it->second.after;
    return {};
  }
  std::function<void()> action = std::move(it->second.action);
  g_actions.erase(it);
  return action;
}

}  // namespace

bool TakeInjectedFailure(std::string_view function) {
  if (const auto action = TakeActionBeforeCall(function)) action();
  EnsureStandingPrintSystem();  // a failure here shows in the call's own registry work
  if (!svc::IsSpoolerRunning()) {
    sys::SetLastError(svc::RPC_S_SERVER_UNAVAILABLE);
    return true;
  }
  std::lock_guard lock(g_mutex);
  const auto it = g_failures.find(function);
  if (it == g_failures.end()) return false;
  InjectedFailure& failure = it->second;
  if (failure.after > 0) {
    --failure.after;
    return false;
  }
  sys::SetLastError(failure.error);
  if (--failure.times <= 0) g_failures.erase(it);
  return true;
}

}  // namespace qvk::spool
