/*
 * Checks which DEVMODE a job reports: its own once one is recorded, the queue's default until
 * then. It also covers unknown jobs, a bad handle and a deleted job. The tests run on the
 * fixture's queue and its open handle printer_.
 */
#include <gtest/gtest.h>

#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"

namespace qvk::spool {
namespace {

class JobDevModeTest : public test::PrintQueueTest {};

TEST_F(JobDevModeTest, AJobCarriesTheDevModeItWasStartedWithElseTheQueueDefault) {
  auto queue = GetPrinter2(printer_);
  queue->devMode = {1, 2, 3};
  ASSERT_TRUE(SetPrinter2(printer_, *queue));

  const uint32_t first = StartDocPrinter(printer_, {u"first", u"", u"RAW"});
  ASSERT_NE(first, 0u);
  // Ends one page, which is the totalPages of 1 expected below.
  ASSERT_TRUE(EndPagePrinter(printer_));
  EXPECT_EQ(GetJob2(printer_, first)->devMode, (std::vector<uint8_t>{1, 2, 3}));  // the queue's
  // Differs from the queue's bytes in length and content, so a fallback to the default could not
  // pass for it.
  ASSERT_TRUE(SetJobDevMode(printer_, first, std::vector<uint8_t>{9, 8, 7, 6}));
  ASSERT_TRUE(EndDocPrinter(printer_));

  // Seen from another handle, as a later process would.
  PrinterHandle other = nullptr;
  ASSERT_TRUE(OpenPrinter(kQueueName, &other));
  const auto job = GetJob2(other, first);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->devMode, (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(job->totalPages, 1u);
  EXPECT_EQ(job->printerName, kQueueName);
  EXPECT_TRUE(GetJob(other, first)->devMode.empty());  // level 1 carries none
  ClosePrinter(other);
}

TEST_F(JobDevModeTest, NoJobNoDevMode) {
  // No job 77 was started; the queue's default must not make it look like one.
  EXPECT_FALSE(GetJob2(printer_, 77));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetJobDevMode(printer_, 77, std::vector<uint8_t>{1}));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  // The handle is checked before the job number, hence the other error.
  EXPECT_FALSE(SetJobDevMode(InvalidPrinterHandle(), 1, std::vector<uint8_t>{1}));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);

  // A deleted job takes its DEVMODE with it.
  const uint32_t id = StartDocPrinter(printer_, {u"gone", u"", u"RAW"});
  ASSERT_TRUE(SetJobDevMode(printer_, id, std::vector<uint8_t>{5}));
  ASSERT_TRUE(EndDocPrinter(printer_));
  // Deleted after the document has ended; GetJob2 must then find no job at all, rather than one
  // with the default DEVMODE.
  ASSERT_TRUE(SetJob(printer_, id, JOB_CONTROL_DELETE));
  EXPECT_FALSE(GetJob2(printer_, id));
}

}  // namespace
}  // namespace qvk::spool
