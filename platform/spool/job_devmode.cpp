// The DEVMODE a job prints with, kept as a value of the job's key.
#include "platform/spool/jobs.h"

namespace qvk::spool {

bool SetJobDevMode(PrinterHandle, uint32_t, std::span<const uint8_t>) { return false; }

std::optional<JobInfo2> GetJob2(PrinterHandle handle, uint32_t job_id) { return GetJob(handle, job_id); }

}  // namespace qvk::spool
