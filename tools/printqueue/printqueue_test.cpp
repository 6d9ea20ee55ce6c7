// printqueue as a user runs it: a queue's kept jobs listed with their state
// and reason, resumed in the queue's order once the printer is back,
// cancelled one by one or all; its failures name the printer or the job.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printer_double_fixture.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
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

// A program's exit code and everything it wrote, standard error included.
test::ChildResult RunProgram(const char* program, const std::vector<std::string>& args) {
  std::string command = "exec '" + (test::BinDir() / program).string() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return test::RunChild({"/bin/sh", "-c", command + " 2>&1"}, test::kRoadChildTimeout);
}

test::ChildResult RunPrintQueue(const std::vector<std::string>& args) {
  return RunProgram("printqueue", args);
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
      // A job number is digits only: none of these is job 1.
      {{"cancel", kPrintQueueName, "0x1"}, 2,
       "printqueue: JOB: \"0x1\" is not a job number (digits, 1 to 2147483647)\n"},
      {{"cancel", kPrintQueueName, " 1"}, 2,
       "printqueue: JOB: \" 1\" is not a job number (digits, 1 to 2147483647)\n"},
      {{"resume", kPrintQueueName, "+1"}, 2,
       "printqueue: JOB: \"+1\" is not a job number (digits, 1 to 2147483647)\n"},
      {{"cancel", kPrintQueueName, "0"}, 2,
       "printqueue: JOB: \"0\" is not a job number (digits, 1 to 2147483647)\n"},
  };
  sim_.reset();
  const uint32_t first = Submit(1);  // kept: job 1, which a bad number must never reach
  ASSERT_EQ(first, 1u);
  for (const Case& c : cases) {
    const auto result = RunPrintQueue(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_EQ(result.output.rfind(c.says, 0), 0u) << result.output;
  }
  EXPECT_TRUE(GetJob(printer_, first));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  const auto stopped = RunPrintQueue({"list", kPrintQueueName});
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_EQ(stopped.output,
            "printqueue: the print spooler does not run: \"Card Printer\" cannot be reached\n");
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
}

// Six kept jobs, the printer back: while the third is at the printer,
// another shell cancels the fourth. The resume goes on past it: the other
// five reach the printer in their order, and the fourth is named.
TEST_F(PrintQueueTest, ResumeAllSendsEveryOtherKeptJobWhenOneIsCancelledMeanwhile) {
  sim_.reset();
  std::vector<uint32_t> ids;
  for (uint8_t mark = 1; mark <= 6; ++mark) ids.push_back(Submit(mark));
  test::HoldingPrinterDouble printer(address_, 3);  // back, busy with the third card
  ASSERT_TRUE(printer.listening());
  test::ChildResult resumed;
  std::thread resume([&] { resumed = RunPrintQueue({"resume", kPrintQueueName, "--all"}); });
  const bool third_at_printer = test::AwaitJobStatus(printer_, ids[2], JOB_STATUS_COMPLETE);
  const auto cancelled = third_at_printer
                             ? RunPrintQueue({"cancel", kPrintQueueName, std::to_string(ids[3])})
                             : test::ChildResult{};
  printer.Release();
  resume.join();
  ASSERT_TRUE(third_at_printer) << resumed.output;
  EXPECT_EQ(cancelled.exitCode, 0) << cancelled.output;
  EXPECT_EQ(cancelled.output, "job " + std::to_string(ids[3]) + ": cancelled\n");

  // Each job's line in the queue's order, the fourth's among them.
  std::string says;
  std::vector<std::vector<uint8_t>> expected;
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string job = "job " + std::to_string(ids[i]);
    if (i == 3) {
      says += "printqueue: " + job + " in \"Card Printer\" left the queue before it was resumed\n";
      continue;
    }
    says += job + ": sent to the printer\n";
    expected.push_back(sent_[i]);
  }
  EXPECT_EQ(resumed.exitCode, 1) << resumed.output;
  EXPECT_EQ(resumed.output, says);
  EXPECT_EQ(printer.Streams(expected.size()), expected);
  EXPECT_TRUE(EnumJobs(printer_, 0, 10).empty());
}

// The order on the road a user takes: with the printer off, three cards
// printed with appprint one after another are kept; the printer back,
// `printqueue resume --all` sends them, and the printer takes them in the
// order they were printed.
TEST_F(PrintQueueTest, CardsKeptWhileThePrinterWasOffReachItInTheOrderTheyWerePrinted) {
  sim_.reset();
  std::vector<std::vector<uint8_t>> cards;
  for (int i = 0; i < 3; ++i) {
    const auto card = root() / ("card" + std::to_string(i) + ".json");
    const auto job = root() / ("card" + std::to_string(i) + ".prn");
    std::ofstream(card) << R"({"printer": "Card Printer", "sides": [{"items": [{"rect": [)"
                        << 100 + 200 * i << R"(, 100, 300, 200], "color": "#204080"}]}]})";
    const auto printed = RunProgram("appprint", {card.string(), "--out", job.string()});
    ASSERT_EQ(printed.exitCode, 3) << printed.output;
    EXPECT_NE(printed.output.find("kept in the queue: " + Refused()), std::string::npos)
        << printed.output;
    std::ifstream in(job, std::ios::binary);
    cards.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  StartPrinter();
  const auto resumed = RunPrintQueue({"resume", kPrintQueueName, "--all"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.output;
  ASSERT_TRUE(sim_->AwaitStreams(cards.size(), kStreamWaitMs));
  EXPECT_TRUE(sim_->Streams() == cards) << "the printer took the cards in another order";
}

// A job sent from a thread of this process, as appprint sends it, that
// printqueue cancels in the middle of its transfer or once the printer had
// every byte.
class CancelWhileSentTest : public PrintQueueTest {
 protected:
  void TearDown() override {
    if (sender_.joinable()) sender_.join();
    PrintQueueTest::TearDown();
  }
  // Starts sending the job on `queue`; its id.
  uint32_t StartSending(std::u16string queue, std::vector<uint8_t> bytes) {
    std::promise<uint32_t> started;
    std::future<uint32_t> id = started.get_future();
    sender_ = std::thread([this, queue = std::move(queue), bytes = std::move(bytes),
                           started = std::move(started)]() mutable {
      PrinterHandle printer = nullptr;
      EXPECT_TRUE(OpenPrinter(queue, &printer));
      started.set_value(StartDocPrinter(printer, {u"card"}));
      uint32_t written = 0;
      EXPECT_TRUE(WritePrinter(printer, bytes.data(), uint32_t(bytes.size()), &written));
      EXPECT_TRUE(EndDocPrinter(printer));
      ended_ = EndedJobStatus(printer);
      ClosePrinter(printer);
    });
    return id.get();
  }
  uint32_t Ended() {
    sender_.join();
    return ended_;
  }

  std::thread sender_;
  uint32_t ended_ = 0;
};

// The printer holds the transfer half-way when printqueue cancels the job:
// the transfer stops, the job goes unprinted, and printqueue says it was
// cancelled.
TEST_F(CancelWhileSentTest, ACancelledTransferStopsAndTheJobIsCancelled) {
  constexpr size_t kJob = 16u << 20;
  test::PrinterDouble printer(test::Behaviour::HoldPartWay, kJob / 4);
  ASSERT_TRUE(printer.listening());
  ASSERT_TRUE(printersim::InstallTcpQueue(u"Held Printer", u"QVK_TCP_2",
                                          text::ToUtf16(printer.addressText())));
  const uint32_t id = StartSending(u"Held Printer", std::vector<uint8_t>(kJob, 7));
  const bool under_way = printer.AwaitTaken(kJob / 4);
  const auto cancelled =
      under_way ? RunPrintQueue({"cancel", "Held Printer", "--all"}) : test::ChildResult{};
  printer.Release();
  EXPECT_EQ(Ended(), JOB_STATUS_DELETED);
  ASSERT_TRUE(under_way) << "the transfer never started";
  EXPECT_EQ(cancelled.exitCode, 0) << cancelled.output;
  EXPECT_EQ(cancelled.output, "job " + std::to_string(id) + ": cancelled\n");
  EXPECT_TRUE(printer.EndedInReset());
  EXPECT_LT(printer.Received().size(), kJob);
  const auto listed = RunPrintQueue({"list", "Held Printer"});
  EXPECT_EQ(listed.output, "no jobs in \"Held Printer\"\n");
}

// Every byte went, the spooler waits for the printer to close: the card
// comes out whatever the queue does, and printqueue says so (exit 1).
TEST_F(CancelWhileSentTest, AJobThatHadGoneToThePrinterIsNotCalledCancelled) {
  sim_.reset();
  test::HoldingPrinterDouble printer(address_, 1);
  ASSERT_TRUE(printer.listening());
  const std::vector<uint8_t> bytes(5000, 9);
  const uint32_t id = StartSending(kPrintQueue, bytes);
  const bool complete = test::AwaitJobStatus(printer_, id, JOB_STATUS_COMPLETE);
  const auto cancelled = complete ? RunPrintQueue({"cancel", kPrintQueueName, std::to_string(id)})
                                  : test::ChildResult{};
  printer.Release();
  EXPECT_EQ(Ended(), JOB_STATUS_PRINTED);
  ASSERT_TRUE(complete) << "the job was never sent whole";
  EXPECT_EQ(cancelled.exitCode, 1) << cancelled.output;
  EXPECT_EQ(cancelled.output,
            "printqueue: job " + std::to_string(id) + " had already gone to the printer\n");
  EXPECT_EQ(printer.Streams(1), std::vector<std::vector<uint8_t>>{bytes});
  EXPECT_TRUE(EnumJobs(printer_, 0, 10).empty());
}

}  // namespace
}  // namespace qvk::spool
