// The main dialog as its threads' host (worker_host.h): the bound texts,
// what the threads post and send to it, the switches of its controls, and
// the starts of its workers, with the plan and the end of a Write. The
// window's own messages are in main_dialog.cpp.
#include <algorithm>
#include <memory>
#include <thread>

#include "platform/ui/controls/combo_box.h"
#include "platform/ui/dialogs/message_box.h"
#include "utilitytool/maintenance/items/value_list.h"
#include "utilitytool/maintenance/maindialog/main_dialog.h"
#include "utilitytool/maintenance/maindialog/main_dialog_internal.h"
#include "utilitytool/maintenance/maindialog/worker_threads.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility {
namespace {

// Far beyond what the port's time-outs allow a whole write of every group.
constexpr uint32_t kPrinterWriteEndWaitMs = 120'000;

int SelectedComboEntry(ui::HWND dialog, int id) {
  const auto selected = ui::SendMessageW(ui::GetDlgItem(dialog, id), ui::CB_GETCURSEL, 0, 0);
  return selected < 0 ? 0 : static_cast<int>(selected);
}

}  // namespace

// Counts a running worker, so that the dialog's object outlives it.
class WorkerScope {
 public:
  explicit WorkerScope(VE930DaduvarErudEve& dialog) : dialog_(dialog) { ++dialog_.workers_; }
  ~WorkerScope() { --dialog_.workers_; }
  WorkerScope(const WorkerScope&) = delete;
  WorkerScope& operator=(const WorkerScope&) = delete;

 private:
  VE930DaduvarErudEve& dialog_;
};

namespace {

// A worker still switching the controls sends to this thread's windows, so
// the wait handles those sends instead of sleeping through them.
template <typename Count>
void WaitForZero(const Count& count, uint32_t limit_ms) {
  ui::WaitHandlingSends([&] { return count.load() == 0; }, limit_ms);
}

}  // namespace

VE930DaduvarErudEve::~VE930DaduvarErudEve() {
  // The process ends right after the dialog. A write to the printer that
  // still runs ends first (bounded by the port's time-outs), so that the
  // printer is not left half written or in maintenance mode; an object
  // that goes earlier (a test's) lets its last workers finish too.
  WaitForZero(printer_writes_, kPrinterWriteEndWaitMs);
  WaitForZero(workers_, kThreadEndWaitMs);
}

void VE930DaduvarErudEve::SetStatusTexts(StatusTexts texts) {
  std::lock_guard lock(texts_mutex_);
  status_texts_ = std::move(texts);
}

void VE930DaduvarErudEve::SetStatusText(int control, std::u16string text) {
  std::lock_guard lock(texts_mutex_);
  std::u16string* field = control == kHeadTemperatureEdit     ? &status_texts_.headTemperature
                          : control == kHeaterTemperatureEdit ? &status_texts_.heaterTemperature
                          : control == kMainStatusEdit        ? &status_texts_.mainStatus
                          : control == kErrorEdit             ? &status_texts_.errorOrWarning
                                                              : nullptr;
  if (field) *field = std::move(text);
}

StatusTexts VE930DaduvarErudEve::status_texts() const {
  std::lock_guard lock(texts_mutex_);
  return status_texts_;
}

std::u16string VE930DaduvarErudEve::imported_file() const {
  std::lock_guard lock(texts_mutex_);
  return imported_file_;
}

void VE930DaduvarErudEve::set_imported_file(std::u16string name) {
  std::lock_guard lock(texts_mutex_);
  imported_file_ = std::move(name);
}

void VE930DaduvarErudEve::PostErrorBox(int32_t text_id) {
  ui::PostMessageW(GetSafeHwnd(), kErrorBoxMessage, static_cast<ui::WPARAM>(text_id), 0);
}

void VE930DaduvarErudEve::PostPlainBox(int32_t text_id) {
  ui::PostMessageW(GetSafeHwnd(), kPlainBoxMessage, static_cast<ui::WPARAM>(text_id), 0);
}

bool VE930DaduvarErudEve::RunOnDialogThread(const std::function<void()>& work) {
  return ui::SendMessageW(GetSafeHwnd(), kRunMessage, 0, reinterpret_cast<ui::LPARAM>(&work)) != 0;
}

void VE930DaduvarErudEve::ReleaseControls() {
  ui::SendMessageW(GetSafeHwnd(), kReleaseControlsMessage, 0, 0);
}

void VE930DaduvarErudEve::PostTextTimer(uint32_t ms) {
  ui::PostMessageW(GetSafeHwnd(), kTextTimerMessage, ms, 0);
}

void VE930DaduvarErudEve::PostReadFinished(int32_t result) {
  if (!ui::PostMessageW(GetSafeHwnd(), kReadFinishedMessage, static_cast<ui::WPARAM>(result), 0)) {
    EndReadWithoutDialog();
  }
}

void VE930DaduvarErudEve::PostWriteFinished(const WriteOutcome& outcome) {
  {
    std::lock_guard lock(texts_mutex_);
    write_outcomes_.push_back(outcome);
  }
  // A window that is gone takes nothing: the queue ends with the dialog.
  ui::PostMessageW(GetSafeHwnd(), kWriteFinishedMessage, 0, 0);
}

void VE930DaduvarErudEve::ShowCustomerChars(const CustomerChars& block) {
  RunOnDialogThread([&] {
    if (shared_.shuttingDown) return;
    ui::SetDlgItemTextW(GetSafeHwnd(), kCustomerCharsEdit, CustomerCharsText(block));
    ui::SendMessageW(GetDlgItem(kAlignmentCombo), ui::CB_SETCURSEL, block[kCustomerCharsPlacement],
                     0);
    ui::SendMessageW(GetDlgItem(kShowCharsCombo), ui::CB_SETCURSEL, block[kCustomerCharsDisplay],
                     0);
  });
}

void VE930DaduvarErudEve::LeaveCharsEditing() {
  RunOnDialogThread([&] { OnLeaveEditing(); });
}

void VE930DaduvarErudEve::SetControlEnabled(int id, bool enabled) {
  if (enabled && HeldByPipeJob(shared_, id)) return;
  ui::EnableWindow(GetDlgItem(id), enabled);
}

void VE930DaduvarErudEve::SwitchControls(ControlSwitch which) {
  const auto set = [&](std::span<const int> ids, bool enabled) {
    for (int id : ids) SetControlEnabled(id, enabled);
  };
  switch (which) {
    case ControlSwitch::Disable:
      set(kDisableSet, false);
      return;
    case ControlSwitch::DisableMaintenance:
      set(kMaintenanceSet, false);
      return;
    case ControlSwitch::Enable:
      set(kEnableSet, true);
      SetControlEnabled(kFactoryEdsRadio, shared_.serverMode != 0);
      return;
    case ControlSwitch::FollowRecord:
      set(kRecordSet, shared_.recordValid != 0);
      return;
    case ControlSwitch::EndMaintenance:
      set(kMaintenanceEndSet, true);
      set(kRecordSet, shared_.recordValid != 0);
      SetControlEnabled(kFactoryEdsRadio, shared_.serverMode != 0);
      return;
    case ControlSwitch::CharsEditing:
    case ControlSwitch::CharsViewing: {
      // On the dialog's thread, as the edit's read-only switch is a message.
      const bool editing = which == ControlSwitch::CharsEditing;
      RunOnDialogThread([&] {
        set(kCharsEditingSet, editing);
        SetEditReadOnly(GetSafeHwnd(), kCustomerCharsEdit, !editing);
      });
      return;
    }
  }
}

void VE930DaduvarErudEve::EndReadWithoutDialog() {
  shared_.reading = 0;  // the dialog is gone: nothing will take the read
  if (shared_.readDone) shared_.readDone->Set();
}

namespace {

// The starters switch the worker's controls off here, on the dialog's
// thread, before the worker starts (which disables the same controls again
// once it runs): a second click that the dialog takes before the worker has
// begun meets them disabled, so that one dialog never runs two workers on
// the printer.
template <typename Work>
void StartWorker(VE930DaduvarErudEve& dialog, Work work) {
  auto scope = std::make_shared<WorkerScope>(dialog);
  std::thread([&dialog, scope, work = std::move(work)] { work(dialog); }).detach();
}

}  // namespace

uint64_t VE930DaduvarErudEve::CurrentNodeGroups() const {
  uint64_t mask = 0;
  const auto table = items_.nodeTables.find(current_node_.load());
  const auto count = items_.nodeItemCounts.find(current_node_.load());
  if (table != items_.nodeTables.end() && count != items_.nodeItemCounts.end()) {
    const auto rows = table->second->items.first(
        std::min<size_t>(static_cast<size_t>(count->second), table->second->items.size()));
    for (const items::SettingItem& row : rows) mask |= static_cast<uint64_t>(row.group);
  }
  return mask;
}

void VE930DaduvarErudEve::StartReadSettings() {
  // The current node's groups, taken here on the dialog's thread; the
  // reader uses them after its first full read.
  shared_.nodeGroups = CurrentNodeGroups();
  SwitchControls(ControlSwitch::Disable);
  StartWorker(*this, ReadSettingsThread);
}

void VE930DaduvarErudEve::StartStatusPoller() {
  shared_.pollerRunning = 1;
  StartWorker(*this, StatusPollThread);
}

void VE930DaduvarErudEve::StartReadCustomerChars() {
  // The ended event tells of this reader, not of an earlier one.
  shared_.charsReaderEnded->Reset();
  shared_.charsReaderRunning = 1;
  SwitchControls(ControlSwitch::Disable);
  ui::SetTimer(GetSafeHwnd(), kTextTimer, kTextTimerStartMs);
  StartWorker(*this, ReadCustomerCharsThread);
}

// The writers: each ends the count (PrinterWriteScope) after its last byte.
void VE930DaduvarErudEve::StartWriteSettings() {
  SwitchControls(ControlSwitch::Disable);
  // Marked before the dialog hears of it, so that the end of a print job
  // announced meanwhile leaves the write's hold to the write's own end.
  shared_.workerJob = 1;
  ui::SendMessageW(GetSafeHwnd(), WM_JOB_RUNNING, 0, 0);
  WritePlan plan = PlanWrite();
  if (!plan.write) {
    EndWriteJob();
    return;
  }
  ++printer_writes_;
  StartWorker(*this, [plan = std::move(plan)](WorkerHost& host) {
    return WriteSettingsThread(host, plan);
  });
}
void VE930DaduvarErudEve::StartRestorePrinter() {
  ++printer_writes_;
  SwitchControls(ControlSwitch::DisableMaintenance);
  StartWorker(*this, RestorePrinterThread);
}
void VE930DaduvarErudEve::StartClearCleaningInfo() {
  ++printer_writes_;
  SwitchControls(ControlSwitch::DisableMaintenance);
  StartWorker(*this, ClearCleaningInfoThread);
}
void VE930DaduvarErudEve::StartWriteCustomerChars() {
  // The block as the controls show it, taken before the writer starts.
  const CustomerChars block = CustomerCharsBlock(
      SelectedComboEntry(GetSafeHwnd(), kShowCharsCombo), SelectedComboEntry(GetSafeHwnd(), kAlignmentCombo),
      ui::GetDlgItemTextW(GetSafeHwnd(), kCustomerCharsEdit));
  SwitchControls(ControlSwitch::Disable);
  SwitchControls(ControlSwitch::CharsViewing);
  ui::SetTimer(GetSafeHwnd(), kTextTimer, kTextTimerStartMs);
  ++printer_writes_;
  StartWorker(*this, [block](WorkerHost& host) { return WriteCustomerCharsThread(host, block); });
}

// On the dialog's thread: the factory-EDS warning, the groups, and the
// record as the list shows it (the item handlers take the edited texts
// into the list's record; an import has put its values there).
WritePlan VE930DaduvarErudEve::PlanWrite() {
  WritePlan plan;
  if (shared_.shuttingDown) return plan;
  if (shared_.factoryEds) {
    const int answer = ui::MessageBoxW(GetSafeHwnd(), LoadUiString(kTextFactoryEdsWarning),
                                       u"Warning", ui::MB_OKCANCEL | ui::MB_ICONWARNING);
    if (answer != ui::IDOK) return plan;
  }
  if (shared_.importPending && !shared_.writePresent) {
    plan.mask = shared_.importGroups.exchange(0);
    plan.imported = true;
  } else {
    // A refused value has shown its item's box: nothing is written.
    if (!items::RefreshItemList(items_, current_node())) return plan;
    plan.mask = CurrentNodeGroups();
  }
  shared_.nodeGroups = CurrentNodeGroups();  // what the read-back reads
  plan.record = items_.record;
  plan.write = true;
  return plan;
}

// The Write thread's one outcome: the import done and the read-back taken
// into the list, or the failure kept (a pending import stays pending with
// its groups); then the job's end, and the box of a failure last, over the
// controls it gave back.
void VE930DaduvarErudEve::OnWriteFinished() {
  std::vector<WriteOutcome> outcomes;
  {
    std::lock_guard lock(texts_mutex_);
    outcomes.swap(write_outcomes_);
  }
  for (const WriteOutcome& outcome : outcomes) {
    if (outcome.result == kExchangeDone) {
      ResetImportDisplay();
      if (outcome.readBack) {
        OnReadFinished(outcome.readResult);
        shared_.readDone->Reset();
      }
    } else if (outcome.imported) {
      shared_.importGroups |= outcome.mask;
    }
    EndWriteJob();
    if (outcome.result != kExchangeDone)
      ShowErrorBox(outcome.result == kExchangeRefused ? kTextRefused : kTextConnectionLost);
  }
}

void VE930DaduvarErudEve::EndWriteJob() {
  shared_.workerJob = 0;
  ui::SendMessageW(GetSafeHwnd(), WM_JOB_IDLE, 0, 0);
  SwitchControls(ControlSwitch::FollowRecord);
  SwitchControls(ControlSwitch::Enable);
}

}  // namespace qvk::utility
