// printqueue: a print queue's jobs, as the spooler keeps them.
//   printqueue list PRINTER            each job with its state, size and reason
//   printqueue resume PRINTER JOB|--all  sends kept jobs again, in the queue's order
//   printqueue cancel PRINTER JOB|--all  deletes jobs
// Exit codes: 0 done; 1 a failure (no such printer or job, the spooler does
// not run, a job that cannot be sent as it is); 2 a bad command line; 3 a
// resumed job the printer still did not take, kept in the queue with its
// reason.
#include <cstdint>
#include <optional>
#include <string>

#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"
#include "platform/spool/jobs.h"
#include "tools/printqueue/queue_commands.h"

namespace {

using namespace qvk;

constexpr char kProgram[] = "printqueue";

}  // namespace

int main(int argc, char** argv) {
  std::string action, printer, job_text;
  bool all = false;
  cli::CommandLine command_line(
      "Lists a print queue's jobs with their state and reason (list), sends kept jobs again in "
      "the queue's order (resume), or deletes jobs (cancel). Exit code 3: a resumed job is still "
      "kept in the queue.");
  command_line.Add("ACTION", action, "list, resume or cancel").Required();
  command_line.Add("PRINTER", printer, "the print queue").Required();
  command_line.Add("JOB", job_text, "the job's number (resume, cancel): digits only");
  command_line.AddFlag("--all", all, "every kept job (resume) or every job (cancel)");
  if (const auto exit_code = command_line.Parse(argc, argv)) return *exit_code;
  std::optional<uint32_t> job;
  if (!job_text.empty()) {
    job = printqueue::ParseJobNumber(job_text);
    if (!job) {
      return cli::UsageError(kProgram,
                             "JOB: \"" + job_text + "\" is not a job number (digits, 1 to " +
                                 std::to_string(INT32_MAX) + ")",
                             command_line.Help());
    }
  }
  const bool takes_jobs = action == "resume" || action == "cancel";
  if (!takes_jobs && action != "list")
    return cli::UsageError(kProgram, "no such action: " + action, command_line.Help());
  if (takes_jobs && job.has_value() == all)
    return cli::UsageError(kProgram, action + " needs a JOB or --all, not both",
                           command_line.Help());
  if (!takes_jobs && (job || all))
    return cli::UsageError(kProgram, "list takes no JOB or --all", command_line.Help());
  if (const auto code = cli::RefuseUnreadableMachine(kProgram)) return *code;

  printqueue::Queue queue(printer);
  if (const auto failure = queue.Open()) return printqueue::Failure(*failure);
  if (action == "list") return printqueue::List(queue);
  // Resuming all sends the jobs the queue keeps (in error or paused).
  const uint32_t all_takes =
      action == "resume" ? spool::JOB_STATUS_ERROR | spool::JOB_STATUS_PAUSED : 0;
  std::string error;
  const auto jobs = printqueue::ChosenJobs(queue, job, all_takes, &error);
  if (!jobs) return printqueue::Failure(error);
  // A job kept as sent goes again only when its resume names it.
  return action == "resume" ? printqueue::Resume(queue, *jobs, /*skip_sent=*/all)
                            : printqueue::Cancel(queue, *jobs);
}
