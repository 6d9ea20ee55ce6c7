#pragma once
// The utility's worker threads. Each thread function takes the dialog as
// its WorkerHost (worker_host.h) and returns 0; the dialog starts them
// (main_dialog.h) and does not wait for them, but for the status poller and
// the customer-characters reader at its shutdown.
//
// Rules they keep: a thread that finds the job-running flag set waits on
// the idle event before it takes the settings lock (the dialog's end sets
// it, so no wait outlives the dialog); it holds the lock for every exchange
// with the printer and never touches a window, shows a box or sends to the
// dialog while it holds it (what the dialog must show is posted to the
// dialog's thread, or sent there once the lock is released); it has the
// controls disabled when it starts and enabled when it ends.
//
// At the dialog's end a write, a restore or a customer-characters write
// that has begun goes on to its last byte (the dialog waits for it); what
// only waits for the printer or shows a result afterwards is skipped.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "utilitytool/maintenance/items/settings_record.h"
#include "utilitytool/maintenance/maindialog/worker_host.h"

namespace qvk::utility {

// The poll's rhythm: a cycle without a status request waits this long.
inline constexpr uint32_t kStatusPollWaitMs = 3000;
// The pause after the printer answered 'E' to the status request.
inline constexpr uint32_t kStatusRefusedPauseMs = 1000;
// The error code shown after such a refusal.
inline constexpr uint32_t kStatusRefusedCode = 0x03005700;
// The error code under which the warning code is shown instead.
inline constexpr uint32_t kErrorShowsWarning = 0x45000000;
// The port's wait between a settings write and its reply.
inline constexpr uint32_t kWriteReplyPauseMs = 500;

// Texts of the threads' boxes.
inline constexpr int32_t kTextFactoryEdsWarning = 687;  // "Current EDS Type is ..."
inline constexpr int32_t kTextPrinterGone = 688;        // "The printer's interface config ..."

// Polls the printer's status (1C 01 02 00) when the status-request event is
// set or after kStatusPollWaitMs, until shutdown; the texts of 1025, 1027,
// 1029 and 1030 follow each reply.
uint32_t StatusPollThread(WorkerHost& host);
// Reads all groups on the first read and after a failed one, else the
// current node's, and has the list refilled.
uint32_t ReadSettingsThread(WorkerHost& host);
// What a Write sends, planned by the dialog on its thread before the
// thread starts: its groups (the current node's, or those of a pending
// import) and the record as the list shows it (the item handlers took the
// edited texts into it; an import has put its values there).
struct WritePlan {
  bool write = false;     // false: nothing is written (a refused value, a Cancel)
  bool imported = false;  // the groups are those of the pending import
  uint64_t mask = 0;
  items::SettingsRecord record;
};
// Writes the plan's groups with kWriteReplyPauseMs, waits for the printer
// after a commit and reads back; then posts one WriteOutcome. The plan's
// record is taken into the exchange's before the write. A failed commit
// leaves the commit armed.
uint32_t WriteSettingsThread(WorkerHost& host, const WritePlan& plan);
// Restores the printer's settings of the current mode (1D 02 45 in server
// mode, 1D 02 40 in client mode), or clears its cleaning information
// (1D 02 52), between the maintenance brackets; then waits for the printer
// (text 688 when it does not come back) and reads back.
uint32_t RestorePrinterThread(WorkerHost& host);
uint32_t ClearCleaningInfoThread(WorkerHost& host);
// Reads the customer characters (1D 52 74) into the record's block and
// shows them in 1038, 1041 and 1043. The dialog disables the controls and
// starts timer 1 as it starts the thread, so that no later switch of the
// controls comes before the reader's.
uint32_t ReadCustomerCharsThread(WorkerHost& host);
// Writes the block (taken by the dialog from 1038, 1041 and 1043 before the
// thread starts; 1D 57 74 1C 00 and 28 bytes), then maintenance-begin,
// commit and maintenance-end in one write.
uint32_t WriteCustomerCharsThread(WorkerHost& host, const CustomerChars& block);

// The customer characters as the controls show them: byte 0 the entry of
// 1043, byte 1 that of 1041 (0 for none), then at most 25 bytes of the
// text and a zero byte; and the text a block holds (at most 25 bytes).
CustomerChars CustomerCharsBlock(int display, int placement, std::u16string_view text);
std::u16string CustomerCharsText(const CustomerChars& block);
// The block of the printer's reply to 1D 52 74 (1D 52 74, the length, the
// 28 bytes): reply bytes 5 to 32, zeros where the reply is shorter, and
// its last byte 0.
CustomerChars CustomerCharsOfReply(std::span<const uint8_t> reply);

// The status texts of one status area (32 bytes), in the language.
StatusTexts StatusTextsOf(const uint8_t* area, uint32_t language);

}  // namespace qvk::utility
