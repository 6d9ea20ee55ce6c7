// printqueue as a user runs it: a queue's kept jobs listed with their state
// and reason, resumed in the queue's order once the printer is back,
// cancelled one by one or all; its failures name the printer or the job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/net.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"

namespace qvk::spool {
namespace {

constexpr char16_t kPrintQueue[] = u"Card Printer";
constexpr char kPrintQueueName[] = "Card Printer";
constexpr uint32_t kStreamWaitMs = 20'000;

// printqueue's exit code and everything it wrote, standard error included.
test::ChildResult RunPrintQueue(const std::vector<std::string>& args) {
  std::string command = "exec '" + (test::BinDir() / "printqueue").string() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return test::RunChild({"/bin/sh", "-c", command + " 2>&1"}, test::kRoadChildTimeout);
}

class PrintQueueTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    StartPrinter();
    ASSERT_TRUE(printersim::InstallTcpQueue(kPrintQueue, u"QVK_TCP_1",
                                            text::ToUtf16(sim_->addressText())));
    ASSERT_TRUE(OpenPrinter(kPrintQueue, &printer_));
  }
  void TearDown() override {
    ClosePrinter(printer_);
    sim_.reset();
    HostRootTest::TearDown();
  }
  void StartPrinter() {
    printersim::SimOptions options;
    options.address = address_;  // the printer comes back where it was
    std::string error;
    sim_ = printersim::SimServer::Start(options, &error);
    ASSERT_TRUE(sim_) << error;
    address_ = sim_->address();
  }
  // A job of `size` bytes that names itself in its bytes.
  uint32_t Submit(uint8_t mark, size_t size = 2000) {
    const std::vector<uint8_t> bytes(size, mark);
    const uint32_t id = StartDocPrinter(printer_, {u"card" + text::ToUtf16(std::to_string(mark))});
    uint32_t written = 0;
    EXPECT_TRUE(WritePrinter(printer_, bytes.data(), static_cast<uint32_t>(size), &written));
    EXPECT_TRUE(EndDocPrinter(printer_));
    sent_.push_back(bytes);
    return id;
  }
  std::string Refused() const {
    return "the printer at " + net::FormatIpv4(address_) + " did not accept the connection";
  }

  uint32_t address_ = 0;
  std::unique_ptr<printersim::SimServer> sim_;
  PrinterHandle printer_ = nullptr;
  std::vector<std::vector<uint8_t>> sent_;
};

TEST_F(PrintQueueTest, KeptJobsAreListedWithTheirReasonAndResumedInTheQueuesOrder) {
  sim_.reset();  // the printer is switched off
  std::vector<uint32_t> ids;
  for (uint8_t mark = 1; mark <= 6; ++mark) ids.push_back(Submit(mark));
  auto listed = RunPrintQueue({"list", kPrintQueueName});
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string line = "job " + std::to_string(ids[i]) + "  error  2000 bytes  \"card" +
                             std::to_string(i + 1) + "\": " + Refused() + "\n";
    EXPECT_NE(listed.output.find(line), std::string::npos) << line << listed.output;
  }

  StartPrinter();  // switched on again
  const auto resumed = RunPrintQueue({"resume", kPrintQueueName, "--all"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.output;
  for (uint32_t id : ids) {
    EXPECT_NE(resumed.output.find("job " + std::to_string(id) + ": sent to the printer\n"),
              std::string::npos)
        << resumed.output;
  }
  ASSERT_TRUE(sim_->AwaitStreams(ids.size(), kStreamWaitMs));
  EXPECT_EQ(sim_->Streams(), sent_);  // each once, in the order they were submitted
  listed = RunPrintQueue({"list", kPrintQueueName});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.output, "no jobs in \"Card Printer\"\n");
}

TEST_F(PrintQueueTest, AJobThePrinterStillRefusesStaysKeptAndJobsAreCancelledOneOrAll) {
  sim_.reset();
  const uint32_t first = Submit(1), second = Submit(2);
  Submit(3);
  const auto resumed = RunPrintQueue({"resume", kPrintQueueName, std::to_string(second)});
  EXPECT_EQ(resumed.exitCode, 3) << resumed.output;
  EXPECT_NE(resumed.output.find("job " + std::to_string(second) + "  error  2000 bytes  \"card2\": " +
                                Refused()),
            std::string::npos)
      << resumed.output;

  const auto one = RunPrintQueue({"cancel", kPrintQueueName, std::to_string(first)});
  EXPECT_EQ(one.exitCode, 0) << one.output;
  EXPECT_EQ(one.output, "job " + std::to_string(first) + ": cancelled\n");
  EXPECT_FALSE(GetJob(printer_, first));
  EXPECT_EQ(EnumJobs(printer_, 0, 10).size(), 2u);
  const auto all = RunPrintQueue({"cancel", kPrintQueueName, "--all"});
  EXPECT_EQ(all.exitCode, 0) << all.output;
  EXPECT_TRUE(EnumJobs(printer_, 0, 10).empty());
}

TEST_F(PrintQueueTest, FailuresNameThePrinterOrTheJob) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {{"list", "Nobody"}, 1, "printqueue: no printer named \"Nobody\"\n"},
      {{"resume", kPrintQueueName, "99"}, 1, "printqueue: no job 99 in \"Card Printer\"\n"},
      {{"cancel", kPrintQueueName, "99"}, 1, "printqueue: no job 99 in \"Card Printer\"\n"},
      {{"resume", kPrintQueueName}, 2, "printqueue: resume needs a JOB or --all, not both\n"},
      {{"list", kPrintQueueName, "--all"}, 2, "printqueue: list takes no JOB or --all\n"},
      {{"hold", kPrintQueueName}, 2, "printqueue: no such action: hold\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunPrintQueue(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_EQ(result.output.rfind(c.says, 0), 0u) << result.output;
  }
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  const auto stopped = RunPrintQueue({"list", kPrintQueueName});
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_EQ(stopped.output,
            "printqueue: the print spooler does not run: \"Card Printer\" cannot be reached\n");
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
}

}  // namespace
}  // namespace qvk::spool
