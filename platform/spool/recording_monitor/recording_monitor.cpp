// A language monitor for the spooler's tests: it records each call the
// spooler makes, "start PRINTER PORT JOB" and "end JOB RESULT", and gives
// the record to whoever holds the module loaded (RecordedMonitorCalls).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/spool/language_monitor.h"
#include "platform/text/text.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_mutex;
std::string g_calls;  // one line per call

struct Context {
  uint32_t jobId;
};

void Record(const std::string& line) {
  std::lock_guard lock(g_mutex);
  g_calls += line + "\n";
}

}  // namespace

QVK_EXPORT void* LmStartDocPort(const qvk::spool::LanguageMonitorJob* job) {
  Record("start " + qvk::text::ToUtf8(job->printerName) + " " + qvk::text::ToUtf8(job->portName) +
         " " + std::to_string(job->jobId));
  return new Context{job->jobId};
}

QVK_EXPORT void LmEndDocPort(void* context, uint32_t port_result) {
  const auto* job = static_cast<Context*>(context);
  Record("end " + std::to_string(job->jobId) + " " + std::to_string(port_result));
  delete job;
}

// The calls recorded since the module was loaded, copied into `out` (at
// most `size` bytes, no terminator); their length.
QVK_EXPORT size_t RecordedMonitorCalls(char* out, size_t size) {
  std::lock_guard lock(g_mutex);
  g_calls.copy(out, size);
  return g_calls.size();
}
