#pragma once
// printqueue's commands on one open queue: its jobs listed, resumed in the
// queue's order, cancelled. Each command writes the jobs' lines to `out`,
// its failures to `err` ("printqueue: ..."), and gives its exit code:
//   0 done; 1 a failure (no such printer or job, the spooler does not run,
//   a job that cannot be sent as it is or that left the queue unprinted);
//   3 a resumed job the printer still did not take, kept with its reason.
// Where jobs of one command end differently, a failure wins over a kept job.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"

namespace qvk::printqueue {

inline constexpr int kExitKeptInQueue = 3;  // as appprint's

// Where a command's lines go.
struct Output {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// One open queue; the jobs it lists and the control of one of them.
class Queue {
 public:
  explicit Queue(std::string name) : name_(std::move(name)) {}
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Opens the queue; the failure in words when it cannot be.
  std::optional<std::string> Open();
  const std::string& name() const { return name_; }

  // Every job in queue order; nullopt when the spooler gives none.
  std::optional<std::vector<spool::JobInfo2>> Jobs() const;
  std::optional<spool::JobInfo2> Job(uint32_t id) const { return spool::GetJob(handle_, id); }
  bool Control(uint32_t id, uint32_t command) const { return spool::SetJob(handle_, id, command); }
  // How the last resumed job ended, and how the last cancel found its job.
  uint32_t EndedStatus() const { return spool::EndedJobStatus(handle_); }
  uint32_t CancelledStatus() const { return spool::CancelledJobStatus(handle_); }

 private:
  std::string name_;
  spool::PrinterHandle handle_ = nullptr;
};

// A job number as a person gives it: decimal digits only, 1 to INT32_MAX
// ("0x1", " 1", "+1" are none); nullopt otherwise.
std::optional<uint32_t> ParseJobNumber(std::string_view text);

// What a command works on: the job named, or with --all each job of the
// queue that `all_takes` picks (0: every job), in the queue's order, as
// listed now; nullopt with the failure in *error.
std::optional<std::vector<spool::JobInfo2>> ChosenJobs(const Queue& queue,
                                                       std::optional<uint32_t> job,
                                                       uint32_t all_takes, std::string* error);

int List(const Queue& queue, Output output = {});
// Sends each job again, in the given order, whatever became of the one
// before it. With `skip_sent`, a job kept as sent to the printer (its end
// not confirmed) is named and left as it is.
int Resume(const Queue& queue, const std::vector<spool::JobInfo2>& jobs, bool skip_sent,
           Output output = {});
int Cancel(const Queue& queue, const std::vector<spool::JobInfo2>& jobs, Output output = {});

// "printqueue: <message>" on `err` once `out` is flushed; kExitFailed.
int Failure(const std::string& message, Output output = {});

}  // namespace qvk::printqueue
