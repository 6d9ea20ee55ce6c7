// What appprint says of an ended job: "sent" only for one the spooler says
// went to the printer whole, whatever the queue shows of it afterwards; a
// job that left the queue unprinted, cancelled or not, was not printed.
#include "tools/appprint/job_outcome.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/win32_errors.h"

namespace qvk::appprint {
namespace {

class JobOutcomeTest : public test::PrintQueueTest {
 protected:
  // A job ended on the queue, whose port (USB001, no such port here) keeps
  // it in error; how EndDocPrinter said it ended in *ended.
  uint32_t EndKeptJob(uint32_t* ended) {
    const uint32_t id = spool::StartDocPrinter(printer_, {u"card.json"});
    uint32_t written = 0;
    EXPECT_TRUE(spool::WritePrinter(printer_, "card", 4, &written));
    EXPECT_TRUE(spool::EndDocPrinter(printer_));
    *ended = spool::EndedJobStatus(printer_);
    EXPECT_EQ(*ended, spool::JOB_STATUS_ERROR);
    return id;
  }
  void Cancel(uint32_t id) { ASSERT_TRUE(spool::SetJob(printer_, id, spool::JOB_CONTROL_CANCEL)); }
  std::string Job(uint32_t id) const { return "job " + std::to_string(id); }
};

// Someone cancels the kept job between its end and appprint's look at it.
TEST_F(JobOutcomeTest, AKeptJobCancelledBeforeAppprintLooksWasNotPrinted) {
  uint32_t ended = 0;
  const uint32_t id = EndKeptJob(&ended);
  spool::RunBeforeNextCall("GetJob", [&] { Cancel(id); });
  const JobOutcome outcome = DescribeEndedJob(kQueueName, id, ended, "");
  EXPECT_EQ(outcome.exitCode, kExitFailed);
  EXPECT_EQ(outcome.words, Job(id) + " on \"Card Printer\" was not printed: it left the queue");
}

TEST_F(JobOutcomeTest, AJobTheSpoolerSaysWasDeletedWasCancelled) {
  const JobOutcome outcome = DescribeEndedJob(kQueueName, 7, spool::JOB_STATUS_DELETED, "");
  EXPECT_EQ(outcome.exitCode, kExitFailed);
  EXPECT_EQ(outcome.words, "job 7 on \"Card Printer\" was not printed: it was cancelled");
}

TEST_F(JobOutcomeTest, AKeptJobIsKeptWithItsReason) {
  uint32_t ended = 0;
  const uint32_t id = EndKeptJob(&ended);
  const JobOutcome outcome = DescribeEndedJob(kQueueName, id, ended, "; a note");
  EXPECT_EQ(outcome.exitCode, kExitKeptInQueue);
  EXPECT_EQ(outcome.words,
            Job(id) + ": 4 bytes, kept in the queue: the port USB001 is unknown; a note");
}

// A job the printer took whole, whose record a full disk keeps: the queue
// lists it being deleted, in error, but the card is printed.
TEST_F(JobOutcomeTest, AJobSentWholeWhoseRecordWaitsForSpaceWasSent) {
  uint32_t ended = 0;
  const uint32_t id = EndKeptJob(&ended);
  spool::FailNextCall("RemoveJob", ERROR_DISK_FULL);
  Cancel(id);  // the record a full disk keeps after the job went
  const auto listed = spool::GetJob(printer_, id);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->status, spool::JOB_STATUS_DELETING | spool::JOB_STATUS_ERROR);
  const JobOutcome outcome = DescribeEndedJob(kQueueName, id, spool::JOB_STATUS_PRINTED, "");
  EXPECT_EQ(outcome.exitCode, kExitPrinted);
  EXPECT_EQ(outcome.words,
            Job(id) + ": sent to the printer; the queue removes it once there is space");
}

// A kept job cancelled before appprint looks, whose record a full disk
// keeps: listed being deleted, in error, it was cancelled, not kept.
TEST_F(JobOutcomeTest, AKeptJobCancelledWhoseRecordWaitsForSpaceWasCancelled) {
  uint32_t ended = 0;
  const uint32_t id = EndKeptJob(&ended);
  spool::FailNextCall("RemoveJob", ERROR_DISK_FULL);
  Cancel(id);
  ASSERT_EQ(spool::GetJob(printer_, id)->status,
            spool::JOB_STATUS_DELETING | spool::JOB_STATUS_ERROR);
  const JobOutcome outcome = DescribeEndedJob(kQueueName, id, ended, "");
  EXPECT_EQ(outcome.exitCode, kExitFailed);
  EXPECT_EQ(outcome.words, Job(id) + " on \"Card Printer\" was not printed: it was cancelled");
}

TEST_F(JobOutcomeTest, APrintedJobGoneFromTheQueueWasSent) {
  const JobOutcome outcome = DescribeEndedJob(kQueueName, 9, spool::JOB_STATUS_PRINTED, "; blank");
  EXPECT_EQ(outcome.exitCode, kExitPrinted);
  EXPECT_EQ(outcome.words, "job 9: sent to the printer; blank");
}

}  // namespace
}  // namespace qvk::appprint
