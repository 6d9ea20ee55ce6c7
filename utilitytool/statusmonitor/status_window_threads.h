#pragma once
// The window threads: one `StatusWindowThread` per status change, each
// updating the printer's open status window or opening one, and
// `StatusWindowThreads`, the pipe server's seam that starts them and closes
// them all at the program's end.
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "utilitytool/statusmonitor/status_record.h"
#include "utilitytool/statusmonitor/status_windows.h"

namespace qvk::statusmonitor {

// The pipe server's seam: one StatusWindowThread per status change.
class StatusWindowThreads final : public StatusWindows {
 public:
  StatusWindowThreads() = default;
  ~StatusWindowThreads() override;
  void StartStatusWindowThread(PrintStatusRecord record) override;
  bool StatusWindowExists(std::u16string_view title) override;
  // Closes every status window and joins the threads (the program's end).
  void CloseAll();

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Running> threads_;
};

// The thread procedure: passes the record to the printer's open window, or
// opens one when the record says so.
void StatusWindowThread(PrintStatusRecord record);

}  // namespace qvk::statusmonitor
