#pragma once
// What appprint says of a job once the spooler ended it: the words a script
// reads and the exit code. "Sent" only for a job the spooler says went to
// the printer whole; a job that left the queue otherwise was not printed.
#include <cstdint>
#include <string>
#include <string_view>

namespace qvk::appprint {

// Exit codes (a bad option exits 2, as CLI11 does).
inline constexpr int kExitPrinted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitKeptInQueue = 3;

struct JobOutcome {
  int exitCode = kExitPrinted;
  // The job's line; for kExitFailed, the failure (without the program's name).
  std::string words;
};

// The outcome of job `job_id` of `printer`, ended with `ended_status`
// (spool::EndedJobStatus), as the queue shows it now: printed (0: "job N:
// sent to the printer", "N bytes, printed" on a queue that keeps printed
// jobs, or "sent to the printer; the queue removes it once there is space"
// for a job whose record waits for space), kept in the queue with its
// reason (3), or not printed (1: cancelled, or gone from the queue without
// the printed mark). `suffix` ends a line of a job that is not a failure.
JobOutcome DescribeEndedJob(std::u16string_view printer, uint32_t job_id, uint32_t ended_status,
                            const std::string& suffix);

}  // namespace qvk::appprint
