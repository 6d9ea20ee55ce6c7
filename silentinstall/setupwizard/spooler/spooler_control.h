#pragma once
// Stopping and starting the machine's "Spooler" service, as the installer
// does around the changes the spooler only accepts when restarted (driver,
// monitor and language-monitor file deletion). Service failures end an
// operation silently; every wait is a poll on the system clock (the test
// clock in tests), bounded.
#include <cstdint>
#include <string>
#include <vector>

namespace qvk::setup {

// A stop gives up this long after it began.
inline constexpr uint32_t kSpoolerStopBoundMs = 30'000;
// The last wait of a start for the running state, polled once a second.
inline constexpr uint32_t kSpoolerRunningBoundMs = 30'000;

class SpoolerControl {
 public:
  // Stops the services that depend on the spooler, then the spooler, and
  // waits until it is stopped; nothing when it is stopped already.
  void StopSpooler();
  // Starts a stopped spooler and waits until it runs, then starts the
  // dependents the last stop stopped.
  void StartSpooler();
  // Stops the active services that depend on the spooler and waits for each;
  // false when one cannot be opened, queried or stopped, or the whole took
  // more than kSpoolerStopBoundMs.
  bool StopDependentServices();
  // What every run does first: a spooler that does not run is started, a
  // stop left pending (a run killed while it restarted the spooler) ended
  // first; a running one is left alone. True when it runs.
  bool StartSpoolerIfStopped();

 private:
  // Started again after the spooler (the dependents a stop took down).
  std::vector<std::u16string> stopped_dependents_;
};

}  // namespace qvk::setup
