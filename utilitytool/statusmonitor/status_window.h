#pragma once
// The printer status window: one `CStatusMonitorDlg` per printer, run
// modally on its own `StatusWindowThread` (status_window_threads.h), fed with status records by the
// pipe server through `WM_UPDATE_STATUS`. Records that reach the window are
// queued as `StatusQueueItem`s and applied one by one by `CheckQueThread`,
// which keeps the window's current codes and wakes the status line
// (`ErrorDealThread`) and the job list.
//
// The window closes itself 2,000 ms after the printer's error and warning
// clear (unless the item's show flag is set); the close joins every thread of
// the window, handling the sends those threads make to it meanwhile, and each
// of its waits is bounded.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ipc/event.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/paint.h"
#include "utilitytool/statusmonitor/job_list.h"
#include "utilitytool/statusmonitor/status_record.h"
#include "utilitytool/statusmonitor/status_rules.h"
#include "utilitytool/statusmonitor/window_thread.h"

namespace qvk::statusmonitor {

// Messages of the window.
inline constexpr ui::UINT WM_TRAY_NOTIFY = 0x78D;  // wParam kTrayIconId, lParam the mouse message
inline constexpr ui::UINT WM_UPDATE_STATUS =
    0x78E;  // lParam a PrintStatusRecord*, valid until the send returns
inline constexpr ui::WPARAM kTrayIconId = 128;
inline constexpr uintptr_t kExitCommand = 2;

// Dialog resource 102 and its controls.
inline constexpr uint16_t kStatusDialogId = 102;
inline constexpr uint16_t IDC_SERIAL_LABEL = 1008;
inline constexpr uint16_t IDC_SERIAL = 1000;
inline constexpr uint16_t IDC_DEVICE_ID_LABEL = 1009;
inline constexpr uint16_t IDC_DEVICE_ID = 1006;
inline constexpr uint16_t IDC_PORT_LABEL = 1010;
inline constexpr uint16_t IDC_PORT = 1007;
inline constexpr uint16_t IDC_STATUS_LABEL = 1004;
inline constexpr uint16_t IDC_STATUS_LINE = 1002;
inline constexpr uint16_t IDC_JOB_LIST_LABEL = 1005;
inline constexpr uint16_t IDC_JOB_LIST = 1001;
inline constexpr uint16_t IDC_CANCEL_JOB = 1003;

// The window's timers.
inline constexpr uintptr_t kOpeningTimer = 1;  // once, 200 ms after opening
inline constexpr uintptr_t kCloseTimer = 3;    // once, 2,000 ms after the status cleared
inline constexpr uintptr_t kJobPollTimer = 4;  // every 5,000 ms
inline constexpr uintptr_t kBlinkTimer = 5;    // every 1,000 ms while an error lasts
inline constexpr uint32_t kOpeningDelayMs = 200;
inline constexpr uint32_t kCloseDelayMs = 2000;
inline constexpr uint32_t kJobPollMs = 5000;
inline constexpr uint32_t kQueuePollMs = 500;
inline constexpr uint32_t kBlinkPeriodMs = 1000;
// Cancel Job asks the spooler this often whether the job has left its queue,
// and gives up after the limit (or when the window closes).
inline constexpr uint32_t kCancelPollMs = 200;
inline constexpr uint32_t kCancelWaitLimitMs = 30000;
// The caption of the window's message boxes: the program's name.
inline constexpr std::u16string_view kProgramName = u"QVK7100SM";

// The most a close waits for one of the window's threads; they end as soon
// as they see the closing flag, so the bound is only a guard.
inline constexpr uint32_t kThreadEndWaitMs = 10000;
// The dialog's result when another window for the printer was starting.
inline constexpr intptr_t kAnotherWindowStarting = 4;
// The job-list background of the list view.
inline constexpr ui::COLORREF kJobListBackground = 0xF7F2CF;
inline constexpr uint32_t kJobListExStyles = 0x50850069;
inline constexpr uint32_t kJobListClearedStyles = 0xFC06;

ui::DialogTemplate StatusMonitorTemplate();

// "<printer> Status Monitor".
std::u16string StatusWindowTitle(std::u16string_view printer);

// Draws the rows into the list view: when the rows are the list's jobs, only
// the status and pages columns are rewritten; otherwise the list is rebuilt,
// stopping at the first row that cannot be inserted. The row index of each
// job drawn.
std::map<uint32_t, int> DrawJobList(ui::HWND list, const std::vector<JobListRow>& rows);

// The status line: an edit control that colours itself (reflected colour
// request) with its own text colour, background colour and mode.
class CEditEx {
 public:
  CEditEx() = default;
  ~CEditEx();
  CEditEx(const CEditEx&) = delete;
  CEditEx& operator=(const CEditEx&) = delete;

  void Attach(ui::HWND edit);
  void SetTextColor(ui::COLORREF color);
  void SetBkColor(ui::COLORREF color);
  void SetBkMode(int mode);  // 1 transparent, 2 opaque; other values leave the mode
  ui::COLORREF BkColor() const;
  // The reflected WM_CTLCOLOR: the brush, or 0 for the default colours.
  ui::LRESULT CtlColor(ui::HDC dc);

 private:
  mutable std::mutex mutex_;
  ui::HWND edit_ = nullptr;
  ui::COLORREF text_color_ = 0;
  ui::COLORREF bk_color_ = 0;
  int bk_mode_ = ui::TRANSPARENT;
  ui::HBRUSH brush_ = nullptr;
  ui::WindowProc previous_;
};

class CStatusMonitorDlg : public ui::Dialog {
 public:
  explicit CStatusMonitorDlg(const PrintStatusRecord& record);
  ~CStatusMonitorDlg() override;

  // Queues a copy of the item; dropped while the window closes.
  bool AddStatusQue(const StatusQueueItem& item);
  bool PopStatusQue(StatusQueueItem* item);

  CurrentStatus Current() const;
  uint32_t UiLanguage() const { return ui_language_; }

 protected:
  bool OnInitDialog() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  bool PreTranslateMessage(const ui::MSG& msg) override;
  void OnCancel() override;  // the Exit command and IDCANCEL close as the close box does

  // The spooler part of UpdateJobList: merges the printer's queue into the
  // job map; false when the printer cannot be opened or read.
  virtual bool MergeSpoolerJobs();

 private:
  bool UpdateJobList(const PrintStatusRecord* record);
  void OnTimer(uintptr_t id);
  void OnUpdateList(const PrintStatusRecord& record);
  void OnTrayNotify(ui::WPARAM wparam, ui::LPARAM lparam, ui::LRESULT* result);
  void OnClose();
  void CheckQueThread();
  void ErrorDealThread();
  void RefreshJobListThread();
  void OnCancelJob();
  void CancelJobThread(uint32_t job_id);
  // Polls the spooler until the job has left the queue (bounded).
  void WaitForJobToLeave(spool::PrinterHandle printer, uint32_t job_id);
  // The status line's blinking runs on the window's timer: it alternates the
  // blink colour with the saved background while the blinking flag is set.
  void StartBlink();
  void OnBlinkTimer();
  void StopBlink();
  void PlaceAtWorkAreaCorner();

  const PrintStatusRecord opening_;
  const std::u16string printer_name_;
  std::u16string port_text_, serial_text_, device_id_text_;
  std::atomic<bool> closing_{false};
  bool close_done_ = false;
  uint32_t ui_language_ = 0;
  std::unique_ptr<ipc::NamedMutex> printer_mutex_;

  mutable std::mutex status_mutex_;  // the current status fields
  CurrentStatus current_;

  std::mutex job_map_mutex_;
  JobMap jobs_;

  std::mutex queue_mutex_;
  std::deque<StatusQueueItem> queue_;
  int32_t queue_count_ = 0;
  ipc::Event queue_event_{ipc::Event::ResetMode::Auto, false};

  std::mutex update_mutex_;
  std::mutex status_line_mutex_;
  ipc::Event refresh_event_{ipc::Event::ResetMode::Manual, false};
  ipc::Event status_event_{ipc::Event::ResetMode::Manual, false};
  WindowThread check_queue_thread_{kThreadEndWaitMs};
  WindowThread error_deal_thread_{kThreadEndWaitMs};

  std::mutex list_mutex_;  // RefreshJobListThread's while it waits and draws
  WindowThread refresh_thread_{kThreadEndWaitMs};
  std::atomic<bool> cancel_running_{false};
  ipc::Event closed_event_{ipc::Event::ResetMode::Manual, false};  // set when the window closes
  // The last cancel's: a click while it still ends joins it handling its sends.
  WindowThread cancel_thread_{kThreadEndWaitMs};

  CEditEx status_line_;
  ui::COLORREF saved_background_ = 0;
  std::atomic<bool> blinking_{false};
  bool blink_lit_ = false;  // the window thread's: the blink colour shows
};

}  // namespace qvk::statusmonitor
