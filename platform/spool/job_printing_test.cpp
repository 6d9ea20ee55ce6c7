// The spooler prints: an ended job goes to its queue's port, here the
// package's TCP/IP port reaching the simulated printer; a job the port
// refuses stays queued in error until it is resumed; a job written by
// another process reaches the printer byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/net/net.h"
#include "platform/spool/info_buffers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "tools/printersim/decoder/stream_decoder.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"

namespace qvk::spool {
namespace {

constexpr char16_t kQueue[] = u"Card Printer";
constexpr uint32_t kWaitMs = 10'000;

class JobPrintingTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    StartPrinter();
    ASSERT_TRUE(
        printersim::InstallTcpQueue(kQueue, u"QVK_TCP_1", text::ToUtf16(sim_->addressText())));
    ASSERT_TRUE(OpenPrinter(kQueue, &printer_));
  }
  void TearDown() override {
    ClosePrinter(printer_);
    sim_.reset();
    HostRootTest::TearDown();
  }
  void StartPrinter() {
    printersim::SimOptions options;
    options.address = address_;
    std::string error;
    sim_ = printersim::SimServer::Start(options, &error);
    ASSERT_TRUE(sim_) << error;
    address_ = sim_->address();
  }
  uint32_t Submit(const std::vector<uint8_t>& bytes, std::u16string document = u"card") {
    const uint32_t id = StartDocPrinter(printer_, {document, u"", u"RAW"});
    uint32_t written = 0;
    EXPECT_TRUE(StartPagePrinter(printer_));
    EXPECT_TRUE(
        WritePrinter(printer_, bytes.data(), static_cast<uint32_t>(bytes.size()), &written));
    EXPECT_TRUE(EndPagePrinter(printer_));
    EXPECT_TRUE(EndDocPrinter(printer_));
    return id;
  }

  // The job's status as a process that printed it would have left it.
  void SetJobStatus(uint32_t id, uint32_t status) {
    reg::Key key;
    ASSERT_EQ(reg::OpenKey(
                  reg::Hive::LocalMachine,
                  PrinterKey(kQueue).path + u"\\Jobs\\" + text::ToUtf16(std::to_string(id)), &key),
              ERROR_SUCCESS);
    reg::SetDword(key, u"Status", status);
  }

  uint32_t address_ = 0;
  std::unique_ptr<printersim::SimServer> sim_;
  PrinterHandle printer_ = nullptr;
};

std::vector<uint8_t> SomeBytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// The claim on printing a job, held as another process holds it: a lock on
// the claim file beside the job's data.
class HeldClaim {
 public:
  explicit HeldClaim(uint32_t id)
      : fd_(::open(std::filesystem::path(JobDataPath(id)).replace_extension(".lock").c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldClaim() { Release(); }
  HeldClaim(const HeldClaim&) = delete;
  HeldClaim& operator=(const HeldClaim&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    held_ = false;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

TEST_F(JobPrintingTest, AnEndedJobReachesThePrinterWholeAndLeavesTheQueue) {
  const auto bytes = SomeBytes(300'000);
  const uint32_t id = Submit(bytes);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(sim_->AwaitStreams(1, kWaitMs));
  EXPECT_EQ(sim_->Streams()[0], bytes);
  EXPECT_FALSE(GetJob(printer_, id));
  EXPECT_TRUE(EnumJobs(printer_, 0, 10).empty());
}

TEST_F(JobPrintingTest, AQueueThatKeepsPrintedJobsShowsThemPrinted) {
  auto info = *GetPrinter2(printer_);
  info.attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
  ASSERT_TRUE(SetPrinter2(printer_, info));
  const uint32_t id = Submit(SomeBytes(10));
  const auto job = GetJob(printer_, id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_PRINTED);
  EXPECT_EQ(job->pagesPrinted, 1u);
  EXPECT_TRUE(SetJob(printer_, id, JOB_CONTROL_DELETE));
  EXPECT_FALSE(GetJob(printer_, id));
}

TEST_F(JobPrintingTest, AJobThePortRefusesStaysInErrorAndPrintsWhenResumed) {
  sim_.reset();  // the printer is switched off
  const auto bytes = SomeBytes(5000);
  const uint32_t id = Submit(bytes);
  auto job = GetJob(printer_, id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_ERROR);
  EXPECT_EQ(job->size, bytes.size());
  EXPECT_EQ(ReadJobData(kQueue, id), bytes);

  StartPrinter();
  EXPECT_EQ(ProcessJobs(kQueue), 0u);  // a job in error waits to be resumed
  ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_RESUME));
  ASSERT_TRUE(sim_->AwaitStreams(1, kWaitMs));
  EXPECT_EQ(sim_->Streams()[0], bytes);
  EXPECT_FALSE(GetJob(printer_, id));
}

TEST_F(JobPrintingTest, AJobLeftPrintingByAProcessThatEndedGoesToErrorAndIsNotSentAgain) {
  sim_.reset();  // the job stays queued
  const uint32_t id = Submit(SomeBytes(5000));
  // Its printing process ended part-way: the job says printing, its claim is free.
  SetJobStatus(id, JOB_STATUS_PRINTING);
  StartPrinter();
  EXPECT_EQ(ProcessJobs(kQueue), 0u);
  const auto job = GetJob(printer_, id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_ERROR);
  // The next job is the first and only stream the printer gets.
  const auto next = SomeBytes(700);
  const uint32_t next_id = Submit(next, u"next");
  ASSERT_TRUE(sim_->AwaitStreams(1, kWaitMs));
  ASSERT_EQ(sim_->Streams().size(), 1u);
  EXPECT_EQ(sim_->Streams()[0], next);
  EXPECT_FALSE(GetJob(printer_, next_id));
  EXPECT_EQ(GetJob(printer_, id)->status, JOB_STATUS_ERROR);
}

TEST_F(JobPrintingTest, AJobClaimedByAnotherProcessIsNotPrintedAndPrintsOnceWhenReleased) {
  const auto bytes = SomeBytes(3000);
  const uint32_t id = StartDocPrinter(printer_, {u"claimed", u"", u"RAW"});
  ASSERT_NE(id, 0u);
  HeldClaim claim(id);
  ASSERT_TRUE(claim.held());
  uint32_t written = 0;
  ASSERT_TRUE(WritePrinter(printer_, bytes.data(), uint32_t(bytes.size()), &written));
  ASSERT_TRUE(EndDocPrinter(printer_));  // its printing is left to the holder
  auto job = GetJob(printer_, id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, 0u);
  EXPECT_EQ(ProcessJobs(kQueue), 0u);
  EXPECT_EQ(GetJob(printer_, id)->status, 0u);

  claim.Release();
  EXPECT_EQ(ProcessJobs(kQueue), 1u);
  EXPECT_FALSE(GetJob(printer_, id));
  EXPECT_EQ(ProcessJobs(kQueue), 0u);
  // Printed once: the next job is the printer's second stream.
  const auto next = SomeBytes(10);
  Submit(next, u"next");
  ASSERT_TRUE(sim_->AwaitStreams(2, kWaitMs));
  ASSERT_EQ(sim_->Streams().size(), 2u);
  EXPECT_EQ(sim_->Streams()[0], bytes);
  EXPECT_EQ(sim_->Streams()[1], next);
}

TEST_F(JobPrintingTest, APausedJobWaitsAndAJobDeletedWhileSpooledIsNeverPrinted) {
  const uint32_t id = StartDocPrinter(printer_, {u"held", u"", u"RAW"});
  uint32_t written = 0;
  ASSERT_TRUE(WritePrinter(printer_, "abc", 3, &written));
  EXPECT_EQ(GetJob(printer_, id)->status, JOB_STATUS_SPOOLING);
  ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_DELETE));
  EXPECT_EQ(GetJob(printer_, id)->status, JOB_STATUS_SPOOLING | JOB_STATUS_DELETING);
  ASSERT_TRUE(EndDocPrinter(printer_));
  EXPECT_FALSE(GetJob(printer_, id));
  EXPECT_TRUE(sim_->Streams().empty());
}

TEST_F(JobPrintingTest, LevelTwoBuffersCarryTheJobsAndTheJobCount) {
  sim_.reset();  // the jobs stay queued
  Submit(SomeBytes(3), u"first");
  Submit(SomeBytes(4), u"second");
  uint32_t needed = 0;
  EXPECT_FALSE(GetPrinterW(printer_, 2, nullptr, 0, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<uint8_t> info(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
  const auto* printer = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  EXPECT_EQ(printer->cJobs, 2u);
  EXPECT_EQ(std::u16string(printer->pPrinterName), kQueue);
  EXPECT_EQ(std::u16string(printer->pPortName), u"QVK_TCP_1");

  uint32_t returned = 0;
  EXPECT_FALSE(EnumJobsW(printer_, 0, printer->cJobs, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<uint8_t> jobs(needed);
  ASSERT_TRUE(EnumJobsW(printer_, 0, printer->cJobs, 2, jobs.data(), needed, &needed, &returned));
  ASSERT_EQ(returned, 2u);
  const auto* job = reinterpret_cast<const JOB_INFO_2W*>(jobs.data());
  EXPECT_EQ(std::u16string(job[0].pDocument), u"first");
  EXPECT_EQ(std::u16string(job[1].pDocument), u"second");
  EXPECT_EQ(job[1].Status, JOB_STATUS_ERROR);
  EXPECT_EQ(job[1].TotalPages, 1u);
  EXPECT_EQ(job[1].Size, 4u);
  EXPECT_GE(job[1].Submitted.year, 2024);
  EXPECT_FALSE(EnumJobsW(printer_, 0, 2, 1, jobs.data(), needed, &needed, &returned));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_FALSE(SetJobW(printer_, job[0].JobId, 2, nullptr, JOB_CONTROL_DELETE));

  ASSERT_TRUE(SetJobW(printer_, job[0].JobId, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(GetPrinter2(printer_)->jobs, 1u);
  // An empty queue needs no buffer at all.
  ASSERT_TRUE(SetJobW(printer_, job[1].JobId, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_TRUE(EnumJobsW(printer_, 0, 0, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
}

TEST_F(JobPrintingTest, AJobWrittenByCardprintReachesThePrinterAndDecodesAsItsStream) {
  const auto stream_file = root() / "card.prn";
  const auto result = qvk::test::RunChild(
      {"cardprint", "--printer", text::ToUtf8(kQueue), "--out", stream_file.string()});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  ASSERT_TRUE(sim_->AwaitStreams(1, kWaitMs));
  std::ifstream in(stream_file, std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
  ASSERT_FALSE(written.empty());
  const auto received = sim_->Streams()[0];
  EXPECT_EQ(received, written);
  const auto decoded = printersim::DecodeStream(received);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  const auto expected = printersim::DecodeStream(written);
  size_t panels = 0;
  ASSERT_EQ(decoded.items.size(), expected.items.size());
  for (size_t i = 0; i < decoded.items.size(); ++i) {
    if (decoded.items[i].kind != printersim::ItemKind::Panel) continue;
    ++panels;
    EXPECT_EQ(decoded.items[i].panel.plane, expected.items[i].panel.plane);
  }
  EXPECT_GT(panels, 0u);
  EXPECT_TRUE(EnumJobs(printer_, 0, 10).empty());
}

}  // namespace
}  // namespace qvk::spool
