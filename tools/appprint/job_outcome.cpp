/*
 * Turns the status a job ended with, plus a fresh look at the queue, into an exit code and one
 * line of text. DescribeEndedJob settles a deleted job without asking the queue, then looks the
 * job up once and lets the printed mark decide before a failed lookup can. A job with neither mark
 * counts as kept only while the queue lists it and is not deleting it; KeptReason then words why.
 */
#include "tools/appprint/job_outcome.h"

#include <optional>

#include "platform/spool/error_text.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::appprint {
namespace {

// Why a job stays in the queue: the spooler's reason, else what its status says.
std::string KeptReason(const spool::JobInfo2& job) {
  if (!job.statusText.empty()) return text::ToUtf8(job.statusText);
  // Error is tested before paused, so a job with both bits set is explained by its port.
  if (job.status & spool::JOB_STATUS_ERROR) return "its port did not take it";
  if (job.status & spool::JOB_STATUS_PAUSED) return "it is paused";
  return "it waits for its port";
}

// The job as the queue lists it now; nullopt with the reason in *error.
std::optional<spool::JobInfo2> LookUpJob(std::u16string_view printer, uint32_t job_id,
                                         uint32_t* error) {
  spool::PrinterHandle queue = nullptr;
  if (!spool::OpenPrinter(printer, &queue)) {
    *error = sys::GetLastError();
    return std::nullopt;
  }
  auto job = spool::GetJob(queue, job_id);
  // Read before ClosePrinter, which could overwrite the last error.
  if (!job) *error = sys::GetLastError();
  spool::ClosePrinter(queue);
  return job;
}

// A missing record is a normal end for a printed job, so the lookup's error is not passed in.
JobOutcome Printed(const std::optional<spool::JobInfo2>& job, uint32_t job_id,
                   const std::string& suffix) {
  const std::string head = "job " + std::to_string(job_id) + ": ";
  if (!job) return {kExitPrinted, head + "sent to the printer" + suffix};
  // Its record could not go (a full disk): the printer has the job all the same.
  if (job->status & spool::JOB_STATUS_DELETING) {
    return {kExitPrinted,
            head + "sent to the printer; the queue removes it once there is space" + suffix};
  }
  return {kExitPrinted, head + std::to_string(job->size) + " bytes, printed" + suffix};
}

}  // namespace

JobOutcome DescribeEndedJob(std::u16string_view printer, uint32_t job_id, uint32_t ended_status,
                            const std::string& suffix) {
  const std::string not_printed =
      "job " + std::to_string(job_id) + " on \"" + text::ToUtf8(printer) + "\" was not printed";
  if (ended_status & spool::JOB_STATUS_DELETED)
    return {kExitFailed, not_printed + ": it was cancelled"};
  uint32_t error = ERROR_SUCCESS;
  const auto job = LookUpJob(printer, job_id, &error);
  // Must come before the two tests below: a printed job whose record is gone or being deleted
  // still exits 0.
  if (ended_status & spool::JOB_STATUS_PRINTED) return Printed(job, job_id, suffix);
  if (!job) {
    // This error means that the queue no longer knows the id; another one, such as a queue that
    // cannot be opened, leaves the reason open.
    if (error == ERROR_INVALID_PARAMETER) return {kExitFailed, not_printed + ": it left the queue"};
    return {kExitFailed,
            not_printed + ", and the queue cannot say why (" + spool::DescribeError(error) + ")"};
  }
  // A cancelled job can stay listed until its record goes; without this test it would be reported
  // as kept, with exit code 3.
  if (job->status & spool::JOB_STATUS_DELETING) {
    return {kExitFailed, not_printed + ": it was cancelled"};
  }
  return {kExitKeptInQueue, "job " + std::to_string(job_id) + ": " + std::to_string(job->size) +
                                " bytes, kept in the queue: " + KeptReason(*job) + suffix};
}

}  // namespace qvk::appprint
