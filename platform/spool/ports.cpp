/*
 * Keeps the print monitors and ports as registry keys, one subkey each under its root, and carries
 * XcvData commands to the handlers of a port's or monitor's name. A command goes from the handle's
 * target through the test hooks to a handler, which may come back into AddPort, FindPort or
 * DeletePort. The handler table and both hooks share one mutex, released before a handler runs.
 * Outside XcvData, failures go out through the last error; XcvData also hands back the command's
 * own answer in `status`.
 */
#include "platform/spool/ports.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/spool/fail.h"
#include "platform/spool/handle_internal.h"
#include "platform/spool/monitor_use.h"
#include "platform/spool/ports_testing.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

constexpr char16_t kConfigValue[] = u"Config";

// Serves monitor names too. The name becomes one key below a root: an empty one would address the
// root itself, and "a\b" would reach a key b inside a.
bool ValidPortName(std::u16string_view name) {
  return !name.empty() && name.find(u'\\') == std::u16string_view::npos;
}

std::u16string PortKeyPath(std::u16string_view name) {
  return std::u16string(kPortsPath) + u"\\" + std::u16string(name);
}
std::u16string MonitorKeyPath(std::u16string_view name) {
  return std::u16string(kMonitorsPath) + u"\\" + std::u16string(name);
}

// A missing value reads as the key's own name, empty text or type 0, so a key with only some of
// its values still gives an entry.
PortInfo2 LoadPort(const reg::Key& key, std::u16string_view name) {
  PortInfo2 info;
  info.portName = reg::GetString(key, u"Name").value_or(std::u16string(name));
  info.monitorName = reg::GetString(key, u"Monitor").value_or(u"");
  info.description = reg::GetString(key, u"Description").value_or(u"");
  info.portType = reg::GetDword(key, u"Type").value_or(0);
  return info;
}

// Creates a key that must not exist yet; `exists_error` when it does.
bool CreateNewKey(const std::u16string& path, uint32_t exists_error, reg::Key* key) {
  // CreateKey also succeeds on a key that is already there, and only `created` tells the two
  // apart. Asking in the same call leaves no gap between looking for the key and making it.
  bool created = false;
  if (reg::CreateKey(reg::Hive::LocalMachine, path, key, &created) != ERROR_SUCCESS) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  return created || Fail(exists_error);
}

bool DeleteKeyTree(const std::u16string& path) {
  return reg::DeleteTree(reg::Hive::LocalMachine, path) == ERROR_SUCCESS ||
         Fail(ERROR_ACCESS_DENIED);
}

// One entry per subkey of `root_path`, in name order.
template <typename Entry, typename Load>
std::vector<Entry> LoadSubKeys(std::u16string_view root_path, Load load) {
  std::vector<Entry> list;
  reg::Key root;
  // A root that cannot be opened gives an empty list rather than a failure, as when nothing was
  // added yet.
  if (reg::OpenKey(reg::Hive::LocalMachine, root_path, &root) != ERROR_SUCCESS) return list;
  for (const auto& name : reg::SubKeys(root)) {
    reg::Key key;
    // A subkey that no longer opens, such as one deleted since the names were listed, is left out
    // and the rest still load.
    if (reg::OpenKey(root, name, &key) == ERROR_SUCCESS) list.push_back(load(key, name));
  }
  return list;
}

bool MonitorInstalled(std::u16string_view name) {
  reg::Key key;
  return ValidPortName(name) &&
         reg::OpenKey(reg::Hive::LocalMachine, MonitorKeyPath(name), &key) == ERROR_SUCCESS;
}

// ---- Handler registry ----------------------------------------------------

using CommandMap = std::map<std::u16string, XcvHandler, std::less<>>;

// Guards the handler table, the recorder pointer and the failing commands. Handlers() does not
// lock, so its callers hold this first. The mutex is not recursive: nothing run under it may
// register a handler or call XcvData.
std::mutex g_handlers_mutex;
std::map<std::u16string, CommandMap, std::less<>>& Handlers();

XcvDataRecorder* g_xcv_recorder = nullptr;  // under g_handlers_mutex
// Commands that answer a status of a test's choosing once, by monitor and command.
std::map<std::pair<std::u16string, std::u16string>, uint32_t> g_failing_commands;

// A status a test made the command answer, taken once.
std::optional<uint32_t> TakeFailingCommand(std::u16string_view monitor,
                                           std::u16string_view command) {
  std::lock_guard lock(g_handlers_mutex);
  const auto it = g_failing_commands.find({std::u16string(monitor), std::u16string(command)});
  if (it == g_failing_commands.end()) return std::nullopt;
  const uint32_t status = it->second;
  g_failing_commands.erase(it);
  return status;
}

void RecordCall(const XcvRequest& request, std::u16string_view command) {
  std::lock_guard lock(g_handlers_mutex);
  // The lock stays held through Record, so a recorder's destructor cannot finish while a call is
  // being added to it. The input is copied because it is the caller's buffer.
  if (g_xcv_recorder == nullptr) return;
  g_xcv_recorder->Record({std::u16string(request.monitor), std::u16string(request.port),
                          std::u16string(command),
                          std::vector<uint8_t>(request.input.begin(), request.input.end())});
}

// Gives a copy, so that the handler runs without the lock and stays whole even if it is replaced
// meanwhile. Names match exactly, letter case included.
std::optional<XcvHandler> FindHandler(std::u16string_view monitor, std::u16string_view command) {
  std::lock_guard lock(g_handlers_mutex);
  auto& all = Handlers();
  const auto m = all.find(monitor);
  if (m == all.end()) return std::nullopt;
  const auto c = m->second.find(command);
  if (c == m->second.end()) return std::nullopt;
  return c->second;
}

// ---- The simulated configuration monitors -------------------------------

// A port name given as XcvData input: UTF-16 up to its terminator.
std::u16string PortNameInput(std::span<const uint8_t> input) {
  return text::TextFromUtf16Le(input, text::Utf16End::AtNul);
}

// A zeroed record that starts with the port's name. At most 259 units are copied: a name of 300
// fills 518 bytes and the next unit stays zero as its terminator. `size` must have room for both.
std::vector<uint8_t> EmptyRecord(size_t size, std::u16string_view port) {
  std::vector<uint8_t> record(size, 0);
  const size_t chars = std::min<size_t>(port.size(), 259);
  std::memcpy(record.data(), port.data(), chars * sizeof(char16_t));
  return record;
}

// Opens the port's key but never creates it, so the port must be added first. The callers choose
// the error: SetConfig answers ERROR_UNKNOWN_PORT, the two that add a port ERROR_ACCESS_DENIED.
bool StoreRecord(std::u16string_view port, std::span<const uint8_t> record) {
  reg::Key key;
  return reg::OpenKey(reg::Hive::LocalMachine, PortKeyPath(port), &key) == ERROR_SUCCESS &&
         reg::SetValue(key, kConfigValue, reg::REG_BINARY, record) == ERROR_SUCCESS;
}

// Registers the commands of a monitor that keeps one fixed-size
// configuration record per port.
void AddConfigMonitor(std::map<std::u16string, CommandMap, std::less<>>& all,
                      std::u16string monitor, std::u16string description, size_t record_size) {
  // The table comes in as a parameter because this runs while Handlers() is still building it;
  // calling Handlers() here would enter its static's initialization again. The handlers outlive
  // this call, so they capture by value.
  CommandMap& commands = all[monitor];
  commands[u"PortExists"] = [](const XcvRequest& r) -> uint32_t {
    *r.needed = 4;
    // `needed` is already set, so a caller with an empty buffer learns that 4 bytes are wanted.
    // The lookup covers the ports of every monitor.
    if (r.output.size() < 4) return ERROR_INSUFFICIENT_BUFFER;
    const uint32_t exists = FindPort(PortNameInput(r.input)) ? 1 : 0;
    std::memcpy(r.output.data(), &exists, 4);
    return ERROR_SUCCESS;
  };
  commands[u"AddPort"] = [monitor, description, record_size](const XcvRequest& r) -> uint32_t {
    *r.needed = 0;
    const auto name = PortNameInput(r.input);
    if (!AddPort({name, monitor, description, PORT_TYPE_WRITE | PORT_TYPE_READ})) {
      return sys::GetLastError();
    }
    return StoreRecord(name, EmptyRecord(record_size, name)) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  };
  commands[u"DeletePort"] = [](const XcvRequest& r) -> uint32_t {
    *r.needed = 0;
    return DeletePort(PortNameInput(r.input)) ? ERROR_SUCCESS : sys::GetLastError();
  };
  // Told on the port's handle once its port is deleted: the record went
  // with the port's key, so there is nothing left to forget.
  commands[u"PortDeleted"] = [](const XcvRequest& r) -> uint32_t {
    *r.needed = 0;
    return ERROR_SUCCESS;
  };
  commands[u"SetConfig"] = [record_size](const XcvRequest& r) -> uint32_t {
    *r.needed = 0;
    // A handle opened on the monitor has an empty port and so no record to set. The size must
    // match exactly, since GetConfig passes over a stored record of another length.
    if (r.port.empty() || r.input.size() != record_size) return ERROR_INVALID_PARAMETER;
    return StoreRecord(r.port, r.input) ? ERROR_SUCCESS : ERROR_UNKNOWN_PORT;
  };
  commands[u"GetConfig"] = [record_size](const XcvRequest& r) -> uint32_t {
    *r.needed = static_cast<uint32_t>(record_size);
    if (r.port.empty()) return ERROR_INVALID_PARAMETER;
    if (r.output.size() < record_size) return ERROR_INSUFFICIENT_BUFFER;
    reg::Key key;
    if (reg::OpenKey(reg::Hive::LocalMachine, PortKeyPath(r.port), &key) != ERROR_SUCCESS) {
      return ERROR_UNKNOWN_PORT;
    }
    auto stored = reg::GetValue(key, kConfigValue);
    // A port with no record, or one of another size, answers an empty record with its name instead
    // of an error. The size check also keeps the copy below from reading past the stored data.
    auto record = stored && stored->data.size() == record_size ? std::move(stored->data)
                                                               : EmptyRecord(record_size, r.port);
    std::memcpy(r.output.data(), record.data(), record_size);
    return ERROR_SUCCESS;
  };
}

std::map<std::u16string, CommandMap, std::less<>>& Handlers() {
  // Never destroyed: static destructors of other objects may still reach a
  // port's monitor while the process exits.
  static auto* const all = new std::map<std::u16string, CommandMap, std::less<>>([] {
    std::map<std::u16string, CommandMap, std::less<>> built;
    AddConfigMonitor(built, kTcpPortMonitorName, kTcpPortDescription, sizeof(TcpPortConfig));
    AddConfigMonitor(built, kHidPortMonitorName, kHidPortDescription, sizeof(HidPortConfig));
    return built;
  }());
  return *all;
}

// A port's target takes its monitor and name from the stored entry, and that monitor need not be
// installed. A monitor's target has an empty port, by which handlers tell the two kinds apart.
std::optional<XcvTarget> ParseXcvTarget(std::u16string_view name) {
  const std::u16string_view port_prefix(kXcvPortPrefix), monitor_prefix(kXcvMonitorPrefix);
  if (name.starts_with(port_prefix)) {
    const auto port = FindPort(name.substr(port_prefix.size()));
    if (!port) return std::nullopt;
    return XcvTarget{port->monitorName, port->portName};
  }
  if (name.starts_with(monitor_prefix)) {
    const auto monitor = name.substr(monitor_prefix.size());
    if (!MonitorInstalled(monitor)) return std::nullopt;
    return XcvTarget{std::u16string(monitor), u""};
  }
  return std::nullopt;
}

}  // namespace

bool AddMonitor(const MonitorInfo2& info) {
  if (TakeInjectedFailure("AddMonitor")) return false;
  if (!ValidPortName(info.name)) return Fail(ERROR_INVALID_PARAMETER);
  reg::Key key;
  if (!CreateNewKey(MonitorKeyPath(info.name), ERROR_PRINT_MONITOR_ALREADY_INSTALLED, &key)) {
    return false;
  }
  reg::SetString(key, u"Name", info.name);
  reg::SetString(key, u"Driver", info.dllName);
  reg::SetString(key, u"Environment", info.environment);
  // Comes after the key was created, so a duplicate name loads nothing. It reports no result: a
  // file that cannot be found does not fail the call.
  LoadMonitorFile(info.dllName);
  return true;
}

bool DeleteMonitor(std::u16string_view name) {
  if (TakeInjectedFailure("DeleteMonitor")) return false;
  if (!MonitorInstalled(name)) return Fail(ERROR_UNKNOWN_PRINT_MONITOR);
  if (MonitorInUse(name)) return Fail(ERROR_PRINT_MONITOR_IN_USE);
  // Read before the delete, because the value goes with the key and the file's release below needs
  // it. If the delete fails, the file is not released.
  const std::u16string dll_name =
      reg::GetString(reg::Key{reg::Hive::LocalMachine, MonitorKeyPath(name)}, u"Driver")
          .value_or(u"");
  if (!DeleteKeyTree(MonitorKeyPath(name))) return false;
  UnloadMonitorFileAtStop(dll_name);
  return true;
}

std::optional<std::vector<MonitorInfo2>> EnumMonitors() {
  if (TakeInjectedFailure("EnumMonitors")) return std::nullopt;
  return LoadSubKeys<MonitorInfo2>(
      kMonitorsPath, [](const reg::Key& key, const std::u16string& name) {
        return MonitorInfo2{reg::GetString(key, u"Name").value_or(name),
                            reg::GetString(key, u"Environment").value_or(u""),
                            reg::GetString(key, u"Driver").value_or(u"")};
      });
}

bool AddPort(const PortInfo2& info) {
  if (!ValidPortName(info.portName)) return Fail(ERROR_INVALID_NAME);
  reg::Key key;
  if (!CreateNewKey(PortKeyPath(info.portName), ERROR_ALREADY_EXISTS, &key)) return false;
  reg::SetString(key, u"Name", info.portName);
  reg::SetString(key, u"Monitor", info.monitorName);
  reg::SetString(key, u"Description", info.description);
  reg::SetDword(key, u"Type", info.portType);
  return true;
}

bool DeletePort(std::u16string_view name) {
  // The lookup also rejects an empty name, which would otherwise aim the tree delete at the root
  // of all ports.
  if (!FindPort(name)) return Fail(ERROR_UNKNOWN_PORT);
  return DeleteKeyTree(PortKeyPath(name));
}

std::optional<std::vector<PortInfo2>> EnumPorts() {
  if (TakeInjectedFailure("EnumPorts")) return std::nullopt;
  return LoadSubKeys<PortInfo2>(kPortsPath, LoadPort);
}

std::optional<PortInfo2> FindPort(std::u16string_view name) {
  reg::Key key;
  if (!ValidPortName(name) ||
      reg::OpenKey(reg::Hive::LocalMachine, PortKeyPath(name), &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return LoadPort(key, name);
}

bool AddConfiguredPort(std::u16string_view monitor_name, std::u16string_view port_name,
                       std::span<const uint8_t> record) {
  const std::u16string_view description = monitor_name == kTcpPortMonitorName ? kTcpPortDescription
                                          : monitor_name == kHidPortMonitorName
                                              ? kHidPortDescription
                                              : u"";
  // The port's key must exist before its record can be stored, so the order matters. A port that
  // already exists fails in AddPort and keeps its record.
  return AddPort({std::u16string(port_name), std::u16string(monitor_name),
                  std::u16string(description), PORT_TYPE_WRITE | PORT_TYPE_READ}) &&
         (StoreRecord(port_name, record) || Fail(ERROR_ACCESS_DENIED));
}

XcvHandler RegisterXcvHandler(std::u16string_view monitor_name, std::u16string_view command,
                              XcvHandler handler) {
  std::lock_guard lock(g_handlers_mutex);
  CommandMap& commands = Handlers()[std::u16string(monitor_name)];
  XcvHandler replaced;
  // The old handler is moved out and erased first because emplace leaves an existing entry as it
  // is. An empty `handler` thus removes the command, and XcvData then answers
  // ERROR_INVALID_FUNCTION. The returned handler lets the caller put it back.
  if (const auto it = commands.find(command); it != commands.end()) {
    replaced = std::move(it->second);
    commands.erase(it);
  }
  if (handler) commands.emplace(std::u16string(command), std::move(handler));
  return replaced;
}

std::optional<XcvTarget> FindXcvTarget(std::u16string_view name) { return ParseXcvTarget(name); }

// The return value says whether the call got through to the target, `status` what the command
// answered. A command that fails or has no handler still returns true, so callers check both.
bool XcvData(PrinterHandle handle, std::u16string_view command, std::span<const uint8_t> input,
             std::span<uint8_t> output, uint32_t* needed, uint32_t* status) {
  if (TakeInjectedFailure("XcvData")) return false;
  const auto target = XcvTargetOfHandle(handle);
  if (!target) return Fail(ERROR_INVALID_HANDLE);
  uint32_t ignored = 0;
  // With a null `needed` the size goes to a local, so handlers write it without testing the
  // pointer.
  XcvRequest request{target->monitor, target->port, input, output, needed ? needed : &ignored};
  *request.needed = 0;
  RecordCall(request, command);
  // Stands after RecordCall, so a command made to fail is recorded too. Its handler does not run
  // and `needed` stays 0.
  if (const auto failing = TakeFailingCommand(target->monitor, command)) {
    if (status) *status = *failing;
    return true;
  }
  const auto handler = FindHandler(target->monitor, command);
  const uint32_t result = handler ? (*handler)(request) : ERROR_INVALID_FUNCTION;
  if (status) *status = result;
  return true;
}

XcvDataRecorder::XcvDataRecorder() {
  std::lock_guard lock(g_handlers_mutex);
  // The newest recorder takes over from an earlier one, which gets no further calls, even after
  // the newer one ends.
  g_xcv_recorder = this;
}

XcvDataRecorder::~XcvDataRecorder() {
  std::lock_guard lock(g_handlers_mutex);
  // An older recorder that ends after a newer one began must leave the newer one in place.
  if (g_xcv_recorder == this) g_xcv_recorder = nullptr;
}

std::vector<XcvDataCall> XcvDataRecorder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void XcvDataRecorder::Record(XcvDataCall call) {
  // Needed besides the handlers' mutex, which RecordCall holds here, because Calls() takes only
  // this one.
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void FailXcvCommandForTesting(std::u16string_view monitor, std::u16string_view command,
                              uint32_t status) {
  std::lock_guard lock(g_handlers_mutex);
  // Setting the same command again before it is called replaces the waiting status, so one call
  // fails, not two.
  g_failing_commands[{std::u16string(monitor), std::u16string(command)}] = status;
}

}  // namespace qvk::spool
