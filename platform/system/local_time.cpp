#include <ctime>

#include "platform/system/system.h"

namespace qvk::sys {
namespace {

constexpr uint64_t kMsPerSecond = 1000;

LocalTime FromTm(const std::tm& tm, uint64_t milliseconds) {
  LocalTime time;
  time.year = static_cast<uint16_t>(tm.tm_year + 1900);
  time.month = static_cast<uint16_t>(tm.tm_mon + 1);
  time.day = static_cast<uint16_t>(tm.tm_mday);
  time.hour = static_cast<uint16_t>(tm.tm_hour);
  time.minute = static_cast<uint16_t>(tm.tm_min);
  time.second = static_cast<uint16_t>(tm.tm_sec);
  time.milliseconds = static_cast<uint16_t>(milliseconds);
  return time;
}

}  // namespace

LocalTime GetLocalTime() {
  std::tm tm{};
  if (TestClockInstalled()) {
    const uint64_t now_ms = GetTickCount64();
    const auto seconds = static_cast<std::time_t>(now_ms / kMsPerSecond);
    ::gmtime_r(&seconds, &tm);
    return FromTm(tm, now_ms % kMsPerSecond);
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  ::localtime_r(&now.tv_sec, &tm);
  return FromTm(tm, static_cast<uint64_t>(now.tv_nsec) / 1'000'000);
}

}  // namespace qvk::sys
