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
#include "utilitytool/maintenance/items/value_list.h"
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
constexpr int32_t kTextMaintenanceRefused = 194;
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
PollEnd PollOnce(WorkerHost& host, StatusArea& area) {
  UtilityShared& shared = host.shared();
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
  if (request.empty() || !port.OpenPrinterPort(host.printer_name(), handle, kind)) {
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
    if (!shared.shuttingDown) host.ReleaseControls();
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

uint32_t StatusPollThread(WorkerHost& host) {
  UtilityShared& shared = host.shared();
  shared.pollerRunning = 1;
  while (!shared.shuttingDown) {
    bool disabled = false;
    if (WaitOnClock(*shared.statusRequest, kStatusPollWaitMs)) {
      shared.statusRequest->Reset();
      if (shared.shuttingDown) break;
      host.SwitchControls(ControlSwitch::Disable);
      host.PostTextTimer(kTextTimerStartMs);
      disabled = true;
    }
    if (shared.jobRunning) {
      shared.pollerHeldByJob = 1;
      shared.idle->Wait(ipc::INFINITE);
      shared.pollerHeldByJob = 0;
      continue;
    }
    StatusArea area{};
    if (PollOnce(host, area) == PollEnd::Stop || shared.shuttingDown) break;
    host.SetStatusTexts(StatusTextsOf(area.data(), host.language()));
    if (disabled && !shared.reading) {
      host.SwitchControls(ControlSwitch::FollowRecord);
      host.SwitchControls(ControlSwitch::Enable);
    }
    host.PostTextTimer(kTextTimerEndMs);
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
int32_t ExchangeReadSettings(WorkerHost& host, IdleWait idle_wait) {
  UtilityShared& shared = host.shared();
  host.SwitchControls(ControlSwitch::Disable);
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
    result =
        ExchangeSettingsBlocks(shared.host, ExchangeDirection::Read, mask, host.printer_name(), 0);
    // 1, or -2 from a commit that was still armed: the groups were read.
    shared.recordValid = result == kExchangeDone || result == kExchangeCommitFailed ? 1 : 0;
  }
  return result;
}

void ReadSettings(WorkerHost& host, IdleWait idle_wait) {
  host.PostReadFinished(ExchangeReadSettings(host, idle_wait));
}

// The written groups' blocks from the plan's record into the exchange's.
void TakePlanRecord(items::SettingsRecord& exchange, const items::SettingsRecord& planned,
                    uint64_t mask) {
  for (const BlockGroup& group : kBlockGroups) {
    if (!group.writable || !(mask & group.bit)) continue;
    const auto from = planned.Block(group.bit);
    std::copy(from.begin(), from.end(), exchange.Block(group.bit).begin());
  }
}

// After a successful write: a commit is waited for and the groups are read
// back (none of it once the dialog ends). The read-back's end goes to the
// dialog with the write's, so that no shared event tells of it: another
// read could set or reset one meanwhile.
void FinishWrite(WorkerHost& host, WriteOutcome& outcome) {
  UtilityShared& shared = host.shared();
  if (shared.host.commitArmed) {
    if (!shared.shuttingDown) RefreshDeviceInfo(shared.host, host.printer_name());
    shared.host.commitArmed = 0;
  }
  if (shared.shuttingDown) return;
  outcome.readResult = ExchangeReadSettings(host, IdleWait::Skip);
  outcome.readBack = true;
}

// Under the settings lock: the maintenance brackets around one command.
// True when the printer took the command (it may go quiet now).
bool SendMaintenanceCommand(WorkerHost& host, int32_t code) {
  UtilityShared& shared = host.shared();
  ExchangeHost& exchange = shared.host;
  const std::u16string& name = host.printer_name();
  if (!BeginMaintenanceCommand(exchange, name, nullptr, PortKind::Unknown)) {
    shared.recordValid = 0;
    return false;
  }
  const std::vector<uint8_t> command = printerport::BuildShortCommandBytes(code, 0);
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  if (!exchange.port.OpenPrinterPort(name, handle, kind)) {
    host.PostErrorBox(kTextConnectionLost);
    shared.recordValid = 0;
    EndMaintenanceCommand(exchange, name, nullptr, PortKind::Unknown);
    return false;
  }
  PortReply reply = PortReply::Allocate();
  const int32_t result = exchange.port.PortExchangeAndClose(handle, kind, command, reply, 0);
  bool taken = true;
  if (result == printerport::kPortFailed) {
    host.PostErrorBox(kTextConnectionLost);  // the record stays as it was
    taken = false;
  } else if (result > 0 && IsRefusal(reply.bytes())) {
    host.PostErrorBox(kTextMaintenanceRefused);
    shared.recordValid = 0;
    taken = false;
  }
  EndMaintenanceCommand(exchange, name, nullptr, PortKind::Unknown);
  return taken;
}

uint32_t RunMaintenanceCommand(WorkerHost& host, int32_t code) {
  UtilityShared& shared = host.shared();
  PrinterWriteScope writing(host);
  host.SwitchControls(ControlSwitch::DisableMaintenance);
  WaitWhileJobRuns(shared);
  bool taken = false;
  if (!shared.shuttingDown) {
    std::lock_guard lock(shared.host.settingsLock);
    taken = SendMaintenanceCommand(host, code);
  }
  writing.End();
  if (taken && !shared.shuttingDown) {
    if (RefreshDeviceInfo(shared.host, host.printer_name()) == 1) {
      ReadSettings(host, IdleWait::Wait);  // it enables the controls at its end
      return 0;
    }
    host.PostErrorBox(kTextPrinterGone);
    shared.recordValid = 0;
  }
  host.SwitchControls(ControlSwitch::EndMaintenance);
  return 0;
}

// The reader's end, from the exchange under the lock.
struct CharsRead {
  bool lost = false;   // the port did not open or was given up
  bool shown = false;  // the block holds the printer's characters
  CustomerChars block{};
};

CharsRead ExchangeCustomerChars(WorkerHost& host) {
  UtilityShared& shared = host.shared();
  ExchangeHost& exchange = shared.host;
  CharsRead read;
  std::lock_guard lock(exchange.settingsLock);
  const std::vector<uint8_t> command = printerport::BuildShortCommandBytes(
      printerport::kShortRead, printerport::kCustomerCharacters);
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  if (!exchange.port.OpenPrinterPort(host.printer_name(), handle, kind)) {
    shared.recordValid = 0;
    shared.customerChars.fill(0);
    read.lost = true;
    return read;
  }
  PortReply reply = PortReply::Allocate();
  const int32_t result = exchange.port.PortExchangeAndClose(handle, kind, command, reply, 0);
  const auto bytes = reply.bytes();
  if (result == printerport::kPortFailed) {
    exchange.unavailableGroups |= kCustomerCharsGroup;
    shared.customerChars.fill(0);
    read.lost = true;
  } else if (result > 0 && IsRefusal(bytes)) {
    shared.customerChars.fill(0);
  } else if (result > 0) {
    read.block = CustomerCharsOfReply(bytes);
    shared.customerChars = read.block;
    exchange.unavailableGroups &= ~kCustomerCharsGroup;
    read.shown = true;
  }
  return read;
}

enum class CharsWrite { Written, NotOpened, Lost };

// Under the settings lock: the block, then the brackets around the commit
// in one write.
CharsWrite SendCustomerChars(WorkerHost& host, const CustomerChars& block) {
  UtilityShared& shared = host.shared();
  ExchangeHost& exchange = shared.host;
  std::lock_guard lock(exchange.settingsLock);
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
  if (!exchange.port.OpenPrinterPort(host.printer_name(), handle, kind)) {
    host.PostPlainBox(kTextConnectionLost);
    return CharsWrite::NotOpened;
  }
  int32_t written = 0;
  if (exchange.port.PortWrite(handle, kind, command, &written) < 0) {
    exchange.port.PortClose(handle, kind);
    host.PostPlainBox(kTextConnectionLost);
    return CharsWrite::Lost;
  }
  if (exchange.port.PortWriteAndClose(handle, kind, commit, &written) < 0) {
    host.PostPlainBox(kTextConnectionLost);
    exchange.port.PortClose(handle, kind);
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

uint32_t ReadSettingsThread(WorkerHost& host) {
  ReadSettings(host, IdleWait::Wait);
  return 0;
}

uint32_t WriteSettingsThread(WorkerHost& host, const WritePlan& plan) {
  UtilityShared& shared = host.shared();
  PrinterWriteScope writing(host);
  host.SwitchControls(ControlSwitch::Disable);
  WriteOutcome outcome;
  outcome.imported = plan.imported;
  outcome.mask = plan.mask;
  {
    std::lock_guard lock(shared.host.settingsLock);
    TakePlanRecord(shared.host.record, plan.record, plan.mask);
    outcome.result = ExchangeSettingsBlocks(shared.host, ExchangeDirection::Write, plan.mask,
                                            host.printer_name(), kWriteReplyPauseMs);
  }
  writing.End();
  if (outcome.result == kExchangeDone) {
    FinishWrite(host, outcome);
  } else if (outcome.result == kExchangeLost) {
    shared.recordValid = 0;
  }
  host.PostWriteFinished(outcome);
  return 0;
}

uint32_t RestorePrinterThread(WorkerHost& host) {
  return RunMaintenanceCommand(host, host.shared().serverMode ? printerport::kShortRestoreServer
                                                              : printerport::kShortRestoreClient);
}

uint32_t ClearCleaningInfoThread(WorkerHost& host) {
  return RunMaintenanceCommand(host, printerport::kShortClearCleaning);
}

uint32_t ReadCustomerCharsThread(WorkerHost& host) {
  UtilityShared& shared = host.shared();
  shared.charsReaderRunning = 1;  // the controls are off: the dialog starts it so
  WaitWhileJobRuns(shared);
  if (!shared.shuttingDown) {
    const CharsRead read = ExchangeCustomerChars(host);
    // A lost printer releases the controls; the job flag is the pipe's.
    if (read.lost && !shared.shuttingDown) host.ReleaseControls();
    if (read.shown) host.ShowCustomerChars(read.block);
    if (!shared.reading) {
      host.SwitchControls(ControlSwitch::FollowRecord);
      host.SwitchControls(ControlSwitch::Enable);
    }
    host.PostTextTimer(kTextTimerEndMs);
  }
  shared.charsReaderEnded->Set();
  shared.charsReaderRunning = 0;
  return 0;
}

uint32_t WriteCustomerCharsThread(WorkerHost& host, const CustomerChars& block) {
  UtilityShared& shared = host.shared();
  PrinterWriteScope writing(host);
  host.SwitchControls(ControlSwitch::Disable);
  WaitWhileJobRuns(shared);
  const CharsWrite result =
      shared.shuttingDown ? CharsWrite::NotOpened : SendCustomerChars(host, block);
  writing.End();
  if (result == CharsWrite::Written) {
    if (!shared.shuttingDown) RefreshDeviceInfo(shared.host, host.printer_name());
    host.LeaveCharsEditing();
  } else {
    // The job flag is the pipe's: a lost printer only releases the controls.
    if (result == CharsWrite::Lost && !shared.shuttingDown) host.ReleaseControls();
    host.SwitchControls(ControlSwitch::CharsEditing);  // correct and retry
  }
  host.SwitchControls(ControlSwitch::FollowRecord);
  host.SwitchControls(ControlSwitch::Enable);
  host.PostTextTimer(kTextTimerEndMs);
  return 0;
}

}  // namespace qvk::utility
