#pragma once
// Language monitors: a module in the port path of a queue's jobs. As each job
// goes to its port, the spooler calls the monitor that the queue's driver
// names, in the process that sends the job: LmStartDocPort before the first
// byte, LmEndDocPort after the last (or after the transfer failed). Between
// the two the monitor may talk to the printer beside the transfer and tell
// whoever watches it how the job goes; the transfer waits for LmEndDocPort
// to return.
//
// A monitor is installed as a monitor (AddMonitor: its name and its module's
// file name, the module in the system folder C:\Windows\System32) and named
// by the queue's installed driver (DriverInfo6::monitorName, the INF's
// "LanguageMonitor" entry). A queue may override it with a name of its own
// (SetPrinterDriverLanguageMonitor; kept with the queue, as the driver's
// version is). A queue whose driver names none (or is not installed), a
// monitor that is not installed or a module that cannot be loaded or lacks
// the two exports: the job is sent without a monitor.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process/module.h"

namespace qvk::spool {

// What a monitor is told of the job that starts.
struct LanguageMonitorJob {
  const char16_t* printerName;
  const char16_t* portName;
  uint32_t jobId;
};

// The module's exports. LmStartDocPort gives the monitor's context for the
// job, or null to stay out of it; LmEndDocPort gets that context back with
// the transfer's end (0: every byte went to the port, else its Win32 error).
using LmStartDocPortFn = void*(const LanguageMonitorJob* job);
using LmEndDocPortFn = void(void* context, uint32_t port_result);
inline constexpr char kLmStartDocPortExport[] = "LmStartDocPort";
inline constexpr char kLmEndDocPortExport[] = "LmEndDocPort";

// The queue's own choice of language monitor, over its driver's; an empty
// name removes it.
bool SetPrinterDriverLanguageMonitor(std::u16string_view printer, std::u16string_view monitor);
// The queue's own choice; empty when it has none (or there is no such queue).
std::u16string PrinterDriverLanguageMonitor(std::u16string_view printer);
// The monitor the queue's jobs go through: its own choice, else the one its
// installed driver names; empty for none.
std::u16string QueueLanguageMonitor(std::u16string_view printer);

// Used by the spooler: the queue's monitor around one job's transfer.
class LanguageMonitorSession {
 public:
  LanguageMonitorSession(std::u16string_view printer, std::u16string_view port, uint32_t job_id);
  ~LanguageMonitorSession();
  LanguageMonitorSession(const LanguageMonitorSession&) = delete;
  LanguageMonitorSession& operator=(const LanguageMonitorSession&) = delete;

  // Tells the monitor the transfer ended with `port_result`; once.
  void End(uint32_t port_result);

 private:
  process::Module module_;
  LmEndDocPortFn* end_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace qvk::spool
