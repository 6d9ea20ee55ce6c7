#pragma once
// The utility's worker threads and the control switches around them. Each
// thread function takes the dialog and returns 0; the dialog starts them
// (main_dialog.h) and does not wait for them, but for the status poller and
// the customer-characters reader at its shutdown.
//
// Rules they keep: a thread that finds the job-running flag set waits on
// the idle event before it takes the settings lock (the dialog's end sets
// it, so no wait outlives the dialog); it holds the lock for every exchange
// with the printer and never touches a window, shows a box or sends to the
// dialog while it holds it (what the dialog must show is posted to the
// dialog's thread, or run there once the lock is released); it disables
// the controls when it starts and enables them when it ends.
//
// At the dialog's end a write, a restore or a customer-characters write
// that has begun goes on to its last byte (the dialog waits for it); what
// only waits for the printer or shows a result afterwards is skipped.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "utilitytool/maintenance/maindialog/main_dialog.h"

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

// Disables 1005, 1004, 1000, 1002, 1014, 1016, 1017, 1018, 3, 4, 5, 1034,
// 1044 and 1045.
void DisableControls(VE930DaduvarErudEve& dialog);
// Off for a restore or the clearing of the cleaning information (kMaintenanceSet).
void DisableMaintenanceControls(VE930DaduvarErudEve& dialog);
// Enables 1005, 1000, 1002, 1014, 1016, 1017, 3, 2, 1034 and 4, and 1018
// only in server mode (disables it otherwise).
void EnableControls(VE930DaduvarErudEve& dialog);
// 1004 and 5 follow the record-valid flag.
void EnableRecordControls(VE930DaduvarErudEve& dialog);
// While a print job announced on the pipe runs, the controls that
// WM_JOB_RUNNING disabled stay disabled whichever thread ends its work:
// only the pipe's end of the job gives them back. The switches above keep
// to it.
bool HeldByPipeJob(const UtilityShared& shared, int id);

// Polls the printer's status (1C 01 02 00) when the status-request event is
// set or after kStatusPollWaitMs, until shutdown; the texts of 1025, 1027,
// 1029 and 1030 follow each reply.
uint32_t StatusPollThread(VE930DaduvarErudEve& dialog);
// Reads all groups on the first read and after a failed one, else the
// current node's, and has the list refilled.
uint32_t ReadSettingsThread(VE930DaduvarErudEve& dialog);
// Writes the current node's groups, or those of a pending import, with
// kWriteReplyPauseMs, waits for the printer after a commit and reads back.
// The list's texts (or the imported values) are what is written: the
// list's record is taken into the exchange's before the write. A failed
// commit shows text 89 and keeps the import pending and the commit armed.
uint32_t WriteSettingsThread(VE930DaduvarErudEve& dialog);
// Restores the printer's settings of the current mode (1D 02 45 in server
// mode, 1D 02 40 in client mode), or clears its cleaning information
// (1D 02 52), between the maintenance brackets; then waits for the printer
// (text 688 when it does not come back) and reads back.
uint32_t RestorePrinterThread(VE930DaduvarErudEve& dialog);
uint32_t ClearCleaningInfoThread(VE930DaduvarErudEve& dialog);
// Reads the customer characters (1D 52 74) into the record's block and
// shows them in 1038, 1041 and 1043. The dialog disables the controls and
// starts timer 1 as it starts the thread, so that no later switch of the
// controls comes before the reader's.
uint32_t ReadCustomerCharsThread(VE930DaduvarErudEve& dialog);
// Writes the block of 1038, 1041 and 1043 (1D 57 74 1C 00 and 28 bytes),
// then maintenance-begin, commit and maintenance-end in one write.
uint32_t WriteCustomerCharsThread(VE930DaduvarErudEve& dialog);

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
