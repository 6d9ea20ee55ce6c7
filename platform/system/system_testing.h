#pragma once
// Test hooks of the system service: the test clock, what the simulated host
// reports, and the debug output a test captures.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/system.h"

namespace qvk::sys {

// A clock that tests install in place of the real one. Sleep on it advances
// time at once, so waits and retries run without real delays.
class TestClock {
 public:
  explicit TestClock(uint64_t start_ms = 1'000'000);
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  uint64_t Now() const;
  void Advance(uint64_t ms);
  // Every Sleep made while this clock is installed, in order.
  std::vector<uint32_t> Sleeps() const;

 private:
  void Moved();
  friend void Sleep(uint32_t);
  friend uint64_t GetTickCount64();
  mutable std::mutex mutex_;
  uint64_t now_ms_;
  std::vector<uint32_t> sleeps_;
};

// A program started with this variable set (to anything but empty) runs
// on a test clock of its own from its first look at the time: a test that
// runs a whole program lets its polls pass at once where the behaviour is
// not the wait itself.
inline constexpr char kTestClockVariable[] = "QVK_TEST_CLOCK";

// GetOsVersion and GetNativeArchitecture answer these until the reset.
void SetHostForTesting(const OsVersion& version, Architecture arch);
void ResetHostForTesting();

// Collects the debug output of every thread while it lives.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  std::vector<std::string> Lines() const;  // UTF-8, one per call
  std::string Text() const;                // all calls concatenated

 private:
  friend void OutputDebugStringA(std::string_view);
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace qvk::sys
