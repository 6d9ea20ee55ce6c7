#pragma once
// A thread of a window that talks to the window's own thread while it runs:
// EnableWindow, SetWindowTextW and the list view's calls made on it are sends
// that the window's thread answers. A plain join on the window's thread would
// wait for a thread that waits for the joiner's answer, and both would hang:
// `Join` waits for the thread's end while it handles the sends made to the
// calling thread's windows, and joins only then.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace qvk::statusmonitor {

class WindowThread {
 public:
  // `end_wait_ms`: the most a join handles sends while it waits for the end;
  // it joins after it all the same.
  explicit WindowThread(uint32_t end_wait_ms) : end_wait_ms_(end_wait_ms) {}
  ~WindowThread() { Join(); }
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  // Runs `body` on a thread of its own, once the one before has been joined.
  void Start(std::function<void()> body);
  // Waits for the body's end handling sends, then joins; at once when no
  // thread was started or it is joined already.
  void Join();

 private:
  const uint32_t end_wait_ms_;
  std::atomic<bool> ended_{true};
  std::thread thread_;
};

}  // namespace qvk::statusmonitor
