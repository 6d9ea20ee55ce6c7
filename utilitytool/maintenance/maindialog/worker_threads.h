#pragma once
// The utility's worker threads and the control switches around them. Each
// thread function takes the dialog and returns 0; the dialog starts them
// (main_dialog.h) and does not wait for them, but for the status poller and
// the customer-characters reader at its shutdown.
//
// Rules they keep: a thread that finds the job-running flag set waits on
// the idle event before it takes the settings lock; it holds the lock for
// every exchange with the printer and never touches a window, shows a box
// or sends to the dialog while it holds it (what the dialog must show is
// posted to the dialog's thread); it disables the controls when it starts
// and enables them when it ends.
#include <cstdint>

namespace qvk::utility {

class VE930DaduvarErudEve;

// The poll's rhythm: a cycle without a status request waits this long.
inline constexpr uint32_t kStatusPollWaitMs = 3000;
// The pause after the printer answered 'E' to the status request.
inline constexpr uint32_t kStatusRefusedPauseMs = 1000;
// The error code shown after such a refusal.
inline constexpr uint32_t kStatusRefusedCode = 0x03005700;
// The error code under which the warning code is shown instead.
inline constexpr uint32_t kErrorShowsWarning = 0x45000000;

// Disables 1005, 1004, 1000, 1002, 1014, 1016, 1017, 1018, 3, 4, 5, 1034,
// 1044 and 1045.
void DisableControls(VE930DaduvarErudEve& dialog);
// Enables 1005, 1000, 1002, 1014, 1016, 1017, 3, 2, 1034 and 4, and 1018
// only in server mode (disables it otherwise).
void EnableControls(VE930DaduvarErudEve& dialog);
// 1004 and 5 follow the record-valid flag.
void EnableRecordControls(VE930DaduvarErudEve& dialog);

// Polls the printer's status (1C 01 02 00) when the status-request event is
// set or after kStatusPollWaitMs, until shutdown; the texts of 1025, 1027,
// 1029 and 1030 follow each reply.
uint32_t StatusPollThread(VE930DaduvarErudEve& dialog);
// Reads all groups on the first read and after a failed one, else the
// current node's, and has the list refilled.
uint32_t ReadSettingsThread(VE930DaduvarErudEve& dialog);
// The customer-characters reader. Here it only ends: it sets its ended
// event and clears its running flag.
uint32_t ReadCustomerCharsThread(VE930DaduvarErudEve& dialog);

// The status texts of one status area (32 bytes), in the language.
struct StatusTexts;
StatusTexts StatusTextsOf(const uint8_t* area, uint32_t language);

}  // namespace qvk::utility
