/*
 * Runs the installation from a wizard page and shows its outcome. Each activation starts a waiter
 * thread, which launches the install thread and blocks on an event. The outcome arrives as a
 * window message on the page's thread, where it is recorded before the event is set, and the
 * waiter then posts the button changes back. Finish closes the dialog or, after a failure, arms a
 * timer that runs the activation again. The atomics and the event carry the state shared between
 * the threads.
 */
#include "silentinstall/setupwizard/pages/page_installing.h"

#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::setup {
namespace {

// The waiter tells the page on the page's own thread that the report came,
// so that the waiter never waits for that thread.
constexpr ui::UINT kWaiterEndedMessage = ui::WM_USER + 1010;

constexpr char16_t kFailedBefore[] = u"Printer Driver ";
constexpr char16_t kFailedAfter[] =
    u" install fail. Please ensure that the printer's status and the connection are ok. Then "
    u"click [Retry] button to retry. Or click [Cancel] button to exit.";

}  // namespace

// For a printer named "X1" the text begins "Printer Driver X1 install fail."
std::u16string InstallFailedText(std::u16string_view printer_name) {
  return kFailedBefore + std::u16string(printer_name) + kFailedAfter;
}

CPageInstalling::CPageInstalling(InstallerState& state, const PageServices& services)
    : BackgroundPage(kInstallingTemplate), state_(state), services_(services) {}

CPageInstalling::~CPageInstalling() {
  // The flag must be set before the event, so that the woken waiter sees it and returns without
  // posting to a page that is going away. The join comes last because destroying a joinable
  // std::thread ends the process.
  closing_ = true;
  result_.Set();
  JoinWaiter();
}

void CPageInstalling::JoinWaiter() {
  // Joining a thread that was never started or is already joined would throw, hence the test.
  if (waiter_.joinable()) waiter_.join();
}

bool CPageInstalling::OnInitDialog() {
  BackgroundPage::OnInitDialog();
  result_.Reset();
  // Publishes the window that the install reports are sent to.
  state_.installingPage = GetSafeHwnd();
  return true;
}

bool CPageInstalling::OnSetActive() {
  sheet_ = Sheet();
  ui::SendMessageW(sheet_, ui::PSM_SETWIZBUTTONS, 0, ui::PSWIZB_DISABLEDFINISH);
  LabelSheetButton(sheet_, ui::ID_WIZFINISH, kFinishLabel);
  LabelSheetButton(sheet_, ui::IDCANCEL_COMMAND, kCancelLabel);
  // Cancel stays disabled while the attempt runs, until OnWaiterEnded enables it again.
  EnableSheetButton(sheet_, ui::IDCANCEL_COMMAND, false);
  LabelSheetButton(sheet_, ui::ID_WIZBACK, kBackLabel);
  ui::SetDlgItemTextW(
      GetSafeHwnd(), kInstallStatus,
      state_.selectedUsbPrinter == kNoUsbPrinterSelected ? kInstallingText : kInstallingUsbText);
  ui::InvalidateRect(GetSafeHwnd(), true);
  JoinWaiter();  // the last attempt's waiter has ended: its buttons were shown
  // The join above is needed first: assigning to a std::thread that is still joinable calls
  // std::terminate.
  waiter_ = std::thread([this] { InstallingPageWaiter(); });
  return true;
}

void CPageInstalling::InstallingPageWaiter() {
  // The waiter only stores the cursor. The page's thread applies it when WM_SETCURSOR arrives.
  cursor_ = ui::LoadCursorW(nullptr, ui::IDC_WAIT);
  // An install thread that cannot start never reports: that is a failure.
  if (!services_.startInstallThread || services_.startInstallThread() == 0)
    ui::SendMessageW(GetSafeHwnd(), kInstallFailedMessage, 0,
                     reinterpret_cast<ui::LPARAM>(state_.printerName.c_str()));
  // The event is manual-reset, so a report that comes before this wait is not lost. After a failed
  // start the sent message has already set it, and the wait ends at once.
  result_.Wait(ipc::INFINITE);
  if (closing_) return;
  // Cleared for the next attempt, which joins this thread before it starts its own waiter.
  result_.Reset();
  // Both messages are posted in this order so that the sheet sets its buttons before OnWaiterEnded
  // labels them.
  ui::PostMessageW(sheet_, ui::PSM_SETWIZBUTTONS, 0, ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
  ui::PostMessageW(GetSafeHwnd(), kWaiterEndedMessage, 0, 0);
  cursor_ = ui::LoadCursorW(nullptr, ui::IDC_ARROW);
}

void CPageInstalling::OnWaiterEnded() {
  LabelSheetButton(sheet_, ui::ID_WIZFINISH, failed_ ? kRetryLabel : kFinishLabel);
  EnableSheetButton(sheet_, ui::IDCANCEL_COMMAND, true);
  LabelSheetButton(sheet_, ui::IDCANCEL_COMMAND, kCancelLabel);
  EnableSheetButton(sheet_, ui::ID_WIZBACK, true);
  LabelSheetButton(sheet_, ui::ID_WIZBACK, kBackLabel);
}

// The service hears of both values, so a retry or a success also takes back an earlier failure.
void CPageInstalling::RecordFailed(bool failed) {
  failed_ = failed;
  if (services_.installFailed) services_.installFailed(failed);
}

void CPageInstalling::OnInstallFailed(const char16_t* printer_name) {
  ui::InvalidateRect(GetSafeHwnd(), true);
  ui::SetDlgItemTextW(GetSafeHwnd(), kInstallStatus,
                      InstallFailedText(printer_name ? printer_name : u""));
  RecordFailed(true);
  // Set last, when the text and the flag are in place, because this releases the waiter to bring
  // the buttons back.
  result_.Set();
}

void CPageInstalling::OnInstallSucceeded() {
  ui::InvalidateRect(GetSafeHwnd(), true);
  ui::SetDlgItemTextW(GetSafeHwnd(), kInstallStatus, kInstalledText);
  RecordFailed(false);
  result_.Set();
}

bool CPageInstalling::OnWizardFinish() {
  if (failed_) {  // "Retry": the same settings once more
    RecordFailed(false);
    ui::SetTimer(GetSafeHwnd(), kRetryTimer, kRetryDelayMs);
    // False keeps the sheet open, and the timer then starts the next attempt through OnSetActive.
    return false;
  }
  EndDialog(ui::IDOK_RESULT);
  return true;
}

bool CPageInstalling::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                                ui::LRESULT* result) {
  switch (message) {
    case kInstallFailedMessage:
      OnInstallFailed(reinterpret_cast<const char16_t*>(lparam));
      break;
    case kInstallSucceededMessage:
      OnInstallSucceeded();
      break;
    case kWaiterEndedMessage:
      OnWaiterEnded();
      break;
    case ui::WM_TIMER:
      if (wparam != kRetryTimer) return false;
      // A window timer repeats until it is killed. Left running, it would start a further attempt
      // every 100 ms.
      ui::KillTimer(GetSafeHwnd(), kRetryTimer);
      OnSetActive();
      break;
    case ui::WM_SETCURSOR: {
      // The cursor is read once, so the test and the call use the same value even if the waiter
      // changes it in between. Null, before the first attempt, leaves the default cursor.
      ui::HCURSOR cursor = cursor_;
      if (!cursor) return false;
      ui::SetCursor(cursor);
      *result = 1;
      return true;
    }
    default:
      return BackgroundPage::OnMessage(message, wparam, lparam, result);
  }
  *result = 0;
  return true;
}

gdi::HBRUSH CPageInstalling::ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND) {
  switch (kind) {
    case ColourKind::Edit:
    case ColourKind::ListBox:
    case ColourKind::Static:
      return TransparentNullBrush(dc);
    default:
      return nullptr;
  }
}

}  // namespace qvk::setup
