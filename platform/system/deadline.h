#pragma once
// Deadlines of the layer's waits on the monotonic clock. The time left is
// handed to poll() in whole milliseconds rounded up, and a wait that poll
// ends with nothing to report is only over once its deadline has passed:
// no wait ends before its deadline.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

namespace qvk::sys {

using SteadyClock = std::chrono::steady_clock;

inline SteadyClock::time_point DeadlineAfter(uint32_t milliseconds) {
  return SteadyClock::now() + std::chrono::milliseconds(milliseconds);
}

inline bool DeadlinePassed(SteadyClock::time_point deadline) {
  return SteadyClock::now() >= deadline;
}

// The milliseconds left until `deadline`, rounded up; 0 once it has passed.
inline int MillisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = deadline - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  const int64_t ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<int64_t>(ms, INT_MAX));
}

}  // namespace qvk::sys
