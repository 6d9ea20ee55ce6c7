/*
 * Collects the installer's messages in memory, optionally echoing each to the console, and appends
 * them to a file at the end. WriteLog builds the text and passes it to AppendLine, where one mutex
 * guards both the stored lines and the echo. SaveLogFile reports its own progress through
 * WriteLog, so its messages join the same list it writes out. Configure must come before
 * SaveLogFile, since without a folder nothing is saved.
 */
#include "silentinstall/setupwizard/log/installer_log.h"

#include <cstdio>

#include "platform/files/files.h"
#include "platform/files/no_follow.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::setup {
namespace {

constexpr char kUnexpectedWarning[] = "1>Warning: Unexpected exception: %#x\n";
constexpr char kUnexpectedError[] = "2>Error: Unexpected exception: %#x\n";

// A text-mode file writes each line feed as CR LF.
std::vector<uint8_t> TextModeBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  // Leaves room for one line feed per 16 characters: 160 characters reserve 170 bytes. Text with
  // more line feeds still works, as the vector grows.
  bytes.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(static_cast<uint8_t>(c));
  }
  return bytes;
}

}  // namespace

std::string ToNarrow(std::u16string_view wide_text) { return text::ToUtf8(wide_text); }

std::u16string FormatTimestamp() {
  const sys::LocalTime now = sys::GetLocalTime();
  return text::FormatW(u"%04d/%02d/%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                       now.minute, now.second);
}

void InstallerLog::Configure(bool echo_to_console, std::u16string folder) {
  std::lock_guard lock(mutex_);
  echo_to_console_ = echo_to_console;
  folder_ = std::move(folder);
}

void InstallerLog::AppendLine(std::string line) {
  // Held over both echo and store, so the console shows lines in their stored order.
  std::lock_guard lock(mutex_);
  if (echo_to_console_) {
    // Written as plain bytes: a '%' in a printer or port name stays as it is.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  lines_.push_back(std::move(line));
}

void InstallerLog::WriteLog(std::u16string_view text, int level, uint32_t code) {
  AppendLine(std::to_string(level) + ">" + ToNarrow(text) + "\n");
  // Code 0 means no code. WriteLog(u"x", 2, 5) stores "2>x" and then "2>Error: Unexpected
  // exception: 0x5"; at level 0 a code is dropped.
  if (code == 0) return;
  if (level == kLogWarning) AppendLine(text::FormatA(kUnexpectedWarning, code));
  if (level == kLogError) AppendLine(text::FormatA(kUnexpectedError, code));
}

std::vector<std::string> InstallerLog::Lines() const {
  // Returns a copy, so callers can loop over it while other threads append.
  std::lock_guard lock(mutex_);
  return lines_;
}

std::u16string InstallerLog::LogFilePath() const { return folder_ + u"\\" + kLogFileName; }

bool InstallerLog::AppendToLogFile(std::u16string_view path, std::string_view text) {
  return files::AppendFileBytesNoFollow(path, TextModeBytes(text));
}

bool InstallerLog::SaveLogFile() {
  std::u16string folder;
  bool empty = false;
  {
    // Released before the first WriteLog below, which locks this same non-recursive mutex and
    // would otherwise deadlock.
    std::lock_guard lock(mutex_);
    folder = folder_;
    // Must be read before the start line is logged, after which the list is never empty.
    empty = lines_.empty();
  }
  if (folder.empty()) return true;
  if (empty) {
    WriteLog(u"Log: Start time: " + FormatTimestamp(), kLogInfo);
    WriteLog(u"Log: Save as - No log has been recorded", kLogWarning, kCodeNoLogRecorded);
    WriteLog(u"Log: Finish time: " + FormatTimestamp(), kLogInfo);
    return true;
  }
  WriteLog(u"Log: Start time: " + FormatTimestamp(), kLogInfo);
  const std::u16string path = LogFilePath();
  bool written = false;
  if (!files::DirectoryExists(folder) && !files::CreateDirectoryW(folder)) {
    WriteLog(u"Log: Save as - Directory not found: \"" + folder + u"\"", kLogError,
             sys::GetLastError());
  } else if (!AppendToLogFile(path, {})) {
    // A link or anything but a plain file under the log's name is refused.
    WriteLog(u"Log: Save as - Fail to open file: \"" + path + u"\"", kLogError,
             sys::GetLastError());
  } else {
    WriteLog(u"Log: Save as - Writing logs", kLogInfo);
    std::string all;
    for (const std::string& line : Lines()) all += line;
    written = AppendToLogFile(path, all);
    if (!written) {
      WriteLog(u"Log: Save as - Fail to write file: \"" + path + u"\"", kLogError,
               sys::GetLastError());
    }
  }
  WriteLog(u"Log: Finish time: " + FormatTimestamp(), kLogInfo);
  // The finish line came after the bulk write, so it is appended on its own.
  if (written) written = AppendToLogFile(path, Lines().back());
  return written;
}

}  // namespace qvk::setup
