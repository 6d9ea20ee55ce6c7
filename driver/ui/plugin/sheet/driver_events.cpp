// What the plug-in does when the driver is installed or removed: the status
// monitor's Run value and the package's TCP/IP port monitor at install; at
// removal the driver's configuration files, the Run value, the running
// status monitor, and the monitor's program and texts.
#include <string>

#include "driver/shared/helpers/status_client.h"
#include "driver/shared/helpers/status_pipe_words.h"
#include "driver/shared/helpers/system_helpers.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "platform/files/no_follow.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/registry/registry.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/ports.h"
#include "platform/spool/standing_print_system.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::driver {
namespace {

constexpr const char16_t* kRunKey = spool::kRunKeyPath;
constexpr char16_t kRunValue[] = u"QVK7100";
constexpr char16_t kStatusMonitorFile[] = u"QVK7100SM.exe";
constexpr char16_t kStatusTextsFile[] = u"QVK7100StatusStr.ini";
constexpr char16_t kTcpMonitorDll[] = u"QVK7100tcpportmon.dll";
constexpr char16_t kConfigFilePrefix[] = u"TL450";
// Time the status monitor has to end before its program is deleted.
constexpr uint32_t kMonitorExitWaitMs = 2000;

std::u16string InSystemFolder(std::u16string_view file) {
  return files::KnownFolderPath(files::KnownFolder::System) + u"\\" + std::u16string(file);
}

std::u16string MonitorEnvironment() {
  switch (GetOsArchitecture()) {
    case 0:
      return std::u16string(spool::kEnvironmentX86);
    case 1:
      return std::u16string(spool::kEnvironmentX64);
    default:
      return u"";  // the current one
  }
}

void RegisterStatusMonitor() {
  reg::Key run;
  if (reg::CreateKey(reg::Hive::LocalMachine, kRunKey, &run) != ERROR_SUCCESS) return;
  reg::SetValue(run, kRunValue, reg::REG_SZ,
                reg::DataFromString(InSystemFolder(kStatusMonitorFile)));
}

void RegisterPortMonitor() {
  spool::MonitorInfo2 monitor;
  monitor.name = spool::kTcpPortMonitorName;
  monitor.environment = MonitorEnvironment();
  monitor.dllName = kTcpMonitorDll;
  spool::AddMonitor(monitor);
}

// FindFirstFile's "TL450*.*": the names that begin with the prefix, in any case.
bool IsConfigFile(std::u16string_view name) {
  const std::u16string_view prefix = kConfigFilePrefix;
  return name.size() >= prefix.size() &&
         text::EqualsIgnoreCase(name.substr(0, prefix.size()), prefix);
}

// The folder is writable by every user: nothing here follows a link, so a
// link planted in it (or in its place) cannot turn the removal onto other files.
void RemoveConfigFiles() {
  const auto folder = DriverConfigFolder();
  if (!folder) return;
  if (const auto names = files::ListFolderNoFollow(*folder)) {
    for (const std::u16string& name : *names) {
      if (IsConfigFile(name)) files::DeleteFileNoFollow(*folder + u"\\" + name);
    }
  }
  files::RemoveFolderNoFollow(*folder);
}

void RemoveStatusMonitor() {
  reg::Key run;
  if (reg::OpenKey(reg::Hive::LocalMachine, kRunKey, &run) == ERROR_SUCCESS)
    reg::DeleteValue(run, kRunValue);
  SendStatusMonitorMessage(kExitStatusWord, false);
  sys::Sleep(kMonitorExitWaitMs);
  // The program "QVK7100SM.exe" is the host file its module name stands for.
  files::DeleteFileNoFollow(process::ModuleFileOnHost(InSystemFolder(kStatusMonitorFile)));
  files::DeleteFileNoFollow(InSystemFolder(kStatusTextsFile));
}

}  // namespace

void HandleDriverEvent(uint32_t event) {
  if (event == com::DRIVER_EVENT_INITIALIZE) {
    RegisterStatusMonitor();
    RegisterPortMonitor();
  } else if (event == com::DRIVER_EVENT_DELETE) {
    RemoveConfigFiles();
    RemoveStatusMonitor();
  }
}

}  // namespace qvk::driver
