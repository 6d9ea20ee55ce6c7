// QVK7100LM: the package's language monitor, in the port path of the jobs of
// the queues whose driver names it (platform/spool/language_monitor.h). It
// watches a job only where the queue's printer data switches it on.
#include <memory>

#include "driver/langmon/job_watch.h"
#include "platform/spool/language_monitor.h"

#define QVK_EXPORT extern "C" __attribute__((visibility("default")))

QVK_EXPORT void* LmStartDocPort(const qvk::spool::LanguageMonitorJob* job) {
  if (!job || !job->printerName || !qvk::langmon::MonitorEnabled(job->printerName)) return nullptr;
  auto watch = std::make_unique<qvk::langmon::JobWatch>(
      job->printerName, job->jobId, qvk::langmon::JobWatch::DefaultPeers(job->printerName));
  watch->Start();
  return watch.release();
}

QVK_EXPORT void LmEndDocPort(void* context, uint32_t port_result) {
  const std::unique_ptr<qvk::langmon::JobWatch> watch(
      static_cast<qvk::langmon::JobWatch*>(context));
  if (watch) watch->End(port_result);
}
