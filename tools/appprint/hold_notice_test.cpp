// What appprint says while its job is held for the printer: the job's word,
// once, as soon as the queue shows it.
#include "tools/appprint/hold_notice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"

namespace qvk::appprint {
namespace {

using test::kProcessWaitMs;

constexpr char16_t kRibbonOut[] =
    u"waiting for the printer: it reports error 0x45000301 (Out of ribbon); it keeps the card "
    u"until it clears";

class HoldNoticeTest : public test::PrintQueueTest {
 protected:
  void SetUp() override {
    PrintQueueTest::SetUp();
    job_ = spool::StartDocPrinter(printer_, {u"card.json"});
    ASSERT_NE(job_, 0u);
  }
  void TearDown() override {
    spool::AbortPrinter(printer_);
    PrintQueueTest::TearDown();
  }
  std::function<void(const std::string&)> Record() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      said_.push_back(line);
      changed_.notify_all();
    };
  }
  // Until a line was said (bounded).
  bool AwaitLine() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kProcessWaitMs),
                             [&] { return !said_.empty(); });
  }
  std::vector<std::string> Said() {
    std::lock_guard lock(mutex_);
    return said_;
  }
  std::string Job() const { return "job " + std::to_string(job_); }

  uint32_t job_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> said_;
};

TEST_F(HoldNoticeTest, AHeldJobsWordIsSaidOnceHoweverItChanges) {
  HoldNotice notice(kQueueName, Record());
  notice.Watch(job_);
  ASSERT_TRUE(spool::SetJobUserIntervention(printer_, job_, kRibbonOut));
  ASSERT_TRUE(AwaitLine());
  ASSERT_TRUE(spool::SetJobUserIntervention(printer_, job_, u"waiting for the printer: another"));
  ASSERT_TRUE(spool::SetJobUserIntervention(printer_, job_, u""));
  notice.Stop();
  EXPECT_EQ(Said(), std::vector<std::string>{Job() + ": " + text::ToUtf8(kRibbonOut)});
  const auto listed = spool::GetJob(printer_, job_);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status & spool::JOB_STATUS_USER_INTERVENTION, 0u);
  EXPECT_TRUE(listed->statusText.empty());
}

// A job kept meanwhile keeps its reason: no word of a hold covers it.
TEST_F(HoldNoticeTest, AKeptJobTakesNoWordOfAHold) {
  ASSERT_TRUE(spool::EndDocPrinter(printer_));  // USB001 is no port here: kept in error
  ASSERT_EQ(spool::EndedJobStatus(printer_), spool::JOB_STATUS_ERROR);
  EXPECT_FALSE(spool::SetJobUserIntervention(printer_, job_, kRibbonOut));
  const auto listed = spool::GetJob(printer_, job_);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, spool::JOB_STATUS_ERROR);
  EXPECT_EQ(text::ToUtf8(listed->statusText), "the port USB001 is unknown");
}

}  // namespace
}  // namespace qvk::appprint
