#include "platform/spool/info_buffers.h"

#include "platform/spool/fail.h"

namespace qvk::spool {

bool GetPrinterW(PrinterHandle, uint32_t, uint8_t*, uint32_t, uint32_t* needed) {
  if (needed) *needed = 0;
  return Fail(ERROR_INVALID_LEVEL);
}

bool EnumJobsW(PrinterHandle, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t* needed,
               uint32_t* returned) {
  if (needed) *needed = 0;
  if (returned) *returned = 0;
  return Fail(ERROR_INVALID_LEVEL);
}

bool SetJobW(PrinterHandle handle, uint32_t job_id, uint32_t level, const uint8_t*, uint32_t command) {
  if (level != 0) return Fail(ERROR_INVALID_LEVEL);
  return SetJob(handle, job_id, command);
}

}  // namespace qvk::spool
