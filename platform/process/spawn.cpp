#include "platform/process/spawn.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/system/deadline.h"

extern char** environ;

namespace qvk::process {
namespace {}  // namespace

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

int ExitCodeOfWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::optional<SpawnedProcess> SpawnedProcess::Start(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments) {
  std::vector<std::string> args;
  args.reserve(arguments.size() + 1);
  args.push_back(program.string());
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return std::nullopt;
  }
  return SpawnedProcess(pid);
}

SpawnedProcess::SpawnedProcess(pid_t pid) : pid_(pid), pidfd_(OpenPidFd(pid)) {}

SpawnedProcess::SpawnedProcess(SpawnedProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)) {}

SpawnedProcess& SpawnedProcess::operator=(SpawnedProcess&& other) noexcept {
  if (this != &other) {
    this->~SpawnedProcess();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    exit_code_ = std::exchange(other.exit_code_, std::nullopt);
  }
  return *this;
}

SpawnedProcess::~SpawnedProcess() {
  if (pid_ > 0 && !exit_code_) Terminate();
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
}

bool SpawnedProcess::Reap(bool block) {
  if (exit_code_) return true;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) exit_code_ = ExitCodeOfWaitStatus(status);
  if (done < 0) exit_code_ = -1;  // not our child any more
  return exit_code_.has_value();
}

std::optional<int> SpawnedProcess::Wait(uint32_t timeout_ms) {
  if (pid_ <= 0) return std::nullopt;
  if (Reap(false)) return exit_code_;
  const auto deadline = sys::DeadlineAfter(timeout_ms);
  while (!Reap(false)) {
    if (sys::DeadlinePassed(deadline)) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd pfd{pidfd_, POLLIN, 0};
      ::poll(&pfd, 1, sys::MillisecondsUntil(deadline));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return exit_code_;
}

int SpawnedProcess::Terminate() {
  if (pid_ <= 0) return -1;
  if (!exit_code_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  return *exit_code_;
}

}  // namespace qvk::process
