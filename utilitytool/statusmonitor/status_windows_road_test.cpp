// The road a person takes from the top README: a simulated printer served,
// the README's own queue made by `printersim queue`, QVK7100SM running, the
// printer out of ribbon and the sample card printed by appprint. The status
// window opens by itself with the printer's status and the real job; Cancel
// Job from the window cancels the job, which never reaches the printer, and
// appprint says so.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/shared/helpers/status_client.h"
#include "platform/gdi/image_io.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/spawn.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::statusmonitor {
namespace {

using test::kProcessWaitMs;
constexpr char kQueue[] = "QVK7100 Card Printer";  // the README's queue, the sample's "printer"
constexpr char kWindow[] = "QVK7100 Card Printer Status Monitor";
// A printer whose ribbon is out (error 0x45000301), as the README sets it.
constexpr char kOutOfRibbon[] = "status=out-of-ribbon";
constexpr char kJobListId[] = "1001";
constexpr char kCancelJobId[] = "1003";
constexpr auto kRoadPoll = std::chrono::milliseconds(50);

class ReadmeQueueRoad : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    state_ = root() / "printer.state";
    Run({"printersim", "state", "set", "--state", state_.string(), kOutOfRibbon});
    printer_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{
        "printersim", "serve", "--addr", "auto", "--state", state_.string()});
    const std::string ready = printer_->ReadLine(test::kRoadChildTimeout);
    ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
    Run({"printersim", "queue", kQueue, "--tcp", ready.substr(6)});
    monitor_ = process::SpawnedProcess::Start(test::BinDir() / "QVK7100SM", {});
    ASSERT_TRUE(monitor_);
    ASSERT_TRUE(WaitUntil([] { return ipc::WaitNamedPipe(driver::kStatusPipeName, 1000); }));
  }
  void TearDown() override {
    if (monitor_ && !monitor_->Wait(0)) {
      driver::SendStatusMonitorMessage(u"ExitStatus", false);
      if (!monitor_->Wait(kProcessWaitMs)) monitor_->Terminate();
    }
    if (printer_) {
      printer_->Terminate();
      printer_->Wait();
    }
    HostRootTest::TearDown();
  }

  static void Run(const std::vector<std::string>& argv) {
    const auto result = test::RunChild(argv, test::kRoadChildTimeout);
    ASSERT_EQ(result.exitCode, 0) << result.output;
  }
  static test::ChildResult UiView(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"uiview"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunChild(argv, test::kRoadChildTimeout);
  }
  template <typename Done>
  static bool WaitUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + test::kRoadChildTimeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kRoadPoll);
    }
    return true;
  }
  // The window's dump once it holds every one of `texts` (bounded); empty
  // when it never does.
  static std::string DumpShowing(const std::vector<std::string>& texts) {
    std::string dump;
    const bool shown = WaitUntil([&] {
      const auto result = UiView({"dump", kWindow});
      dump = result.output;
      if (result.exitCode != 0) return false;
      for (const std::string& text : texts) {
        if (dump.find(text) == std::string::npos) return false;
      }
      return true;
    });
    return shown ? dump : std::string();
  }

  std::filesystem::path state_;
  std::unique_ptr<test::ChildProcess> printer_;
  std::optional<process::SpawnedProcess> monitor_;
};

TEST_F(ReadmeQueueRoad, AnOutOfRibbonPrinterShowsItsWindowAndCancelJobEndsTheJob) {
  // Through a shell, for appprint's words on standard error.
  test::ChildProcess print({"/bin/sh", "-c",
                            "exec \"" + (test::BinDir() / "appprint").string() +
                                "\" " QVK_APPPRINT_SAMPLE " --printer \"" + kQueue + "\" 2>&1"});

  // Nothing is sent by hand: the language monitor tells the status monitor.
  const std::string dump =
      DumpShowing({"Error Status:\\r\\n\\tOut of ribbon", "  row 0: | card.json | "});
  ASSERT_FALSE(dump.empty()) << UiView({"list"}).output;
  EXPECT_EQ(dump.find("  row 1:"), std::string::npos) << dump;
  const auto png = root() / "out_of_ribbon.png";
  ASSERT_EQ(UiView({"snap", kWindow, "--out", png.string()}).exitCode, 0);
  std::string error;
  const auto picture = gdi::ReadImageFile(png, &error);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(picture->width, 698u + 6u);
  EXPECT_EQ(picture->height, 238u + 28u);

  // The job is held while the ribbon is out; a person picks it and cancels.
  ASSERT_EQ(UiView({"cell", kWindow, kJobListId, "0", "0"}).exitCode, 0);
  ASSERT_EQ(UiView({"click", kWindow, kCancelJobId}).exitCode, 0);
  const test::ChildResult printed = print.Wait(test::kRoadChildTimeout);
  EXPECT_EQ(printed.exitCode, 1) << printed.output;
  EXPECT_NE(printed.output.find("job 1 on \"QVK7100 Card Printer\" was not printed: it was "
                                "cancelled"),
            std::string::npos)
      << printed.output;
  // The job's end leaves the window nothing to show: it closes.
  EXPECT_TRUE(WaitUntil([] { return UiView({"dump", kWindow}).exitCode == 1; }));
  // Once the ribbon is back the printer has no card to print: none reached it.
  Run({"printersim", "state", "set", "--state", state_.string(), "status=ready"});
  printer_->Terminate();
  const std::string told = printer_->Wait(test::kRoadChildTimeout).output;
  printer_.reset();
  EXPECT_EQ(told.find("received"), std::string::npos) << told;
}

}  // namespace
}  // namespace qvk::statusmonitor
