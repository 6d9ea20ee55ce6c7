/*
 * Zeroes a job record and then stamps both magic fields, which the memset would wipe if it came
 * later.
 */
#include "driver/driver/job_record.h"

#include <cstring>

namespace qvk::driver {

void BuildJobRecord(settings::JobRecord* out, com::DEVOBJ*) {
  if (!out) return;
  std::memset(out, 0, sizeof(*out));
  out->HeadMagic = settings::kJobRecordMagic;
  out->TailMagic = settings::kJobRecordMagic;
}

int32_t PaperDotsOf(int16_t) { return 0; }

}  // namespace qvk::driver
