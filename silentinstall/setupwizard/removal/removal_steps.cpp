#include "silentinstall/setupwizard/removal/removal_steps.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/printers.h"
#include "platform/system/max_path.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "silentinstall/setupwizard/spooler/printer_system.h"

namespace qvk::setup {
namespace {

// Below the user's own key: one value per printer, named after it.
constexpr char16_t kDevModesKey[] = u"\\Printers\\DevModes2\\";
// The enumeration's name buffer: a longer name ends the walk.
constexpr size_t kDevModeNameChars = sys::kMaxPath;

constexpr char16_t kXcvPortFormat[] = u",XcvPort %ls";
constexpr uint32_t SERVER_ACCESS_ADMINISTER = 0x00000001;

// The printers whose per-user settings stay: the local ones and the user's
// connections; nullopt when they cannot be listed.
std::optional<std::set<std::u16string>> ExistingPrinterNames() {
  const auto printers = spool::EnumPrintersW(
      spool::PRINTER_ENUM_LOCAL | spool::PRINTER_ENUM_CONNECTIONS, nullptr, 2);
  if (!printers) return std::nullopt;
  std::set<std::u16string> names;
  for (const spool::PrinterInfo2& printer : *printers) names.insert(printer.printerName);
  return names;
}

// The value names of the key, in name order, each with its keep mark.
std::map<std::u16string, bool> DevModeValueNames(const reg::Key& key) {
  std::map<std::u16string, bool> names;
  reg::Value value;
  for (uint32_t index = 0; reg::EnumValue(key, index, &value) == ERROR_SUCCESS; ++index) {
    if (value.name.size() >= kDevModeNameChars) break;  // it would not fit the name buffer
    names.emplace(value.name, false);
  }
  return names;
}

// One XcvData command of a port's monitor; false unless it answers status 0
// (the status, or the call's own error, goes into the last error).
bool PortCommand(spool::PrinterHandle port, std::u16string_view command,
                 std::span<const uint8_t> input) {
  uint32_t needed = 0, status = 0;
  if (!spool::XcvData(port, command, input, {}, &needed, &status)) status = sys::GetLastError();
  sys::SetLastError(status);
  return status == ERROR_SUCCESS;
}

// A port the removal could not delete: named, with the error the last
// error holds (kept for the caller).
PortDeletion PortStays(InstallerState& state, const std::u16string& port_name) {
  const uint32_t error = sys::GetLastError();
  state.WriteLog(
      text::FormatW(u"Uninstall: Removing - Fail to remove TCP/IP port: %s", port_name.c_str()),
      kLogError, error);
  sys::SetLastError(error);
  return PortDeletion::Failed;
}

}  // namespace

void RemoveUserDevModes() {
  const auto printers = ExistingPrinterNames();
  if (!printers) return;
  const std::u16string sid = reg::CurrentUserSid();
  if (sid.empty()) return;
  reg::Key key;
  if (reg::OpenKey(reg::Hive::Users, text::FormatW(u"%s%s", sid.c_str(), kDevModesKey), &key) !=
      ERROR_SUCCESS) {
    return;
  }
  std::map<std::u16string, bool> names = DevModeValueNames(key);
  for (auto& [name, keep] : names) keep = printers->contains(name);
  for (const auto& [name, keep] : names) {
    if (!keep) reg::DeleteValue(key, name);
  }
}

bool RemovePrinters(InstallerState& state) {
  bool last_deleted = true;
  for (const std::u16string& name : state.packagePrinters) {
    state.WriteLog(text::FormatW(u"Uninstall: Removing - Printer device: %s", name.c_str()),
                   kLogInfo);
    last_deleted = DeletePrinterByName(name);
    if (!last_deleted) {
      state.lastError = sys::GetLastError();
      state.WriteLog(text::FormatW(u"Uninstall: Removing - Fail to remove device: %s", name.c_str()),
                     kLogError, state.lastError);
    }
  }
  return last_deleted;
}

PortDeletion RemoveTcpIpPort(InstallerState& state, std::u16string_view port_name) {
  state.WriteLog(u"Uninstall: Removing - TCP/IP Port", kLogInfo);
  const std::u16string name(port_name);
  spool::PrinterDefaults defaults;
  defaults.desiredAccess = SERVER_ACCESS_ADMINISTER;
  spool::PrinterHandle port = nullptr;
  if (!spool::OpenPrinter(text::FormatW(kXcvPortFormat, name.c_str()), &port, &defaults)) {
    // Only the spooler's own answer that it has no such port means the port
    // is not there; any other failure (a stopped spooler's
    // RPC_S_SERVER_UNAVAILABLE) leaves it registered.
    if (sys::GetLastError() == ERROR_INVALID_PRINTER_NAME) {
      sys::SetLastError(ERROR_CAN_NOT_COMPLETE);
      state.WriteLog(u"Uninstall: Removing - Fail to find printer", kLogError,
                     ERROR_CAN_NOT_COMPLETE);
      return PortDeletion::NotThere;
    }
    return PortStays(state, name);
  }
  // The name with its terminating zero: (length + 1) x 2 bytes.
  const auto name_bytes = std::as_bytes(std::span(name.c_str(), name.size() + 1));
  const std::span input(reinterpret_cast<const uint8_t*>(name_bytes.data()), name_bytes.size());
  bool deleted = false;
  if (!PortCommand(port, u"DeletePort", input)) {
    state.WriteLog(u"Uninstall: Removing - Fail to require port status: DeletePort?", kLogError,
                   sys::GetLastError());
  } else if (!PortCommand(port, u"PortDeleted", {})) {
    state.WriteLog(u"Uninstall: Removing - Fail to require port status: PortDeleted?", kLogError,
                   sys::GetLastError());
  } else {
    deleted = true;
  }
  const uint32_t error = sys::GetLastError();
  spool::ClosePrinter(port);
  sys::SetLastError(error);
  return deleted ? PortDeletion::Deleted : PortStays(state, name);
}

bool DeleteTcpIpPort(InstallerState& state, std::u16string_view port_name) {
  return RemoveTcpIpPort(state, port_name) == PortDeletion::Deleted;
}

}  // namespace qvk::setup
