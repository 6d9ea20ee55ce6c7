#pragma once
// Starting a program with an argument list and waiting for it to end.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvk::process {

class SpawnedProcess {
 public:
  // Starts `program` with `arguments` (after the program's own name); the
  // child inherits the environment. nullopt when it cannot be started.
  static std::optional<SpawnedProcess> Start(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments);
  SpawnedProcess(SpawnedProcess&& other) noexcept;
  SpawnedProcess& operator=(SpawnedProcess&& other) noexcept;
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;
  // A child still running is killed and reaped.
  ~SpawnedProcess();

  // Waits up to `timeout_ms` on the real clock. The exit code (128 + the
  // signal number for a child ended by a signal), or nullopt while it runs.
  std::optional<int> Wait(uint32_t timeout_ms);
  // Kills the child and reaps it; its exit code.
  int Terminate();
  pid_t pid() const { return pid_; }

 private:
  explicit SpawnedProcess(pid_t pid);
  bool Reap(bool block);
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> exit_code_;
};

// A descriptor that becomes readable when `pid` ends, or -1 where the kernel has none.
int OpenPidFd(pid_t pid);
// The exit code a waitpid status stands for: the code passed to exit, 128 plus
// the signal for a killed child, else -1.
int ExitCodeOfWaitStatus(int status);

}  // namespace qvk::process
