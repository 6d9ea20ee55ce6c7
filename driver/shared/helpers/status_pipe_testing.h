#pragma once
// For tests that run the status monitor as a process of their own: the wait
// until its pipe listens.
#include <chrono>
#include <cstdint>
#include <thread>

#include "driver/shared/helpers/status_client.h"
#include "platform/ipc/named_pipe.h"

namespace qvk::driver {

// True once the status monitor's pipe listens; false after `timeout_ms`.
inline bool WaitForStatusPipe(uint32_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ipc::WaitNamedPipe(kStatusPipeName, 1000)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pipe does not exist yet
  }
  return false;
}

}  // namespace qvk::driver
