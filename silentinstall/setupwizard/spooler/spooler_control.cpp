/*
 * Stops and starts the print spooler together with the services that depend on it, by polling the
 * service manager. A stop takes the active dependents down first and remembers the ones it sent a
 * stop to; a start brings the spooler up and then starts those again. The remembered names live in
 * the SpoolerControl object, so the stop and the start that follows must use the same one. Waits
 * follow the service's own wait hint and are given up after a time limit.
 */
#include "silentinstall/setupwizard/spooler/spooler_control.h"

#include <algorithm>
#include <optional>

#include "platform/services/services.h"
#include "platform/system/system.h"

namespace qvk::setup {
namespace {

// After the spooler's own wait hint, a stop looks again this much later.
constexpr uint32_t kStopExtraPauseMs = 500;
// A start waits a tenth of the wait hint, clamped to these.
constexpr uint32_t kStartWaitDivisor = 10;
// With a hint of 2000 ms a tenth is 200, raised to 1000; a hint of 30,000 gives 3000; one of
// 200,000 gives 20,000, cut to 10,000.
constexpr uint32_t kStartMinWaitMs = 1000;
constexpr uint32_t kStartMaxWaitMs = 10'000;
constexpr uint32_t kRunningPollMs = 1000;

constexpr uint32_t kSpoolerStopAccess =
    svc::SERVICE_STOP | svc::SERVICE_ENUMERATE_DEPENDENTS | svc::SERVICE_QUERY_STATUS;
constexpr uint32_t kDependentAccess = svc::SERVICE_STOP | svc::SERVICE_QUERY_STATUS;

// A service handle closed when it goes.
class ServiceHandle {
 public:
  explicit ServiceHandle(svc::SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_) svc::CloseServiceHandle(handle_);
  }
  // A copy would close the same handle twice.
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  svc::SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  svc::SC_HANDLE handle_;
};

ServiceHandle OpenManager() {
  // The two nulls mean the local machine and its active service database.
  return ServiceHandle(svc::OpenSCManagerW(nullptr, nullptr, svc::SC_MANAGER_ALL_ACCESS));
}

std::optional<svc::SERVICE_STATUS_PROCESS> Query(svc::SC_HANDLE service) {
  svc::SERVICE_STATUS_PROCESS status{};
  uint32_t needed = 0;
  if (!svc::QueryServiceStatusEx(service, svc::SC_STATUS_PROCESS_INFO,
                                 reinterpret_cast<uint8_t*>(&status), sizeof status, &needed)) {
    return std::nullopt;
  }
  return status;
}

uint64_t Now() { return sys::GetTickCount64(); }

// Stops one dependent and waits for it; false when it cannot be.
bool StopDependent(svc::SC_HANDLE manager, const std::u16string& name, uint64_t start,
                   bool* stopped_here) {
  ServiceHandle dependent(svc::OpenServiceW(manager, name, kDependentAccess));
  if (!dependent) return false;
  auto status = Query(dependent.get());
  if (!status) return false;
  // A dependent that is already stopping is only waited for. It gets no second stop and is not
  // marked as stopped here, so a later start leaves it alone.
  if (status->dwCurrentState != svc::SERVICE_STOPPED &&
      status->dwCurrentState != svc::SERVICE_STOP_PENDING) {
    svc::SERVICE_STATUS after{};
    if (!svc::ControlService(dependent.get(), svc::SERVICE_CONTROL_STOP, &after)) return false;
    *stopped_here = true;
    // The reply to the stop already carries the new state and hint, so the loop can begin without
    // another query.
    status->dwCurrentState = after.dwCurrentState;
    status->dwWaitHint = after.dwWaitHint;
  }
  while (status->dwCurrentState == svc::SERVICE_STOP_PENDING) {
    sys::Sleep(status->dwWaitHint);
    status = Query(dependent.get());
    if (!status) return false;
    if (status->dwCurrentState == svc::SERVICE_STOPPED) break;
    // The start time is that of the whole pass, not of this dependent: if earlier ones took 20 s,
    // about 10 s of the 30 remain. The state is looked at first, so a stop that completes late
    // still counts.
    if (Now() - start > kSpoolerStopBoundMs) return false;
  }
  return true;
}

// Waits for a service that was just started to run (bounded).
void WaitUntilRunning(svc::SC_HANDLE service) {
  auto status = Query(service);
  if (!status) return;
  uint64_t progress_at = Now();
  uint32_t check_point = status->dwCheckPoint;
  while (status->dwCurrentState == svc::SERVICE_START_PENDING) {
    sys::Sleep(
        std::clamp(status->dwWaitHint / kStartWaitDivisor, kStartMinWaitMs, kStartMaxWaitMs));
    status = Query(service);
    if (!status) return;
    // A growing check point is the service's sign of progress and restarts the allowance. Without
    // one, a 2000 ms hint polled every 1000 ms ends this loop after the third wait, when 3000
    // exceeds 2000.
    if (status->dwCheckPoint > check_point) {
      progress_at = Now();
      check_point = status->dwCheckPoint;
    } else if (Now() - progress_at > status->dwWaitHint) {
      break;
    }
  }
  // A second, fixed allowance begins here whatever the first loop used up: up to 30 polls of one
  // second for a service that is not yet running.
  const uint64_t last_wait_start = Now();
  while (status->dwCurrentState != svc::SERVICE_RUNNING &&
         Now() - last_wait_start < kSpoolerRunningBoundMs) {
    sys::Sleep(kRunningPollMs);
    status = Query(service);
    if (!status) return;
  }
}

}  // namespace

bool SpoolerControl::StopDependentServices() {
  ServiceHandle manager = OpenManager();
  if (!manager) return false;
  ServiceHandle spooler(svc::OpenServiceW(manager.get(), svc::kSpoolerService, kSpoolerStopAccess));
  if (!spooler) return false;
  // Only active dependents are listed, so one that was stopped beforehand is neither touched now
  // nor started later.
  const auto dependents = svc::EnumDependentServicesW(spooler.get(), svc::SERVICE_ACTIVE);
  if (!dependents) return false;
  const uint64_t start = Now();
  for (const svc::ServiceEntry& entry : *dependents) {
    bool stopped_here = false;
    const bool stopped = StopDependent(manager.get(), entry.serviceName, start, &stopped_here);
    // Recorded before the result is checked, because a dependent that took the stop but outlasted
    // the wait must be started again too. The search keeps a name from being listed twice when
    // stops are repeated without a start between them.
    if (stopped_here && std::find(stopped_dependents_.begin(), stopped_dependents_.end(),
                                  entry.serviceName) == stopped_dependents_.end()) {
      stopped_dependents_.push_back(entry.serviceName);
    }
    if (!stopped) return false;
  }
  return true;
}

void SpoolerControl::StopSpooler() {
  const uint64_t start = Now();
  ServiceHandle manager = OpenManager();
  if (!manager) return;
  ServiceHandle spooler(svc::OpenServiceW(manager.get(), svc::kSpoolerService, kSpoolerStopAccess));
  if (!spooler) return;
  auto status = Query(spooler.get());
  if (!status || status->dwCurrentState == svc::SERVICE_STOPPED) return;
  // A stop already under way is waited out without sending another; once it completes, the
  // dependents are not looked at.
  while (status->dwCurrentState == svc::SERVICE_STOP_PENDING) {
    sys::Sleep(status->dwWaitHint);
    status = Query(spooler.get());
    if (!status || status->dwCurrentState == svc::SERVICE_STOPPED) return;
    if (Now() - start > kSpoolerStopBoundMs) return;
  }
  StopDependentServices();  // the spooler is stopped whatever the dependents did
  if (status->dwCurrentState != svc::SERVICE_STOPPED &&
      status->dwCurrentState != svc::SERVICE_STOP_PENDING) {
    svc::SERVICE_STATUS after{};
    // Windows refuses to stop a service while a dependent is still running, so a dependent that
    // stayed up ends the attempt here with the spooler running.
    if (!svc::ControlService(spooler.get(), svc::SERVICE_CONTROL_STOP, &after)) return;
    status->dwCurrentState = after.dwCurrentState;
    status->dwWaitHint = after.dwWaitHint;
  }
  while (status->dwCurrentState == svc::SERVICE_STOP_PENDING) {
    sys::Sleep(status->dwWaitHint);
    status = Query(spooler.get());
    if (!status || status->dwCurrentState == svc::SERVICE_STOPPED) return;
    sys::Sleep(kStopExtraPauseMs);
    // Time counts from the entry of this method, dependents included. If they took 4 s and the
    // hint is 2 s, each round adds 2.5 s: ten rounds make 29 s, and the eleventh passes the bound
    // at 31.5 s.
    if (Now() - start > kSpoolerStopBoundMs) return;
  }
}

void SpoolerControl::StartSpooler() {
  ServiceHandle manager = OpenManager();
  if (!manager) return;
  ServiceHandle spooler(
      svc::OpenServiceW(manager.get(), svc::kSpoolerService, svc::SERVICE_ALL_ACCESS));
  if (!spooler) return;
  const auto status = Query(spooler.get());
  if (!status) return;
  // Only a stopped spooler is sent a start; one that is already starting or running goes straight
  // to the wait. The early returns keep the remembered dependents for a later call.
  if (status->dwCurrentState == svc::SERVICE_STOPPED &&
      !svc::StartServiceW(spooler.get(), 0, nullptr)) {
    return;
  }
  WaitUntilRunning(spooler.get());
  if (!svc::IsSpoolerRunning()) return;  // its dependents cannot start before it
  for (const std::u16string& name : stopped_dependents_) {
    ServiceHandle dependent(svc::OpenServiceW(manager.get(), name, svc::SERVICE_ALL_ACCESS));
    if (dependent && svc::StartServiceW(dependent.get(), 0, nullptr))
      WaitUntilRunning(dependent.get());
  }
  // Cleared even if a dependent failed to start, so it is not tried again by the next start.
  stopped_dependents_.clear();
}

bool SpoolerControl::StartSpoolerIfStopped() {
  if (svc::IsSpoolerRunning()) return true;
  // Needed first because StartSpooler sends no start while a stop is still pending.
  StopSpooler();  // waits out a pending stop; a stopped spooler gets nothing
  StartSpooler();
  return svc::IsSpoolerRunning();
}

}  // namespace qvk::setup
