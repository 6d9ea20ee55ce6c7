// printqueue: a print queue's jobs, as the spooler keeps them.
//   printqueue list PRINTER            each job with its state, size and reason
//   printqueue resume PRINTER JOB|--all  sends kept jobs again, in the queue's order
//   printqueue cancel PRINTER JOB|--all  deletes jobs
// Exit codes: 0 done; 1 a failure (no such printer or job, the spooler does
// not run); 2 a bad command line; 3 a resumed job the printer still did not
// take, kept in the queue with its reason.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/spool/error_text.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"

namespace {

using namespace qvk;

constexpr char kProgram[] = "printqueue";
constexpr int kExitKeptInQueue = 3;  // as appprint's

int Failure(const std::string& message) {
  std::fflush(stdout);  // the lines of the jobs before come first, also in a file
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return cli::kExitFailed;
}

// The job's state in words: each status it has, or "waiting" for its port.
std::string StateWords(uint32_t status) {
  struct Word {
    uint32_t bit;
    const char* word;
  };
  static constexpr Word kWords[] = {
      {spool::JOB_STATUS_SPOOLING, "spooling"}, {spool::JOB_STATUS_PRINTING, "printing"},
      {spool::JOB_STATUS_PAUSED, "paused"},     {spool::JOB_STATUS_ERROR, "error"},
      {spool::JOB_STATUS_PRINTED, "printed"},   {spool::JOB_STATUS_DELETING, "deleting"},
  };
  std::string words;
  for (const Word& w : kWords) {
    if (status & w.bit) words += (words.empty() ? "" : ",") + std::string(w.word);
  }
  return words.empty() ? "waiting" : words;
}

// One open queue; the jobs it lists and the control of one of them.
class Queue {
 public:
  explicit Queue(std::string name) : name_(std::move(name)) {}
  ~Queue() {
    if (handle_) spool::ClosePrinter(handle_);
  }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Opens the queue; the failure in words when it cannot be.
  std::optional<std::string> Open() {
    if (spool::OpenPrinter(text::ToUtf16(name_), &handle_)) return std::nullopt;
    handle_ = nullptr;
    return spool::DescribeOpenFailure(name_, sys::GetLastError());
  }
  const std::string& name() const { return name_; }

  // Every job in queue order; nullopt when the spooler gives none.
  std::optional<std::vector<spool::JobInfo2>> Jobs() const {
    auto jobs = spool::EnumJobs(handle_, 0, UINT32_MAX);
    if (jobs.empty() && sys::GetLastError() != ERROR_SUCCESS) return std::nullopt;
    return jobs;
  }
  std::optional<spool::JobInfo2> Job(uint32_t id) const { return spool::GetJob(handle_, id); }
  bool Control(uint32_t id, uint32_t command) const { return spool::SetJob(handle_, id, command); }
  // How the last resumed job ended, and how the last cancel found its job.
  uint32_t EndedStatus() const { return spool::EndedJobStatus(handle_); }
  uint32_t CancelledStatus() const { return spool::CancelledJobStatus(handle_); }

 private:
  std::string name_;
  spool::PrinterHandle handle_ = nullptr;
};

void PrintJobLine(const spool::JobInfo2& job) {
  std::string line = "job " + std::to_string(job.jobId) + "  " + StateWords(job.status) + "  " +
                     std::to_string(job.size) + " bytes  \"" + text::ToUtf8(job.document) + "\"";
  if (!job.statusText.empty()) line += ": " + text::ToUtf8(job.statusText);
  std::printf("%s\n", line.c_str());
}

int List(const Queue& queue) {
  const auto jobs = queue.Jobs();
  if (!jobs) {
    return Failure("the jobs of \"" + queue.name() + "\" cannot be listed (" +
                   spool::DescribeError(sys::GetLastError()) + ")");
  }
  if (jobs->empty()) std::printf("no jobs in \"%s\"\n", queue.name().c_str());
  for (const auto& job : *jobs) PrintJobLine(job);
  return cli::kExitOk;
}

// The job ids the command names: the one given, or with --all each job of
// the queue in its order that `all_takes` picks.
std::optional<std::vector<uint32_t>> ChosenJobs(const Queue& queue, int job, bool all,
                                                uint32_t all_takes, std::string* error) {
  if (!all) {
    if (!queue.Job(static_cast<uint32_t>(job))) {
      *error = "no job " + std::to_string(job) + " in \"" + queue.name() + "\"";
      return std::nullopt;
    }
    return std::vector<uint32_t>{static_cast<uint32_t>(job)};
  }
  const auto jobs = queue.Jobs();
  if (!jobs) {
    *error = "the jobs of \"" + queue.name() + "\" cannot be listed (" +
             spool::DescribeError(sys::GetLastError()) + ")";
    return std::nullopt;
  }
  std::vector<uint32_t> ids;
  for (const auto& j : *jobs) {
    if (all_takes == 0 || (j.status & all_takes)) ids.push_back(j.jobId);
  }
  return ids;
}

std::string Named(const Queue& queue, uint32_t id) {
  return "job " + std::to_string(id) + " in \"" + queue.name() + "\"";
}

// What became of a job the command sent again, as the spooler said it
// ended: 0 printed, kExitKeptInQueue kept with its reason, kExitFailed
// cancelled meanwhile or unknown.
int ReportResumedJob(const Queue& queue, uint32_t id) {
  const uint32_t ended = queue.EndedStatus();
  if (ended & spool::JOB_STATUS_DELETED)
    return Failure(Named(queue, id) + " was cancelled; it was not printed");
  const auto job = queue.Job(id);
  if (!job && sys::GetLastError() != ERROR_INVALID_PARAMETER) {
    return Failure(Named(queue, id) + ": " + spool::DescribeError(sys::GetLastError()));
  }
  if (ended & spool::JOB_STATUS_PRINTED) {
    if (!job) {
      std::printf("job %u: sent to the printer\n", id);
    } else if (job->status & spool::JOB_STATUS_DELETING) {
      std::printf("job %u: sent to the printer; the queue removes it once there is space\n", id);
    } else {
      std::printf("job %u: printed\n", id);
    }
    return cli::kExitOk;
  }
  if (!job) return Failure(Named(queue, id) + " left the queue; it was not printed");
  PrintJobLine(*job);
  return (job->status & spool::JOB_STATUS_ERROR) ? kExitKeptInQueue : cli::kExitOk;
}

// The exit code of several jobs: a failure over a kept job over success.
int Worse(int a, int b) {
  if (a == cli::kExitFailed || b == cli::kExitFailed) return cli::kExitFailed;
  return std::max(a, b);
}

// Each job is tried in the queue's order, whatever became of the one before
// it; one that left the queue meanwhile is named and skipped.
int Resume(const Queue& queue, const std::vector<uint32_t>& ids) {
  int code = cli::kExitOk;
  for (uint32_t id : ids) {
    if (!queue.Control(id, spool::JOB_CONTROL_RESUME)) {
      const uint32_t error = sys::GetLastError();
      code = Worse(code, Failure(error == ERROR_INVALID_PARAMETER
                                     ? Named(queue, id) + " left the queue before it was resumed"
                                     : Named(queue, id) + " cannot be resumed (" +
                                           spool::DescribeError(error) + ")"));
      continue;
    }
    code = Worse(code, ReportResumedJob(queue, id));
  }
  return code;
}

// Each job is tried, whatever became of the one before it.
int Cancel(const Queue& queue, const std::vector<uint32_t>& ids) {
  int code = cli::kExitOk;
  for (uint32_t id : ids) {
    if (!queue.Control(id, spool::JOB_CONTROL_CANCEL)) {
      code = Failure(Named(queue, id) + " cannot be cancelled (" +
                     spool::DescribeError(sys::GetLastError()) + ")");
      continue;
    }
    const uint32_t found = queue.CancelledStatus();
    if (found & spool::JOB_STATUS_COMPLETE) {
      // The printer had every byte: the card comes out whatever the queue does.
      code = Failure("job " + std::to_string(id) + " had already gone to the printer");
      continue;
    }
    const auto job = queue.Job(id);
    if (!job && (found & spool::JOB_STATUS_PRINTED)) {
      std::printf("job %u: removed from the queue; it had been printed\n", id);
    } else if (job && (job->status & spool::JOB_STATUS_ERROR)) {
      // Its key could not go (a full disk): it goes once it can.
      code = Failure(Named(queue, id) + " is not yet gone: " + text::ToUtf8(job->statusText));
    } else if (job && (found & spool::JOB_STATUS_SPOOLING)) {
      std::printf("job %u: cancelled; it goes once its process ends the document\n", id);
    } else {
      std::printf("job %u: cancelled\n", id);  // a transfer under way stops at its next write
    }
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string action, printer;
  int job = 0;
  bool all = false;
  cli::CommandLine command_line(
      "Lists a print queue's jobs with their state and reason (list), sends kept jobs again in "
      "the queue's order (resume), or deletes jobs (cancel). Exit code 3: a resumed job is still "
      "kept in the queue.");
  command_line.Add("ACTION", action, "list, resume or cancel").Required();
  command_line.Add("PRINTER", printer, "the print queue").Required();
  command_line.Add("JOB", job, "the job's id (resume, cancel)").InRange(1, INT32_MAX);
  command_line.AddFlag("--all", all, "every kept job (resume) or every job (cancel)");
  if (const auto exit_code = command_line.Parse(argc, argv)) return *exit_code;
  const bool takes_jobs = action == "resume" || action == "cancel";
  if (!takes_jobs && action != "list")
    return cli::UsageError(kProgram, "no such action: " + action, command_line.Help());
  if (takes_jobs && (job != 0) == all)
    return cli::UsageError(kProgram, action + " needs a JOB or --all, not both",
                           command_line.Help());
  if (!takes_jobs && (job != 0 || all))
    return cli::UsageError(kProgram, "list takes no JOB or --all", command_line.Help());
  if (const auto code = cli::RefuseUnreadableMachine(kProgram)) return *code;

  Queue queue(printer);
  if (const auto failure = queue.Open()) return Failure(*failure);
  if (action == "list") return List(queue);
  // Resuming all sends the jobs the queue keeps (in error or paused).
  const uint32_t all_takes =
      action == "resume" ? spool::JOB_STATUS_ERROR | spool::JOB_STATUS_PAUSED : 0;
  std::string error;
  const auto ids = ChosenJobs(queue, job, all, all_takes, &error);
  if (!ids) return Failure(error);
  return action == "resume" ? Resume(queue, *ids) : Cancel(queue, *ids);
}
