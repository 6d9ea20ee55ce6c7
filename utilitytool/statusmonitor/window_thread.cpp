/*
 * Runs a body on its own thread and joins it without blocking sends.
 */
#include "utilitytool/statusmonitor/window_thread.h"

#include <utility>

#include "platform/ui/core/window.h"

namespace qvk::statusmonitor {

void WindowThread::Start(std::function<void()> body) {
  Join();
  // Reset before the thread exists, so that a quick body's true is not overwritten.
  ended_ = false;
  thread_ = std::thread([this, body = std::move(body)] {
    body();
    ended_ = true;
  });
}

void WindowThread::Join() {
  if (!thread_.joinable()) return;
  ui::WaitHandlingSends([this] { return ended_.load(); }, end_wait_ms_);
  thread_.join();
}

}  // namespace qvk::statusmonitor
