/*
 * Keeps printer drivers as registry keys, one for an environment and name, and answers the add,
 * list, find and delete calls straight from those keys, with no copy held in memory. An add first
 * settles the environment's spelling and turns bare file names into full paths, so what Store
 * writes is what Load later hands back and what deletion compares. A delete looks the driver up,
 * makes sure no queue names it, sends the event, removes files if asked, and drops the key last.
 * The public calls check their arguments before touching the registry and report errors through
 * Fail.
 */
#include "platform/spool/installed_drivers.h"

#include <array>
#include <set>

#include "platform/files/files.h"
#include "platform/process/module.h"
#include "platform/registry/registry.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/driver_events.h"
#include "platform/spool/fail.h"
#include "platform/spool/handle_internal.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {


bool IsThisMachine(const char16_t* server) { return !server || !*server; }

// The environment's own spelling; nullopt for one the spooler does not know.
std::optional<std::u16string> KnownEnvironment(const char16_t* environment) {
  // Null and empty both mean the default environment. An add with an empty info.environment
  // therefore lands there too.
  if (!environment || !*environment) return std::u16string(kDriverEnvironment);
  for (const std::u16string_view known : kEnvironments) {
    // The table's spelling is returned, not the caller's: it becomes part of the key path, and
    // QueueUsesDriver compares it exactly. "windows nt x86" comes back as "Windows NT x86".
    if (text::EqualsIgnoreCase(known, environment)) return std::u16string(known);
  }
  return std::nullopt;
}

// Only a bare name is placed in the environment's version-3 folder. An empty name stays empty, so
// an absent help file does not turn into the folder itself, and a name holding either slash is
// taken as a path already and kept as it is.
std::u16string InDriverFolder(std::u16string_view environment, std::u16string_view file) {
  if (file.empty() || file.find_first_of(u"\\/") != file.npos) return std::u16string(file);
  return PrinterDriverDirectory(environment).value_or(u"") + u"\\" + kVersion3Folder + u"\\" +
         std::u16string(file);
}

// A value that cannot be read becomes an empty string, so Load never fails on a key with gaps.
std::u16string Str(const reg::Key& key, std::u16string_view name) {
  return reg::GetString(key, name).value_or(u"");
}

// Splits a value of null-terminated strings, ending at the first empty one. For "a\0b\0\0" the
// starts are 0, 2 and 4: "a" and "b" are taken, and the empty item at 4 stops the loop. A last
// string without its terminator is still taken.
std::vector<std::u16string> MultiStrings(const reg::Key& key, std::u16string_view name) {
  std::vector<std::u16string> list;
  const auto value = reg::GetValue(key, name);
  if (!value) return list;
  // The split below needs the nulls between the strings, so the text must not be cut at the first
  // one.
  const std::u16string all = text::TextFromUtf16Le(value->data, text::Utf16End::AllUnits);
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find(u'\0', start);
    const std::u16string item = all.substr(start, end == all.npos ? all.npos : end - start);
    if (item.empty()) break;
    list.push_back(item);
    if (end == all.npos) break;
    start = end + 1;
  }
  return list;
}

// Writes the lowest byte first whatever the host's own byte order: 0x0102 is stored as 02 01
// followed by six zero bytes. LoadQword undoes exactly this.
void StoreQword(const reg::Key& key, std::u16string_view name, uint64_t value) {
  uint8_t bytes[sizeof value];
  for (size_t i = 0; i < sizeof value; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  reg::SetValue(key, name, reg::REG_QWORD, bytes);
}

uint64_t LoadQword(const reg::Key& key, std::u16string_view name) {
  const auto value = reg::GetValue(key, name);
  // A value that is absent, of another type or not eight bytes long reads as 0, so callers cannot
  // tell it from a stored version 0.
  if (!value || value->type != reg::REG_QWORD || value->data.size() != sizeof(uint64_t)) return 0;
  uint64_t result = 0;
  // The byte is widened before the shift; shifting it as a plain int would not be defined for the
  // upper four bytes.
  for (size_t i = 0; i < sizeof result; ++i) result |= uint64_t{value->data[i]} << (8 * i);
  return result;
}

// Value names here must match those in Load. Empty fields are written as well, so adding a driver
// again replaces the old values instead of leaving some behind. The environment is not a value:
// the key's place in the tree holds it.
void Store(const reg::Key& key, const DriverInfo6& info) {
  reg::SetString(key, u"Name", info.name);
  reg::SetDword(key, u"Version", info.version);
  reg::SetString(key, u"Driver", info.driverPath);
  reg::SetString(key, u"Data File", info.dataFile);
  reg::SetString(key, u"Configuration File", info.configFile);
  reg::SetString(key, u"Help File", info.helpFile);
  reg::SetMultiString(key, u"Dependent Files", info.dependentFiles);
  reg::SetString(key, u"Monitor", info.monitorName);
  reg::SetString(key, u"Datatype", info.defaultDataType);
  StoreQword(key, u"DriverVersion", info.driverVersion);
  reg::SetString(key, u"Manufacturer", info.mfgName);
  reg::SetString(key, u"HardwareID", info.hardwareId);
  reg::SetString(key, u"Provider", info.provider);
  reg::SetString(key, u"InfPath", info.infPath);
}

// The environment is taken from the caller, who knows which branch the key was opened in, and goes
// into the result as spelled there.
DriverInfo6 Load(const reg::Key& key, std::u16string_view environment) {
  DriverInfo6 info;
  info.name = Str(key, u"Name");
  info.environment = std::u16string(environment);
  // A key without a version counts as the one driver model that AddPrinterDriverExW accepts.
  info.version = reg::GetDword(key, u"Version").value_or(kDriverModelVersion);
  info.driverPath = Str(key, u"Driver");
  info.dataFile = Str(key, u"Data File");
  info.configFile = Str(key, u"Configuration File");
  info.helpFile = Str(key, u"Help File");
  info.dependentFiles = MultiStrings(key, u"Dependent Files");
  info.monitorName = Str(key, u"Monitor");
  info.defaultDataType = Str(key, u"Datatype");
  info.driverVersion = LoadQword(key, u"DriverVersion");
  info.mfgName = Str(key, u"Manufacturer");
  info.hardwareId = Str(key, u"HardwareID");
  info.provider = Str(key, u"Provider");
  info.infPath = Str(key, u"InfPath");
  return info;
}

std::vector<DriverInfo6> DriversOf(std::u16string_view environment) {
  std::vector<DriverInfo6> list;
  reg::Key root;
  const std::u16string path =
      std::u16string(kEnvironmentsPath) + u"\\" + std::u16string(environment) + kVersion3Drivers;
  // An environment without a key has no drivers yet; that gives an empty list, not an error.
  if (reg::OpenKey(reg::Hive::LocalMachine, path, &root) != ERROR_SUCCESS) return list;
  for (const std::u16string& name : reg::SubKeys(root)) {
    reg::Key key;
    if (reg::OpenKey(root, name, &key) == ERROR_SUCCESS) list.push_back(Load(key, environment));
  }
  return list;
}

std::vector<DriverInfo6> AllDrivers() {
  std::vector<DriverInfo6> all;
  for (const std::u16string_view environment : kEnvironments) {
    // The temporary list lives until the inner loop ends, so its elements can be moved out rather
    // than copied.
    for (DriverInfo6& driver : DriversOf(environment)) all.push_back(std::move(driver));
  }
  return all;
}

// Includes the dependent files and drops empty entries, so that an unset help file is neither
// compared nor deleted.
std::vector<std::u16string> FilesOf(const DriverInfo6& driver) {
  std::vector<std::u16string> list = {driver.driverPath, driver.dataFile, driver.configFile,
                                      driver.helpFile};
  list.insert(list.end(), driver.dependentFiles.begin(), driver.dependentFiles.end());
  std::erase_if(list, [](const std::u16string& file) { return file.empty(); });
  return list;
}

// Queues live in "Windows x64" only (drivers.h).
bool QueueUsesDriver(std::u16string_view environment, std::u16string_view name) {
  // An exact comparison, so the environment must already have the spelling KnownEnvironment
  // returns.
  if (environment != kDriverEnvironment) return false;
  for (const PrinterInfo4& printer : EnumPrinters()) {
    PrinterHandle handle = nullptr;
    if (!OpenPrinterForSpooler(printer.printerName, &handle)) continue;
    const auto info = GetPrinter2(handle);
    // Closed before the answer is looked at, so that neither the early return nor the next turn
    // leaves a handle open.
    ClosePrinter(handle);
    if (info && text::EqualsIgnoreCase(info->driverName, name)) return true;
  }
  return false;
}

// With unused_only, a file stays if another driver of any environment lists the same full path,
// ignoring case. Without it, everything the driver lists goes, shared or not.
void DeleteDriverFiles(const DriverInfo6& driver, bool unused_only) {
  std::set<std::u16string> listed_elsewhere;
  for (const DriverInfo6& other : AllDrivers()) {
    // The driver being deleted is still registered at this point. Without this skip its own
    // entries would mark all its files as used and none would be deleted. A driver of the same
    // name in another environment does count as another.
    if (other.environment == driver.environment && text::EqualsIgnoreCase(other.name, driver.name))
      continue;
    for (const std::u16string& file : FilesOf(other)) listed_elsewhere.insert(text::FoldCase(file));
  }
  for (const std::u16string& file : FilesOf(driver)) {
    if (unused_only && listed_elsewhere.count(text::FoldCase(file))) continue;
    files::DeleteFileW(process::ModuleFileOnHost(file));  // a file already gone is no failure
  }
}

}  // namespace

std::u16string DriverKeyPath(std::u16string_view environment, std::u16string_view name) {
  return std::u16string(kEnvironmentsPath) + u"\\" + std::u16string(environment) +
         kVersion3Drivers + u"\\" + std::u16string(name);
}

// All checks come before the key is created, so a refused call leaves the registry unchanged.
bool AddPrinterDriverExW(const char16_t* server, uint32_t level, const DriverInfo6& info,
                         uint32_t /*copy_flags*/) {
  if (TakeInjectedFailure("AddPrinterDriver")) return false;
  if (!IsThisMachine(server)) return Fail(ERROR_INVALID_NAME);
  if (level != kDriverLevel6) return Fail(ERROR_INVALID_LEVEL);
  const auto environment = KnownEnvironment(info.environment.c_str());
  if (!environment) return Fail(ERROR_INVALID_ENVIRONMENT);
  // The name becomes one component of the key path; a backslash in it would create nested keys
  // that enumeration does not find as one driver.
  if (info.name.empty() || info.name.find(u'\\') != info.name.npos ||
      info.version != kDriverModelVersion) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Works on a copy, which then goes to both Store and the event, so the driver's module hears the
  // same full paths that were registered. infPath is left as given.
  DriverInfo6 stored = info;
  stored.environment = *environment;
  for (std::u16string* file :
       {&stored.driverPath, &stored.dataFile, &stored.configFile, &stored.helpFile}) {
    *file = InDriverFolder(*environment, *file);
  }
  for (std::u16string& file : stored.dependentFiles) file = InDriverFolder(*environment, file);
  reg::Key key;
  if (reg::CreateKey(reg::Hive::LocalMachine, DriverKeyPath(*environment, info.name), &key) !=
      ERROR_SUCCESS) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  Store(key, stored);
  SendDriverEvent(stored, DRIVER_EVENT_INITIALIZE);
  return true;
}

std::optional<std::vector<DriverInfo6>> EnumPrinterDriversW(const char16_t* server,
                                                            const char16_t* environment,
                                                            uint32_t level) {
  if (TakeInjectedFailure("EnumPrinterDrivers")) return std::nullopt;
  if (!IsThisMachine(server)) {
    Fail(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  if (level != kDriverLevel2 && level != kDriverLevel6) {
    Fail(ERROR_INVALID_LEVEL);
    return std::nullopt;
  }
  std::vector<DriverInfo6> list;
  // "all" must be tested before KnownEnvironment, which knows only the single environments. The
  // null check has to precede the comparison; null falls through to the default environment.
  if (environment && text::EqualsIgnoreCase(environment, kAllEnvironments)) {
    list = AllDrivers();
  } else if (const auto known = KnownEnvironment(environment)) {
    list = DriversOf(*known);
  } else {
    Fail(ERROR_INVALID_ENVIRONMENT);
    return std::nullopt;
  }
  if (level == kDriverLevel2) {
    for (DriverInfo6& driver : list) {
      // Level 2 starts from an empty record and moves over the six fields it has, so a field added
      // to DriverInfo6 later stays out of level 2 unless copied here.
      DriverInfo6 short_form;
      short_form.version = driver.version;
      short_form.name = std::move(driver.name);
      short_form.environment = std::move(driver.environment);
      short_form.driverPath = std::move(driver.driverPath);
      short_form.dataFile = std::move(driver.dataFile);
      short_form.configFile = std::move(driver.configFile);
      driver = std::move(short_form);
    }
  }
  return list;
}

bool DeletePrinterDriverExW(const char16_t* server, const char16_t* environment,
                            std::u16string_view driver_name, uint32_t delete_flags,
                            uint32_t version) {
  if (TakeInjectedFailure("DeletePrinterDriver")) return false;
  if (!IsThisMachine(server)) return Fail(ERROR_INVALID_NAME);
  const auto known = KnownEnvironment(environment);
  if (!known) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (driver_name.empty()) return Fail(ERROR_INVALID_PARAMETER);
  const auto driver = FindInstalledDriver(driver_name, *known);
  // The version argument counts only when its flag is set; otherwise it is ignored.
  if (!driver || ((delete_flags & DPD_DELETE_SPECIFIC_VERSION) && version != driver->version))
    return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (QueueUsesDriver(*known, driver->name)) return Fail(ERROR_PRINTER_DRIVER_IN_USE);
  SendDriverEvent(*driver, DRIVER_EVENT_DELETE);  // while its files are still there
  // DPD_DELETE_ALL_FILES wins when both are set: flags 0x5 give unused_only false. With neither
  // flag the files stay and only the registration goes.
  if (delete_flags & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES))
    DeleteDriverFiles(*driver, !(delete_flags & DPD_DELETE_ALL_FILES));
  // The key goes last, since the steps above still describe an installed driver. A tree that
  // cannot be deleted is reported as an unknown driver.
  return reg::DeleteTree(reg::Hive::LocalMachine, DriverKeyPath(*known, driver->name)) ==
             ERROR_SUCCESS ||
         Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
}

std::optional<DriverInfo6> FindInstalledDriver(std::u16string_view name,
                                               std::u16string_view environment) {
  if (name.empty()) return std::nullopt;
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, DriverKeyPath(environment, name), &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return Load(key, environment);
}

}  // namespace qvk::spool
