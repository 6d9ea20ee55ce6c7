// The spooler prints: an ended job goes to its queue's port, here the
// package's TCP/IP port reaching the simulated printer; a job the port
// refuses stays queued in error until it is resumed; a job written by
// another process reaches the printer byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/net/net.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/spool/fail.h"
#include "platform/spool/info_buffers.h"
#include "platform/spool/job_file.h"
#include "platform/spool/jobs.h"
#include "platform/spool/port_output.h"
#include "platform/spool/port_output_testing.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_double_fixture.h"
#include "platform/spool/printers.h"
#include "platform/spool/printers_testing.h"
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
// the job's claim file.
class HeldClaim {
 public:
  explicit HeldClaim(uint32_t id)
      : fd_(::open(JobClaimPath(id).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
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

TEST_F(JobPrintingTest, RawTestCardJobsReachThePrinterAsTheirBytesAndAreNotAnswered) {
  const std::vector<uint8_t> cards[] = {
      {0x1C, 0x77, 0x54, 0x00, 0x08, 0x00, 0x00, 0x00, 0x54, 0x45, 0x53, 0x54, 0x50, 0x00, 0x00,
       0x00},
      {0x1D, 0x54, 0x04, 0x00}};
  for (size_t i = 0; i < std::size(cards); ++i) {
    ASSERT_NE(Submit(cards[i], u"Print Test"), 0u);
    ASSERT_TRUE(sim_->AwaitStreams(i + 1, kWaitMs));
    EXPECT_EQ(sim_->Streams()[i], cards[i]);
    EXPECT_EQ(printersim::SimPrinter::TestCardOf(cards[i]),
              i == 0 ? "Test Card" : "Technological Test Card");
  }
  EXPECT_TRUE(sim_->Requests().empty());  // taken as jobs, never as requests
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
  EXPECT_EQ(text::ToUtf8(job->statusText),
            "the printer at " + net::FormatIpv4(address_) + " did not accept the connection");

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
  sim_.reset();
  const uint32_t id = Submit(bytes, u"claimed");
  StartPrinter();
  // Another process has claimed the job to send it again.
  HeldClaim claim(id);
  ASSERT_TRUE(claim.held());
  SetJobStatus(id, 0);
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

TEST_F(JobPrintingTest, AJobWhoseEndTheStoppedSpoolerDidNotTakeIsKeptInErrorOnceItsProcessEnds) {
  const auto bytes = SomeBytes(4000);
  const uint32_t id = StartDocPrinter(printer_, {u"cut", u"", u"RAW"});
  uint32_t written = 0;
  ASSERT_TRUE(WritePrinter(printer_, bytes.data(), uint32_t(bytes.size()), &written));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  EXPECT_FALSE(EndDocPrinter(printer_));
  EXPECT_EQ(sys::GetLastError(), svc::RPC_S_SERVER_UNAVAILABLE);
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
  EXPECT_EQ(GetJob(printer_, id)->status, JOB_STATUS_SPOOLING);  // its process still holds it
  EXPECT_EQ(ProcessJobs(kQueue), 0u);
  ClosePrinter(printer_);  // as the process ends
  ASSERT_TRUE(OpenPrinter(kQueue, &printer_));
  const auto jobs = EnumJobs(printer_, 0, 10);
  ASSERT_EQ(jobs.size(), 1u);
  const std::string reason =
      "the job's data was cut: its spooling never ended (the process that spooled it ended after "
      "4000 bytes)";
  EXPECT_EQ(jobs[0].status, JOB_STATUS_ERROR | JOB_STATUS_BLOCKED_DEVQ);
  EXPECT_EQ(text::ToUtf8(jobs[0].statusText), reason);
  // Its stream may lack its end: a resume sends nothing, a cancel removes it.
  ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_RESUME));
  EXPECT_EQ(EndedJobStatus(printer_), JOB_STATUS_ERROR | JOB_STATUS_BLOCKED_DEVQ);
  EXPECT_EQ(text::ToUtf8(GetJob(printer_, id)->statusText), reason);
  EXPECT_EQ(ProcessJobs(kQueue), 0u);
  ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_CANCEL));
  EXPECT_FALSE(GetJob(printer_, id));
  const auto next = SomeBytes(300);
  Submit(next, u"next");
  ASSERT_TRUE(sim_->AwaitStreams(1, kWaitMs));
  EXPECT_EQ(sim_->Streams(), std::vector<std::vector<uint8_t>>{next});
}

// A kept job whose data file was cut, emptied or grew after its document
// ended is never sent: it stays kept, blocked, with the bytes it has and
// the bytes spooled, and its listed size stays the spooled one.
TEST_F(JobPrintingTest, AJobWhoseDataFileNoLongerHoldsWhatWasSpooledIsNotSent) {
  struct Case {
    size_t held;
    std::string reason;
  };
  const Case cases[] = {
      {1000, "the job's data was cut: 1000 of 5000 bytes"},
      {0, "the job's data was cut: 0 of 5000 bytes"},
      {6000, "the job's data was cut: 6000 of 5000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    sim_.reset();  // the printer off: the job is kept
    const auto bytes = SomeBytes(5000);
    const uint32_t id = Submit(bytes);
    ASSERT_EQ(GetJob(printer_, id)->status, JOB_STATUS_ERROR);
    std::filesystem::resize_file(JobDataPath(id), c.held);
    StartPrinter();
    ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_RESUME));
    EXPECT_EQ(EndedJobStatus(printer_), JOB_STATUS_ERROR | JOB_STATUS_BLOCKED_DEVQ);
    const auto job = GetJob(printer_, id);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, JOB_STATUS_ERROR | JOB_STATUS_BLOCKED_DEVQ);
    EXPECT_EQ(text::ToUtf8(job->statusText), c.reason);
    EXPECT_EQ(job->size, 5000u);
    EXPECT_EQ(ProcessJobs(kQueue), 0u);
    // Mended, it is sent as spooled.
    std::ofstream(JobDataPath(id), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_RESUME));
    EXPECT_EQ(EndedJobStatus(printer_), JOB_STATUS_PRINTED);
    ASSERT_TRUE(sim_->AwaitStreams(1, kWaitMs));
    EXPECT_EQ(sim_->Streams(), std::vector<std::vector<uint8_t>>{bytes});
  }
}

// The printer had every byte when the process that sent the job ended (while
// the printer's error held it, or before the printer closed): the job may
// well be printed, so it is kept marked sent, never sent again unasked; a
// resume that names it sends it, as asked.
TEST_F(JobPrintingTest, AJobSentWholeWhoseProcessEndedIsNotSentAgainUnasked) {
  for (const bool listed_first : {true, false}) {
    SCOPED_TRACE(listed_first ? "found when the queue is listed" : "found when it is resumed");
    sim_.reset();
    const auto bytes = SomeBytes(2500);
    const uint32_t id = Submit(bytes);
    SetJobStatus(id, JOB_STATUS_PRINTING | JOB_STATUS_COMPLETE | JOB_STATUS_USER_INTERVENTION);
    StartPrinter();
    if (listed_first) {
      ASSERT_EQ(EnumJobs(printer_, 0, 10).size(), 1u);
    } else {
      EXPECT_EQ(ProcessJobs(kQueue), 0u);
    }
    auto job = GetJob(printer_, id);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, JOB_STATUS_ERROR | JOB_STATUS_COMPLETE);
    EXPECT_EQ(text::ToUtf8(job->statusText), "sent; its end was not confirmed");
    EXPECT_EQ(ProcessJobs(kQueue), 0u);
    EXPECT_TRUE(sim_->Streams().empty());
    ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_RESUME));
    EXPECT_EQ(EndedJobStatus(printer_), JOB_STATUS_PRINTED);
    ASSERT_TRUE(sim_->AwaitStreams(1, kWaitMs));
    EXPECT_EQ(sim_->Streams(), std::vector<std::vector<uint8_t>>{bytes});
    EXPECT_FALSE(GetJob(printer_, id));
  }
}

// Thirty jobs started one after another on their own threads and ended in
// the reverse order reach the printer one at a time in the order they were
// started.
TEST_F(JobPrintingTest, AQueuesJobsReachThePrinterInTheOrderTheyWereSubmitted) {
  constexpr int kJobs = 30;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0, ending = kJobs;  // jobs started; the lowest job that may end
  std::vector<std::vector<uint8_t>> sent(kJobs);
  std::vector<std::thread> threads;
  for (int i = 0; i < kJobs; ++i) {
    sent[i] = SomeBytes(2000 + 10 * i);
    threads.emplace_back([&, i] {
      PrinterHandle handle = nullptr;
      ASSERT_TRUE(OpenPrinter(kQueue, &handle));
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return started == i; });
      EXPECT_NE(StartDocPrinter(handle, {u"job", u"", u"RAW"}), 0u);
      ++started;
      changed.notify_all();
      uint32_t written = 0;
      EXPECT_TRUE(WritePrinter(handle, sent[i].data(), uint32_t(sent[i].size()), &written));
      changed.wait(lock, [&] { return started == kJobs && ending == i + 1; });
      --ending;  // the next lower job ends once this one is on its way
      changed.notify_all();
      lock.unlock();
      EXPECT_TRUE(EndDocPrinter(handle));
      EXPECT_EQ(EndedJobStatus(handle), JOB_STATUS_PRINTED);
      ClosePrinter(handle);
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(sim_->AwaitStreams(kJobs, kWaitMs));
  EXPECT_EQ(sim_->Streams(), sent);
}

// The job's key cannot be deleted (a full disk): the job stays whole,
// listed in error with the reason, and goes once the key can go.
TEST_F(JobPrintingTest, AJobThatCannotBeRemovedStaysWholeInErrorAndGoesOnceItCan) {
  sim_.reset();
  const auto bytes = SomeBytes(3000);
  const uint32_t kept = Submit(bytes);
  FailNextCall("RemoveJob", ERROR_DISK_FULL);
  ASSERT_TRUE(SetJob(printer_, kept, JOB_CONTROL_CANCEL));
  const std::string reason =
      "the job could not be removed (error 112: the disk is full): it goes once it can";
  auto job = GetJob(printer_, kept);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_ERROR | JOB_STATUS_DELETING);
  EXPECT_EQ(text::ToUtf8(job->statusText), reason);
  EXPECT_EQ(ReadJobData(kQueue, kept), bytes);
  // Where the full disk took none of the job's marks either, the job still
  // shows that it is being deleted, and why.
  SetJobStatus(kept, 0);
  reg::Key key;
  ASSERT_EQ(reg::OpenKey(
                reg::Hive::LocalMachine,
                PrinterKey(kQueue).path + u"\\Jobs\\" + text::ToUtf16(std::to_string(kept)), &key),
            ERROR_SUCCESS);
  reg::DeleteValue(key, u"StatusText");
  job = GetJob(printer_, kept);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_ERROR | JOB_STATUS_DELETING);
  EXPECT_EQ(text::ToUtf8(job->statusText), "the job could not be removed: it goes once it can");
  FailNextCall("RemoveJob", ERROR_DISK_FULL);  // the disk is still full
  EXPECT_EQ(ProcessJobs(kQueue), 0u);          // never sent, nor removed yet
  EXPECT_TRUE(GetJob(printer_, kept));

  // A document aborted on the full disk stays too, until its key can go.
  const uint32_t aborted = StartDocPrinter(printer_, {u"aborted", u"", u"RAW"});
  uint32_t written = 0;
  ASSERT_TRUE(WritePrinter(printer_, bytes.data(), uint32_t(bytes.size()), &written));
  FailNextCall("RemoveJob", ERROR_DISK_FULL, 3);  // the abort, then two looks at the queue
  ASSERT_TRUE(AbortPrinter(printer_));
  const auto listed = EnumJobs(printer_, 0, 10);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].jobId, aborted);
  EXPECT_TRUE(listed[1].status & JOB_STATUS_ERROR);
  EXPECT_EQ(text::ToUtf8(listed[1].statusText), reason);
  EXPECT_EQ(ReadJobData(kQueue, aborted), bytes);

  // The space came back: the next look at the queue removes both, data and claim.
  EXPECT_TRUE(EnumJobs(printer_, 0, 10).empty());
  for (uint32_t id : {kept, aborted}) {
    EXPECT_FALSE(std::filesystem::exists(JobDataPath(id)));
    EXPECT_FALSE(std::filesystem::exists(JobClaimPath(id)));
  }
}

TEST_F(JobPrintingTest, AResumedJobThatPrintsLosesTheReasonItWasKeptFor) {
  auto info = *GetPrinter2(printer_);
  info.attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
  ASSERT_TRUE(SetPrinter2(printer_, info));
  sim_.reset();
  const uint32_t id = Submit(SomeBytes(100));
  EXPECT_FALSE(GetJob(printer_, id)->statusText.empty());
  StartPrinter();
  ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_RESUME));
  const auto job = GetJob(printer_, id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_PRINTED);
  EXPECT_EQ(job->statusText, u"");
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
  ASSERT_EQ(result.exitCode, 0) << result.output;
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

// ---- Printers that misbehave ----------------------------------------------

using qvk::test::AwaitJobStatus;
using qvk::test::Behaviour;
using qvk::test::kSlowReadPauseMs;
using qvk::test::PrinterDouble;

// Tests of the port's time-out run it at a fraction of its length.
constexpr uint32_t kTestIdleMs = 1000;

// The reason of a transfer that the printer stopped taking, as far as it
// does not depend on how much the connection held.
std::string TookNothingReason(uint32_t idle_ms) {
  return "the printer took nothing for " + std::to_string((idle_ms + 999) / 1000) + " s after ";
}

class MisbehavingPrinterTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    SetPortIdleTimeoutForTesting(kTestIdleMs);
  }
  void TearDown() override {
    SetPortIdleTimeoutForTesting(kPortIdleTimeoutMs);
    if (printer_) ClosePrinter(printer_);
    HostRootTest::TearDown();
  }
  // Opens a new queue whose port reaches the address, as printer_.
  void QueueFor(const std::string& address) {
    if (printer_) ClosePrinter(printer_);
    const std::u16string n = text::ToUtf16(std::to_string(++queues_));
    queue_name_ = kQueue + n;
    ASSERT_TRUE(printersim::InstallTcpQueue(queue_name_, u"QVK_TCP_" + n, text::ToUtf16(address)));
    ASSERT_TRUE(OpenPrinter(queue_name_, &printer_));
  }
  // Submits the job; the job's state once EndDocPrinter returned, and the
  // tick-clock time EndDocPrinter took.
  std::optional<JobInfo2> Print(const std::vector<uint8_t>& bytes, uint64_t* took_ms = nullptr) {
    const uint32_t id = StartDocPrinter(printer_, {u"card", u"", u"RAW"});
    uint32_t written = 0;
    EXPECT_TRUE(
        WritePrinter(printer_, bytes.data(), static_cast<uint32_t>(bytes.size()), &written));
    const uint64_t start = sys::GetTickCount64();
    EXPECT_TRUE(EndDocPrinter(printer_));
    if (took_ms) *took_ms = sys::GetTickCount64() - start;
    return GetJob(printer_, id);
  }
  PrinterHandle printer_ = nullptr;
  std::u16string queue_name_;
  int queues_ = 0;
};

// Large enough that it cannot all wait in the connection's buffers.
constexpr size_t kLargeJob = 16u << 20;

// A printer that took every byte but closes late (or never, sending a byte
// of reply now and then: replies are no bytes taken) holds the spooler for
// the port's time-out at most, and the job counts as printed.
TEST_F(MisbehavingPrinterTest, AJobThePrinterTookIsPrintedHoweverLateThePrinterCloses) {
  for (const Behaviour behaviour : {Behaviour::ReadAllThenHold, Behaviour::ReadAllThenTrickle}) {
    SCOPED_TRACE(static_cast<int>(behaviour));
    PrinterDouble printer(behaviour, 0);
    ASSERT_TRUE(printer.listening());
    QueueFor(printer.addressText());
    const auto bytes = SomeBytes(200'000);
    uint64_t took = 0;
    EXPECT_FALSE(Print(bytes, &took));  // printed: it left the queue
    EXPECT_GE(took, kTestIdleMs);       // the printer's close was awaited for the time-out
    printer.Release();
    EXPECT_EQ(printer.Received(), bytes);
  }
}

TEST_F(MisbehavingPrinterTest, APrinterThatClosesAfterHalfTheJobLeavesItInErrorUntilResumed) {
  // The printer's close, not the time-out, ends this transfer.
  SetPortIdleTimeoutForTesting(kPortIdleTimeoutMs);
  PrinterDouble printer(Behaviour::CloseAfterHalf, kLargeJob / 2);
  ASSERT_TRUE(printer.listening());
  QueueFor(printer.addressText());
  auto info = *GetPrinter2(printer_);
  info.attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
  ASSERT_TRUE(SetPrinter2(printer_, info));
  const auto job = Print(SomeBytes(kLargeJob));
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_ERROR);  // in error, and not printed
  EXPECT_EQ(job->pagesPrinted, 0u);
  EXPECT_NE(text::ToUtf8(job->statusText).find("connection to the printer broke"),
            std::string::npos)
      << text::ToUtf8(job->statusText);
  EXPECT_EQ(printer.Received().size(), kLargeJob / 2);
  EXPECT_EQ(ProcessJobs(GetPrinter2(printer_)->printerName), 0u);  // resending is the user's choice
}

// A printer that stops taking the job fails it once it took nothing for
// the port's time-out, and the transfer is reset: whether it stops at once,
// part-way, or with only the job's end left in the connection, after every
// byte was written and the spooler's side closed.
TEST_F(MisbehavingPrinterTest, APrinterThatStopsTakingTheJobFailsItAfterThePortsTimeOut) {
  const struct {
    const char* name;
    Behaviour behaviour;
    size_t takenBeforeStop;
  } cases[] = {
      {"never reads", Behaviour::Stop, 0},
      {"stops part-way", Behaviour::HoldPartWay, kLargeJob / 8},
      {"stops before the job's end", Behaviour::HoldPartWay, kLargeJob - (256u << 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterDouble printer(c.behaviour, c.takenBeforeStop);
    ASSERT_TRUE(printer.listening());
    QueueFor(printer.addressText());
    uint64_t took = 0;
    const auto job = Print(SomeBytes(kLargeJob), &took);
    printer.Release();
    ASSERT_TRUE(job);  // not printed
    EXPECT_EQ(job->status, JOB_STATUS_ERROR);
    const std::string reason = text::ToUtf8(job->statusText);
    EXPECT_TRUE(reason.starts_with(TookNothingReason(kTestIdleMs))) << reason;
    EXPECT_TRUE(reason.ends_with(" of " + std::to_string(kLargeJob) + " bytes")) << reason;
    EXPECT_GE(took, kTestIdleMs);
    EXPECT_TRUE(printer.EndedInReset());  // a cut job never ends as a whole one would
    EXPECT_LT(printer.Received().size(), kLargeJob);
  }
}

// A printer that keeps reading, with pauses well within the port's
// time-out, gets the whole job however long it takes: no deadline over the
// whole transfer cuts it.
TEST_F(MisbehavingPrinterTest, APrinterThatKeepsReadingHoweverSlowlyGetsTheWholeJob) {
  constexpr size_t kStep = 1u << 20;
  PrinterDouble printer(Behaviour::ReadSlowly, kStep);
  ASSERT_TRUE(printer.listening());
  QueueFor(printer.addressText());
  const auto bytes = SomeBytes(kLargeJob);
  uint64_t took = 0;
  EXPECT_FALSE(Print(bytes, &took));  // printed: it left the queue
  // Its pauses alone last three of the port's time-outs.
  static_assert((kLargeJob / kStep - 1) * kSlowReadPauseMs >= 3 * kTestIdleMs);
  EXPECT_GE(took, 3 * kTestIdleMs);
  EXPECT_EQ(printer.Received(), bytes);
  EXPECT_FALSE(printer.EndedInReset());
}

TEST_F(MisbehavingPrinterTest, APrinterThatNeverAcceptsLeavesTheJobInErrorWithTheReason) {
  printersim::SimOptions options;
  options.tcp = printersim::SimOptions::Tcp::Silent;
  std::string error;
  auto sim = printersim::SimServer::Start(options, &error);
  ASSERT_TRUE(sim) << error;
  QueueFor(sim->addressText());
  const auto job = Print(SomeBytes(1000));
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_ERROR);
  EXPECT_EQ(text::ToUtf8(job->statusText),
            "the printer at " + sim->addressText() + " did not accept the connection");
}

// ---- A job cancelled while it is sent --------------------------------------

// A job sent from a thread of its own, as an application's process sends
// it, and cancelled meanwhile from another handle of its queue, as
// printqueue or the status window cancel it.
class CancelWhileSentTest : public MisbehavingPrinterTest {
 protected:
  void SetUp() override {
    MisbehavingPrinterTest::SetUp();
    // The printer doubles hold the transfer no longer than their own waits.
    SetPortIdleTimeoutForTesting(kWaitMs);
  }
  void TearDown() override {
    if (sender_.joinable()) sender_.join();
    if (other_) ClosePrinter(other_);
    MisbehavingPrinterTest::TearDown();
  }
  // Starts sending the job to the printer at `address`; its id.
  uint32_t StartSending(const std::string& address, std::vector<uint8_t> bytes) {
    QueueFor(address);
    EXPECT_TRUE(OpenPrinter(queue_name_, &other_));
    std::promise<uint32_t> started;
    std::future<uint32_t> id = started.get_future();
    sender_ = std::thread([this, bytes = std::move(bytes), started = std::move(started)]() mutable {
      started.set_value(StartDocPrinter(printer_, {u"card", u"", u"RAW"}));
      uint32_t written = 0;
      EXPECT_TRUE(WritePrinter(printer_, bytes.data(), uint32_t(bytes.size()), &written));
      EXPECT_TRUE(EndDocPrinter(printer_));
      ended_ = EndedJobStatus(printer_);
    });
    return id.get();
  }
  // Cancels the job as printqueue does; the status the cancel found.
  uint32_t Cancel(uint32_t id) {
    EXPECT_TRUE(SetJob(other_, id, JOB_CONTROL_CANCEL));
    return CancelledJobStatus(other_);
  }
  // How the sender's EndDocPrinter said the job ended, once it returned.
  uint32_t Ended() {
    sender_.join();
    return ended_;
  }

  PrinterHandle other_ = nullptr;
  std::thread sender_;
  uint32_t ended_ = 0;
};

// The cancel comes while the printer holds the transfer half-way: the write
// under way ends, no other follows, the connection is reset with the job
// cut, and the job goes, not printed.
TEST_F(CancelWhileSentTest, AJobCancelledWhileItIsSentIsWrittenNoFurtherAndGoes) {
  // Held once it took an eighth: what waits in the connection's buffers
  // then (the kernel's send buffer grows to 4 MB) stays well below half.
  PrinterDouble printer(Behaviour::HoldPartWay, kLargeJob / 8);
  ASSERT_TRUE(printer.listening());
  const uint32_t id = StartSending(printer.addressText(), SomeBytes(kLargeJob));
  const bool under_way = printer.AwaitTaken(kLargeJob / 8);
  const uint32_t found = under_way ? Cancel(id) : 0;
  printer.Release();
  EXPECT_EQ(Ended(), JOB_STATUS_DELETED);
  ASSERT_TRUE(under_way) << "the transfer never started";
  EXPECT_EQ(found & (JOB_STATUS_PRINTING | JOB_STATUS_COMPLETE), JOB_STATUS_PRINTING);
  EXPECT_TRUE(printer.EndedInReset());
  // What the printer took: an eighth of the job, the connection's buffers
  // and at most the segment under way, never the job's end.
  EXPECT_LT(printer.Received().size(), kLargeJob / 2);
  EXPECT_FALSE(GetJob(other_, id));
  EXPECT_TRUE(EnumJobs(other_, 0, 10).empty());
}

// Every byte went and the spooler waits for the printer's close when the
// cancel comes: nothing is left to stop, the job is printed, and the cancel
// says that it found the job complete.
TEST_F(CancelWhileSentTest, AJobThePrinterHadWholeBeforeTheCancelCameIsPrinted) {
  PrinterDouble printer(Behaviour::ReadAllThenHold);
  ASSERT_TRUE(printer.listening());
  const auto bytes = SomeBytes(200'000);
  const uint32_t id = StartSending(printer.addressText(), bytes);
  const bool complete = AwaitJobStatus(other_, id, JOB_STATUS_PRINTING | JOB_STATUS_COMPLETE);
  const uint32_t found = complete ? Cancel(id) : 0;
  printer.Release();
  EXPECT_EQ(Ended(), JOB_STATUS_PRINTED);
  ASSERT_TRUE(complete) << "the job was never sent whole";
  EXPECT_TRUE(found & JOB_STATUS_COMPLETE);
  EXPECT_EQ(printer.Received(), bytes);
  EXPECT_FALSE(printer.EndedInReset());
  EXPECT_FALSE(GetJob(other_, id));
}

// A job whose data is gone or unreadable is kept in error, nothing is sent
// and it does not count as printed.
TEST_F(JobPrintingTest, AJobWhoseDataCannotBeReadStaysInErrorAndNothingIsSent) {
  auto info = *GetPrinter2(printer_);
  info.attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
  ASSERT_TRUE(SetPrinter2(printer_, info));
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;
  } cases[] = {
      {"missing", [](const auto& file) { std::filesystem::remove(file); }},
      {"a folder",
       [](const auto& file) {
         std::filesystem::remove(file);
         std::filesystem::create_directory(file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.reset();  // the job waits in error
    const uint32_t id = Submit(SomeBytes(5000));
    c.spoil(JobDataPath(id));
    StartPrinter();
    ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_RESUME));
    const auto job = GetJob(printer_, id);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, JOB_STATUS_ERROR);
    EXPECT_EQ(job->pagesPrinted, 0u);
    EXPECT_NE(text::ToUtf8(job->statusText).find("the job's data cannot be read"),
              std::string::npos)
        << text::ToUtf8(job->statusText);
    EXPECT_TRUE(sim_->Streams().empty());
    ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_DELETE));
  }
}

TEST_F(JobPrintingTest, AJobOnAPortTheSpoolerCannotSendToIsKeptInErrorWithTheReason) {
  ASSERT_TRUE(AddPort({u"LPT1:", u"Local Port", u"Local Port"}));
  auto info = *GetPrinter2(printer_);
  info.portName = u"LPT1:";
  ASSERT_TRUE(SetPrinter2(printer_, info));
  const uint32_t id = Submit(SomeBytes(10));
  const auto job = GetJob(printer_, id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_ERROR);
  EXPECT_EQ(text::ToUtf8(job->statusText),
            "the spooler cannot send to the port LPT1: of Local Port");
}

// A print job of `size` bytes: a card start, which the printer takes
// unanswered, and bytes after it.
std::vector<uint8_t> PrintJobBytes(size_t size) {
  std::vector<uint8_t> bytes = {0xFE, 0xDC, 0xBA, 0x98, 0x1B, 0x02, 0x00, 0x00};
  const auto body = SomeBytes(size - bytes.size());
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// A job of four segments, the last one short.
std::vector<uint8_t> FourSegments() { return PrintJobBytes(3 * kJobSegmentBytes + 13); }

// A printer on the USB port USB007 and a queue on it.
class UsbQueueTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    printersim::SimOptions options;
    options.usbPortNumber = 7;
    std::string error;
    sim_ = printersim::SimServer::Start(options, &error);
    ASSERT_TRUE(sim_) << error;
    ASSERT_TRUE(printersim::InstallUsbQueue(kQueue, 7));
  }
  void TearDown() override {
    sim_.reset();
    HostRootTest::TearDown();
  }
  std::unique_ptr<printersim::SimServer> sim_;
};

// A job on a USB port goes through the port's USB printer interface, with
// the rules of a TCP/IP port.
TEST_F(UsbQueueTest, AJobOnAUsbQueueReachesThePrinterThroughItsUsbPort) {
  PrinterHandle printer = nullptr;
  ASSERT_TRUE(OpenPrinter(kQueue, &printer));
  const auto bytes = FourSegments();
  const uint32_t id = StartDocPrinter(printer, {u"card", u"", u"RAW"});
  uint32_t written = 0;
  ASSERT_TRUE(WritePrinter(printer, bytes.data(), static_cast<uint32_t>(bytes.size()), &written));
  ASSERT_TRUE(EndDocPrinter(printer));
  EXPECT_FALSE(GetJob(printer, id));  // printed
  ASSERT_TRUE(sim_->AwaitStreams(1, kWaitMs));
  EXPECT_EQ(sim_->Streams()[0], bytes);

  sim_.reset();  // unplugged: the next job waits in error, saying why
  const uint32_t next = StartDocPrinter(printer, {u"card", u"", u"RAW"});
  ASSERT_TRUE(WritePrinter(printer, bytes.data(), 100, &written));
  ASSERT_TRUE(EndDocPrinter(printer));
  const auto job = GetJob(printer, next);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status, JOB_STATUS_ERROR);
  EXPECT_EQ(text::ToUtf8(job->statusText), "no printer is connected at USB007");
  ClosePrinter(printer);
}

// The transfer asks before each write whether the job is still wanted, and
// at the last point where the stream can end short whether it may go whole.
class CancellingWatch final : public TransferWatch {
 public:
  // Cancelled at the `looks`-th look (1 the first), never with 0.
  explicit CancellingWatch(int looks) : cancel_at_(looks) {}
  bool StillWanted() override { return Look(); }
  bool GoesWhole() override {
    ++whole_looks_;
    return Look();
  }
  int whole_looks() const { return whole_looks_; }

 private:
  bool Look() { return ++looks_ != cancel_at_; }
  int cancel_at_;
  int looks_ = 0;
  int whole_looks_ = 0;
};

// What reached the printer of each print job, in the order the jobs ended,
// and how each ended ("" when the sender closed it).
class RecordedJobs {
 public:
  struct Job {
    std::vector<uint8_t> bytes;
    std::string cut;
  };
  std::function<std::unique_ptr<printersim::IncomingJob>()> Receiver() {
    return [this] { return std::make_unique<Arriving>(*this); };
  }
  // The job that ended `index`-th (0 the first), once it did; nullopt when
  // it did not within the wait.
  std::optional<Job> Await(size_t index) {
    std::unique_lock lock(mutex_);
    if (!ended_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                         [&] { return jobs_.size() > index; })) {
      return std::nullopt;
    }
    return jobs_[index];
  }

 private:
  class Arriving : public printersim::IncomingJob {
   public:
    explicit Arriving(RecordedJobs& owner) : owner_(owner) {}
    void Add(std::span<const uint8_t> bytes) override {
      job_.bytes.insert(job_.bytes.end(), bytes.begin(), bytes.end());
    }
    void End(std::string_view cut) override {
      job_.cut = cut;
      std::lock_guard lock(owner_.mutex_);
      owner_.jobs_.push_back(std::move(job_));
      owner_.ended_.notify_all();
    }

   private:
    RecordedJobs& owner_;
    Job job_;
  };

  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<Job> jobs_;
};

// One printer on both ports, USB007 and the TCP/IP port QVK_TCP_1, its print
// jobs recorded with how they ended; its state in a file of the test's own.
class BothPortsTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    printersim::SimOptions options;
    options.usbPortNumber = 7;
    options.statePath = root() / "printer.state";
    options.onJob = jobs_.Receiver();
    std::string error;
    sim_ = printersim::SimServer::Start(options, &error);
    ASSERT_TRUE(sim_) << error;
    ASSERT_TRUE(printersim::InstallUsbQueue(u"USB Printer", 7));
    ASSERT_TRUE(printersim::InstallTcpQueue(u"Network Printer", u"QVK_TCP_1",
                                            text::ToUtf16(sim_->addressText())));
  }
  void TearDown() override {
    sim_.reset();
    SetPortIdleTimeoutForTesting(kPortIdleTimeoutMs);
    HostRootTest::TearDown();
  }
  // A job file of the test's own.
  std::filesystem::path JobFile(const std::vector<uint8_t>& bytes) {
    const auto file = root() / "job.spl";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
  }

  RecordedJobs jobs_;
  std::unique_ptr<printersim::SimServer> sim_;
};

// A cancel seen at a look before a write ends the transfer short; on
// USB the last write is the one that completes the job, on TCP/IP the
// close after the last write, and a cancel at that look cuts the stream
// though every byte went: the connection is reset, so that the printer
// discards it.
TEST_F(BothPortsTest, ACancelledTransferEndsShortAndTheLookBeforeTheJobGoesWholeCanStillCutIt) {
  const auto bytes = FourSegments();
  const auto file = JobFile(bytes);
  const struct {
    const char16_t* port;
    int cancelAt;  // 0: never
    int wholeLooks;
    size_t segmentsSent;
    bool cut;  // the printer saw the stream cut
  } cases[] = {
      {u"USB007", 2, 0, 1, false},     // a channel cannot be reset: its stream just ends
      {u"USB007", 4, 1, 3, false},     // the fourth look is the last write's
      {u"USB007", 0, 1, 4, false},     // never cancelled
      {u"QVK_TCP_1", 2, 0, 1, true},   // the reset cuts the stream
      {u"QVK_TCP_1", 5, 1, 4, true},   // the fifth look is the close's
      {u"QVK_TCP_1", 0, 1, 4, false},  // never cancelled
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(text::ToUtf8(c.port) + " cancelled at look " + std::to_string(c.cancelAt));
    CancellingWatch watch(c.cancelAt);
    const PortResult result = SendJobFile(c.port, file, watch);
    EXPECT_EQ(result.code, c.cancelAt ? ERROR_PRINT_CANCELLED : ERROR_SUCCESS)
        << text::ToUtf8(result.reason);
    EXPECT_EQ(watch.whole_looks(), c.wholeLooks);
    const auto job = jobs_.Await(i);
    ASSERT_TRUE(job);
    // A reset drops what the connection still held: a cut stream is the
    // start of what was sent.
    const size_t sent = std::min(bytes.size(), c.segmentsSent * kJobSegmentBytes);
    const size_t arrived = c.cut ? std::min(job->bytes.size(), sent) : sent;
    EXPECT_EQ(job->bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + arrived));
    EXPECT_EQ(!job->cut.empty(), c.cut) << job->cut;
  }
}

// A printer that reads at its own pace (the state's read.kbps) gets the
// whole job, on either port, though the transfer lasts twice the port's
// time-out: what counts is that it keeps taking bytes.
TEST_F(BothPortsTest, APrinterReadingAtItsOwnPaceGetsTheWholeJobOnEitherPort) {
  constexpr uint32_t kPaceKbps = 500;
  constexpr size_t kJobBytes = 1u << 20;  // some two seconds at that pace
  std::string error;
  auto state = printersim::SimState::Load(root() / "printer.state", &error);
  ASSERT_TRUE(state) << error;
  ASSERT_TRUE(state->SetNamed("read.kbps", std::to_string(kPaceKbps), &error)) << error;
  SetPortIdleTimeoutForTesting(kTestIdleMs);
  const auto bytes = PrintJobBytes(kJobBytes);
  const auto file = JobFile(bytes);
  // The printer decides what a channel carries from its first read, which
  // it takes as it comes; the rest is paced.
  const uint64_t paced_ms = (kJobBytes - kJobSegmentBytes) / kPaceKbps;
  static_assert((kJobBytes - kJobSegmentBytes) / kPaceKbps >= 2 * kTestIdleMs - 200);
  size_t index = 0;
  for (const char16_t* port : {u"USB007", u"QVK_TCP_1"}) {
    SCOPED_TRACE(text::ToUtf8(port));
    CancellingWatch watch(0);
    const uint64_t start = sys::GetTickCount64();
    const PortResult result = SendJobFile(port, file, watch);
    EXPECT_EQ(result.code, ERROR_SUCCESS) << text::ToUtf8(result.reason);
    const auto job = jobs_.Await(index++);
    const uint64_t took = sys::GetTickCount64() - start;
    ASSERT_TRUE(job);
    EXPECT_EQ(job->bytes, bytes);
    EXPECT_EQ(job->cut, "");
    EXPECT_GE(took, paced_ms * 9 / 10);  // at the printer's pace, not the sender's
  }
}

// A USB printer that stops taking the job (here one that reads a kB a
// second, and so takes one transfer a minute) fails it once the write under
// way took nothing for the port's time-out.
TEST_F(BothPortsTest, AUsbPrinterThatStopsTakingTheJobFailsItAfterThePortsTimeOut) {
  std::string error;
  auto state = printersim::SimState::Load(root() / "printer.state", &error);
  ASSERT_TRUE(state) << error;
  ASSERT_TRUE(state->SetNamed("read.kbps", "1", &error)) << error;
  SetPortIdleTimeoutForTesting(kTestIdleMs);
  const auto file = JobFile(PrintJobBytes(4u << 20));  // more than the channel holds
  CancellingWatch watch(0);
  const uint64_t start = sys::GetTickCount64();
  const PortResult result = SendJobFile(u"USB007", file, watch);
  const uint64_t took = sys::GetTickCount64() - start;
  EXPECT_EQ(result.code, ERROR_TIMEOUT);
  const std::string reason = text::ToUtf8(result.reason);
  EXPECT_TRUE(reason.starts_with(TookNothingReason(kTestIdleMs))) << reason;
  EXPECT_TRUE(reason.ends_with(" of " + std::to_string(4u << 20) + " bytes")) << reason;
  EXPECT_GE(took, kTestIdleMs);
}

}  // namespace
}  // namespace qvk::spool
