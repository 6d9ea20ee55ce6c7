#include "utilitytool/maintenance/exchange/settings_exchange.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/printerport/packets/command_packet.h"
#include "common/printerport/packets/short_command.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"

namespace qvk::utility {
namespace {

using printerport::IsRefusal;
using printerport::kInvalidPortHandle;
using printerport::PortHandle;
using printerport::PortKind;
using printerport::PortReply;
using printerport::PrinterPort;

constexpr size_t kBlockReplyDataOffset = 22;
// Bytes 20 and 21 of a block reply: counted in its length, not used.
constexpr size_t kBlockReplyUnusedBytes = kBlockReplyDataOffset - printerport::kPacketHeaderSize;
constexpr size_t kCleaningLengthOffset = 3;
constexpr size_t kCleaningDataOffset = 5;
constexpr size_t kCodeEnd = printerport::kPacketCodeOffset + 4;

std::vector<uint8_t> ShortCommand(int32_t code) {
  return printerport::BuildShortCommandBytes(code, 0);
}

bool OpenPort(PrinterPort& port, std::u16string_view printer_name, PortHandle& handle,
              PortKind& kind) {
  return port.OpenPrinterPort(printer_name, handle, kind) != 0;
}

// The next group of mask in the order of a call: a block group, or nullopt
// with the cleaning group when only that is left.
struct NextGroup {
  const BlockGroup* block;  // nullptr: the cleaning group
  uint64_t bit;
};
std::optional<NextGroup> TakeNextGroup(uint64_t& mask) {
  for (const BlockGroup& group : kBlockGroups) {
    if (mask & group.bit) {
      mask &= ~group.bit;
      return NextGroup{&group, group.bit};
    }
  }
  if (mask & kCleaningGroup) {
    mask &= ~kCleaningGroup;
    return NextGroup{nullptr, kCleaningGroup};
  }
  mask = 0;  // bits that name no group are ignored
  return std::nullopt;
}

// A block reply of this request: the frame magic and the request's code.
bool IsBlockReplyTo(std::span<const uint8_t> reply, std::span<const uint8_t> request) {
  return reply.size() > kBlockReplyDataOffset &&
         std::equal(printerport::kPacketMagic.begin(), printerport::kPacketMagic.end(),
                    reply.begin()) &&
         std::equal(request.begin() + printerport::kPacketCodeOffset, request.begin() + kCodeEnd,
                    reply.begin() + printerport::kPacketCodeOffset);
}

// A reply that an earlier request of the call got too late, met while
// waiting for this one's: a framed reply of another code (or any framed
// reply to the cleaning read, which is no packet).
bool IsLateReply(std::span<const uint8_t> reply, std::span<const uint8_t> request) {
  const auto framed = [](std::span<const uint8_t> bytes) {
    return bytes.size() >= kCodeEnd && std::equal(printerport::kPacketMagic.begin(),
                                                  printerport::kPacketMagic.end(), bytes.begin());
  };
  return framed(reply) &&
         (!framed(request) ||
          !std::equal(request.begin() + printerport::kPacketCodeOffset, request.begin() + kCodeEnd,
                      reply.begin() + printerport::kPacketCodeOffset));
}

// Sends the request and reads its reply. Bytes a late reply left on the port
// are dropped first, and a late reply that comes during the wait is passed
// over, so that no group takes an earlier group's reply.
int32_t ExchangeOnce(PrinterPort& port, PortHandle& handle, PortKind kind,
                     std::span<const uint8_t> request, PortReply& reply, uint32_t reply_pause_ms) {
  // Each earlier group of a call leaves at most one reply.
  constexpr size_t kMaxLateReplies = kBlockGroups.size();
  port.PortDiscardPending(handle, kind);
  int32_t result = port.PortExchange(handle, kind, request, reply, reply_pause_ms);
  for (size_t late = 0; late < kMaxLateReplies && result > 0 && IsLateReply(reply.bytes(), request);
       ++late) {
    reply = PortReply::Allocate();
    result = port.PortRead(handle, kind, reply);
  }
  return result;
}

// Taken only when the data the frame states has arrived whole and fills the
// group: a cut reply would leave the group's old bytes beside new ones, and
// the next Write would put the old ones back on the printer.
bool TakeBlockReply(std::span<uint8_t> block, std::span<const uint8_t> reply,
                    std::span<const uint8_t> request) {
  if (!IsBlockReplyTo(reply, request)) return false;
  const size_t stated = sys::LoadLE32(reply.data() + printerport::kPacketLengthOffset);
  const size_t stated_data = stated - std::min(stated, kBlockReplyUnusedBytes);
  if (stated_data < block.size() || reply.size() - printerport::kPacketHeaderSize < stated) {
    return false;
  }
  const auto data = reply.subspan(kBlockReplyDataOffset);
  std::copy_n(data.begin(), std::min(data.size(), block.size()), block.begin());
  return true;
}

bool TakeCleaningReply(std::span<uint8_t> field, std::span<const uint8_t> reply) {
  if (reply.size() < kCleaningDataOffset) return false;
  const size_t stated = reply[kCleaningLengthOffset] | (reply[kCleaningLengthOffset + 1] << 8);
  const size_t count = std::min({stated, field.size(), reply.size() - kCleaningDataOffset});
  std::copy_n(reply.begin() + kCleaningDataOffset, count, field.begin());
  return true;
}

// The request of one group, or empty when the group is not sent.
std::vector<uint8_t> BuildRequest(ExchangeHost& host, const NextGroup& group,
                                  ExchangeDirection direction) {
  if (!group.block) {
    return direction == ExchangeDirection::Read ? ShortCommand(printerport::kShortReadCleaning)
                                                : std::vector<uint8_t>{};
  }
  if (direction == ExchangeDirection::Write && group.block->writable) {
    const auto code = printerport::MakeCommandCode(group.bit, printerport::kGroupWrite);
    const auto data = host.record.Block(group.bit);
    if (group.bit == kCommitGroup) host.commitArmed = 1;
    return printerport::BuildBlockPacket(code, data.data(), static_cast<uint32_t>(data.size()));
  }
  const auto code = printerport::MakeCommandCode(group.bit, printerport::kGroupRead);
  return printerport::BuildBlockPacket(code, nullptr, 0);
}

bool WriteMaintenanceBracket(ExchangeHost& host, std::u16string_view printer_name,
                             PortHandle* handle, PortKind kind, int32_t code) {
  const std::vector<uint8_t> command = ShortCommand(code);
  int32_t written = 0;
  bool ok = false;
  if (handle) {
    ok = host.port.PortWrite(*handle, kind, command, &written) >= 0;
  } else {
    PrinterPort own(host.port.settings());
    PortHandle own_handle = kInvalidPortHandle;
    PortKind own_kind = PortKind::Unknown;
    ok = OpenPort(own, printer_name, own_handle, own_kind) &&
         own.PortWriteAndClose(own_handle, own_kind, command, &written) >= 0;
    if (own_handle != kInvalidPortHandle) own.PortClose(own_handle, own_kind);
  }
  if (!ok && host.showError) host.showError(kTextConnectionLost);
  return ok;
}

// After a network device query that went unanswered while the printer's
// address answered the echo (ReadDeviceId's kPortFailed): whether the port
// finds the printer gone. It connects as every exchange does; a connection
// refused, or not completed within the port's own connect wait, while the
// address still answers the echo means that nothing serves the printer
// there (its program was killed or has failed). A printer that restarts
// either still takes the connection while its query is quiet, or answers
// nothing at all until it is back (as one that was switched off): neither
// is taken for gone.
bool PortFindsPrinterGone(PrinterPort& port, std::u16string_view printer_name) {
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  const bool connected =
      port.OpenPrinterPort(printer_name, handle, kind) != 0 && handle != kInvalidPortHandle;
  if (connected) port.PortClose(handle, kind);
  // Without a connection the kind is TCP/IP only when the echo was answered.
  return !connected && kind == PortKind::TcpIp;
}

}  // namespace

int32_t ExchangeSettingsBlocks(ExchangeHost& host, ExchangeDirection direction, uint64_t mask,
                               std::u16string_view printer_name, uint32_t reply_pause_ms) {
  PrinterPort& port = host.port;
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  if (!OpenPort(port, printer_name, handle, kind)) return kExchangeLost;

  int requested = 0;
  int answered = 0;
  while (auto group = TakeNextGroup(mask)) {
    const std::vector<uint8_t> request = BuildRequest(host, *group, direction);
    if (request.empty()) continue;
    ++requested;
    sys::Sleep(kGroupPauseMs);
    PortReply reply = PortReply::Allocate();
    const int32_t result = ExchangeOnce(port, handle, kind, request, reply, reply_pause_ms);
    if (result == printerport::kPortNotConnected) {
      host.unavailableGroups |= group->bit;
      port.PortClose(handle, kind);
      if (!OpenPort(port, printer_name, handle, kind)) return kExchangeLost;
      continue;
    }
    if (result == printerport::kPortFailed) {
      // Given up: this group and every later one keep their bytes, and
      // nothing, an armed commit included, goes on the closed port.
      host.unavailableGroups |= group->bit | mask;
      port.PortClose(handle, kind);
      return kExchangeLost;
    }
    const auto bytes = reply.bytes();
    if (result > 0 && IsRefusal(bytes)) {
      port.PortClose(handle, kind);
      return kExchangeRefused;
    }
    bool taken = result > 0;
    if (taken && direction == ExchangeDirection::Read) {
      const auto target = host.record.Block(group->bit);
      taken =
          group->block ? TakeBlockReply(target, bytes, request) : TakeCleaningReply(target, bytes);
    }
    if (taken) {
      ++answered;
    } else {
      host.unavailableGroups |= group->bit;
    }
  }

  if (requested > 0 && answered == 0) {
    port.PortClose(handle, kind);
    return kExchangeLost;
  }
  if (host.commitArmed) {
    BeginMaintenanceCommand(host, printer_name, &handle, kind);
    const std::vector<uint8_t> commit = ShortCommand(printerport::kShortCommit);
    int32_t written = 0;
    if (port.PortWrite(handle, kind, commit, &written) < 0) {
      host.unavailableGroups |= kCommitUnavailable;
      port.PortClose(handle, kind);
      return kExchangeCommitFailed;
    }
  }
  port.PortClose(handle, kind);
  return kExchangeDone;
}

bool BeginMaintenanceCommand(ExchangeHost& host, std::u16string_view printer_name,
                             PortHandle* handle, PortKind kind) {
  return WriteMaintenanceBracket(host, printer_name, handle, kind, printerport::kShortInfoBlock1);
}

bool EndMaintenanceCommand(ExchangeHost& host, std::u16string_view printer_name, PortHandle* handle,
                           PortKind kind) {
  return WriteMaintenanceBracket(host, printer_name, handle, kind, printerport::kShortInfoBlock2);
}

int32_t RefreshDeviceInfo(ExchangeHost& host, std::u16string_view printer_name) {
  PrinterPort port(host.port.settings());
  const auto ask = [&] {
    std::array<uint8_t, kDeviceInfoSize> info{};
    uint32_t length = 0;
    const int32_t result = port.ReadDeviceId(printer_name, info, &length);
    // A failed network query is -1: only a full block counts as an answer.
    return std::pair{result == 1 && length >= kDeviceInfoSize, result};
  };
  sys::Sleep(kRefreshFirstPauseMs);
  const auto [answered, first] = ask();
  if (answered) return 1;
  // The retries give a printer that restarts after the command its time.
  // One that the port finds gone is not waited for: the retries would only
  // hold back the caller's report of the lost printer by half a minute.
  const auto gone = [&](int32_t result) {
    return result == printerport::kPortFailed && PortFindsPrinterGone(port, printer_name);
  };
  const int32_t failed = first == 1 ? 0 : first;
  if (gone(first)) return failed;
  std::lock_guard lock(host.settingsLock);
  for (int retry = 0; retry < kRefreshRetries; ++retry) {
    const auto [now_answered, result] = ask();
    if (now_answered) return 1;
    if (gone(result)) return failed;
    sys::Sleep(kRefreshRetryPauseMs);
  }
  return failed;
}

}  // namespace qvk::utility
