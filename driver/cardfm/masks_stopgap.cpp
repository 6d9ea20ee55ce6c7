#include "driver/cardfm/masks_stopgap.h"

#include <algorithm>

namespace qvk::cardfm::stopgap {
namespace {
thread_local JobContext* calling_thread_job = nullptr;
}

JobContext* FindCallingThreadJob() { return calling_thread_job; }

const GraphicSettings& SideSettings(const JobContext& job) {
  const bool front = job.documentRecord.Duplex < 2 || (job.pageCounter & 1) != 0;
  return front ? job.frontSettings : job.backSettings;
}

ScopedThreadJob::ScopedThreadJob(JobContext& job) : previous_(calling_thread_job) {
  calling_thread_job = &job;
}

ScopedThreadJob::~ScopedThreadJob() { calling_thread_job = previous_; }

bool Ditherer::DitherPlane(int32_t, uint8_t* source, uint8_t* destination, uint32_t height,
                           uint32_t destinationRowLength, uint32_t sourceRowLength, int32_t,
                           int32_t) const {
  const uint32_t width = std::min(destinationRowLength, sourceRowLength);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      destination[size_t{y} * destinationRowLength + x] =
          source[size_t{y} * sourceRowLength + x] > 100 ? 0xFF : 0x00;
    }
  }
  return true;
}

}  // namespace qvk::cardfm::stopgap
