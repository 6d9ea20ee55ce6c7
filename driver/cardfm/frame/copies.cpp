/*
 * Records a job's output in a temporary file and plays it back to the printer for the extra
 * copies. Create and Append build the file, and SendOnce replays it from the start. The two resend
 * functions differ in when they run and how they treat a failure, but once they start on an open
 * file both end by deleting it.
 */
#include "driver/cardfm/frame/copies.h"

#include <algorithm>
#include <array>

#include "driver/cardfm/frame/job_context.h"
#include "platform/files/files.h"
#include "platform/spool/jobs.h"

namespace qvk::cardfm {
namespace {

uint32_t ExtraCopies(const JobContext& job) {
  // The test keeps a Copies of 0 from wrapping round to a huge count.
  return job.documentRecord.Copies > 1 ? job.documentRecord.Copies - 1u : 0u;
}

}  // namespace

bool IsUsablePrinter(spool::PrinterHandle printer) {
  return printer != nullptr && printer != spool::InvalidPrinterHandle();
}

bool CopiesFile::Create(uint32_t thread_id) {
  CloseAndDelete();
  const auto path = files::GetTempFileNameW(files::GetTempPathW(), u"orb", thread_id);
  if (!path) return false;
  if (files::FileExists(*path)) files::DeleteFileW(*path);
  file_ = files::FileHandle::CreateNew(*path);
  if (!file_.IsOpen()) return false;
  // The name is stored only after creation succeeded, so CloseAndDelete never goes after a file
  // this object failed to create.
  path_ = *path;
  identity_ = file_.Identity();
  return true;
}

bool CopiesFile::Append(const void* data, uint32_t size) {
  if (!file_.IsOpen()) return false;
  // An empty or null block counts as recorded and writes nothing.
  return size == 0 || !data || file_.Write({static_cast<const uint8_t*>(data), size});
}

bool CopiesFile::SendOnce(spool::PrinterHandle printer) {
  const auto size = file_.Size();
  // Rewinding on each call lets the same file be sent repeatedly, even after a copy that broke off
  // midway.
  if (!size || !file_.SeekTo(0)) return false;
  std::array<uint8_t, kResendChunkSize> chunk;
  for (uint64_t left = *size; left > 0;) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(left, chunk.size()));
    if (file_.Read({chunk.data(), want}) != want) return false;
    uint32_t written = 0;
    if (!spool::WritePrinter(printer, chunk.data(), want, &written) || written != want) {
      return false;
    }
    left -= want;
  }
  return true;
}

void CopiesFile::CloseAndDelete() {
  file_.Close();
  if (!path_.empty()) files::DeleteFileIfSame(path_, identity_);
  // With the name cleared, a second call, such as the destructor's, deletes nothing.
  path_.clear();
}

bool ResendCopiesAfterEnd(JobContext& job) {
  CopiesFile& copies = job.copies;
  // A missing file is a failure here, whereas ResendCopiesAtJobEnd treats it as nothing to do.
  if (!copies.IsOpen()) return false;
  for (uint32_t copy = 0; copy < ExtraCopies(job); ++copy) {
    if (copies.Size().value_or(0) != 0 && !copies.SendOnce(job.printer)) {
      // What was recorded must not travel with the next card.
      copies.CloseAndDelete();
      return false;
    }
  }
  copies.CloseAndDelete();
  return true;
}

bool ResendCopiesAtJobEnd(JobContext& job) {
  CopiesFile& copies = job.copies;
  if (job.documentRecord.Collate != 1 || job.documentRecord.Copies <= 1 || !copies.IsOpen()) {
    return true;
  }
  const uint64_t size = copies.Size().value_or(0);
  bool all_sent = true;
  for (uint32_t copy = 0; copy < ExtraCopies(job) && size != 0; ++copy) {
    // The loop goes on after a failure, so later copies are still tried.
    if (!IsUsablePrinter(job.printer) || !copies.SendOnce(job.printer)) all_sent = false;
  }
  copies.CloseAndDelete();
  return all_sent;
}

}  // namespace qvk::cardfm
