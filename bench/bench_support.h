#pragma once
// What the benches share: a host root of their own for the whole run, one
// core, wall-clock or CPU seconds of a piece of work, medians and a checksum
// that pins a result's bytes.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/system/host_root.h"

namespace qvk::bench {

// A run that is killed never reaches its exit handlers, so a watcher outside
// its process group holds the read end of a pipe whose write end only the run
// holds (close-on-exec: the programs it starts do not keep it): when the run
// ends, however it ends, the read sees the end and the root goes.
inline void RemoveWhenThisProcessEnds(const std::string& root) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t child = ::fork();
  if (child == 0) {
    // Forked twice, so the watcher is nobody's child to wait for.
    if (::fork() == 0) {
      ::setsid();
      // It keeps nothing of the run's open but its end of the pipe, so a pipe
      // or terminal the run shares ends when the run does.
      if (ends[0] > 0) ::close_range(0, static_cast<unsigned>(ends[0]) - 1, 0);
      ::close_range(static_cast<unsigned>(ends[0]) + 1, ~0U, 0);
      char byte;
      while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
      }
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    }
    ::_exit(0);
  }
  ::close(ends[0]);
  if (child < 0) {
    ::close(ends[1]);
    return;
  }
  ::waitpid(child, nullptr, 0);
}

// The root goes at exit: a run's spooled jobs and simulator logs take
// gigabytes. Only the process that made it removes it (a forked child that
// exits must not); a killed run leaves it to its watcher.
inline void UseFreshHostRoot() {
  static std::string root;
  static pid_t owner = 0;
  if (root.empty()) {
    char templ[] = "/tmp/qvkbenchXXXXXX";
    if (::mkdtemp(templ) == nullptr) {
      std::perror("bench: cannot make a host root in /tmp");
      std::exit(1);
    }
    root = templ;
    owner = ::getpid();
    std::atexit([] {
      if (::getpid() == owner) std::filesystem::remove_all(root);
    });
    RemoveWhenThisProcessEnds(root);
  }
  ::setenv("QVK_HOST_ROOT", root.c_str(), 1);
}

// Keeps the process on the core it runs on now; that core.
inline int KeepToOneCore() {
  cpu_set_t one;
  CPU_ZERO(&one);
  const int core = sched_getcpu();
  CPU_SET(core, &one);
  sched_setaffinity(0, sizeof one, &one);
  return core;
}

// The load average over the last minute, beside figures taken on a shared machine.
inline double LoadAverage() {
  double load[3] = {};
  ::getloadavg(load, 3);
  return load[0];
}

// The line a bench opens with: the core it keeps to and the load averages.
inline void PrintCoreAndLoad(int core) {
  double load[3] = {};
  ::getloadavg(load, 3);
  std::printf("core %d; load average %.2f %.2f %.2f\n", core, load[0], load[1], load[2]);
}

template <typename F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of the calling thread over a piece of work: less disturbed
// than wall time by other work on a loaded machine.
template <typename F>
double ThreadCpuSeconds(F&& f) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  f();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<long>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

inline uint64_t Fnv1a(std::span<const uint8_t> bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

}  // namespace qvk::bench
