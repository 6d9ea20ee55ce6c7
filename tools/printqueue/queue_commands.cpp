/*
 * Carries out printqueue's commands on one opened spooler queue and turns what the spooler reports
 * into lines and an exit code. A Queue is opened first, ChosenJobs takes a snapshot of its jobs,
 * and Resume or Cancel works through that list, going on after a job that fails. The queue can
 * change after the snapshot, so both commands look a job up again after their control call and
 * weigh that against the status the spooler keeps on the handle. Failures pass through Failure to
 * `err`.
 */
#include "tools/printqueue/queue_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "common/cli/command_line.h"
#include "platform/spool/error_text.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::printqueue {
namespace {

constexpr char kProgram[] = "printqueue";

// The job's state in words: each status it has, or "waiting" for its port.
std::string StateWords(uint32_t status) {
  struct Word {
    uint32_t bit;
    const char* word;
  };
  // The order here is the order of the words in a line: a job in error and blocked reads
  // "error,blocked". A bit without an entry adds no word.
  static constexpr Word kWords[] = {
      {spool::JOB_STATUS_SPOOLING, "spooling"},    {spool::JOB_STATUS_PRINTING, "printing"},
      {spool::JOB_STATUS_PAUSED, "paused"},        {spool::JOB_STATUS_ERROR, "error"},
      {spool::JOB_STATUS_BLOCKED_DEVQ, "blocked"}, {spool::JOB_STATUS_COMPLETE, "sent"},
      {spool::JOB_STATUS_PRINTED, "printed"},      {spool::JOB_STATUS_DELETING, "deleting"},
  };
  std::string words;
  for (const Word& w : kWords) {
    if (status & w.bit) words += (words.empty() ? "" : ",") + std::string(w.word);
  }
  return words.empty() ? "waiting" : words;
}

void PrintJobLine(const spool::JobInfo2& job, Output output) {
  std::string line = "job " + std::to_string(job.jobId) + "  " + StateWords(job.status) + "  " +
                     std::to_string(job.size) + " bytes  \"" + text::ToUtf8(job.document) + "\"";
  if (!job.statusText.empty()) line += ": " + text::ToUtf8(job.statusText);
  std::fprintf(output.out, "%s\n", line.c_str());
}

std::string Named(const Queue& queue, uint32_t id) {
  return "job " + std::to_string(id) + " in \"" + queue.name() + "\"";
}

// Reads the thread's last error, so call it straight after Jobs() has failed, before another
// spooler call replaces that error.
std::string CannotList(const Queue& queue) {
  return "the jobs of \"" + queue.name() + "\" cannot be listed (" +
         spool::DescribeError(sys::GetLastError()) + ")";
}

// A kept job the printer had every byte of, whose end nobody saw.
bool KeptAsSent(const spool::JobInfo2& job) {
  // Both bits must be set: error alone is a kept job that may be sent again, complete alone is not
  // a kept one.
  constexpr uint32_t kKeptAsSent = spool::JOB_STATUS_ERROR | spool::JOB_STATUS_COMPLETE;
  return (job.status & kKeptAsSent) == kKeptAsSent;
}

// What became of a job the command sent again, as the spooler said it
// ended: 0 printed, kExitKeptInQueue kept with its reason, kExitFailed
// cancelled meanwhile, gone unprinted, unknown, or one that cannot be sent
// as it is.
int ReportResumedJob(const Queue& queue, uint32_t id, Output output) {
  // The ended status takes no job id: it belongs to the handle's last resumed job. It has to be
  // read before the next job is resumed.
  const uint32_t ended = queue.EndedStatus();
  if (ended & spool::JOB_STATUS_DELETED)
    return Failure(Named(queue, id) + " was cancelled; it was not printed", output);
  const auto job = queue.Job(id);
  // ERROR_INVALID_PARAMETER is taken to mean that the job is no longer in the queue, which the
  // branches below judge. Another error means the look itself failed.
  if (!job && sys::GetLastError() != ERROR_INVALID_PARAMETER) {
    return Failure(Named(queue, id) + ": " + spool::DescribeError(sys::GetLastError()), output);
  }
  if (ended & spool::JOB_STATUS_PRINTED) {
    if (!job) {
      std::fprintf(output.out, "job %u: sent to the printer\n", id);
    } else if (job->status & spool::JOB_STATUS_DELETING) {
      std::fprintf(output.out,
                   "job %u: sent to the printer; the queue removes it once there is space\n", id);
    } else {
      std::fprintf(output.out, "job %u: printed\n", id);
    }
    return cli::kExitOk;
  }
  if (!job) return Failure(Named(queue, id) + " left the queue; it was not printed", output);
  // Tested before the error bit, since a job that cannot be sent carries both; the other way round
  // it would give 3 (kept) instead of 1.
  if (job->status & spool::JOB_STATUS_BLOCKED_DEVQ) {
    return Failure(Named(queue, id) + " cannot be sent: " + text::ToUtf8(job->statusText), output);
  }
  PrintJobLine(*job, output);
  return (job->status & spool::JOB_STATUS_ERROR) ? kExitKeptInQueue : cli::kExitOk;
}

// The exit code of several jobs: a failure over a kept job over success.
int Worse(int a, int b) {
  // A plain maximum would be wrong here: failure is 1 and kept is 3, so std::max(1, 3) would hide
  // the failure.
  if (a == cli::kExitFailed || b == cli::kExitFailed) return cli::kExitFailed;
  return std::max(a, b);
}

}  // namespace

Queue::~Queue() {
  if (handle_) spool::ClosePrinter(handle_);
}

std::optional<std::string> Queue::Open() {
  if (spool::OpenPrinter(text::ToUtf16(name_), &handle_)) return std::nullopt;
  // With the handle null the destructor has nothing to close after a failed open.
  handle_ = nullptr;
  return spool::DescribeOpenFailure(name_, sys::GetLastError());
}

std::optional<std::vector<spool::JobInfo2>> Queue::Jobs() const {
  auto jobs = spool::EnumJobs(handle_, 0, UINT32_MAX);
  // An empty list can mean an empty queue or a failed call; the last error tells them apart. This
  // needs EnumJobs to leave ERROR_SUCCESS when there are simply no jobs.
  if (jobs.empty() && sys::GetLastError() != ERROR_SUCCESS) return std::nullopt;
  return jobs;
}

int Failure(const std::string& message, Output output) {
  std::fflush(output.out);  // the lines of the jobs before come first, also in a file
  std::fprintf(output.err, "%s: %s\n", kProgram, message.c_str());
  return cli::kExitFailed;
}

std::optional<uint32_t> ParseJobNumber(std::string_view text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // "99999999999" overflows and from_chars reports it; "2147483648" fits 32 bits but is over
  // INT32_MAX; "0" parses but is no job number. "01" passes as 1.
  if (error != std::errc() || end != text.data() + text.size() || number == 0 ||
      number > static_cast<uint32_t>(INT32_MAX)) {
    return std::nullopt;
  }
  return number;
}

std::optional<std::vector<spool::JobInfo2>> ChosenJobs(const Queue& queue,
                                                       std::optional<uint32_t> job,
                                                       uint32_t all_takes, std::string* error) {
  // `all_takes` plays no part for a named job: it is taken in whatever state it is.
  if (job) {
    auto named = queue.Job(*job);
    if (!named) {
      *error = "no job " + std::to_string(*job) + " in \"" + queue.name() + "\"";
      return std::nullopt;
    }
    return std::vector<spool::JobInfo2>{std::move(*named)};
  }
  auto jobs = queue.Jobs();
  if (!jobs) {
    *error = CannotList(queue);
    return std::nullopt;
  }
  // One shared bit is enough to stay: with error and paused asked for, a job in error and complete
  // stays, one only printing goes. The rest keep their order, which Resume follows.
  std::erase_if(*jobs, [&](const spool::JobInfo2& j) {
    return all_takes != 0 && (j.status & all_takes) == 0;
  });
  return jobs;
}

int List(const Queue& queue, Output output) {
  const auto jobs = queue.Jobs();
  if (!jobs) return Failure(CannotList(queue), output);
  if (jobs->empty()) std::fprintf(output.out, "no jobs in \"%s\"\n", queue.name().c_str());
  for (const auto& job : *jobs) PrintJobLine(job, output);
  return cli::kExitOk;
}

int Resume(const Queue& queue, const std::vector<spool::JobInfo2>& jobs, bool skip_sent,
           Output output) {
  int code = cli::kExitOk;
  for (const spool::JobInfo2& job : jobs) {
    const uint32_t id = job.jobId;
    // Judged by the status in the list handed in, not by a new look. A skipped job leaves the exit
    // code as it was, so skipping them all gives 0.
    if (skip_sent && KeptAsSent(job)) {
      // The card may well be printed: it is sent again only when asked by name.
      std::fprintf(output.out,
                   "job %u: skipped: sent; its end was not confirmed (printqueue resume \"%s\" %u "
                   "sends it again)\n",
                   id, queue.name().c_str(), id);
      continue;
    }
    if (!queue.Control(id, spool::JOB_CONTROL_RESUME)) {
      // Kept in a variable because it is used twice, to choose the message and to describe the
      // error.
      const uint32_t error = sys::GetLastError();
      code = Worse(code, Failure(error == ERROR_INVALID_PARAMETER
                                     ? Named(queue, id) + " left the queue before it was resumed"
                                     : Named(queue, id) + " cannot be resumed (" +
                                           spool::DescribeError(error) + ")",
                                 output));
      continue;
    }
    code = Worse(code, ReportResumedJob(queue, id, output));
  }
  return code;
}

int Cancel(const Queue& queue, const std::vector<spool::JobInfo2>& jobs, Output output) {
  int code = cli::kExitOk;
  for (const spool::JobInfo2& listed : jobs) {
    const uint32_t id = listed.jobId;
    if (!queue.Control(id, spool::JOB_CONTROL_CANCEL)) {
      // Plain assignment is enough, without Worse: the codes here are success and failure, and
      // nothing sets the code back to success.
      code = Failure(Named(queue, id) + " cannot be cancelled (" +
                         spool::DescribeError(sys::GetLastError()) + ")",
                     output);
      continue;
    }
    // `found` is the job's state when the cancel reached it, `job` what is left of it now. The
    // branches need both, and their order matters: a job kept as sent also has the complete bit,
    // so it must be tested before complete alone, which counts as a failure.
    const uint32_t found = queue.CancelledStatus();
    const auto job = queue.Job(id);
    if (job && (job->status & spool::JOB_STATUS_ERROR) &&
        (job->status & spool::JOB_STATUS_DELETING)) {
      // Its key could not go (a full disk): it goes once it can.
      code =
          Failure(Named(queue, id) + " is not yet gone: " + text::ToUtf8(job->statusText), output);
    } else if ((found & spool::JOB_STATUS_ERROR) && (found & spool::JOB_STATUS_COMPLETE)) {
      std::fprintf(output.out, "job %u: removed from the queue; it had been sent to the printer\n",
                   id);
    } else if (found & spool::JOB_STATUS_COMPLETE) {
      // The printer had every byte: the card comes out whatever the queue does.
      code = Failure("job " + std::to_string(id) + " had already gone to the printer", output);
    } else if (!job && (found & spool::JOB_STATUS_PRINTED)) {
      std::fprintf(output.out, "job %u: removed from the queue; it had been printed\n", id);
    } else if (job && (found & spool::JOB_STATUS_SPOOLING)) {
      std::fprintf(output.out, "job %u: cancelled; it goes once its process ends the document\n",
                   id);
    } else {
      std::fprintf(output.out, "job %u: cancelled\n", id);  // a transfer stops at its next write
    }
  }
  return code;
}

}  // namespace qvk::printqueue
