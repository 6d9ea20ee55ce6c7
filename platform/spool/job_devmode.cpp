// The DEVMODE a job prints with, kept as a value of the job's key, so that
// it goes with the job.
#include "platform/spool/fail.h"
#include "platform/spool/jobs.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

constexpr char16_t kJobDevModeValue[] = u"DevMode";

// Jobs sit below their printer's key, so a job's number is looked up within one queue only.
std::u16string JobKeyPath(std::u16string_view printer, uint32_t job_id) {
  return PrinterKey(printer).path + u"\\Jobs\\" + text::ToUtf16(std::to_string(job_id));
}

}  // namespace

bool SetJobDevMode(PrinterHandle handle, uint32_t job_id, std::span<const uint8_t> dev_mode) {
  const auto printer = PrinterNameOf(handle);
  if (!printer) return Fail(ERROR_INVALID_HANDLE);
  reg::Key key;
  // The key is opened, not created: an unknown job number is refused instead of leaving a key with
  // nothing but a DEVMODE.
  if (reg::OpenKey(reg::Hive::LocalMachine, JobKeyPath(*printer, job_id), &key) != ERROR_SUCCESS) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return reg::SetValue(key, kJobDevModeValue, reg::REG_BINARY, dev_mode) == ERROR_SUCCESS ||
         Fail(ERROR_WRITE_FAULT);
}

// Adds the DEVMODE to what GetJob returns: the job's recorded one if there is one, else the
// queue's current default.
std::optional<JobInfo2> GetJob2(PrinterHandle handle, uint32_t job_id) {
  auto job = GetJob(handle, job_id);
  if (!job) return std::nullopt;
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, JobKeyPath(job->printerName, job_id), &key) ==
      ERROR_SUCCESS) {
    if (auto recorded = reg::GetValue(key, kJobDevModeValue))
      job->devMode = std::move(recorded->data);
  }
  // An empty recorded value counts as none. If the queue cannot be read either, the job is still
  // returned, with devMode empty.
  if (job->devMode.empty()) {
    if (const auto queue = GetPrinter2(handle)) job->devMode = queue->devMode;
  }
  return job;
}

}  // namespace qvk::spool
