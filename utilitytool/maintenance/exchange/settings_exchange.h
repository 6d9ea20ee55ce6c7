#pragma once
// The settings block exchange: reads groups of the printer's settings into
// the SettingsRecord or writes them from it, one request and one reply per
// group, and ends a call with the commit command once a write of the
// accessory group has armed it. Also the maintenance brackets and the wait
// for a printer that went quiet after a command.
//
// Everything here runs on worker threads with the settings lock held (the
// lock is re-entrant; RefreshDeviceInfo takes it itself). Nothing touches a
// window: errors go to ExchangeHost::showError, which the dialog posts to
// its own thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "common/printerport/packets/settings_groups.h"
#include "common/printerport/port/printer_port.h"
#include "utilitytool/maintenance/items/settings_record.h"

namespace qvk::utility {

// The group table and its constants (shared with the simulated printer).
using printerport::BlockGroup;
using printerport::FindBlockGroup;
using printerport::kBlockAreaSize;
using printerport::kBlockGroups;
using printerport::kCleaningGroup;
using printerport::kCleaningSize;
using printerport::kCommitGroup;

// Set in the unavailable-groups mask when the commit could not be written.
inline constexpr uint64_t kCommitUnavailable = 0x800000;
// Every group bit, the cleaning information included.
inline constexpr uint64_t kAllGroups = 0x400FFFFD;

inline constexpr uint32_t kGroupPauseMs = 200;
inline constexpr uint32_t kRefreshFirstPauseMs = 5000;
inline constexpr uint32_t kRefreshRetryPauseMs = 2000;
inline constexpr int kRefreshRetries = 11;
inline constexpr size_t kDeviceInfoSize = 40;

// Results of ExchangeSettingsBlocks.
inline constexpr int32_t kExchangeDone = 1;
inline constexpr int32_t kExchangeRefused = 0;  // the printer answered 'E'
inline constexpr int32_t kExchangeLost = -1;    // the port did not open or was given up
inline constexpr int32_t kExchangeCommitFailed = -2;

// "The connection is interrupted. ..."
inline constexpr int32_t kTextConnectionLost = 89;
// The box of an exchange the printer refused.
inline constexpr int32_t kTextRefused = 194;

enum class ExchangeDirection : int32_t { Read = 0, Write = 1 };

// What the exchange shares with the main dialog, which owns it.
struct ExchangeHost {
  explicit ExchangeHost(
      printerport::PortSettings settings = printerport::PortSettings::MaintenanceUtility())
      : port(settings) {}
  printerport::PrinterPort port;
  items::SettingsRecord record;
  std::atomic<uint32_t> commitArmed{0};
  // Groups that the last exchanges could not read or write.
  std::atomic<uint64_t> unavailableGroups{0};
  std::recursive_mutex settingsLock;
  // Shows a text of the utility's table in an error box on the dialog.
  std::function<void(int32_t text_id)> showError;
};

// Exchanges the groups of mask in table order, each after kGroupPauseMs;
// reply_pause_ms is the port's wait between request and reply. A block
// reply is taken only when it starts with the frame magic, repeats the
// request's code and brings the whole of the data its length states, at
// least the group's size; a group that got none keeps its bytes and is
// marked unavailable. Results: kExchangeDone; kExchangeRefused at the first 'E'
// (nothing more sent); kExchangeLost when the port does not open, is given
// up, or no group of a non-empty mask was answered (no commit goes out
// then and an armed commit stays armed); kExchangeCommitFailed.
int32_t ExchangeSettingsBlocks(ExchangeHost& host, ExchangeDirection direction, uint64_t mask,
                               std::u16string_view printer_name, uint32_t reply_pause_ms);

// The maintenance brackets 1D 1A 1B 1C 1D "MODE" 01 / 02. With an open
// port (handle and kind) they write on it; with handle nullptr they open
// and close a port of their own. False (text 89 shown) when the open or
// the write fails.
bool BeginMaintenanceCommand(ExchangeHost& host, std::u16string_view printer_name,
                             printerport::PortHandle* handle, printerport::PortKind kind);
bool EndMaintenanceCommand(ExchangeHost& host, std::u16string_view printer_name,
                           printerport::PortHandle* handle, printerport::PortKind kind);

// Waits until the printer answers a device information request again: 1
// once it gave at least kDeviceInfoSize bytes, else the first request's
// result (0 when that gave too few bytes). After kRefreshFirstPauseMs it
// asks up to 1 + kRefreshRetries times, kRefreshRetryPauseMs apart; it
// stops at the first unanswered network query after which the printer's
// address answers the echo but refuses the connection or leaves it
// unanswered for the port's connect wait.
int32_t RefreshDeviceInfo(ExchangeHost& host, std::u16string_view printer_name);

}  // namespace qvk::utility
