/*
 * Polls one job on a thread of its own until the queue shows a held job's text, passes that text
 * on once, and ends early when stopped.
 */
#include "tools/appprint/hold_notice.h"

#include <utility>

#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/text/text.h"

namespace qvk::appprint {

HoldNotice::HoldNotice(std::u16string printer, std::function<void(const std::string&)> say)
    : printer_(std::move(printer)), say_(std::move(say)) {}

HoldNotice::~HoldNotice() { Stop(); }

void HoldNotice::Stop() {
  // Set before the join, as it wakes the thread from its wait; calling this from the callback
  // would make the thread join itself.
  stop_.Set();
  if (looker_.joinable()) looker_.join();
}

void HoldNotice::Watch(uint32_t job_id) {
  if (looker_.joinable() || stop_.IsSet()) return;
  looker_ = std::thread([this, job_id] { Look(job_id); });
}

void HoldNotice::Look(uint32_t job_id) {
  spool::PrinterHandle queue = nullptr;
  if (!spool::OpenPrinter(printer_, &queue)) return;
  // Looks before it first waits, so a hold already present is reported without delay.
  do {
    const auto job = spool::GetJob(queue, job_id);
    if (job && (job->status & spool::JOB_STATUS_USER_INTERVENTION) && !job->statusText.empty()) {
      say_("job " + std::to_string(job_id) + ": " + text::ToUtf8(job->statusText));
      break;
    }
  } while (!stop_.Wait(kHoldLookMs));
  spool::ClosePrinter(queue);
}

}  // namespace qvk::appprint
