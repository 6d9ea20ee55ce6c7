#include "platform/ipc/event.h"

#include <chrono>

#include "platform/system/system.h"

namespace qvk::ipc {

Event::Event(ResetMode mode, bool initially_set) : mode_(mode), set_(initially_set) {}

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  if (mode_ == ResetMode::Manual) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::Wait(uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  const auto is_set = [this] { return set_; };
  if (timeout_ms == INFINITE) {
    changed_.wait(lock, is_set);
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), is_set)) {
    sys::SetLastError(WAIT_TIMEOUT);
    return false;
  }
  if (mode_ == ResetMode::Auto) set_ = false;
  return true;
}

bool Event::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

}  // namespace qvk::ipc
