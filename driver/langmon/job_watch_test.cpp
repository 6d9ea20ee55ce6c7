// The language monitor's watch over one job, with its peers recorded and the
// printer's status given by the test.
#include "driver/langmon/job_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/langmon/job_watch_testing.h"
#include "driver/langmon/printer_status.h"
#include "platform/registry/registry.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::langmon {
namespace {

using test::kProcessWaitMs;

// The code stands in the update words as eight hex digits and in the job's status text with its
// English name, so the two texts below must change with it.
constexpr uint32_t kOutOfRibbon = 0x45000301;
// The job's word while it is held for the out-of-ribbon error.
constexpr char kHeldWithTheCard[] =
    "waiting for the printer: it reports error 0x45000301 (Out of ribbon); it keeps the card until "
    "it clears";
// Start and End pass HoldWhileInError different endings, so the text shows which of the two holds
// the job is in.
constexpr char kHeldBeforeTheTransfer[] =
    "waiting for the printer: it reports error 0x45000301 (Out of ribbon); the job is sent once it "
    "clears";
constexpr uint32_t kReady = 0x4D000201;
// The longest hold in these tests: past every wait that expects the job
// held, short enough that a hold that never ends fails in bounds.
constexpr uint32_t kTestHoldMs = 3 * kProcessWaitMs;

// The peers of a watch: what they were told, and the status the printer gives.
class RecordedPeers {
 public:
  // The callbacks keep a pointer to this object, and the watch's poller calls them until it is
  // joined. Declare the peers before the JobWatch in a test, so that the watch is destroyed, and
  // its poller joined, first.
  JobWatch::Peers Peers() {
    return {[this](std::u16string_view message) { Record(monitor_, message); },
            [this](std::u16string_view message, bool wait_for_reply) {
              // The suffix records wait_for_reply, so a test can tell that StartPrintJob waits for
              // the utility and the other words do not.
              Record(utility_, std::u16string(message) + (wait_for_reply ? u" (answered)" : u""));
            },
            [this]() -> std::optional<PrinterStatus> {
              // Reads come from the poller and from whichever thread is inside Start or End, while
              // the test's thread changes the status.
              std::lock_guard lock(mutex_);
              // Empty until SetStatus is called; the watch then skips Take and tells nobody
              // anything. The tests therefore set a status before Start.
              return status_;
            }};
  }
  void SetStatus(const PrinterStatus& status) {
    std::lock_guard lock(mutex_);
    status_ = status;
  }
  // Until the status monitor was told `count` words (bounded).
  bool AwaitMonitorWords(size_t count) {
    std::unique_lock lock(mutex_);
    // The count is checked before the first wait, so words told earlier are not missed. A false
    // return means the time ran out.
    return told_.wait_for(lock, std::chrono::milliseconds(kProcessWaitMs),
                          [&] { return monitor_.size() >= count; });
  }
  // Returns a copy taken under the lock, since the watch may add words while the test compares
  // them.
  std::vector<std::u16string> Monitor() {
    std::lock_guard lock(mutex_);
    return monitor_;
  }
  std::vector<std::u16string> Utility() {
    std::lock_guard lock(mutex_);
    return utility_;
  }

 private:
  void Record(std::vector<std::u16string>& words, std::u16string_view message) {
    std::lock_guard lock(mutex_);
    words.emplace_back(message);
    // Words to the utility wake the waiter too; its predicate looks again at the monitor's count
    // alone.
    told_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable told_;
  std::vector<std::u16string> monitor_, utility_;
  std::optional<PrinterStatus> status_;
};

// Builds an answer that differs between calls only in error and warning. The two temperatures go
// out in decimal, and only in the utility's word, as 4530/17825.
PrinterStatus Status(uint32_t error, uint32_t warning = 0) {
  PrinterStatus status;
  status.mainStatus = kReady;
  status.error = error;
  status.warning = warning;
  status.headTemperature = 4530;
  status.heaterTemperature = 17825;
  return status;
}

// A queue with one job of two pages under way (spooling, as while it prints).
class JobWatchTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    // The hold is one value for the whole process, read when a hold begins, so it is set before
    // any watch starts and put back in TearDown.
    SetErrorHoldForTesting(kTestHoldMs);
    spool::PrinterInfo2 info;
    info.printerName = u"P1";
    info.portName = u"USB001";
    info.driverName = u"QVK7100 Card Printer";
    ASSERT_TRUE(spool::AddPrinter(info));
    ASSERT_TRUE(spool::OpenPrinter(u"P1", &handle_));
    job_ = spool::StartDocPrinter(handle_, {u"card", u"", u"RAW"});
    ASSERT_NE(job_, 0u);
    // The two pages become the job's page total, which End reports as the 2 in
    // "PageEnd/P1/<job>/2/".
    for (int page = 0; page < 2; ++page) {
      ASSERT_TRUE(spool::StartPagePrinter(handle_));
      ASSERT_TRUE(spool::EndPagePrinter(handle_));
    }
  }
  void TearDown() override {
    // The document opened in SetUp is still under way here; it is dropped before its handle is
    // closed.
    spool::AbortPrinter(handle_);
    spool::ClosePrinter(handle_);
    SetErrorHoldForTesting(kErrorHoldMs);
    HostRootTest::TearDown();
  }
  // Decimal, as the watch writes the id in its words. It follows job_, so it names the current job
  // once a test has started another.
  std::u16string Job() const { return text::ToUtf16(std::to_string(job_)); }
  // The job's status text once it is `word` (bounded); what it was last.
  std::string AwaitJobWord(const std::string& word) const {
    std::string said;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessWaitMs);
    do {
      const auto job = spool::GetJob(handle_, job_);
      // A missing job gets a text of its own; otherwise it would pass for the empty status text
      // that callers wait for after a hold.
      said = job ? text::ToUtf8(job->statusText) : "(no job)";
      if (said == word) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return said;
  }
  // What the status monitor hears of a job whose ribbon ran out and came back.
  std::vector<std::u16string> OutOfRibbonThenClearedAndTheEnd() const {
    // The second update is the cleared error: kNoError goes out as 0x45000000, not as zero. The
    // last two words come from End, pages first.
    return {u"UpdateStatus/P1/" + Job() + u"/0x45000301/0x4D000201/0x00000000/0/",
            u"UpdateStatus/P1/" + Job() + u"/0x45000000/0x4D000201/0x00000000/0/",
            u"PageEnd/P1/" + Job() + u"/2/", u"EndPrintJob/P1/" + Job() + u"/"};
  }

  spool::PrinterHandle handle_ = nullptr;
  uint32_t job_ = 0;
};

TEST_F(JobWatchTest, AnErrorDuringTheTransferGoesToTheStatusMonitorAndHoldsTheJobUntilItClears) {
  RecordedPeers peers;
  // This first status differs from a fresh watch's last sent one in main status alone, so the
  // utility hears of it and the status monitor does not. The monitor's first word is then the
  // ribbon error awaited below.
  peers.SetStatus(Status(kNoError));
  JobWatch watch(u"P1", job_, peers.Peers());
  watch.Start();
  peers.SetStatus(Status(kOutOfRibbon));
  // Once this word is out the poller has taken the error, so End finds it in last_read_ after
  // joining the poller and holds the job.
  ASSERT_TRUE(peers.AwaitMonitorWords(1));
  // End blocks while it holds, hence the second thread. The future is declared after the watch and
  // its destructor waits for End, so a failed assertion cannot destroy a watch still in use; the
  // test hold limits that wait.
  auto ended = std::async(std::launch::async, [&] { watch.End(ERROR_SUCCESS); });
  // Held: the printer keeps the card while the ribbon is out.
  EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(3 * kStatusPollMs)),
            std::future_status::timeout);
  EXPECT_EQ(peers.Monitor(),
            (std::vector<std::u16string>{u"UpdateStatus/P1/" + Job() +
                                         u"/0x45000301/0x4D000201/0x00000000/0/"}));
  EXPECT_EQ(AwaitJobWord(kHeldWithTheCard), kHeldWithTheCard);
  // The poller is gone by now; the hold's own status reads notice the change and send the update.
  peers.SetStatus(Status(kNoError));
  ASSERT_EQ(ended.wait_for(std::chrono::milliseconds(kProcessWaitMs)), std::future_status::ready);
  EXPECT_EQ(AwaitJobWord(""), "");  // the job's word goes with the hold
  EXPECT_EQ(peers.Monitor(), OutOfRibbonThenClearedAndTheEnd());
  // The utility gets three updates where the monitor gets two, because a change of main status
  // alone is sent to it as well.
  EXPECT_EQ(peers.Utility(), (std::vector<std::u16string>{
                                 u"StartPrintJob (answered)",
                                 u"UpdateStatus/0x4D000201/0x45000000/0x00000000/0/4530/17825/0/",
                                 u"UpdateStatus/0x4D000201/0x45000301/0x00000000/0/4530/17825/0/",
                                 u"UpdateStatus/0x4D000201/0x45000000/0x00000000/0/4530/17825/0/",
                                 u"EndPrintJob",
                             }));
}

TEST_F(JobWatchTest, APrinterInErrorAsTheJobStartsGetsNoByteUntilTheErrorClears) {
  RecordedPeers peers;
  peers.SetStatus(Status(kOutOfRibbon));
  JobWatch watch(u"P1", job_, peers.Peers());
  auto started = std::async(std::launch::async, [&] { watch.Start(); });
  // Start takes the status before it begins to hold, so the word arrives although Start has not
  // returned and no poller runs yet.
  ASSERT_TRUE(peers.AwaitMonitorWords(1));  // the status window opens meanwhile
  EXPECT_EQ(peers.Monitor(),
            (std::vector<std::u16string>{u"UpdateStatus/P1/" + Job() +
                                         u"/0x45000301/0x4D000201/0x00000000/0/"}));
  // Three poll pauses, 1500 ms, give the hold several chances to end wrongly.
  EXPECT_EQ(started.wait_for(std::chrono::milliseconds(3 * kStatusPollMs)),
            std::future_status::timeout);
  EXPECT_EQ(AwaitJobWord(kHeldBeforeTheTransfer), kHeldBeforeTheTransfer);
  peers.SetStatus(Status(kNoError));
  ASSERT_EQ(started.wait_for(std::chrono::milliseconds(kProcessWaitMs)), std::future_status::ready);
  // The last status read was free of errors, so End adds no second hold and can run on this
  // thread.
  watch.End(ERROR_SUCCESS);
  EXPECT_EQ(peers.Monitor(), OutOfRibbonThenClearedAndTheEnd());
}

TEST_F(JobWatchTest, AJobCancelledWhileThePrinterIsInErrorIsHeldNoLonger) {
  // The first round deletes the job while Start holds it, the second after the transfer, around
  // the hold in End.
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "as the job starts" : "after its transfer");
    RecordedPeers peers;
    peers.SetStatus(Status(before ? kOutOfRibbon : kNoError));
    JobWatch watch(u"P1", job_, peers.Peers());
    auto started = std::async(std::launch::async, [&] { watch.Start(); });
    if (!before) {
      ASSERT_EQ(started.wait_for(std::chrono::milliseconds(kProcessWaitMs)),
                std::future_status::ready);
      peers.SetStatus(Status(kOutOfRibbon));
    }
    ASSERT_TRUE(peers.AwaitMonitorWords(1));
    if (before) {  // no byte went yet
      EXPECT_EQ(started.wait_for(std::chrono::milliseconds(2 * kStatusPollMs)),
                std::future_status::timeout);
    }
    std::future<void> ended;
    if (!before) ended = std::async(std::launch::async, [&] { watch.End(ERROR_SUCCESS); });
    // Whether End is already holding or only about to, the outcome is the same: the hold checks
    // for deletion before each wait, so it ends within about one poll pause.
    ASSERT_TRUE(spool::SetJob(handle_, job_, spool::JOB_CONTROL_DELETE));
    ASSERT_EQ(started.wait_for(std::chrono::milliseconds(kProcessWaitMs)),
              std::future_status::ready);
    // A result other than ERROR_SUCCESS makes End skip its hold, as for a transfer that was cut
    // off.
    if (before) ended = std::async(std::launch::async, [&] { watch.End(ERROR_WRITE_FAULT); });
    ASSERT_EQ(ended.wait_for(std::chrono::milliseconds(kProcessWaitMs)), std::future_status::ready);
    const auto told = peers.Monitor();
    ASSERT_FALSE(told.empty());
    // End joins the poller before it writes its words, so no late update can follow this one.
    EXPECT_EQ(told.back(), u"EndPrintJob/P1/" + Job() + u"/");
    // The next round's job.
    spool::AbortPrinter(handle_);
    // Start a new document only after the old id was used above, because Job() changes with job_.
    job_ = spool::StartDocPrinter(handle_, {u"card", u"", u"RAW"});
    ASSERT_NE(job_, 0u);
  }
}

TEST_F(JobWatchTest, AFailedTransferOrAPrinterThatDoesNotAnswerIsNotHeld) {
  RecordedPeers peers;
  PrinterStatus off;
  // Not answering still counts as a change of error, so it is the monitor's first word, but
  // AnswersWithError leaves it out and Start returns without a hold.
  off.error = kNotAnswering;
  peers.SetStatus(off);
  JobWatch watch(u"P1", job_, peers.Peers());
  auto started = std::async(std::launch::async, [&] { watch.Start(); });
  // The transfer fails by itself: the job is kept in error.
  ASSERT_EQ(started.wait_for(std::chrono::milliseconds(kProcessWaitMs)), std::future_status::ready);
  peers.SetStatus(Status(kOutOfRibbon));
  // The second word shows that the ribbon error was taken. What keeps End from holding is then the
  // failed port result alone, and a hold would outlast the wait below, being three times as long.
  ASSERT_TRUE(peers.AwaitMonitorWords(2));
  auto ended = std::async(std::launch::async, [&] { watch.End(ERROR_WRITE_FAULT); });
  ASSERT_EQ(ended.wait_for(std::chrono::milliseconds(kProcessWaitMs)), std::future_status::ready);
  EXPECT_EQ(peers.Monitor().back(), u"EndPrintJob/P1/" + Job() + u"/");
}

// A printer that took every byte and then answers no status request cannot
// say whether it has the card: the job ends at once, and is told ended.
TEST_F(JobWatchTest, AfterAWholeTransferAPrinterThatDoesNotAnswerIsNotWaitedFor) {
  RecordedPeers peers;
  peers.SetStatus(Status(kNoError));
  JobWatch watch(u"P1", job_, peers.Peers());
  watch.Start();
  PrinterStatus silent;
  silent.error = kNotAnswering;
  peers.SetStatus(silent);
  // Without this wait End could stop the poller while the last status read was still the ready
  // one, and the case would not be tested.
  ASSERT_TRUE(peers.AwaitMonitorWords(1));  // the poller read it
  auto ended = std::async(std::launch::async, [&] { watch.End(ERROR_SUCCESS); });
  ASSERT_EQ(ended.wait_for(std::chrono::milliseconds(kProcessWaitMs)), std::future_status::ready);
  EXPECT_EQ(peers.Monitor().back(), u"EndPrintJob/P1/" + Job() + u"/");
  // No hold took place, so the watch never wrote a status text.
  EXPECT_EQ(AwaitJobWord(""), "");
}

TEST_F(JobWatchTest, AJobWithoutAnErrorTellsOnlyItsEnd) {
  RecordedPeers peers;
  // It equals the watch's initial last_sent_, so Take returns early and no UpdateStatus goes to
  // either peer.
  PrinterStatus fresh;  // a printer whose status area is all zero
  peers.SetStatus(fresh);
  JobWatch watch(u"P1", job_, peers.Peers());
  watch.Start();
  watch.End(ERROR_SUCCESS);
  EXPECT_EQ(peers.Monitor(), (std::vector<std::u16string>{u"PageEnd/P1/" + Job() + u"/2/",
                                                          u"EndPrintJob/P1/" + Job() + u"/"}));
  EXPECT_EQ(peers.Utility(),
            (std::vector<std::u16string>{u"StartPrintJob (answered)", u"EndPrintJob"}));
}

TEST_F(JobWatchTest, TheSwitchIsThePrinterDataTheInstallerWrites) {
  // Nothing is stored under the key yet, and a failed read counts as switched off.
  EXPECT_FALSE(MonitorEnabled(u"P1"));
  const std::u16string on = u"ENABLELM";
  std::vector<uint8_t> bytes = text::Utf16LeBytes(on);
  bytes.insert(bytes.end(), {0, 0});
  // Eight UTF-16 letters make 16 bytes, and the terminator adds two.
  ASSERT_EQ(bytes.size(), 18u);
  ASSERT_EQ(spool::SetPrinterDataEx(handle_, u"ObUser", u"LM", reg::REG_SZ, bytes), ERROR_SUCCESS);
  EXPECT_TRUE(MonitorEnabled(u"P1"));
  // Stored without a terminator: the text then ends with the data, and any text but the switch's
  // own means off.
  const std::vector<uint8_t> off = text::Utf16LeBytes(u"DISABLELM");
  ASSERT_EQ(spool::SetPrinterDataEx(handle_, u"ObUser", u"LM", reg::REG_SZ, off), ERROR_SUCCESS);
  EXPECT_FALSE(MonitorEnabled(u"P1"));
  EXPECT_FALSE(MonitorEnabled(u"No Such Queue"));
}

TEST(PrinterStatusTest, TheStatusAreaIsReadFromAReplyThatEchoesTheRequest) {
  const std::vector<uint8_t> request = StatusRequest();
  ASSERT_GE(request.size(), 20u);
  EXPECT_EQ(std::vector<uint8_t>(request.begin() + 4, request.begin() + 8),
            (std::vector<uint8_t>{0x1C, 0x01, 0x02, 0x00}));
  std::vector<uint8_t> reply(request.begin(), request.begin() + 20);
  // 20 bytes echo the request, two more stay zero, and the 32-byte status area begins at 22.
  reply.resize(22 + 32);
  // The temperatures are little-endian and the codes big-endian: B2 11 at offset 6 reads as
  // 0x11B2, while 45 00 03 01 at offset 20 reads as 0x45000301. The four bytes after these 28 stay
  // zero.
  const uint8_t area[28] = {0,    0,    0, 0, 0, 0, 0xB2, 0x11, 0,    0,    0xA1, 0x45, 0x4D, 0x00,
                            0x02, 0x01, 0, 0, 0, 0, 0x45, 0x00, 0x03, 0x01, 0,    0,    0,    0x02};
  std::copy(std::begin(area), std::end(area), reply.begin() + 22);
  const auto status = StatusOfReply(request, reply);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->headTemperature, 0x11B2);
  EXPECT_EQ(status->heaterTemperature, 0x45A1);
  EXPECT_EQ(status->mainStatus, 0x4D000201u);
  EXPECT_EQ(status->error, 0x45000301u);
  EXPECT_EQ(status->warning, 2u);

  std::vector<uint8_t> other_echo = reply;
  // One changed bit within the echo is enough for the reply to be refused.
  other_echo[8] ^= 1;
  EXPECT_FALSE(StatusOfReply(request, other_echo));
  // The warning takes bytes 46 to 49 of the reply, so 49 bytes cut off its last one and no status
  // is returned.
  EXPECT_FALSE(StatusOfReply(request, std::span(reply).first(49)));
  std::vector<uint8_t> fresh = reply;
  std::fill(fresh.begin() + 22, fresh.end(), 0);
  // An area of zeros still counts as an answer, and its zero error field comes back as kNoError.
  EXPECT_EQ(StatusOfReply(request, fresh)->error, kNoError);
}

}  // namespace
}  // namespace qvk::langmon
