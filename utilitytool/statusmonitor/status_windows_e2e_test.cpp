// The running QVK7100SM serves real windows: status words through the pipe
// open and close them, and uiview (its own process) reads them back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/shared/helpers/status_client.h"
#include "platform/gdi/image_io.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/spawn.h"
#include "platform/registry/registry.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "utilitytool/statusmonitor/status_printers_fixture.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

using test::kProcessWaitMs;
constexpr auto kPoll = std::chrono::milliseconds(20);

class StatusWindowsEndToEnd : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    AddPrinter(u"P1", kLangChinese);
    AddPrinter(u"P2", kLangEnglish);
    // The windows list the printers' queued jobs; a status for a job the
    // spooler does not hold is not shown.
    job1_ = JobId(u"P1");
    job2_ = JobId(u"P2");
    monitor_ = process::SpawnedProcess::Start(test::BinDir() / "QVK7100SM", {});
    ASSERT_TRUE(monitor_);
    ASSERT_TRUE(WaitFor([] { return ipc::WaitNamedPipe(driver::kStatusPipeName, 1000); }));
  }
  void TearDown() override {
    if (monitor_ && !monitor_->Wait(0)) {
      driver::SendStatusMonitorMessage(u"ExitStatus", false);
      monitor_->Wait(kProcessWaitMs);
    }
    HostRootTest::TearDown();
  }

  static void AddPrinter(std::u16string_view name, uint32_t language) {
    qvk::test::AddPrinterWithLanguage(name, language);
  }
  static std::u16string JobId(std::u16string_view printer) {
    const uint32_t job = qvk::test::SubmitQueuedJob(printer);
    EXPECT_NE(job, 0u);
    const std::string digits = std::to_string(job);
    return std::u16string(digits.begin(), digits.end());
  }

  // Tests `done` until it holds (bounded).
  template <typename Done>
  static bool WaitFor(Done done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessWaitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kPoll);
    }
    return true;
  }

  static test::ChildResult UiView(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"uiview"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunChild(argv, test::kRoadChildTimeout);
  }

  // Until `uiview dump TITLE` shows `text` (bounded).
  static bool DumpShows(const std::string& title, const std::string& text) {
    return WaitFor([&] {
      const auto dump = UiView({"dump", title});
      return dump.exitCode == 0 && dump.output.find(text) != std::string::npos;
    });
  }

  // Snapshots go under the test's own host root, which goes with the test.
  std::filesystem::path SnapshotFolder() const {
    const auto folder = root() / "snapshots";
    std::filesystem::create_directories(folder);
    return folder;
  }

  // `uiview snap` paints the window into the snapshot folder: a PNG of the
  // window's size with its frame.
  void ExpectSnapshot(const std::string& title, const std::string& file_name) const {
    const auto png = SnapshotFolder() / file_name;
    std::filesystem::remove(png);
    ASSERT_EQ(UiView({"snap", title, "--out", png.string()}).exitCode, 0);
    std::string error;
    const auto image = gdi::ReadImageFile(png, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 698u + 6u);
    EXPECT_EQ(image->height, 238u + 28u);
  }

  std::optional<process::SpawnedProcess> monitor_;
  std::u16string job1_, job2_;
};

TEST_F(StatusWindowsEndToEnd, AStatusWordOpensTheWindowWithItsTextsAndTheEndStatusClosesIt) {
  ASSERT_TRUE(driver::SendStatusMonitorMessage(u"ShowSM/P1/", true));
  // The window opens with this record and applies it 200 ms later; a change
  // sent before then would be overtaken by it, so the test waits to see it.
  driver::SendStatusMonitorMessage(
      u"SetPtrInfo/P1/" + job1_ + u"/SN9/42/0x00450001/0x4D000100/0/0/", false);
  ASSERT_TRUE(WaitFor([] {
    return UiView({"list"}).output.find("P1 Status Monitor\t#32770\t") != std::string::npos;
  }));
  // The printer's language is Chinese: labels and the status text of the
  // connection failure from the installed status texts.
  ASSERT_TRUE(DumpShows("P1 Status Monitor",
                        "1002\tEDIT\tenabled\tvisible\t错误状态:"
                        "\\r\\n\\t打印机连接失败，检查连接线缆，重启打印机后重试。"));
  const std::string dump = UiView({"dump", "P1 Status Monitor"}).output;
  EXPECT_NE(dump.find("1008\tSTATIC\tenabled\tvisible\t打印机设备序列号：\n"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("1000\tEDIT\tenabled\tvisible\tSN9\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("1006\tEDIT\tenabled\tvisible\t42\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("1003\tBUTTON\tenabled\tvisible\t取消任务\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  columns: | 文档名 | 打印状态 | 发行者 | 页数 | 发行时间\n"),
            std::string::npos)
      << dump;

  ExpectSnapshot("P1 Status Monitor", "status_error.png");

  // The window may no longer be shown on request; the end status closes it.
  ASSERT_TRUE(driver::SendStatusMonitorMessage(u"UnshowSM/P1/", true));
  driver::SendStatusMonitorMessage(u"UpdateStatus/P1/" + job1_ + u"/0x45000000/0x4D000100/0/0/",
                                   false);
  EXPECT_TRUE(WaitFor([] { return UiView({"dump", "P1 Status Monitor"}).exitCode == 1; }));
}

TEST_F(StatusWindowsEndToEnd, TwoPrintersGiveTwoWindowsAndAWarningShowsItsTexts) {
  ASSERT_TRUE(driver::SendStatusMonitorMessage(u"ShowSM/P1/", true));
  ASSERT_TRUE(driver::SendStatusMonitorMessage(u"ShowSM/P2/", true));
  driver::SendStatusMonitorMessage(u"UpdateStatus/P1/" + job1_ + u"/0x4500A008/0/0/0/", false);
  driver::SendStatusMonitorMessage(u"UpdateStatus/P2/" + job2_ + u"/0x45000000/0x4D000100/0x401/0/",
                                   false);
  ASSERT_TRUE(DumpShows("P2 Status Monitor", "Warning Status:\\r\\n\\t0x0001|0x0400"));
  ASSERT_TRUE(
      DumpShows("P1 Status Monitor", "错误状态:\\r\\n\\tNo ribbon detected, please load ribbon"));
  const std::string list = UiView({"list"}).output;
  EXPECT_NE(list.find("P1 Status Monitor\t"), std::string::npos);
  EXPECT_NE(list.find("P2 Status Monitor\t"), std::string::npos);

  const auto png = SnapshotFolder() / "status_warning.png";
  std::filesystem::remove(png);
  ASSERT_EQ(UiView({"snap", "P2 Status Monitor", "--out", png.string()}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(png));

  // A person clicking Cancel Job without a job selected: the window stays.
  EXPECT_EQ(UiView({"click", "P2 Status Monitor", "1003"}).exitCode, 0);
  EXPECT_EQ(UiView({"click", "P2 Status Monitor", "4711"}).exitCode, 1);
  EXPECT_EQ(UiView({"dump", "No Such Window"}).exitCode, 1);
  EXPECT_EQ(UiView({"snap", "No Such Window", "--out", (SnapshotFolder() / "none.png").string()})
                .exitCode,
            1);

  // The program's end closes its windows.
  driver::SendStatusMonitorMessage(u"ExitStatus", false);
  EXPECT_EQ(monitor_->Wait(kProcessWaitMs), 0);
  EXPECT_EQ(UiView({"list"}).output, "");
}

TEST_F(StatusWindowsEndToEnd, ACardprintJobAppearsInTheRunningMonitorsJobList) {
  // Three jobs of P2, one of them printed by cardprint in its own process.
  const auto stream = root() / "card.prn";
  const auto printed = test::RunChild({"cardprint", "--printer", "P2", "--out", stream.string()},
                                      test::kRoadChildTimeout);
  ASSERT_EQ(printed.exitCode, 0) << printed.output;
  ASSERT_NE(qvk::test::SubmitQueuedJob(u"P2", u"back.prn"), 0u);
  ASSERT_TRUE(driver::SendStatusMonitorMessage(u"ShowSM/P2/", true));
  driver::SendStatusMonitorMessage(u"UpdateStatus/P2/" + job2_ + u"/0x45000000/0x4D000100/0x401/0/",
                                   false);
  ASSERT_TRUE(DumpShows("P2 Status Monitor", "  row 2: | back.prn | "));
  const std::string dump = UiView({"dump", "P2 Status Monitor"}).output;
  EXPECT_NE(dump.find("  row 0: | card | "), std::string::npos) << dump;
  EXPECT_NE(dump.find("  row 1: | cardprint | "), std::string::npos) << dump;
  EXPECT_EQ(dump.find("  row 3:"), std::string::npos) << dump;

  ExpectSnapshot("P2 Status Monitor", "status_three_jobs.png");
}

// The threads of a running process.
size_t ThreadCount(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(tasks, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// Errors for many printers whose queues hold no job: whatever windows they
// open close again once nothing is left to show, and their threads end.
TEST_F(StatusWindowsEndToEnd, ErrorsOfPrintersWithEmptyQueuesLeaveNoWindowNorThreadBehind) {
  constexpr int kPrinters = 100;
  constexpr int kErrorsEach = 5;
  constexpr size_t kThreadSlack = 10;
  // Thirty seconds on a quiet machine; the bound leaves room for a loaded one.
  constexpr auto kSettle = std::chrono::seconds(120);
  std::vector<std::u16string> printers;
  for (int i = 0; i < kPrinters; ++i) {
    printers.push_back(u"Q" + text::ToUtf16(std::to_string(i)));
    AddPrinter(printers.back(), kLangEnglish);
  }
  const size_t threads_before = ThreadCount(monitor_->pid());
  for (int round = 0; round < kErrorsEach; ++round) {
    for (const std::u16string& printer : printers) {
      ASSERT_TRUE(driver::PostStatusMonitorMessage(u"UpdateStatus/" + printer +
                                                   u"/7/0x45000301/0x4D000100/0/0/"));
    }
  }
  for (const std::u16string& printer : printers) {
    ASSERT_TRUE(
        driver::PostStatusMonitorMessage(u"UpdateStatus/" + printer + u"/7/0x45000000/0x4D000100/0/0/"));
  }
  const auto deadline = std::chrono::steady_clock::now() + kSettle;
  bool settled = false;
  size_t threads = 0;
  std::string windows;
  while (!settled && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
    windows = UiView({"list"}).output;
    threads = ThreadCount(monitor_->pid());
    settled = windows.empty() && threads <= threads_before + kThreadSlack;
  }
  EXPECT_EQ(windows, "");
  EXPECT_LE(threads, threads_before + kThreadSlack);
}

}  // namespace
}  // namespace qvk::statusmonitor
