#pragma once
// Runs a helper program of the tests (a probe built into BinDir()) as a
// separate process that shares the test's host root through the environment.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qvk::test {

struct ChildResult {
  int exitCode = -1;  // -1 when the child did not end by itself in time
  std::string output;  // what it wrote to stdout
};

// How long a test waits for a child: generous, as the sanitizer builds run
// whole print jobs many times slower, yet well inside the time CTest gives a
// case (two minutes; six for the ROAD programs, cmake/Qvk.cmake), so that a
// child that hangs fails its case with the test's own message.
inline constexpr std::chrono::milliseconds kChildTimeout = std::chrono::seconds(90);
inline constexpr std::chrono::milliseconds kRoadChildTimeout = std::chrono::seconds(270);
// How long a test waits for the window of a program the code under test
// starts to come, or to go once it is ended: the program's start, or its end
// (the sanitizer builds check for leaks then), on a loaded machine.
inline constexpr uint32_t kProgramWindowWaitMs = 30'000;
// How long a test waits for a program it started to reach a state it
// announces: its pipe listening, a message box it shows, its end.
inline constexpr uint32_t kProcessWaitMs = 20'000;

// Starts at once, so that several children can run side by side.
class ChildProcess {
 public:
  // argv[0] is a program name in BinDir() or a path.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();  // a child still running is killed, with the programs it started
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line the child writes, without its newline; "" when none comes
  // within the time. What is read past it is kept for the next read and Wait.
  std::string ReadLine(std::chrono::milliseconds timeout = kChildTimeout);
  // Asks the child to end (SIGTERM), as a service is stopped; Wait collects it.
  void Terminate();
  // Collects the output until the child ends or the time runs out (then it is
  // killed, with the programs it started).
  ChildResult Wait(std::chrono::milliseconds timeout = kChildTimeout);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string pending_;  // read, not yet handed out
};

ChildResult RunChild(const std::vector<std::string>& argv,
                     std::chrono::milliseconds timeout = kChildTimeout);

}  // namespace qvk::test
