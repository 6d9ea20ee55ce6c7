#include "utilitytool/statusmonitor/status_window.h"

#include <algorithm>
#include <chrono>

#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/numbers.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/message_box.h"
#include "utilitytool/statusmonitor/texts/status_text.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

using namespace qvk::ui;

constexpr COLORREF kStatusTextColor = 0x000000;
constexpr COLORREF kWarningBackground = 0x63E3E1;
constexpr COLORREF kAccessoryBackground = 0xEABC26;
constexpr COLORREF kErrorBackground = 0x009AFF;
// Asks the window thread to start the close timer: a timer belongs to the
// window's own thread, and the queue thread is another.
constexpr UINT kStartCloseTimerMessage = 0x8000 + 1;  // WM_APP + 1
// Starts (wParam 1) or stops (0) the status line's blinking on the window
// thread, for the same reason.
constexpr UINT kBlinkMessage = 0x8000 + 2;  // WM_APP + 2
// The pause after a record that reports the connection failure.
constexpr uint32_t kConnectionFailurePauseMs = 2000;
constexpr uint32_t kTextSelectJob = 121;

struct ItemText {
  uint16_t id, x, y, cx, cy;
  const char16_t* className;
  uint32_t style;
  uint32_t exStyle;
  const char16_t* text;
};

constexpr uint32_t kLabelStyle = WS_VISIBLE | SS_LEFT;
constexpr uint32_t kValueStyle = WS_VISIBLE | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;

const ItemText kItems[] = {
    {IDC_SERIAL_LABEL, 6, 4, 92, 8, u"STATIC", kLabelStyle, 0, u"Device S/N:"},
    {IDC_SERIAL, 6, 14, 92, 12, u"EDIT", kValueStyle, 0, u""},
    {IDC_DEVICE_ID_LABEL, 6, 27, 92, 8, u"STATIC", kLabelStyle, 0, u"Device ID:"},
    {IDC_DEVICE_ID, 6, 36, 92, 12, u"EDIT", kValueStyle, 0, u""},
    {IDC_PORT_LABEL, 6, 49, 92, 8, u"STATIC", kLabelStyle, 0, u"Port Name:"},
    {IDC_PORT, 6, 59, 92, 12, u"EDIT", kValueStyle, 0, u""},
    {IDC_STATUS_LABEL, 6, 74, 92, 8, u"STATIC", kLabelStyle, 0, u"Printer Status"},
    {IDC_STATUS_LINE, 5, 83, 316, 32, u"EDIT",
     WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_STATICEDGE, u""},
    {IDC_JOB_LIST_LABEL, 102, 3, 285, 10, u"STATIC", kLabelStyle, 0, u"Print Job List"},
    {IDC_JOB_LIST, 102, 13, 292, 59, u"SysListView32", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, u""},
    {IDC_CANCEL_JOB, 326, 89, 68, 20, u"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
     u"Cancel Job"},
};

// The texts of the labels, by the control that shows them.
constexpr uint16_t kLabelIds[] = {IDC_SERIAL_LABEL,   IDC_DEVICE_ID_LABEL, IDC_PORT_LABEL,
                                  IDC_JOB_LIST_LABEL, IDC_STATUS_LABEL,    IDC_CANCEL_JOB};

struct ColumnSpec {
  uint32_t textId;
  int width;
};
constexpr ColumnSpec kColumns[] = {{kTextDocumentName, 150},
                                   {kTextStatus, 120},
                                   {kTextOwner, 120},
                                   {kTextPages, 100},
                                   {kTextSubmitted, 150}};

}  // namespace

DialogTemplate StatusMonitorTemplate() {
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE;
  dialog.exStyle = WS_EX_APPWINDOW;
  dialog.cx = 399;
  dialog.cy = 119;
  dialog.title = u"StatusMonitor";
  dialog.fontFace = u"微软雅黑";
  dialog.fontSize = 9;
  for (const ItemText& item : kItems) {
    dialog.items.push_back({item.style, item.exStyle, static_cast<int16_t>(item.x),
                            static_cast<int16_t>(item.y), static_cast<int16_t>(item.cx),
                            static_cast<int16_t>(item.cy), item.id, item.className, item.text});
  }
  return dialog;
}

std::u16string StatusWindowTitle(std::u16string_view printer) {
  return std::u16string(printer) + u" " + LoadUiString(kLangEnglish, 0);
}

namespace {

constexpr int kStatusColumn = 1;
constexpr int kOwnerColumn = 2;
constexpr int kPagesColumn = 3;
constexpr int kSubmittedColumn = 4;

// True when the list shows exactly these jobs, row for entry.
bool ListShowsTheJobs(HWND list, const std::vector<JobListRow>& rows) {
  if (ListView_GetItemCount(list) != static_cast<int>(rows.size())) return false;
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    const auto id = static_cast<uint32_t>(ListView_GetItemData(list, row));
    const bool known =
        std::any_of(rows.begin(), rows.end(), [id](const JobListRow& r) { return r.jobId == id; });
    if (!known) return false;
  }
  return true;
}

}  // namespace

std::map<uint32_t, int> DrawJobList(HWND list, const std::vector<JobListRow>& rows) {
  std::map<uint32_t, int> drawn;
  if (ListShowsTheJobs(list, rows)) {
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      ListView_SetItemText(list, row, kStatusColumn, rows[row].status);
      ListView_SetItemText(list, row, kPagesColumn, rows[row].pages);
    }
    return drawn;  // the rows keep their indexes
  }
  ListView_DeleteAllItems(list);
  int next = 0;
  for (const JobListRow& job : rows) {
    const int row = ListView_InsertItem(list, next, job.document);
    if (row < 0 || !ListView_SetItemData(list, row, static_cast<LPARAM>(job.jobId))) break;
    drawn[job.jobId] = row;
    if (!ListView_SetItemText(list, row, kStatusColumn, job.status) ||
        !ListView_SetItemText(list, row, kOwnerColumn, job.owner) ||
        !ListView_SetItemText(list, row, kPagesColumn, job.pages) ||
        !ListView_SetItemText(list, row, kSubmittedColumn, job.submitted)) {
      break;
    }
    ++next;
  }
  return drawn;
}

// --- CEditEx --------------------------------------------------------------

CEditEx::~CEditEx() {
  if (brush_) DeleteObject(brush_);
}

void CEditEx::Attach(HWND edit) {
  edit_ = edit;
  previous_ = SetWindowProc(
      edit, [this](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_REFLECT_BASE + WM_CTLCOLORSTATIC ||
            message == WM_REFLECT_BASE + WM_CTLCOLOREDIT) {
          return CtlColor(reinterpret_cast<HDC>(wparam));
        }
        if (message == WM_NCDESTROY) {
          edit_ = nullptr;
        }
        return CallWindowProcW(previous_, window, message, wparam, lparam);
      });
}

void CEditEx::SetTextColor(COLORREF color) {
  {
    std::lock_guard lock(mutex_);
    text_color_ = color;
  }
  InvalidateRect(edit_, true);
}

void CEditEx::SetBkColor(COLORREF color) {
  {
    std::lock_guard lock(mutex_);
    bk_color_ = color;
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(color);
  }
  InvalidateRect(edit_, true);
}

void CEditEx::SetBkMode(int mode) {
  {
    std::lock_guard lock(mutex_);
    if (mode == TRANSPARENT || mode == OPAQUE) bk_mode_ = mode;
  }
  InvalidateRect(edit_, true);
}

COLORREF CEditEx::BkColor() const {
  std::lock_guard lock(mutex_);
  return bk_color_;
}

LRESULT CEditEx::CtlColor(HDC dc) {
  std::lock_guard lock(mutex_);
  ui::SetTextColor(dc, text_color_);
  ui::SetBkColor(dc, bk_color_);
  ui::SetBkMode(dc, bk_mode_);
  return reinterpret_cast<LRESULT>(brush_);
}

// --- CStatusMonitorDlg ------------------------------------------------------

CStatusMonitorDlg::CStatusMonitorDlg(const PrintStatusRecord& record)
    : Dialog(StatusMonitorTemplate()),
      opening_(record),
      printer_name_(text::View(record.szPrinterName)),
      port_text_(text::View(record.szPortName)),
      serial_text_(text::View(record.szSerialNo)),
      device_id_text_(text::FormatW(u"%d", record.dwDeviceId)) {}

CStatusMonitorDlg::~CStatusMonitorDlg() {
  // A dialog that ended without its close (the program's end): the window is
  // gone, so the threads' sends are answered at once and they end.
  closing_ = true;
  closed_event_.Set();
  queue_event_.Set();
  status_event_.Set();
  refresh_event_.Set();
  check_queue_thread_.Join();
  error_deal_thread_.Join();
  refresh_thread_.Join();
  cancel_thread_.Join();
}

bool CStatusMonitorDlg::OnInitDialog() {
  printer_mutex_ = ipc::NamedMutex::Create(printer_name_, false);
  if (!printer_mutex_ || sys::GetLastError() == ERROR_ALREADY_EXISTS) {
    printer_mutex_.reset();
    EndDialog(kAnotherWindowStarting);
    return true;
  }
  SetWindowTextW(GetSafeHwnd(), StatusWindowTitle(printer_name_));

  HWND list = GetDlgItem(IDC_JOB_LIST);
  const auto list_style = static_cast<uint32_t>(GetWindowLongPtrW(list, GWL_STYLE));
  SetWindowLongPtrW(list, GWL_STYLE,
                    (list_style & ~kJobListClearedStyles) | LVS_REPORT | LVS_SHOWSELALWAYS);
  ListView_SetExtendedListViewStyle(list, kJobListExStyles);
  SendMessageW(list, LVM_SETBKCOLOR, 0, kJobListBackground);
  SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, kJobListBackground);

  ui_language_ = GetUiLanguage(printer_name_);
  for (uint16_t id : kLabelIds) SetDlgItemTextW(GetSafeHwnd(), id, LoadUiString(ui_language_, id));
  SetDlgItemTextW(GetSafeHwnd(), IDC_DEVICE_ID, device_id_text_);
  SetDlgItemTextW(GetSafeHwnd(), IDC_SERIAL, serial_text_);
  SetDlgItemTextW(GetSafeHwnd(), IDC_PORT, port_text_);
  int column = 0;
  for (const ColumnSpec& spec : kColumns) {
    ListView_InsertColumn(list, column++, LoadUiString(ui_language_, spec.textId), spec.width,
                          LVCFMT_CENTER);
  }
  PlaceAtWorkAreaCorner();

  status_line_.Attach(GetDlgItem(IDC_STATUS_LINE));
  check_queue_thread_.Start([this] { CheckQueThread(); });
  error_deal_thread_.Start([this] { ErrorDealThread(); });
  refresh_thread_.Start([this] { RefreshJobListThread(); });
  status_line_.SetTextColor(kStatusTextColor);
  SetTimer(GetSafeHwnd(), kOpeningTimer, kOpeningDelayMs);
  SetTimer(GetSafeHwnd(), kJobPollTimer, kJobPollMs);
  return true;
}

void CStatusMonitorDlg::PlaceAtWorkAreaCorner() {
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const RECT rect = GetWindowRect(GetSafeHwnd());
  MoveWindow(GetSafeHwnd(), area.right - rect.width(), area.bottom - rect.height(), rect.width(),
             rect.height());
}

bool CStatusMonitorDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_TIMER:
      OnTimer(wparam);
      return true;
    case WM_UPDATE_STATUS:
      if (lparam) OnUpdateList(*reinterpret_cast<const PrintStatusRecord*>(lparam));
      *result = 0;
      return true;
    case WM_TRAY_NOTIFY:
      OnTrayNotify(wparam, lparam, result);
      return true;
    case kStartCloseTimerMessage:
      if (!closing_) SetTimer(GetSafeHwnd(), kCloseTimer, kCloseDelayMs);
      return true;
    case kBlinkMessage:
      if (wparam) {
        StartBlink();
      } else {
        StopBlink();
      }
      return true;
    case WM_CLOSE:
      OnClose();
      return true;
    case WM_COMMAND:
      if (LOWORD(wparam) != IDC_CANCEL_JOB || HIWORD(wparam) != BN_CLICKED) return false;
      OnCancelJob();
      return true;
    case WM_QUERYDRAGICON:
      *result = 0;  // no icon here
      return true;
    default:
      return false;
  }
}

bool CStatusMonitorDlg::PreTranslateMessage(const MSG& msg) {
  return msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN);
}

void CStatusMonitorDlg::OnCancel() { OnClose(); }

void CStatusMonitorDlg::OnTimer(uintptr_t id) {
  switch (id) {
    case kOpeningTimer: {
      KillTimer(GetSafeHwnd(), kOpeningTimer);
      int32_t pages = 0;
      {
        std::lock_guard lock(status_mutex_);
        pages = current_.pages;
      }
      AddStatusQue(ItemFromRecord(opening_, 0, pages));
      SetForegroundWindow(GetSafeHwnd());
      saved_background_ = ResolveControlColors(GetDlgItem(IDC_STATUS_LINE)).background;
      break;
    }
    case kCloseTimer:
      KillTimer(GetSafeHwnd(), kCloseTimer);
      PostMessageW(GetSafeHwnd(), WM_CLOSE, 0, 0);
      break;
    case kBlinkTimer:
      OnBlinkTimer();
      break;
    case kJobPollTimer:
      // Every window reads its queue, also one that opened with an error:
      // the jobs cancelled meanwhile leave, and with none left it closes.
      if (!closing_ && UpdateJobList(nullptr)) refresh_event_.Set();
      break;
    default:
      break;
  }
}

void CStatusMonitorDlg::OnUpdateList(const PrintStatusRecord& record) {
  sys::OutputDebugStringW(u"OnUpdateList in\n");
  std::lock_guard lock(update_mutex_);
  if (closing_) return;
  const auto pages = text::AToI(text::View(record.szPages));
  const StatusQueueItem item = ItemFromRecord(record, record.bShow, pages);
  if (record.szSerialNo[0] != 0) {
    serial_text_ = text::View(record.szSerialNo);
    device_id_text_ = text::FormatW(u"%d", record.dwDeviceId);
    SetDlgItemTextW(GetSafeHwnd(), IDC_SERIAL, serial_text_);
    SetDlgItemTextW(GetSafeHwnd(), IDC_DEVICE_ID, device_id_text_);
  }
  AddStatusQue(item);
}

void CStatusMonitorDlg::OnTrayNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (wparam != kTrayIconId) {
    *result = 1;
    return;
  }
  *result = 0;
  if (lparam == WM_LBUTTONDBLCLK) {
    ShowWindow(GetSafeHwnd(), SW_SHOWNORMAL);
    SetForegroundWindow(GetSafeHwnd());
  } else if (lparam == WM_RBUTTONUP) {
    POINT cursor;
    GetCursorPos(&cursor);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kExitCommand, u"Exit");
    TrackPopupMenu(menu, TPM_CENTERALIGN, cursor.x, cursor.y, GetSafeHwnd());
    DestroyMenu(menu);
  }
}

bool CStatusMonitorDlg::AddStatusQue(const StatusQueueItem& item) {
  sys::OutputDebugStringW(u"AddStatusQue in \n");
  sys::OutputDebugStringW(
      text::FormatW(u"AddStatusQue dwErrCode:0x%X, dwWrnCode：0x%X, message:%d\n", item.dwErrCode,
                    item.dwWrnCode, item.nMessageKind));
  if (closing_) return true;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(item);
    ++queue_count_;
  }
  queue_event_.Set();
  return true;
}

bool CStatusMonitorDlg::PopStatusQue(StatusQueueItem* item) {
  std::lock_guard lock(queue_mutex_);
  if (queue_.empty()) return false;
  *item = queue_.front();
  queue_.pop_front();
  --queue_count_;
  return true;
}

CurrentStatus CStatusMonitorDlg::Current() const {
  std::lock_guard lock(status_mutex_);
  return current_;
}

bool CStatusMonitorDlg::UpdateJobList(const PrintStatusRecord* record) {
  {
    std::lock_guard lock(job_map_mutex_);
    if (closing_) return true;
    bool connection_failed = false;
    if (record) {
      bool entered = false;
      connection_failed = MergeStatusRecord(jobs_, *record, &entered);
      if (entered) {  // a new job becomes the window's current job
        std::lock_guard status_lock(status_mutex_);
        current_.jobId = record->dwJobId;
      }
    }
    // The queue is this machine's own: it is read also while the printer
    // cannot be reached, so that the rows carry their jobs' names and a job
    // cancelled meanwhile leaves.
    const bool read = MergeSpoolerJobs();
    if (!connection_failed) return read;
    if (auto entry = jobs_.find(record->dwJobId); entry != jobs_.end()) {
      CopyCutAtCharacter(entry->second.szJobStatus,
                         GetJobStatusText(ui_language_, spool::JOB_STATUS_ERROR));
    }
  }
  // The pause after a connection failure is taken without holding the job map.
  sys::Sleep(kConnectionFailurePauseMs);
  return true;
}

bool CStatusMonitorDlg::MergeSpoolerJobs() {
  spool::PrinterHandle printer = nullptr;
  if (!spool::OpenPrinter(printer_name_, &printer)) return false;
  spool::JOB_INFO_2W* queue = nullptr;
  spool::PRINTER_INFO_2W* info = nullptr;
  const bool read = EnumPrinterJobs(printer, &queue, &info);
  spool::ClosePrinter(printer);
  if (!read) return false;
  CurrentJob current;
  {
    std::lock_guard status_lock(status_mutex_);
    current = {current_.jobId, current_.pages};
  }
  MergeSpoolerQueue(jobs_, queue, info->cJobs, current, ui_language_);
  FreeJobBuffer(queue);
  FreeJobBuffer(info);
  return true;
}

void CStatusMonitorDlg::CheckQueThread() {
  while (!closing_) {
    StatusQueueItem item;
    const bool popped = PopStatusQue(&item);
    if (popped) {
      bool merged = true;
      if (item.nMessageKind != kJobEnded) {
        const PrintStatusRecord record = RecordFromItem(item);
        merged = UpdateJobList(&record);
      }
      if (merged) {
        QueueEffects effects;
        {
          std::lock_guard jobs_lock(job_map_mutex_);
          {
            std::lock_guard status_lock(status_mutex_);
            sys::OutputDebugStringW(text::FormatW(
                u"CheckQueThread prnStatus.dwErrCode:0x%X, prnStatus.dwWrnCode：0x%X\n",
                item.dwErrCode, item.dwWrnCode));
            effects = ApplyQueueItem(current_, jobs_, item);
          }
          // A job that ended unprinted (the printer could not take it) is
          // still kept in the queue: the reading lists it again before the
          // list is drawn, so that its row never goes and comes back.
          if (item.nMessageKind == kJobEnded && !effects.dropped) MergeSpoolerJobs();
        }
        if (effects.dropped) {  // at once, without the pause
          if (effects.wakeJobList) refresh_event_.Set();
          continue;
        }
        // The close timer is asked for before the status line shows the
        // change, so whoever sees the text knows the timer runs.
        if (effects.startCloseTimer) PostMessageW(GetSafeHwnd(), kStartCloseTimerMessage, 0, 0);
        if (effects.wakeStatusLine) status_event_.Set();
        if (effects.wakeJobList) refresh_event_.Set();
        continue;
      }
    }
    // An item that could not be merged is followed by the pause; an empty
    // queue waits for the next item (or the close) without waking meanwhile,
    // so that an idle window costs nothing.
    queue_event_.Wait(popped ? kQueuePollMs : ipc::INFINITE);
  }
}

void CStatusMonitorDlg::ErrorDealThread() {
  for (;;) {
    std::unique_lock line_lock(status_line_mutex_);
    sys::OutputDebugStringW(u"ErrorDealThread: before WaitForSingleObject\n");
    status_event_.Wait(ipc::INFINITE);
    sys::OutputDebugStringW(u"ErrorDealThread: after WaitForSingleObject\n");
    status_event_.Reset();
    if (closing_) break;
    const CurrentStatus current = Current();
    HWND line = GetDlgItem(IDC_STATUS_LINE);
    if (current.error == kNoPrinterError && current.warning == 0) {
      SetWindowTextW(line, u"");
      if (blinking_.exchange(false)) {
        PostMessageW(GetSafeHwnd(), kBlinkMessage, 0, 0);  // restores the saved colour
      } else {
        status_line_.SetBkColor(saved_background_);
        status_line_.SetBkMode(TRANSPARENT);
      }
    } else if (current.error == kNoPrinterError) {
      if (current.warning & ~kSoloWarning) {
        status_line_.SetBkColor(current.kind == kAccessoryStatus ? kAccessoryBackground
                                                                 : kWarningBackground);
      }
    } else if (!blinking_.exchange(true)) {
      PostMessageW(GetSafeHwnd(), kBlinkMessage, 1, 0);
    }
    if (closing_) break;
    if (const auto text = StatusLineText(current, ui_language_)) SetWindowTextW(line, *text);
  }
}

void CStatusMonitorDlg::RefreshJobListThread() {
  HWND list = GetDlgItem(IDC_JOB_LIST);
  for (;;) {
    std::unique_lock list_lock(list_mutex_);
    refresh_event_.Wait(ipc::INFINITE);
    refresh_event_.Reset();
    if (closing_) break;
    std::vector<JobListRow> rows;
    {
      std::lock_guard jobs_lock(job_map_mutex_);
      rows = JobListRows(jobs_);
    }
    if (rows.empty()) {  // the last job is gone: the window closes itself
      if (!closing_) PostMessageW(GetSafeHwnd(), WM_CLOSE, 0, 0);
      break;
    }
    // Drawing talks to the window thread, which takes the job map itself:
    // the map is not held meanwhile.
    const std::map<uint32_t, int> drawn = DrawJobList(list, rows);
    std::lock_guard jobs_lock(job_map_mutex_);
    for (const auto& [id, row] : drawn) {
      if (auto entry = jobs_.find(id); entry != jobs_.end()) entry->second.nListRow = row;
    }
  }
}

void CStatusMonitorDlg::OnCancelJob() {
  HWND list = GetDlgItem(IDC_JOB_LIST);
  const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  if (row < 0) {
    MessageBoxW(GetSafeHwnd(), LoadUiString(ui_language_, kTextSelectJob), kProgramName, MB_OK);
    return;
  }
  if (cancel_running_ || closing_) return;
  // The row's job: the job id the row carries (its entry's list row may not
  // be stored yet while the list is being redrawn).
  const auto job_id = static_cast<uint32_t>(ListView_GetItemData(list, row));
  {
    std::lock_guard lock(job_map_mutex_);
    auto entry = jobs_.find(job_id);
    if (entry == jobs_.end()) return;
    CopyCutAtCharacter(entry->second.szJobStatus,
                       GetJobStatusText(ui_language_, spool::JOB_STATUS_DELETING));
  }
  cancel_running_ = true;
  // The last cancel may still be enabling the button, a send to this thread:
  // the start joins it handling that send.
  cancel_thread_.Start([this, job_id] { CancelJobThread(job_id); });
}

void CStatusMonitorDlg::CancelJobThread(uint32_t job_id) {
  HWND button = GetDlgItem(IDC_CANCEL_JOB);
  EnableWindow(button, false);
  spool::PrinterHandle printer = nullptr;
  if (spool::OpenPrinter(printer_name_, &printer)) {
    // A delete the spooler refuses is not waited for; the job leaves the map
    // all the same and comes back with the next reading of the queue.
    if (spool::SetJobW(printer, job_id, 0, nullptr, spool::JOB_CONTROL_DELETE))
      WaitForJobToLeave(printer, job_id);
    spool::ClosePrinter(printer);
    std::lock_guard lock(job_map_mutex_);
    jobs_.erase(job_id);
  }
  refresh_event_.Set();
  cancel_running_ = false;
  EnableWindow(button, true);
}

void CStatusMonitorDlg::WaitForJobToLeave(spool::PrinterHandle printer, uint32_t job_id) {
  // The pause between readings is a wait on the close, so that a closing
  // window ends it at once.
  for (uint32_t waited = 0; waited < kCancelWaitLimitMs; waited += kCancelPollMs) {
    spool::JOB_INFO_2W* queue = nullptr;
    spool::PRINTER_INFO_2W* info = nullptr;
    if (!EnumPrinterJobs(printer, &queue, &info)) return;
    const uint32_t count = info->cJobs;
    const bool queued = std::any_of(queue, queue + count, [job_id](const spool::JOB_INFO_2W& job) {
      return job.JobId == job_id;
    });
    FreeJobBuffer(queue);
    FreeJobBuffer(info);
    if (!queued || closed_event_.Wait(kCancelPollMs)) return;
  }
}

void CStatusMonitorDlg::StartBlink() {
  if (closing_ || !blinking_) return;
  blink_lit_ = true;
  status_line_.SetBkMode(OPAQUE);
  status_line_.SetBkColor(kErrorBackground);
  SetTimer(GetSafeHwnd(), kBlinkTimer, kBlinkPeriodMs);
}

void CStatusMonitorDlg::OnBlinkTimer() {
  if (!blinking_) return;
  blink_lit_ = !blink_lit_;
  status_line_.SetBkColor(blink_lit_ ? kErrorBackground : saved_background_);
}

void CStatusMonitorDlg::StopBlink() {
  KillTimer(GetSafeHwnd(), kBlinkTimer);
  if (blinking_) return;  // an error came back before the stop was handled
  status_line_.SetBkColor(saved_background_);
  status_line_.SetBkMode(TRANSPARENT);
}

void CStatusMonitorDlg::OnClose() {
  if (close_done_) return;
  close_done_ = true;
  closing_ = true;
  KillTimer(GetSafeHwnd(), kJobPollTimer);
  KillTimer(GetSafeHwnd(), kBlinkTimer);
  blinking_ = false;
  closed_event_.Set();
  queue_event_.Set();
  check_queue_thread_.Join();
  status_event_.Set();
  error_deal_thread_.Join();
  cancel_thread_.Join();  // also one whose flag is cleared but which is still ending
  refresh_event_.Set();
  refresh_thread_.Join();
  {
    std::lock_guard lock(job_map_mutex_);
    jobs_.clear();
  }
  StatusQueueItem left;
  while (PopStatusQue(&left)) {
  }
  printer_mutex_.reset();
  EndDialog(IDCANCEL_COMMAND);
}

}  // namespace qvk::statusmonitor
