#include "driver/cardfm/masks_stopgap.h"

namespace qvk::cardfm::stopgap {
namespace {
thread_local JobContext* calling_thread_job = nullptr;
}

JobContext* FindCallingThreadJob() { return calling_thread_job; }

const GraphicSettings& JobContext::SideSettings() const {
  const bool front = documentRecord.Duplex < 2 || (pageCounter & 1) != 0;
  return front ? frontSettings : backSettings;
}

ScopedThreadJob::ScopedThreadJob(JobContext& job) : previous_(calling_thread_job) {
  calling_thread_job = &job;
}

ScopedThreadJob::~ScopedThreadJob() { calling_thread_job = previous_; }

}  // namespace qvk::cardfm::stopgap
