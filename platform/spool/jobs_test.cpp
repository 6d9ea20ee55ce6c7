/*
 * Spools small documents through a printer handle and checks the queue and the stored bytes
 * afterwards. Most tests drive the fixture's printer_ through StartDocPrinter, WritePrinter and
 * EndDocPrinter, then read the result with ReadJobData, GetJob or EnumJobs; the threaded one opens
 * a handle per thread. Injected failures and actions are registered under a call's name and take
 * effect at a later call of that name, so the order and number of calls in those tests are part of
 * what they check.
 */
#include "platform/spool/jobs.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/system.h"

namespace qvk::spool {
namespace {

class JobsTest : public test::PrintQueueTest {};

TEST_F(JobsTest, WrittenBytesLandInTheJobData) {
  const uint32_t id = StartDocPrinter(printer_, {u"card", u"", u"RAW"});
  ASSERT_NE(id, 0u);
  uint32_t written = 0;
  ASSERT_TRUE(WritePrinter(printer_, "\xFE\xDC", 2, &written));
  EXPECT_EQ(written, 2u);
  ASSERT_TRUE(WritePrinter(printer_, "\xBA\x98", 2, &written));
  // The size is read while the job still spools: 2 + 2 bytes over two writes give 4, so writes
  // append.
  EXPECT_EQ(GetJob(printer_, id)->size, 4u);
  ASSERT_TRUE(EndDocPrinter(printer_));
  EXPECT_EQ(ReadJobData(u"Card Printer", id), (std::vector<uint8_t>{0xFE, 0xDC, 0xBA, 0x98}));
  // The ended job is still listed. Enumeration starts from 0, but the position a job reports
  // starts from 1.
  const auto jobs = EnumJobs(printer_, 0, 10);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"card");
  EXPECT_EQ(jobs[0].position, 1u);
  EXPECT_EQ(GetPrinter2(printer_)->jobs, 1u);
}

TEST_F(JobsTest, WritesWithoutADocumentOrHandleFail) {
  // Starts at a value no write here would give, so the 0 below proves that the failing call stored
  // it.
  uint32_t written = 7;
  EXPECT_FALSE(WritePrinter(printer_, "x", 1, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WritePrinter(nullptr, "x", 1, &written));
  EXPECT_FALSE(WritePrinter(InvalidPrinterHandle(), "x", 1, &written));
  EXPECT_EQ(written, 0u);
}

TEST_F(JobsTest, InjectedWriteFailureIsReported) {
  const uint32_t id = StartDocPrinter(printer_, {u"card"});
  // The last argument is how many calls fail: both "ab" writes are refused and leave no bytes, and
  // the third call goes through, so the data is just "cd".
  FailNextCall("WritePrinter", ERROR_WRITE_FAULT, 2);
  uint32_t written = 0;
  EXPECT_FALSE(WritePrinter(printer_, "ab", 2, &written));
  EXPECT_FALSE(WritePrinter(printer_, "ab", 2, &written));
  EXPECT_TRUE(WritePrinter(printer_, "cd", 2, &written));
  EndDocPrinter(printer_);
  EXPECT_EQ(ReadJobData(u"Card Printer", id), (std::vector<uint8_t>{'c', 'd'}));
}

TEST_F(JobsTest, InjectedWriteFailureCanWaitForEarlierCalls) {
  const uint32_t id = StartDocPrinter(printer_, {u"card"});
  // One failure after two calls let through: "a" and "b" are stored, "c" fails, "d" is stored
  // again.
  FailNextCall("WritePrinter", ERROR_WRITE_FAULT, 1, 2);
  uint32_t written = 0;
  EXPECT_TRUE(WritePrinter(printer_, "a", 1, &written));
  EXPECT_TRUE(WritePrinter(printer_, "b", 1, &written));
  EXPECT_FALSE(WritePrinter(printer_, "c", 1, &written));
  EXPECT_EQ(sys::GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_TRUE(WritePrinter(printer_, "d", 1, &written));
  EndDocPrinter(printer_);
  EXPECT_EQ(ReadJobData(u"Card Printer", id), (std::vector<uint8_t>{'a', 'b', 'd'}));
}

// An action before a call runs once, before the call it waits for, and may
// change the queue that call then reads; one not run yet is dropped with the
// injected failures.
TEST_F(JobsTest, AnActionBeforeACallRunsOnceBeforeTheCallItWaitsFor) {
  const uint32_t first = StartDocPrinter(printer_, {u"a"});
  EndDocPrinter(printer_);
  const uint32_t second = StartDocPrinter(printer_, {u"b"});
  EndDocPrinter(printer_);
  int runs = 0;
  // The trailing 1 lets one EnumJobs pass: the first sees both jobs with runs at 0, the second
  // runs the delete before it reads and sees one.
  RunBeforeNextCall(
      "EnumJobs",
      [&] {
        ++runs;
        EXPECT_TRUE(SetJob(printer_, first, JOB_CONTROL_DELETE));
      },
      1);
  EXPECT_EQ(EnumJobs(printer_, 0, 10).size(), 2u);
  EXPECT_EQ(runs, 0);
  const auto jobs = EnumJobs(printer_, 0, 10);
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].jobId, second);
  EXPECT_EQ(EnumJobs(printer_, 0, 10).size(), 1u);
  EXPECT_EQ(runs, 1);

  RunBeforeNextCall("EnumJobs", [&] { ++runs; });
  ClearInjectedFailures();
  EXPECT_EQ(EnumJobs(printer_, 0, 10).size(), 1u);
  EXPECT_EQ(runs, 1);
}

TEST_F(JobsTest, DeleteRemovesAJobAndIdsStayUnique) {
  const uint32_t first = StartDocPrinter(printer_, {u"a"});
  EndDocPrinter(printer_);
  const uint32_t second = StartDocPrinter(printer_, {u"b"});
  EndDocPrinter(printer_);
  EXPECT_NE(first, second);
  EXPECT_TRUE(SetJob(printer_, first, JOB_CONTROL_DELETE));
  EXPECT_FALSE(GetJob(printer_, first));
  EXPECT_FALSE(ReadJobData(u"Card Printer", first));
  ASSERT_EQ(EnumJobs(printer_, 0, 10).size(), 1u);
  EXPECT_EQ(EnumJobs(printer_, 0, 10)[0].jobId, second);
  // A second delete of the same id fails, since the job is gone.
  EXPECT_FALSE(SetJob(printer_, first, JOB_CONTROL_DELETE));
}

TEST_F(JobsTest, HandlesOnTwoThreadsSpoolTwoJobs) {
  uint32_t ids[2] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // The index is captured by value because the loop changes it; ids is shared, but each thread
    // writes its own element, so no lock is needed.
    threads.emplace_back([&, t] {
      PrinterHandle h = nullptr;
      OpenPrinter(u"Card Printer", &h);
      ids[t] = StartDocPrinter(h, {u"job"});
      const char byte = static_cast<char>('0' + t);
      uint32_t written = 0;
      // Single-byte writes give the two threads many chances to interleave.
      for (int i = 0; i < 100; ++i) WritePrinter(h, &byte, 1, &written);
      EndDocPrinter(h);
      ClosePrinter(h);
    });
  }
  // Joining first makes the ids and the ended jobs complete before they are read.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 2; ++t) {
    // A byte that strayed into the other job would change a length or show up as the wrong digit.
    EXPECT_EQ(ReadJobData(u"Card Printer", ids[t]),
              std::vector<uint8_t>(100, static_cast<uint8_t>('0' + t)));
  }
}

}  // namespace
}  // namespace qvk::spool
