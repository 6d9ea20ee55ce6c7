/*
 * Starts a helper program with its stdout on a pipe, reads that pipe under a deadline and collects
 * the exit code. The constructor spawns the child; ReadLine may then take single lines, and Wait
 * gathers the rest, reaps the child and clears pid_, so a second Wait returns an empty result.
 * Bytes read but not handed out stay in pending_, which ReadLine and Wait share. The child leads
 * its own process group, so the kills in Wait and in the destructor reach the programs it started
 * as well.
 */
#include "platform/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "platform/system/deadline.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/testing/probe_dir.h"

extern char** environ;

namespace qvk::test {
namespace {

// Waits for the child to end (it may have closed stdout early) until the deadline.
bool EndsInTime(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  // A pidfd polls readable once the process has ended but does not reap it, so the waitpid in Wait
  // still gets the exit status.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return true;  // no pidfd: waitpid alone will do
  bool ended = false;
  for (;;) {
    pollfd p{pidfd, POLLIN, 0};
    const int ready = ::poll(&p, 1, sys::MillisecondsUntil(deadline));
    // A poll that returns 0 slightly before the deadline is repeated, so that rounding does not
    // count as a timeout.
    if ((ready < 0 && errno == EINTR) || (ready == 0 && !sys::DeadlinePassed(deadline))) continue;
    ended = ready > 0;
    break;
  }
  ::close(pidfd);
  return ended;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  int fds[2];
  // Close-on-exec keeps both ends out of other children started meanwhile; a sibling holding the
  // write end would delay the end of output. The dup2 below gives the child a stdout without that
  // flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::string program = argv[0];
  // A bare name is looked up in the probes folder first, then in BinDir(); a name with a slash is
  // used as it is.
  if (program.find('/') == std::string::npos) {
    const auto probe = ProbeDir() / program;
    program = (std::filesystem::exists(probe) ? probe : BinDir() / program).string();
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // A group of its own, so that a child killed takes the programs it started
  // with it: left behind, they would hold the test's output open after it ends.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // 0 makes the child's own pid the group id, which is why -pid_ addresses the whole group later.
  posix_spawnattr_setpgroup(&attributes, 0);
  if (::posix_spawn(&pid_, program.c_str(), &actions, &attributes, args.data(), environ) != 0) {
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // With the parent's write end closed, read can report the end of output once the last holder in
  // the child's group is gone.
  out_fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
  // The guard matters: with pid_ at -1, -pid_ would name process 1.
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const size_t end = pending_.find('\n');
    // Buffered lines are served before the deadline is looked at, so they are returned even when
    // the time is up.
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (out_fd_ < 0 || sys::DeadlinePassed(deadline)) return "";
    pollfd p{out_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, sys::MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;  // the loop ends it once the deadline has passed
    if (ready < 0) return "";
    char buffer[4096];
    const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";  // the child closed its output
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

void ChildProcess::Terminate() {
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

ChildResult ChildProcess::Wait(std::chrono::milliseconds timeout) {
  ChildResult result;
  if (pid_ <= 0) return result;
  result.output = std::move(pending_);
  pending_.clear();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timed_out = false;
  for (;;) {
    if (sys::DeadlinePassed(deadline)) {
      timed_out = true;
      break;
    }
    pollfd p{out_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, sys::MillisecondsUntil(deadline));
    if ((ready < 0 && errno == EINTR) || ready == 0) continue;
    if (ready < 0) break;
    char buffer[4096];
    const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of output: the child has ended or closed stdout
    result.output.append(buffer, static_cast<size_t>(n));
  }
  // Output can end while the child still runs, so its exit is awaited separately, against the same
  // deadline.
  if (!timed_out && !EndsInTime(pid_, deadline)) timed_out = true;
  if (timed_out) ::kill(-pid_, SIGKILL);
  int status = 0;
  // After a timeout or a death by signal, exitCode keeps its -1.
  if (::waitpid(pid_, &status, 0) == pid_ && !timed_out && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  // The pid is reaped and may be reused, so the destructor must no longer signal it.
  pid_ = -1;
  return result;
}

ChildResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  ChildProcess child(argv);
  return child.Wait(timeout);
}

}  // namespace qvk::test
