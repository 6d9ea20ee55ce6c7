#include "platform/spool/printer_list.h"

#include "platform/registry/registry.h"
#include "platform/spool/connections_testing.h"
#include "platform/spool/fail.h"
#include "platform/spool/handle_internal.h"
#include "platform/spool/jobs.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

constexpr char16_t kConnectionsPath[] = u"Printers\\Connections";
constexpr char16_t kDeviceValue[] = u"Device";
constexpr char16_t kDeviceMiddle[] = u",winspool,";
constexpr uint32_t kPrinterLevel2 = 2;

// "\\SERVER\PRINTER" is kept as ",,SERVER,PRINTER": a key name holds no '\'.
std::u16string ConnectionKeyName(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key) {
    if (c == u'\\') c = u',';
  }
  return key;
}

std::u16string ConnectionName(std::u16string_view key_name) {
  std::u16string name(key_name);
  for (char16_t& c : name) {
    if (c == u',') c = u'\\';
  }
  return name;
}

bool IsConnectionName(std::u16string_view name) {
  return name.size() > 4 && name.substr(0, 2) == u"\\\\" && name.find(u'\\', 2) != name.npos;
}

std::u16string ConnectionKeyPath(std::u16string_view name) {
  return std::u16string(kConnectionsPath) + u"\\" + ConnectionKeyName(name);
}

std::vector<PrinterInfo2> LocalPrinters() {
  std::vector<PrinterInfo2> list;
  for (const PrinterInfo4& printer : EnumPrinters()) {
    PrinterHandle handle = nullptr;
    if (!OpenPrinterForSpooler(printer.printerName, &handle)) continue;
    if (auto info = GetPrinter2(handle)) list.push_back(std::move(*info));
    ClosePrinter(handle);
  }
  return list;
}

std::vector<PrinterInfo2> Connections() {
  std::vector<PrinterInfo2> list;
  reg::Key root;
  if (reg::OpenKey(reg::Hive::CurrentUser, kConnectionsPath, &root) != ERROR_SUCCESS) return list;
  for (const std::u16string& key_name : reg::SubKeys(root)) {
    reg::Key key;
    if (reg::OpenKey(root, key_name, &key) != ERROR_SUCCESS) continue;
    PrinterInfo2 info;
    info.printerName = ConnectionName(key_name);
    info.serverName = info.printerName.substr(0, info.printerName.find(u'\\', 2));
    info.driverName = reg::GetString(key, kQueueDriverValue).value_or(u"");
    info.attributes = PRINTER_ATTRIBUTE_NETWORK;
    list.push_back(std::move(info));
  }
  return list;
}

bool ConnectionExists(std::u16string_view name) {
  reg::Key key;
  return IsConnectionName(name) &&
         reg::OpenKey(reg::Hive::CurrentUser, ConnectionKeyPath(name), &key) == ERROR_SUCCESS;
}

bool QueueExists(std::u16string_view name) {
  for (const PrinterInfo4& printer : EnumPrinters()) {
    if (text::EqualsIgnoreCase(printer.printerName, name)) return true;
  }
  return false;
}

reg::Key WindowsKey() { return reg::Key{reg::Hive::CurrentUser, kWindowsKeyPath}; }

}  // namespace

std::optional<std::vector<PrinterInfo2>> EnumPrintersW(uint32_t flags, const char16_t* /*name*/,
                                                       uint32_t level) {
  if (TakeInjectedFailure("EnumPrinters")) return std::nullopt;
  if (level != kPrinterLevel2) {
    Fail(ERROR_INVALID_LEVEL);
    return std::nullopt;
  }
  std::vector<PrinterInfo2> list;
  if (flags & PRINTER_ENUM_LOCAL) list = LocalPrinters();
  if (flags & PRINTER_ENUM_CONNECTIONS) {
    for (PrinterInfo2& connection : Connections()) list.push_back(std::move(connection));
  }
  if (const auto default_printer = GetDefaultPrinterW()) {
    for (PrinterInfo2& printer : list) {
      if (text::EqualsIgnoreCase(printer.printerName, *default_printer))
        printer.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
    }
  }
  sys::SetLastError(ERROR_SUCCESS);
  return list;
}

bool DeletePrinterConnectionW(std::u16string_view name) {
  if (TakeInjectedFailure("DeletePrinterConnection")) return false;
  if (!ConnectionExists(name)) return Fail(ERROR_INVALID_PRINTER_NAME);
  if (reg::DeleteTree(reg::Hive::CurrentUser, ConnectionKeyPath(name)) != ERROR_SUCCESS)
    return Fail(ERROR_INVALID_PRINTER_NAME);
  ForgetDefaultPrinter(name);
  return true;
}

bool SetPrinterControl(PrinterHandle handle, uint32_t command) {
  if (TakeInjectedFailure("SetPrinter")) return false;
  if (!IsOpenHandle(handle)) return Fail(ERROR_INVALID_HANDLE);
  if (command != PRINTER_CONTROL_PURGE) return Fail(ERROR_INVALID_PARAMETER);
  for (const JobInfo2& job : EnumJobs(handle, 0, UINT32_MAX)) {
    SetJob(handle, job.jobId, JOB_CONTROL_DELETE);
  }
  return true;
}

bool SetDefaultPrinterW(std::u16string_view name) {
  if (TakeInjectedFailure("SetDefaultPrinter")) return false;
  if (name.empty() || !(QueueExists(name) || ConnectionExists(name)))
    return Fail(ERROR_INVALID_PRINTER_NAME);
  std::u16string port;
  PrinterHandle handle = nullptr;
  if (!IsConnectionName(name) && OpenPrinterForSpooler(name, &handle)) {
    if (const auto info = GetPrinter2(handle)) port = info->portName;
    ClosePrinter(handle);
  }
  reg::Key key;
  if (reg::CreateKey(reg::Hive::CurrentUser, kWindowsKeyPath, &key) != ERROR_SUCCESS)
    return Fail(ERROR_ACCESS_DENIED);
  reg::SetString(key, kDeviceValue, std::u16string(name) + kDeviceMiddle + port);
  return true;
}

std::optional<std::u16string> GetDefaultPrinterW() {
  if (TakeInjectedFailure("GetDefaultPrinter")) return std::nullopt;
  const auto device = reg::GetString(WindowsKey(), kDeviceValue);
  const size_t cut = device ? device->rfind(kDeviceMiddle) : std::u16string::npos;
  if (!device || cut == std::u16string::npos || cut == 0) {
    Fail(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  return device->substr(0, cut);
}

void ForgetDefaultPrinter(std::u16string_view name) {
  const auto device = reg::GetString(WindowsKey(), kDeviceValue);
  if (!device) return;
  const size_t cut = device->rfind(kDeviceMiddle);
  if (cut != std::u16string::npos && text::EqualsIgnoreCase(device->substr(0, cut), name))
    reg::DeleteValue(WindowsKey(), kDeviceValue);
}

bool AddPrinterConnectionForTesting(std::u16string_view name, std::u16string_view driver_name) {
  if (!IsConnectionName(name)) return Fail(ERROR_INVALID_PRINTER_NAME);
  reg::Key key;
  if (reg::CreateKey(reg::Hive::CurrentUser, ConnectionKeyPath(name), &key) != ERROR_SUCCESS)
    return Fail(ERROR_ACCESS_DENIED);
  reg::SetString(key, kQueueDriverValue, driver_name);
  return true;
}

}  // namespace qvk::spool
