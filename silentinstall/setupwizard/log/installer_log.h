#pragma once
// The installer's log: lines "LEVEL>TEXT\n" kept in memory during a run,
// optionally echoed to the console, and appended to "SetupLog.txt" in the
// "/DIR=" folder when the run ends (SaveLogFile). Levels 1 and 2 with a code
// add a second line naming the code. Lines are narrow text in the ANSI code
// page (UTF-8 here); on disk each ends in CR LF, as a text-mode file writes
// them.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::setup {

inline constexpr int kLogInfo = 0;
inline constexpr int kLogWarning = 1;
inline constexpr int kLogError = 2;

// The installer's own codes, beside Windows error numbers.
inline constexpr uint32_t kCodeNoUsbPortName = 0x2BBF39;
inline constexpr uint32_t kCodeNoUsbQueue = 0x2BBF3B;
inline constexpr uint32_t kCodeDriverMissingAfterInstall = 0x2BBF3C;
inline constexpr uint32_t kCodeNoNewPrinterAfterInstall = 0x2BBF3D;
inline constexpr uint32_t kCodeRemovalStepFailed = 0x2BBF3E;  // reserved for the removal's steps
inline constexpr uint32_t kCodeDriverNotRemoved = 0x2BBF3F;
inline constexpr uint32_t kCodeInstallerFolderNotFound = 0x2BBF40;
inline constexpr uint32_t kCodeLateRemovalStepFailed = 0x2BBF42;  // reserved as well
inline constexpr uint32_t kCodeNoLogRecorded = 0x2BBF44;

inline constexpr char16_t kLogFileName[] = u"SetupLog.txt";

// Wide text in the ANSI code page (UTF-8 here), without a terminator.
std::string ToNarrow(std::u16string_view wide_text);
// The local time as "YYYY/MM/DD hh:mm:ss".
std::u16string FormatTimestamp();

class InstallerLog {
 public:
  // With `echo_to_console` every line also goes to standard output;
  // `folder` is the "/DIR=" folder (Windows form), empty for no file.
  void Configure(bool echo_to_console, std::u16string folder);

  // Appends "LEVEL>TEXT\n"; a non-zero code at level 1 or 2 adds
  // "1>Warning: Unexpected exception: 0x..\n" or "2>Error: ...".
  void WriteLog(std::u16string_view text, int level, uint32_t code = 0);
  // Appends the lines to "<folder>\SetupLog.txt" (creating the folder, one
  // level), framed by "Log:" lines; nothing without a folder; an empty log
  // writes no file. Once per run, at its end. Never through a link, nor into
  // anything but a plain file. False (the reason logged at level 2) when the
  // folder asked for holds no whole log afterwards: it cannot be made, the
  // file cannot be opened or a write fails (a full disk).
  bool SaveLogFile();

  std::vector<std::string> Lines() const;

 private:
  void AppendLine(std::string line);
  std::u16string LogFilePath() const;
  static bool AppendToLogFile(std::u16string_view path, std::string_view text);

  mutable std::mutex mutex_;  // the lines and their echo, written from any thread
  std::vector<std::string> lines_;
  bool echo_to_console_ = false;
  std::u16string folder_;
};

}  // namespace qvk::setup
