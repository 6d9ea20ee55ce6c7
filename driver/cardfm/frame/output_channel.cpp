/*
 * Sends a job's output blocks to its printer and, when the document asks for more than one copy,
 * records them for the extra copies. WriteOut passes the job straight to WriteJobBlock if the
 * engine's own callback is registered, so the thread lookup in JobOutputCallback is skipped.
 * WriteJobBlock prints first and records after, so a block the printer did not take never enters
 * the copies. The small primitives go through WriteOut too, and PadOutputTo relies on the byte
 * counter kept there.
 */
#include "driver/cardfm/frame/output_channel.h"

#include <vector>

#include "driver/cardfm/frame/copies.h"
#include "driver/cardfm/frame/job_registry.h"
#include "platform/spool/jobs.h"
#include "platform/system/system.h"

namespace qvk::cardfm {
namespace {

// Records a block for the extra copies; false when the block must be refused.
bool RecordForCopies(JobContext& job, const uint8_t* buffer, uint32_t length, uint8_t type) {
  CopiesFile& copies = job.copies;
  switch (type) {
    case kChannelHead:
      // A head block is refused when the copies file cannot be made; page and end blocks then just
      // go unrecorded.
      if (!copies.IsOpen() && !copies.Create(sys::GetCurrentThreadId())) return false;
      return copies.Append(buffer, length);
    case kChannelMemory:
      JobRegistry::Instance().AppendToMemoryChannel(buffer, length);
      return true;
    default:
      break;
  }
  // Without a copies file the block still went to the printer; only its extra
  // copies are missing.
  if (!copies.IsOpen()) copies.Create(sys::GetCurrentThreadId());
  if (copies.IsOpen() && !copies.Append(buffer, length)) return false;
  // The end block is appended before this, so the resend finds it already recorded.
  if (job.documentRecord.Collate == 0 && type == kChannelEnd) {
    return ResendCopiesAfterEnd(job);
  }
  return true;
}

}  // namespace

int WriteOut(JobContext& job, const void* buffer, uint32_t length, uint8_t channel) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const OutputCallback callback = JobRegistry::Instance().Callback();
  int result = 0;
  if (callback == &JobOutputCallback) {
    result = WriteJobBlock(job, bytes, length, channel);
  } else if (callback) {
    result = callback(bytes, length, channel);
  }
  if (result != 0) job.byteCounter += length;
  return result;
}

int WriteJobBlock(JobContext& job, const uint8_t* buffer, uint32_t length, uint8_t type) {
  if (!IsUsablePrinter(job.printer)) return 0;
  // A flush block has nothing to print but still goes on to the recording below.
  if (buffer && length) {
    uint32_t written = 0;
    if (!spool::WritePrinter(job.printer, buffer, length, &written) || written != length) {
      return 0;
    }
  }
  if (job.documentRecord.Copies <= 1) return 1;
  return RecordForCopies(job, buffer, length, type) ? 1 : 0;
}

int JobOutputCallback(const uint8_t* buffer, uint32_t length, uint8_t type) {
  JobContext* job = JobRegistry::Instance().FindCurrent();
  return job ? WriteJobBlock(*job, buffer, length, type) : 0;
}

int FlushOutput(JobContext& job) { return WriteOut(job, nullptr, 0, job.outputChannel); }

int WriteZeroBlock(JobContext& job) {
  static constexpr uint8_t kZeros[32] = {};
  return WriteOut(job, kZeros, sizeof kZeros, job.outputChannel);
}

int PadOutputTo(JobContext& job, uint32_t multiple) {
  if (multiple == 0) return 0;
  // With the counter at 100 and a multiple of 64, the rest is 36 and 28 zeros follow.
  const uint32_t rest = job.byteCounter % multiple;
  if (rest == 0) return 1;
  const std::vector<uint8_t> zeros(multiple - rest, 0);
  return WriteOut(job, zeros.data(), static_cast<uint32_t>(zeros.size()), job.outputChannel);
}

}  // namespace qvk::cardfm
