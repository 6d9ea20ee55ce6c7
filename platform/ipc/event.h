#pragma once
// Events of one process, manual- or auto-reset, as CreateEventW gives them.
// Waits run on the real clock: they wait for another thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/ipc/wait.h"

namespace qvk::ipc {

class Event {
 public:
  enum class ResetMode { Manual, Auto };
  Event(ResetMode mode, bool initially_set);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // WaitForSingleObject: true when signalled within the time (INFINITE waits
  // without limit); an auto-reset event is reset by the wait it releases.
  // false with WAIT_TIMEOUT in the last error otherwise.
  bool Wait(uint32_t timeout_ms);
  bool IsSet() const;

 private:
  const ResetMode mode_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
};

}  // namespace qvk::ipc
