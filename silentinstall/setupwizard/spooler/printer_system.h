#pragma once
// The installer's changes to the print system: cancelling a queue's jobs,
// deleting printers and drivers (restarting the spooler between tries), the
// monitor files in the system directory, a driver's INF path, and the start
// of the status monitor. Module files are named as on Windows
// ("QVK7100SM.exe") and checked, copied and deleted as the host files they
// stand for (process::ModuleFileOnHost).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/shared/helpers/status_pipe_words.h"
#include "platform/spool/printers.h"
#include "silentinstall/setupwizard/spooler/spooler_control.h"

namespace qvk::setup {

inline constexpr char16_t kStatusMonitorFile[] = u"QVK7100SM.exe";
inline constexpr char16_t kLanguageMonitorFile[] = u"QVK7100LM.dll";
inline constexpr char16_t kTcpPortMonitorFile[] = u"QVK7100TCPPortMon.dll";
inline constexpr char16_t kTcpPortMonitorUiFile[] = u"QVK7100TCPPortMonUI.dll";
inline constexpr char16_t kLanguageMonitorName[] = u"TL450 Card Driver Language Monitor";
// The status monitor's texts, which the install puts beside its program.
inline constexpr char16_t kStatusTextsFile[] = u"QVK7100StatusStr.ini";
// What the status monitor's pipe takes as the word to end.
inline constexpr std::u16string_view kStatusMonitorExitMessage = driver::kExitStatusWord;
// How long a running status monitor has to end before its program is
// deleted, looked at this often.
inline constexpr uint32_t kStatusMonitorExitWaitMs = 10'000;
inline constexpr uint32_t kStatusMonitorExitPollMs = 200;

// Tries of a driver deletion, with a spooler restart after each failed one.
inline constexpr int kDriverDeleteAttempts = 6;
// Tries of the language monitor's file deletion while the spooler is stopped.
inline constexpr int kMonitorFileDeleteAttempts = 10;
inline constexpr uint32_t kMonitorFileRetryPauseMs = 500;
// Rounds of job deletion before a queue's jobs are given up on.
inline constexpr int kCancelJobRounds = 30;
inline constexpr uint32_t kCancelJobPollMs = 1000;

// The INF path of a driver per environment: "Windows NT x86", "Windows x64",
// "Windows IA64".
using InfPathTable = std::array<std::u16string, 3>;

// Deletes every job of the queue and waits until none is left (bounded:
// kCancelJobRounds rounds, then false).
bool CancelAllJobs(spool::PrinterHandle printer);
// Cancels the printer's jobs, purges it, deletes a connection of that name
// (whatever comes of it) and the printer; true when the printer went.
bool DeletePrinterByName(std::u16string_view printer_name);
// Deletes the driver with its unused files, up to kDriverDeleteAttempts
// times; after each failure the spooler is stopped, the language monitor's
// files removed and the spooler started. An empty name is true.
bool ForceDeletePrinterDriver(SpoolerControl& spooler, std::u16string_view driver_name,
                              std::u16string_view environment);
// The same with a plain spooler restart after each failure.
bool DeletePrinterDriverWithRetries(SpoolerControl& spooler, std::u16string_view driver_name,
                                    std::u16string_view environment);
// Deletes the monitor `monitor_name`: ERROR_SUCCESS once the spooler no
// longer lists it (deleted now, or a monitor it does not know), otherwise the
// deletion's error (ERROR_PRINT_MONITOR_IN_USE, a stopped spooler's
// RPC_S_SERVER_UNAVAILABLE).
uint32_t DeleteListedMonitor(std::u16string_view monitor_name);
// Deletes the language monitor (after one spooler restart while it is in
// use), the status monitor's program (a running status monitor is told to
// end first) and its texts, and the language monitor's file (with the
// spooler stopped) once the spooler no longer lists the monitor; the outcome
// for the status monitor's program. `monitor_error`, when given, receives
// DeleteListedMonitor's answer for the language monitor.
bool RemoveLanguageMonitorFiles(SpoolerControl& spooler, uint32_t* monitor_error = nullptr);
// Deletes the TCP/IP port monitor's two files where they exist; the outcome
// of the last deletion tried (true when neither exists).
bool RemovePortMonitorFiles();
// The driver's "InfPath" (at most 260 characters); false for no name, no
// such driver or no such value.
bool ReadDriverInfPath(std::u16string_view driver_name, std::u16string_view environment,
                       std::u16string* inf_path);
// ReadDriverInfPath into the environment's slot of `table` (an environment
// outside the three changes nothing).
bool GetDriverInfPath(std::u16string_view driver_name, std::u16string_view environment,
                      InfPathTable* table);
// Starts "<system directory>\QVK7100SM.exe" in the system directory, in a
// console of its own; its handles are closed at once.
bool StartStatusMonitor();

}  // namespace qvk::setup
