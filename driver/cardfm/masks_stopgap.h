#pragma once
// STOPGAP: the part of the engine's job and its lookup that the masks need,
// with their final field names, until the engine's job registry is merged.
// Only the masks include this header, so the switch is local.
#include <cstdint>

#include "driver/cardfm/masks_records.h"
#include "platform/spool/printers.h"

namespace qvk::cardfm::stopgap {

// The part of a job that the masks read.
struct JobContext {
  spool::PrinterHandle printer = nullptr;
  uint16_t pageCounter = 0;
  uint16_t planeWidth = 0;
  uint16_t planeHeight = 0;
  uint16_t stripWidth = 0;
  GraphicSettings frontSettings{};
  GraphicSettings backSettings{};
  PageRecord pageRecord{};
  DocumentRecord documentRecord{};

  // The settings of the side being printed: front for a one-sided document or
  // an odd page counter, back otherwise.
  const GraphicSettings& SideSettings() const;
};

// The calling thread's job, or null.
JobContext* FindCallingThreadJob();

// Binds a job to the calling thread for its lifetime (tests only).
class ScopedThreadJob {
 public:
  explicit ScopedThreadJob(JobContext& job);
  ~ScopedThreadJob();
  ScopedThreadJob(const ScopedThreadJob&) = delete;
  ScopedThreadJob& operator=(const ScopedThreadJob&) = delete;

 private:
  JobContext* previous_;
};

}  // namespace qvk::cardfm::stopgap

namespace qvk::cardfm {
using JobContext = stopgap::JobContext;
using stopgap::FindCallingThreadJob;
}  // namespace qvk::cardfm
