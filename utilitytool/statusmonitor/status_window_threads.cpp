#include "utilitytool/statusmonitor/status_window_threads.h"

#include <algorithm>
#include <chrono>

#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "utilitytool/statusmonitor/status_rules.h"
#include "utilitytool/statusmonitor/status_window.h"

namespace qvk::statusmonitor {
namespace {

using namespace qvk::ui;

// How many times StatusWindowThread looks again for a window that was
// starting while its own dialog could not.
constexpr int kStartRetries = 1000;
constexpr uint32_t kCloseAllSliceMs = 50;

}  // namespace

void StatusWindowThread(PrintStatusRecord record) {
  const std::u16string title = StatusWindowTitle(text::View(record.szPrinterName));
  for (int attempt = 0; attempt < kStartRetries; ++attempt) {
    if (HWND window = FindWindowW({}, title)) {
      SendMessageW(window, WM_UPDATE_STATUS, 0, reinterpret_cast<LPARAM>(&record));
      return;
    }
    if (!ShouldOpenStatusWindow(record)) return;
    CStatusMonitorDlg dialog(record);
    if (dialog.DoModal() != kAnotherWindowStarting) return;
    std::this_thread::yield();  // the other window is setting its title
  }
}

StatusWindowThreads::~StatusWindowThreads() { CloseAll(); }

void StatusWindowThreads::StartStatusWindowThread(PrintStatusRecord record) {
  std::lock_guard lock(mutex_);
  std::erase_if(threads_, [](Running& running) {
    if (!running.done->load()) return false;
    running.thread.join();
    return true;
  });
  std::u16string printer(text::View(record.szPrinterName));
  const bool printer_runs = std::any_of(threads_.begin(), threads_.end(),
                                        [&](const Running& running) {
                                          return running.printer == printer;
                                        });
  // This process's status windows are opened by these threads alone: with
  // none of the printer's running, it has no window here to take the change.
  if (!printer_runs && !ShouldOpenStatusWindow(record)) return;
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back({std::thread([record, done] {
                        StatusWindowThread(record);
                        *done = true;
                      }),
                      done, std::move(printer)});
  ++started_;
}

uint64_t StatusWindowThreads::ThreadsStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool StatusWindowThreads::StatusWindowExists(std::u16string_view title) {
  return FindWindowW({}, title) != nullptr;
}

void StatusWindowThreads::CloseAll() {
  std::vector<Running> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  // A window that opens while the others close is closed as it shows up.
  auto all_done = [&] {
    return std::all_of(threads.begin(), threads.end(),
                       [](const Running& running) { return running.done->load(); });
  };
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kThreadEndWaitMs);
  while (!all_done() && std::chrono::steady_clock::now() < deadline) {
    for (HWND window : TopLevelWindows()) PostMessageW(window, WM_CLOSE, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(kCloseAllSliceMs));
  }
  for (Running& running : threads) running.thread.join();
}

}  // namespace qvk::statusmonitor
