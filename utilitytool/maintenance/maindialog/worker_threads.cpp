#include "utilitytool/maintenance/maindialog/worker_threads.h"

#include <algorithm>
#include <array>

#include "common/printerport/packets/command_packet.h"
#include "common/printerport/packets/short_command.h"
#include "platform/ipc/wait.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "utilitytool/maintenance/maindialog/main_dialog.h"
#include "utilitytool/maintenance/texts/utility_strings.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

namespace qvk::utility {
namespace {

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
  ui::EnableWindow(dialog.GetDlgItem(id), enabled);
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
    if (!shared.shuttingDown) ui::SendMessageW(dialog.GetSafeHwnd(), WM_JOB_IDLE, 0, 0);
  } else if (result > 0 && bytes.size() == 1 && bytes[0] == printerport::kShortCommandRefused) {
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

void DisableControls(VE930DaduvarErudEve& dialog) {
  for (int id : kDisableSet) SetEnabled(dialog, id, false);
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
      shared.idle->Wait(ipc::INFINITE);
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
  }
  shared.pollerEnded->Set();
  shared.pollerRunning = 0;
  return 0;
}

uint32_t ReadSettingsThread(VE930DaduvarErudEve& dialog) {
  UtilityShared& shared = dialog.shared();
  DisableControls(dialog);
  shared.reading = 1;
  if (shared.jobRunning) shared.idle->Wait(ipc::INFINITE);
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
  // The list, the boxes and the controls follow on the dialog's thread.
  dialog.PostReadFinished(result);
  return 0;
}

uint32_t ReadCustomerCharsThread(VE930DaduvarErudEve& dialog) {
  UtilityShared& shared = dialog.shared();
  shared.charsReaderRunning = 1;
  shared.charsReaderEnded->Set();
  shared.charsReaderRunning = 0;
  return 0;
}

}  // namespace qvk::utility
