/*
 * Checks the installer log in three places: the lines held in memory, the echo on standard output,
 * and the bytes that a save leaves in a file under the test's host root. Saving adds its own
 * start, result and finish lines to the same log, so tests read Lines() after SaveLogFile() to see
 * what happened as well as what was written. The saving tests share a fixed clock, which lets
 * timestamps be compared as exact text. Memory and console lines end in LF, file lines in CR LF.
 */
#include "silentinstall/setupwizard/log/installer_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "platform/files/paths.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::setup {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// 2021-05-06 07:08:09 on the test clock.
constexpr uint64_t kStampMs = 1'620'284'889'000;
// This is kStampMs read as UTC, so the comparisons hold only while the local time of the test has
// no offset from UTC.
constexpr char kStamp[] = "2021/05/06 07:08:09";

// One WriteLog call and the complete log it must leave, including the second line that a nonzero
// code adds to a warning or an error.
struct LogCase {
  const char16_t* text;
  int level;
  uint32_t code;
  Lines lines;
};

TEST(WriteLog, KeepsOneLineAndTheCodeLineOfWarningsAndErrors) {
  // Code 1003 appears in hex as 0x3eb. The info case drops its code 5, and the error case with
  // code 0 gets no second line. The last case keeps a bare percent sign and turns U+00E9 into the
  // two UTF-8 bytes C3 A9.
  const LogCase cases[] = {
      {u"x", kLogError, 1003, {"2>x\n", "2>Error: Unexpected exception: 0x3eb\n"}},
      {u"w",
       kLogWarning,
       kCodeNoLogRecorded,
       {"1>w\n", "1>Warning: Unexpected exception: 0x2bbf44\n"}},
      {u"i", kLogInfo, 5, {"0>i\n"}},
      {u"e", kLogError, 0, {"2>e\n"}},
      {u"Printer 100% \u00e9", kLogInfo, 0, {"0>Printer 100% \xc3\xa9\n"}},
  };
  for (const LogCase& c : cases) {
    // A new log for each case, because Lines() also returns what earlier calls added.
    InstallerLog log;
    log.WriteLog(c.text, c.level, c.code);
    EXPECT_EQ(log.Lines(), c.lines) << text::ToUtf8(c.text);
  }
}

TEST(WriteLog, EchoesLinesUnchangedToTheConsole) {
  InstallerLog log;
  log.Configure(true, u"");
  testing::internal::CaptureStdout();
  // The text holds conversion specifiers on purpose: if it were used as a format string, %s and %d
  // would read arguments that were not passed.
  log.WriteLog(u"Port %s%d", kLogError, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "2>Port %s%d\n2>Error: Unexpected exception: 0x2\n");
}

TEST(FormatTimestamp, IsTheLocalTimeInFixedFields) {
  sys::TestClock clock(kStampMs);
  EXPECT_EQ(text::ToUtf8(FormatTimestamp()), kStamp);
}

class SaveLogFileTest : public test::HostRootTest {
 protected:
  static constexpr char16_t kFolder[] = u"C:\\Logs";
  static constexpr char16_t kFile[] = u"C:\\Logs\\SetupLog.txt";

  void SetUp() override {
    HostRootTest::SetUp();
    // Saving makes just the last level of the folder, so C:\Logs can be created only when its
    // parent is already there.
    ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Windows"));  // the drive exists
  }

  // Gives nullopt for a file that cannot be read, so a missing log differs from an empty one and
  // equals no expected text.
  std::optional<std::string> FileText(std::u16string_view path = kFile) {
    const auto bytes = files::ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  // The lines of a log of one line whose save into `folder` fails.
  static Lines FailedSaveLines(std::u16string_view folder) {
    InstallerLog log;
    log.Configure(false, std::u16string(folder));
    log.WriteLog(u"x", kLogInfo);
    EXPECT_FALSE(log.SaveLogFile());
    return log.Lines();
  }
  // Builds a line as the file holds it: level 2 and "x" give "2>x" with CR LF, where Lines() has
  // LF alone.
  std::string Line(int level, std::string text) {
    return std::to_string(level) + ">" + text + "\r\n";
  }

  // A fixture member, so the time stands still for the whole test body unless a test advances it.
  sys::TestClock clock_{kStampMs};
};

TEST_F(SaveLogFileTest, WithoutAFolderWritesNothing) {
  InstallerLog log;
  log.WriteLog(u"x", kLogInfo);
  // Having no folder counts as success, and the save then adds no start or finish line either.
  EXPECT_TRUE(log.SaveLogFile());
  EXPECT_EQ(log.Lines(), Lines{"0>x\n"});
}

TEST_F(SaveLogFileTest, AnEmptyLogIsReportedAndWritesNoFile) {
  InstallerLog log;
  log.Configure(false, kFolder);
  EXPECT_TRUE(log.SaveLogFile());
  // The log counts as empty although the save's own start line comes first: only lines written
  // before the save matter. The result is still true, with the condition logged as a warning.
  EXPECT_EQ(log.Lines(), (Lines{"0>Log: Start time: " + std::string(kStamp) + "\n",
                                "1>Log: Save as - No log has been recorded\n",
                                "1>Warning: Unexpected exception: 0x2bbf44\n",
                                "0>Log: Finish time: " + std::string(kStamp) + "\n"}));
  EXPECT_FALSE(files::DirectoryExists(kFolder));
}

TEST_F(SaveLogFileTest, AFolderBelowAMissingOneIsNotMadeAndNoFileIsWritten) {
  const Lines lines = FailedSaveLines(u"C:\\Missing\\Logs");
  // The five lines are "x", the start time, the failure, its code line and the finish time. The
  // check is fatal because the indexes below would otherwise run past the end.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "2>Log: Save as - Directory not found: \"C:\\Missing\\Logs\"\n");
  EXPECT_EQ(lines[3], "2>Error: Unexpected exception: 0x3\n");  // ERROR_PATH_NOT_FOUND
  EXPECT_EQ(lines[4], "0>Log: Finish time: " + std::string(kStamp) + "\n");
  EXPECT_FALSE(files::DirectoryExists(u"C:\\Missing"));
}

TEST_F(SaveLogFileTest, AppendsTheLinesWithCrLfBetweenTheLogLines) {
  InstallerLog log;
  log.Configure(false, kFolder);
  log.WriteLog(u"x", kLogError, 1003);
  EXPECT_TRUE(log.SaveLogFile());
  // The save's own lines reach the file too, behind the lines logged before it, and the finish
  // time is the last of them.
  const std::string first = Line(2, "x") + Line(2, "Error: Unexpected exception: 0x3eb") +
                            Line(0, "Log: Start time: " + std::string(kStamp)) +
                            Line(0, "Log: Save as - Writing logs") +
                            Line(0, "Log: Finish time: " + std::string(kStamp));
  EXPECT_EQ(FileText(), first);

  clock_.Advance(1000);  // a second run appends behind the first
  InstallerLog second;
  second.Configure(false, kFolder);
  second.WriteLog(u"y", kLogInfo);
  second.SaveLogFile();
  const std::string later = "2021/05/06 07:08:10";
  // The second log adds only its own lines, with no separator between the runs, and the first
  // run's bytes stay as they were.
  EXPECT_EQ(FileText(), first + Line(0, "y") + Line(0, "Log: Start time: " + later) +
                            Line(0, "Log: Save as - Writing logs") +
                            Line(0, "Log: Finish time: " + later));
}

// Anyone who may write the log's folder may plant a name there: the log is
// appended to no file it does not own outright.
TEST_F(SaveLogFileTest, ALinkOrAnythingButAPlainFileInTheLogsPlaceIsRefused) {
  // These are host paths of the files that the log sees as C:\Logs and C:\Windows\hosts; `planted`
  // is the same file as kFile.
  const fs::path folder = root() / "drive_c" / "Logs";
  const fs::path outside = root() / "drive_c" / "Windows" / "hosts";
  const fs::path planted = folder / "SetupLog.txt";
  // A symbolic link, a second name of an existing file, and a FIFO. Opening a FIFO for writing
  // normally blocks until a reader comes, so a save that simply opened it would hang here.
  const std::function<void()> plants[] = {
      [&] { fs::create_symlink(outside, planted); },
      [&] { fs::create_hard_link(outside, planted); },
      [&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); },
  };
  for (const auto& plant : plants) {
    // Clears the plant of the previous round; creating the next one under the same name would fail
    // otherwise.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Must come before plant(), since a hard link needs an existing target. Rewriting it also
    // gives each round the same known content.
    std::ofstream(outside, std::ios::trunc) << "127.0.0.1 localhost\n";
    plant();
    const Lines lines = FailedSaveLines(kFolder);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "2>Log: Save as - Fail to open file: \"C:\\Logs\\SetupLog.txt\"\n");
    EXPECT_EQ(lines[3], "2>Error: Unexpected exception: 0x5\n");  // ERROR_ACCESS_DENIED
    EXPECT_EQ(FileText(u"C:\\Windows\\hosts"), "127.0.0.1 localhost\n");
  }
}

TEST_F(SaveLogFileTest, AFullDiskIsLoggedAsAFailedWriteAndNotReportedAsWritten) {
  InstallerLog log;
  log.Configure(false, kFolder);
  log.WriteLog(u"a line that does not fit", kLogInfo);
  // Room for 8 bytes, exactly the length of "0>a line", so the write stops in the middle of the
  // first line.
  files::SetDiskRoomForTesting(8);
  const bool saved = log.SaveLogFile();
  // Lifted before the checks, so that a fatal failure below cannot leave the limit in force for
  // later tests.
  files::SetDiskRoomForTesting(std::nullopt);
  EXPECT_FALSE(saved);
  const Lines lines = log.Lines();
  // "Writing logs" is logged before the write is tried, so it stays in memory ahead of the failure
  // and its code line: six lines, one more than when the file cannot be opened.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "0>Log: Save as - Writing logs\n");
  EXPECT_EQ(lines[3], "2>Log: Save as - Fail to write file: \"C:\\Logs\\SetupLog.txt\"\n");
  EXPECT_EQ(lines[4], "2>Error: Unexpected exception: 0x70\n");  // ERROR_DISK_FULL
  EXPECT_EQ(lines[5], "0>Log: Finish time: " + std::string(kStamp) + "\n");
  EXPECT_EQ(FileText(), "0>a line");  // what fitted
}

}  // namespace
}  // namespace qvk::setup
