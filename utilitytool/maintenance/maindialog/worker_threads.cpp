#include "utilitytool/maintenance/maindialog/worker_threads.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/printerport/packets/command_packet.h"
#include "common/printerport/packets/short_command.h"
#include "platform/ipc/wait.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "utilitytool/maintenance/items/value_list.h"
#include "utilitytool/maintenance/maindialog/main_dialog.h"
#include "utilitytool/maintenance/texts/utility_strings.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

namespace qvk::utility {
namespace {

using printerport::IsRefusal;
using printerport::kInvalidPortHandle;
using printerport::PortHandle;
using printerport::PortKind;
using printerport::PortReply;
using printerport::PrinterPort;

// The status request: the read of this flag is 1C 01 02 00.
constexpr uint64_t kStatusReadFlag = 0x2000000000;
// A reply that repeats the request's first bytes is the printer's answer.
constexpr size_t kEchoedBytes = 12;
constexpr size_t kStatusReplyOffset = 22;
constexpr int32_t kTextNoPrinter = 86;
constexpr int32_t kTextRefused = 194;
// The customer characters' reply: 1D 52 74, the length, then the block.
constexpr size_t kCustomerCharsReplyOffset = 5;
// The block holds at most this many bytes of text and a zero byte.
constexpr size_t kCustomerCharsMaxText = kCustomerCharsSize - kCustomerCharsText - 1;
// How often a wait on the platform clock looks at it (the test clock moves
// only when a test or a sleeping thread moves it).
constexpr uint32_t kClockSliceMs = 5;

// Bytes of the status area.
constexpr size_t kHeadTemperature = 6;
constexpr size_t kHeaterTemperature = 10;
constexpr size_t kMainStatus = 12;
constexpr size_t kErrorCode = 20;
constexpr size_t kWarningCode = 24;

using StatusArea = std::array<uint8_t, items::kStatusAreaSize>;

void SetEnabled(VE930DaduvarErudEve& dialog, int id, bool enabled) {
  if (enabled && HeldByPipeJob(dialog.shared(), id)) return;
  ui::EnableWindow(dialog.GetDlgItem(id), enabled);
}

void SetReadOnly(VE930DaduvarErudEve& dialog, int id, bool read_only) {
  ui::SendMessageW(dialog.GetDlgItem(id), ui::EM_SETREADONLY, read_only ? 1 : 0, 0);
}

// A thread keeps off the printer while a print job runs. The dialog's end
// sets the idle event too, so this never outlives the dialog.
void WaitWhileJobRuns(UtilityShared& shared) {
  if (shared.jobRunning) shared.idle->Wait(ipc::INFINITE);
}

// An event or the platform clock's `ms`, whichever comes first.
bool WaitOnClock(ipc::Event& event, uint32_t ms) {
  const uint64_t start = sys::GetTickCount64();
  for (;;) {
    if (event.Wait(kClockSliceMs)) return true;
    if (sys::GetTickCount64() - start >= ms) return false;
  }
}

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

std::u16string TemperatureText(const uint8_t* bytes) {
  const auto hundredths = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
  return text::FormatW(u"%.2f", hundredths / 100.0);
}

std::u16string CodeText(uint32_t code, uint32_t language) {
  std::u16string text;
  statusmonitor::GetStatusText(language, code, &text);
  return text;
}

void EndAsRefused(StatusArea& area) {
  area.fill(0);
  const uint32_t code = kStatusRefusedCode;
  for (size_t i = 0; i < 4; ++i) area[kErrorCode + i] = static_cast<uint8_t>(code >> (24 - 8 * i));
}

enum class PollEnd { Texts, Stop };

// One status exchange under the settings lock (the lock is released on
// every path before anything is sent to the dialog).
PollEnd PollOnce(VE930DaduvarErudEve& dialog, StatusArea& area) {
  UtilityShared& shared = dialog.shared();
  std::unique_lock lock(shared.host.settingsLock);
  if (shared.shuttingDown) return PollEnd::Stop;
  uint8_t* packet = nullptr;
  uint32_t needed = 0;
  const int32_t size = printerport::BuildFlagPacket(nullptr, 0, &packet, 0, &needed,
                                                    kStatusReadFlag, printerport::kGroupRead);
  const printerport::PacketBuffer owned(packet);
  const std::span<const uint8_t> request(packet, size > 0 ? static_cast<size_t>(size) : 0);
  PrinterPort port(shared.host.port.settings());
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  std::span<uint8_t> record_area = shared.host.record.StatusArea();
  if (request.empty() || !port.OpenPrinterPort(dialog.printer_name(), handle, kind)) {
    std::fill(record_area.begin(), record_area.end(), 0);
    std::copy(record_area.begin(), record_area.end(), area.begin());
    return PollEnd::Texts;
  }
  if (shared.shuttingDown) {
    port.PortClose(handle, kind);
    return PollEnd::Stop;
  }
  PortReply reply = PortReply::Allocate();
  const int32_t result = port.PortExchangeAndClose(handle, kind, request, reply, 0);
  const auto bytes = reply.bytes();
  if (result == printerport::kPortFailed) {
    std::fill(record_area.begin(), record_area.end(), 0);
    std::copy(record_area.begin(), record_area.end(), area.begin());
    lock.unlock();
    shared.recordValid = 0;
    // The controls come back; the job flag is the pipe's to clear.
    if (!shared.shuttingDown) dialog.ReleaseControls();
  } else if (result > 0 && IsRefusal(bytes)) {
    lock.unlock();
    sys::Sleep(kStatusRefusedPauseMs);
    EndAsRefused(area);
    std::lock_guard again(shared.host.settingsLock);
    std::copy(area.begin(), area.end(), record_area.begin());
  } else if (result > 0) {
    const bool echoed = bytes.size() >= kEchoedBytes &&
                        std::equal(request.begin(), request.begin() + kEchoedBytes, bytes.begin());
    if (!echoed) shared.recordValid = 0;
    area.fill(0);
    if (bytes.size() > kStatusReplyOffset) {
      const size_t count = std::min(area.size(), bytes.size() - kStatusReplyOffset);
      std::copy_n(bytes.begin() + kStatusReplyOffset, count, area.begin());
    }
    std::copy(area.begin(), area.end(), record_area.begin());
  } else {
    std::copy(record_area.begin(), record_area.end(), area.begin());
  }
  return PollEnd::Texts;
}

}  // namespace

bool HeldByPipeJob(const UtilityShared& shared, int id) {
  return shared.pipeJob != 0 &&
         std::find(kJobRunningSet.begin(), kJobRunningSet.end(), id) != kJobRunningSet.end();
}

StatusTexts StatusTextsOf(const uint8_t* area, uint32_t language) {
  StatusTexts texts;
  texts.headTemperature = TemperatureText(area + kHeadTemperature);
  texts.heaterTemperature = TemperatureText(area + kHeaterTemperature);
  texts.mainStatus = area[kMainStatus] == 0 ? LoadUiString(kTextNoPrinter)
                                            : CodeText(BigEndian32(area + kMainStatus), language);
  if (area[kErrorCode] == 0) {
    texts.errorOrWarning = LoadUiString(kTextNoPrinter);
  } else {
    const uint32_t error = BigEndian32(area + kErrorCode);
    texts.errorOrWarning =
        CodeText(error == kErrorShowsWarning ? BigEndian32(area + kWarningCode) : error, language);
  }
  return texts;
}

void DisableControls(VE930DaduvarErudEve& dialog) {
  for (int id : kDisableSet) SetEnabled(dialog, id, false);
}

void DisableMaintenanceControls(VE930DaduvarErudEve& dialog) {
  for (int id : kMaintenanceSet) SetEnabled(dialog, id, false);
}

void EnableControls(VE930DaduvarErudEve& dialog) {
  for (int id : kEnableSet) SetEnabled(dialog, id, true);
  SetEnabled(dialog, kFactoryEdsRadio, dialog.shared().serverMode != 0);
}

void EnableRecordControls(VE930DaduvarErudEve& dialog) {
  for (int id : kRecordSet) SetEnabled(dialog, id, dialog.shared().recordValid != 0);
}

uint32_t StatusPollThread(VE930DaduvarErudEve& dialog) {
  UtilityShared& shared = dialog.shared();
  shared.pollerRunning = 1;
  while (!shared.shuttingDown) {
    bool disabled = false;
    if (WaitOnClock(*shared.statusRequest, kStatusPollWaitMs)) {
      shared.statusRequest->Reset();
      if (shared.shuttingDown) break;
      DisableControls(dialog);
      dialog.PostTextTimer(kTextTimerStartMs);
      disabled = true;
    }
    if (shared.jobRunning) {
      shared.pollerHeldByJob = 1;
      shared.idle->Wait(ipc::INFINITE);
      shared.pollerHeldByJob = 0;
      continue;
    }
    StatusArea area{};
    if (PollOnce(dialog, area) == PollEnd::Stop || shared.shuttingDown) break;
    dialog.SetStatusTexts(StatusTextsOf(area.data(), dialog.language()));
    if (disabled && !shared.reading) {
      EnableRecordControls(dialog);
      EnableControls(dialog);
    }
    dialog.PostTextTimer(kTextTimerEndMs);
    ++shared.pollsDone;
  }
  shared.pollerEnded->Set();
  shared.pollerRunning = 0;
  return 0;
}

namespace {

enum class IdleWait { Wait, Skip };

// ReadSettingsThread's exchange; the writer runs it directly without the
// wait for the idle event, since its own WM_JOB_RUNNING set the job flag.
// The list, the boxes and the controls follow on the dialog's thread.
int32_t ExchangeReadSettings(VE930DaduvarErudEve& dialog, IdleWait idle_wait) {
  UtilityShared& shared = dialog.shared();
  DisableControls(dialog);
  shared.reading = 1;
  if (idle_wait == IdleWait::Wait) WaitWhileJobRuns(shared);
  int32_t result = kExchangeLost;
  {
    std::lock_guard lock(shared.host.settingsLock);
    uint64_t mask = shared.nodeGroups;
    if (!shared.allGroupsRead) {
      mask = shared.allGroups;
      shared.allGroupsRead = 1;
    }
    result = ExchangeSettingsBlocks(shared.host, ExchangeDirection::Read, mask,
                                    dialog.printer_name(), 0);
    // 1, or -2 from a commit that was still armed: the groups were read.
    shared.recordValid = result == kExchangeDone || result == kExchangeCommitFailed ? 1 : 0;
  }
  return result;
}

void ReadSettings(VE930DaduvarErudEve& dialog, IdleWait idle_wait) {
  dialog.PostReadFinished(ExchangeReadSettings(dialog, idle_wait));
}

// What a write sends: its groups and the record they are taken from.
struct WritePlan {
  bool write = false;
  bool imported = false;  // the groups are those of the pending import
  uint64_t mask = 0;
  items::SettingsRecord record;
};

// On the dialog's thread: the factory-EDS warning, the groups, and the
// record as the list shows it (the item handlers take the edited texts
// into the list's record; an import has put its values there).
WritePlan PlanWrite(VE930DaduvarErudEve& dialog) {
  UtilityShared& shared = dialog.shared();
  WritePlan plan;
  if (shared.shuttingDown) return plan;
  if (shared.factoryEds) {
    const int answer = ui::MessageBoxW(dialog.GetSafeHwnd(), LoadUiString(kTextFactoryEdsWarning),
                                       u"Warning", ui::MB_OKCANCEL | ui::MB_ICONWARNING);
    if (answer != ui::IDOK) return plan;
  }
  items::ItemDialog& items = dialog.items();
  if (shared.importPending && !shared.writePresent) {
    plan.mask = shared.importGroups.exchange(0);
    plan.imported = true;
  } else {
    // A refused value has shown its item's box: nothing is written.
    if (!items::RefreshItemList(items, dialog.current_node())) return plan;
    plan.mask = dialog.CurrentNodeGroups();
  }
  shared.nodeGroups = dialog.CurrentNodeGroups();  // what the read-back reads
  plan.record = items.record;
  plan.write = true;
  return plan;
}

// The written groups' blocks from the list's record into the exchange's.
void TakeListRecord(items::SettingsRecord& exchange, const items::SettingsRecord& list,
                    uint64_t mask) {
  for (const BlockGroup& group : kBlockGroups) {
    if (!group.writable || !(mask & group.bit)) continue;
    const auto from = list.Block(group.bit);
    std::copy(from.begin(), from.end(), exchange.Block(group.bit).begin());
  }
}

// After a successful write: the import is done, a commit is waited for,
// and the groups are read back (none of it once the dialog ends).
void FinishWrite(VE930DaduvarErudEve& dialog) {
  UtilityShared& shared = dialog.shared();
  dialog.RunOnDialogThread([&] { dialog.ResetImportDisplay(); });
  if (shared.host.commitArmed) {
    if (!shared.shuttingDown) RefreshDeviceInfo(shared.host, dialog.printer_name());
    shared.host.commitArmed = 0;
  }
  if (shared.shuttingDown) return;
  // The read-back ends on the dialog's thread before the write goes on. A
  // wait on the shared read-done event instead could miss its own read's
  // end: another write started meanwhile (the controls go off only once
  // the thread runs) resets the event between its being set and this
  // waiter's look, and the write then never ends.
  dialog.FinishReadNow(ExchangeReadSettings(dialog, IdleWait::Skip));
  shared.readDone->Reset();
}

// Under the settings lock: the maintenance brackets around one command.
// True when the printer took the command (it may go quiet now).
bool SendMaintenanceCommand(VE930DaduvarErudEve& dialog, int32_t code) {
  UtilityShared& shared = dialog.shared();
  ExchangeHost& host = shared.host;
  const std::u16string& name = dialog.printer_name();
  if (!BeginMaintenanceCommand(host, name, nullptr, PortKind::Unknown)) {
    shared.recordValid = 0;
    return false;
  }
  const std::vector<uint8_t> command = printerport::BuildShortCommandBytes(code, 0);
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  if (!host.port.OpenPrinterPort(name, handle, kind)) {
    dialog.PostErrorBox(kTextConnectionLost);
    shared.recordValid = 0;
    EndMaintenanceCommand(host, name, nullptr, PortKind::Unknown);
    return false;
  }
  PortReply reply = PortReply::Allocate();
  const int32_t result = host.port.PortExchangeAndClose(handle, kind, command, reply, 0);
  bool taken = true;
  if (result == printerport::kPortFailed) {
    dialog.PostErrorBox(kTextConnectionLost);  // the record stays as it was
    taken = false;
  } else if (result > 0 && IsRefusal(reply.bytes())) {
    dialog.PostErrorBox(kTextRefused);
    shared.recordValid = 0;
    taken = false;
  }
  EndMaintenanceCommand(host, name, nullptr, PortKind::Unknown);
  return taken;
}

uint32_t RunMaintenanceCommand(VE930DaduvarErudEve& dialog, int32_t code) {
  UtilityShared& shared = dialog.shared();
  PrinterWriteScope writing(dialog);
  DisableMaintenanceControls(dialog);
  WaitWhileJobRuns(shared);
  bool taken = false;
  if (!shared.shuttingDown) {
    std::lock_guard lock(shared.host.settingsLock);
    taken = SendMaintenanceCommand(dialog, code);
  }
  writing.End();
  if (taken && !shared.shuttingDown) {
    if (RefreshDeviceInfo(shared.host, dialog.printer_name()) == 1) {
      ReadSettings(dialog, IdleWait::Wait);  // it enables the controls at its end
      return 0;
    }
    dialog.PostErrorBox(kTextPrinterGone);
    shared.recordValid = 0;
  }
  for (int id : kMaintenanceEndSet) SetEnabled(dialog, id, true);
  EnableRecordControls(dialog);
  SetEnabled(dialog, kFactoryEdsRadio, shared.serverMode != 0);
  return 0;
}

// The reader's end, from the exchange under the lock.
struct CharsRead {
  bool lost = false;   // the port did not open or was given up
  bool shown = false;  // the block holds the printer's characters
  CustomerChars block{};
};

CharsRead ExchangeCustomerChars(VE930DaduvarErudEve& dialog) {
  UtilityShared& shared = dialog.shared();
  ExchangeHost& host = shared.host;
  CharsRead read;
  std::lock_guard lock(host.settingsLock);
  const std::vector<uint8_t> command = printerport::BuildShortCommandBytes(
      printerport::kShortRead, printerport::kCustomerCharacters);
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  if (!host.port.OpenPrinterPort(dialog.printer_name(), handle, kind)) {
    shared.recordValid = 0;
    shared.customerChars.fill(0);
    read.lost = true;
    return read;
  }
  PortReply reply = PortReply::Allocate();
  const int32_t result = host.port.PortExchangeAndClose(handle, kind, command, reply, 0);
  const auto bytes = reply.bytes();
  if (result == printerport::kPortFailed) {
    host.unavailableGroups |= kCustomerCharsGroup;
    shared.customerChars.fill(0);
    read.lost = true;
  } else if (result > 0 && IsRefusal(bytes)) {
    shared.customerChars.fill(0);
  } else if (result > 0) {
    read.block = CustomerCharsOfReply(bytes);
    shared.customerChars = read.block;
    host.unavailableGroups &= ~kCustomerCharsGroup;
    read.shown = true;
  }
  return read;
}

// On the dialog's thread.
void ShowCustomerChars(VE930DaduvarErudEve& dialog, const CustomerChars& block) {
  if (dialog.shared().shuttingDown) return;
  ui::SetDlgItemTextW(dialog.GetSafeHwnd(), kCustomerCharsEdit, CustomerCharsText(block));
  ui::SendMessageW(dialog.GetDlgItem(kAlignmentCombo), ui::CB_SETCURSEL,
                   block[kCustomerCharsPlacement], 0);
  ui::SendMessageW(dialog.GetDlgItem(kShowCharsCombo), ui::CB_SETCURSEL,
                   block[kCustomerCharsDisplay], 0);
}

int SelectedEntry(VE930DaduvarErudEve& dialog, int id) {
  const auto selected = ui::SendMessageW(dialog.GetDlgItem(id), ui::CB_GETCURSEL, 0, 0);
  return selected < 0 ? 0 : static_cast<int>(selected);
}

void SetCharsEditing(VE930DaduvarErudEve& dialog, bool editing) {
  for (int id : kCharsEditingSet) SetEnabled(dialog, id, editing);
  SetReadOnly(dialog, kCustomerCharsEdit, !editing);
}

enum class CharsWrite { Written, NotOpened, Lost };

// Under the settings lock: the block, then the brackets around the commit
// in one write.
CharsWrite SendCustomerChars(VE930DaduvarErudEve& dialog, const CustomerChars& block) {
  UtilityShared& shared = dialog.shared();
  ExchangeHost& host = shared.host;
  std::lock_guard lock(host.settingsLock);
  const std::vector<uint8_t> command = printerport::BuildShortCommandBytes(
      printerport::kShortWrite, printerport::kCustomerCharacters, block.data(),
      static_cast<int32_t>(block.size()));
  std::vector<uint8_t> commit;
  for (int32_t code :
       {printerport::kShortInfoBlock1, printerport::kShortCommit, printerport::kShortInfoBlock2}) {
    const auto part = printerport::BuildShortCommandBytes(code, 0);
    commit.insert(commit.end(), part.begin(), part.end());
  }
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  if (!host.port.OpenPrinterPort(dialog.printer_name(), handle, kind)) {
    dialog.PostPlainBox(kTextConnectionLost);
    return CharsWrite::NotOpened;
  }
  int32_t written = 0;
  if (host.port.PortWrite(handle, kind, command, &written) < 0) {
    host.port.PortClose(handle, kind);
    dialog.PostPlainBox(kTextConnectionLost);
    return CharsWrite::Lost;
  }
  if (host.port.PortWriteAndClose(handle, kind, commit, &written) < 0) {
    dialog.PostPlainBox(kTextConnectionLost);
    host.port.PortClose(handle, kind);
    return CharsWrite::NotOpened;
  }
  shared.customerChars = block;
  return CharsWrite::Written;
}

}  // namespace

CustomerChars CustomerCharsBlock(int display, int placement, std::u16string_view text) {
  CustomerChars block{};
  block[kCustomerCharsDisplay] = static_cast<uint8_t>(std::max(display, 0));
  block[kCustomerCharsPlacement] = static_cast<uint8_t>(std::max(placement, 0));
  std::string bytes = text::ToUtf8(text);
  if (bytes.size() > kCustomerCharsMaxText) {
    // Cut before a character's continuation bytes, not inside it.
    size_t end = kCustomerCharsMaxText;
    while (end > 0 && (static_cast<uint8_t>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.resize(end);
  }
  std::copy(bytes.begin(), bytes.end(), block.begin() + kCustomerCharsText);
  return block;
}

CustomerChars CustomerCharsOfReply(std::span<const uint8_t> reply) {
  CustomerChars block{};
  if (reply.size() > kCustomerCharsReplyOffset) {
    const size_t count = std::min(block.size(), reply.size() - kCustomerCharsReplyOffset);
    std::copy_n(reply.begin() + kCustomerCharsReplyOffset, count, block.begin());
  }
  block.back() = 0;  // 25 characters and the zero byte at most
  return block;
}

std::u16string CustomerCharsText(const CustomerChars& block) {
  const auto* first = block.data() + kCustomerCharsText;
  const auto* last = std::find(first, first + kCustomerCharsMaxText, 0);
  return text::ToUtf16(std::string(first, last));
}

uint32_t ReadSettingsThread(VE930DaduvarErudEve& dialog) {
  ReadSettings(dialog, IdleWait::Wait);
  return 0;
}

uint32_t WriteSettingsThread(VE930DaduvarErudEve& dialog) {
  UtilityShared& shared = dialog.shared();
  PrinterWriteScope writing(dialog);
  DisableControls(dialog);
  // Marked before the dialog hears of it, so that the end of a print job
  // announced meanwhile leaves the write's hold to the write's own end.
  shared.workerJob = 1;
  ui::SendMessageW(dialog.GetSafeHwnd(), WM_JOB_RUNNING, 0, 0);
  WritePlan plan;
  dialog.RunOnDialogThread([&] { plan = PlanWrite(dialog); });
  if (plan.write) {
    int32_t result = kExchangeLost;
    {
      std::lock_guard lock(shared.host.settingsLock);
      TakeListRecord(shared.host.record, plan.record, plan.mask);
      result = ExchangeSettingsBlocks(shared.host, ExchangeDirection::Write, plan.mask,
                                      dialog.printer_name(), kWriteReplyPauseMs);
    }
    writing.End();
    if (result == kExchangeDone) {
      FinishWrite(dialog);
    } else {
      // Nothing is taken for written: a pending import stays pending with
      // its groups, and a commit that failed (-2) stays armed.
      if (plan.imported) shared.importGroups |= plan.mask;
      dialog.PostErrorBox(result == kExchangeRefused ? kTextRefused : kTextConnectionLost);
      if (result == kExchangeLost) shared.recordValid = 0;
    }
  }
  shared.workerJob = 0;
  ui::SendMessageW(dialog.GetSafeHwnd(), WM_JOB_IDLE, 0, 0);
  // On the dialog's thread, so that a job announced on the pipe cannot come
  // between the look at it and the switch.
  dialog.RunOnDialogThread([&] {
    EnableRecordControls(dialog);
    EnableControls(dialog);
  });
  return 0;
}

uint32_t RestorePrinterThread(VE930DaduvarErudEve& dialog) {
  return RunMaintenanceCommand(dialog, dialog.shared().serverMode
                                           ? printerport::kShortRestoreServer
                                           : printerport::kShortRestoreClient);
}

uint32_t ClearCleaningInfoThread(VE930DaduvarErudEve& dialog) {
  return RunMaintenanceCommand(dialog, printerport::kShortClearCleaning);
}

uint32_t ReadCustomerCharsThread(VE930DaduvarErudEve& dialog) {
  UtilityShared& shared = dialog.shared();
  shared.charsReaderRunning = 1;  // the controls are off: the dialog starts it so
  WaitWhileJobRuns(shared);
  if (!shared.shuttingDown) {
    const CharsRead read = ExchangeCustomerChars(dialog);
    // A lost printer releases the controls; the job flag is the pipe's.
    if (read.lost && !shared.shuttingDown) dialog.ReleaseControls();
    if (read.shown) dialog.RunOnDialogThread([&] { ShowCustomerChars(dialog, read.block); });
    if (!shared.reading) {
      EnableRecordControls(dialog);
      EnableControls(dialog);
    }
    dialog.PostTextTimer(kTextTimerEndMs);
  }
  shared.charsReaderEnded->Set();
  shared.charsReaderRunning = 0;
  return 0;
}

uint32_t WriteCustomerCharsThread(VE930DaduvarErudEve& dialog) {
  UtilityShared& shared = dialog.shared();
  PrinterWriteScope writing(dialog);
  CustomerChars block{};
  const bool taken = dialog.RunOnDialogThread([&] {
    block = CustomerCharsBlock(SelectedEntry(dialog, kShowCharsCombo),
                               SelectedEntry(dialog, kAlignmentCombo),
                               ui::GetDlgItemTextW(dialog.GetSafeHwnd(), kCustomerCharsEdit));
  });
  if (!taken) return 0;  // the window is gone
  DisableControls(dialog);
  dialog.RunOnDialogThread([&] { SetCharsEditing(dialog, false); });
  dialog.PostTextTimer(kTextTimerStartMs);
  WaitWhileJobRuns(shared);
  const CharsWrite result =
      shared.shuttingDown ? CharsWrite::NotOpened : SendCustomerChars(dialog, block);
  writing.End();
  if (result == CharsWrite::Written) {
    if (!shared.shuttingDown) RefreshDeviceInfo(shared.host, dialog.printer_name());
    dialog.RunOnDialogThread([&] { dialog.OnLeaveEditing(); });
  } else {
    // The job flag is the pipe's: a lost printer only releases the controls.
    if (result == CharsWrite::Lost && !shared.shuttingDown) dialog.ReleaseControls();
    dialog.RunOnDialogThread([&] { SetCharsEditing(dialog, true); });  // correct and retry
  }
  EnableRecordControls(dialog);
  EnableControls(dialog);
  dialog.PostTextTimer(kTextTimerEndMs);
  return 0;
}

}  // namespace qvk::utility
