#include "platform/spool/monitor_use.h"

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/services/services.h"
#include "platform/spool/monitors_testing.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

// The host path of a monitor's file, as the file layer is asked about it.
// The registered name is matched without regard to letter case, as Windows
// does: a monitor registered as "x.dll" loads the file "X.dll".
std::string MonitorFileHostPath(std::u16string_view dll_name) {
  const std::u16string windows_path = process::ModuleFileOnHost(
      files::KnownFolderPath(files::KnownFolder::System) + u"\\" + std::u16string(dll_name));
  const auto host =
      files::HostPath(files::FindFileIgnoringCase(windows_path).value_or(windows_path));
  return host ? host->string() : std::string();
}

std::string InUseMark(std::u16string_view monitor_name) {
  return "monitor in use: " + text::ToUtf8(text::FoldCase(monitor_name));
}

}  // namespace

void LoadMonitorFile(std::u16string_view dll_name) {
  const std::string path = MonitorFileHostPath(dll_name);
  if (!path.empty()) svc::HoldWhileServiceRuns(svc::kSpoolerService, path, svc::Hold::WhileRunning);
}

void UnloadMonitorFileAtStop(std::u16string_view dll_name) {
  const std::string path = MonitorFileHostPath(dll_name);
  if (!path.empty()) svc::ReleaseAtNextStop(path);
}

bool MonitorInUse(std::u16string_view monitor_name) { return svc::IsHeld(InUseMark(monitor_name)); }

bool MarkMonitorInUseForTesting(std::u16string_view monitor_name) {
  return svc::HoldWhileServiceRuns(svc::kSpoolerService, InUseMark(monitor_name),
                                   svc::Hold::UntilStop);
}

}  // namespace qvk::spool
