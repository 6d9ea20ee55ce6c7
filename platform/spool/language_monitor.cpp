/*
 * Finds the language monitor of a queue and tells it when a job starts and ends on its port. A
 * name set on the queue wins over the one its driver gives; that name leads through the registry
 * to a module in the system folder. A session starts the job in its constructor and ends it at
 * most once, through End or the destructor. Without a usable monitor the session does nothing and
 * reports no error.
 */
#include "platform/spool/language_monitor.h"

#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/spool/fail.h"
#include "platform/spool/handle_internal.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printers.h"
#include "platform/system/win32_errors.h"

namespace qvk::spool {
namespace {

// The queue's value that overrides the language monitor its driver names.
constexpr char16_t kLanguageMonitorValue[] = u"Language Monitor";

// The module file of an installed monitor ("Driver" of its key); empty when
// it is not installed.
std::u16string MonitorModule(std::u16string_view monitor) {
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine,
                   std::u16string(kMonitorsPath) + u"\\" + std::u16string(monitor),
                   &key) != ERROR_SUCCESS) {
    return u"";
  }
  // A key without the value gives the same empty name as a missing key, so the caller needs one
  // test.
  return reg::GetString(key, u"Driver").value_or(u"");
}

}  // namespace

bool SetPrinterDriverLanguageMonitor(std::u16string_view printer, std::u16string_view monitor) {
  PrinterHandle handle = nullptr;
  // Opened just to check that the printer can be opened; the value is written through its registry
  // key.
  if (!OpenPrinterForSpooler(printer, &handle)) return false;
  ClosePrinter(handle);
  const reg::Key key = PrinterKey(printer);
  const uint32_t error = monitor.empty() ? reg::DeleteValue(key, kLanguageMonitorValue)
                                         : reg::SetString(key, kLanguageMonitorValue, monitor);
  // Clearing an override that was never set counts as success.
  return error == ERROR_SUCCESS || (monitor.empty() && error == ERROR_FILE_NOT_FOUND) ||
         Fail(error);
}

std::u16string PrinterDriverLanguageMonitor(std::u16string_view printer) {
  PrinterHandle handle = nullptr;
  if (!OpenPrinterForSpooler(printer, &handle)) return u"";
  ClosePrinter(handle);
  return reg::GetString(PrinterKey(printer), kLanguageMonitorValue).value_or(u"");
}

std::u16string QueueLanguageMonitor(std::u16string_view printer) {
  std::u16string monitor = PrinterDriverLanguageMonitor(printer);
  // An empty override means none, so it cannot switch off the driver's monitor.
  if (!monitor.empty()) return monitor;
  PrinterHandle handle = nullptr;
  if (!OpenPrinterForSpooler(printer, &handle)) return u"";
  const auto queue = GetPrinter2(handle);
  ClosePrinter(handle);
  if (!queue) return u"";
  const auto driver = FindInstalledDriver(queue->driverName, kDriverEnvironment);
  return driver ? driver->monitorName : u"";
}

LanguageMonitorSession::LanguageMonitorSession(std::u16string_view printer,
                                               std::u16string_view port, uint32_t job_id) {
  const std::u16string monitor = QueueLanguageMonitor(printer);
  const std::u16string file = monitor.empty() ? u"" : MonitorModule(monitor);
  if (file.empty()) return;
  // Kept in a member so that the module stays loaded until its end function has been called.
  module_ =
      process::LoadLibraryW(files::KnownFolderPath(files::KnownFolder::System) + u"\\" + file);
  auto* start = module_.Proc<LmStartDocPortFn>(kLmStartDocPortExport);
  end_ = module_.Proc<LmEndDocPortFn>(kLmEndDocPortExport);
  // Both exports are needed; with one missing, the job is neither started nor ended.
  if (!start || !end_) {
    end_ = nullptr;
    return;
  }
  // Views need not end in a null, so copies supply the C strings. They last until the constructor
  // returns.
  const std::u16string printer_name(printer), port_name(port);
  const LanguageMonitorJob job{printer_name.c_str(), port_name.c_str(), job_id};
  context_ = start(&job);
  // A null context means no job was started, so there is none to end.
  if (!context_) end_ = nullptr;
}

// Reports the job as aborted unless End was already called with the port's result.
LanguageMonitorSession::~LanguageMonitorSession() { End(ERROR_OPERATION_ABORTED); }

void LanguageMonitorSession::End(uint32_t port_result) {
  if (!end_) return;
  LmEndDocPortFn* end = end_;
  // Cleared before the call, so a repeated or nested End returns at once.
  end_ = nullptr;
  end(context_, port_result);
}

}  // namespace qvk::spool
