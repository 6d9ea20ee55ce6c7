#pragma once
// The window threads: one `StatusWindowThread` per status change, each
// updating the printer's open status window or opening one, and
// `StatusWindowThreads`, the pipe server's seam that starts them and closes
// them all at the program's end.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "utilitytool/statusmonitor/status_record.h"
#include "utilitytool/statusmonitor/status_windows.h"

namespace qvk::statusmonitor {

// The pipe server's seam: one StatusWindowThread per status change that a
// window takes or that opens one. A change that opens no window, for a
// printer none of whose threads runs (so that it has no window, open or
// opening), has nobody to take it: no thread is started for it, as the
// thread would end at once without a window.
class StatusWindowThreads final : public StatusWindows {
 public:
  StatusWindowThreads() = default;
  ~StatusWindowThreads() override;
  void StartStatusWindowThread(PrintStatusRecord record) override;
  bool StatusWindowExists(std::u16string_view title) override;
  // Closes every status window and joins the threads (the program's end).
  void CloseAll();
  // For those who watch: the threads started so far.
  uint64_t ThreadsStarted() const;

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::u16string printer;
  };
  mutable std::mutex mutex_;
  std::vector<Running> threads_;
  uint64_t started_ = 0;
};

// The thread procedure: passes the record to the printer's open window, or
// opens one when the record says so.
void StatusWindowThread(PrintStatusRecord record);

}  // namespace qvk::statusmonitor
