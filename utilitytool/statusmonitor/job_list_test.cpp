#include "utilitytool/statusmonitor/job_list.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/global_memory.h"
#include "platform/system/system.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

TEST(JobStatusText, FlagsGiveTheLastMatchingText) {
  struct Case {
    uint32_t status;
    uint32_t text_id;  // 0: empty
  } const cases[] = {
      {0x2 | 0x40, 118}, {0x2, 117}, {0x11, 114}, {0x8, 0}, {0, 120}, {0x10, 112},
      {0x80, 113},       {0x14, 115}, {0x104, 116}, {0x22, 119},
  };
  for (const Case& c : cases) {
    const std::u16string expected = c.text_id ? LoadUiString(kLangEnglish, c.text_id) : u"";
    EXPECT_EQ(GetJobStatusText(kLangEnglish, c.status), expected) << std::hex << c.status;
  }
  EXPECT_EQ(GetJobStatusText(kLangEnglish, 0x2), u"Error");
  EXPECT_EQ(GetJobStatusText(kLangEnglish, 0x2 | 0x40), u"Card out");
  EXPECT_EQ(GetJobStatusText(kLangEnglish, 0), u"Waiting...");
}

TEST(SubmittedTime, IsWrittenInLocalTime) {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  ::setenv("TZ", "CET-1", 1);
  ::tzset();
  // 07:05:09 UTC is 08:05:09 at UTC+1.
  const spool::SystemTime utc{2024, 3, 4, 7, 7, 5, 9, 0};
  EXPECT_EQ(SubmittedText(utc), u"2024/03/07 08:05:09");
  if (previous) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

class EnumPrinterJobsTest : public spool::testing::PrintQueueTest {
 protected:
  void Submit(std::u16string document) {
    ASSERT_NE(spool::StartDocPrinter(printer_, {document, u"", u"RAW"}), 0u);
    uint32_t written = 0;
    ASSERT_TRUE(spool::WritePrinter(printer_, "ab", 2, &written));
    ASSERT_TRUE(spool::EndDocPrinter(printer_));  // USB001 has no device: the job stays
  }
};

TEST_F(EnumPrinterJobsTest, TheStatusWindowsRuleReadsEveryJobIntoGlobalBlocks) {
  Submit(u"one");
  Submit(u"two");
  // Buffers passed in are freed first.
  auto* jobs = static_cast<spool::JOB_INFO_2W*>(sys::GlobalAlloc(sys::GMEM_FIXED, 8));
  auto* info = static_cast<spool::PRINTER_INFO_2W*>(sys::GlobalAlloc(sys::GMEM_FIXED, 8));
  ASSERT_TRUE(EnumPrinterJobs(printer_, &jobs, &info));
  ASSERT_EQ(info->cJobs, 2u);
  EXPECT_EQ(std::u16string(jobs[0].pDocument), u"one");
  EXPECT_EQ(std::u16string(jobs[1].pDocument), u"two");
  EXPECT_EQ(sys::GlobalFree(jobs), nullptr);
  EXPECT_EQ(sys::GlobalFree(info), nullptr);
}

TEST_F(EnumPrinterJobsTest, TheUtilityToolsRuleGivesNoJobBufferForAnEmptyQueue) {
  spool::JOB_INFO_2W* jobs = nullptr;
  spool::PRINTER_INFO_2W* info = nullptr;
  ASSERT_TRUE(EnumPrinterJobs(printer_, &jobs, &info, JobBufferRule::UtilityTool));
  EXPECT_EQ(jobs, nullptr);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->cJobs, 0u);
  std::free(info);
  // The status window's rule gives an (empty) job buffer all the same.
  info = nullptr;
  ASSERT_TRUE(EnumPrinterJobs(printer_, &jobs, &info));
  EXPECT_NE(jobs, nullptr);
  FreeJobBuffer(jobs);
  FreeJobBuffer(info);
}

TEST_F(EnumPrinterJobsTest, AFailedReadClearsBothBuffers) {
  Submit(u"one");
  spool::JOB_INFO_2W* jobs = nullptr;
  spool::PRINTER_INFO_2W* info = nullptr;
  spool::FailNextCall("EnumJobs", qvk::ERROR_ACCESS_DENIED, 1, 1);  // the sizing call passes, the read fails
  EXPECT_FALSE(EnumPrinterJobs(printer_, &jobs, &info));
  EXPECT_EQ(jobs, nullptr);
  EXPECT_EQ(info, nullptr);
  EXPECT_FALSE(EnumPrinterJobs(spool::InvalidPrinterHandle(), &jobs, &info));
  EXPECT_EQ(info, nullptr);
}

}  // namespace
}  // namespace qvk::statusmonitor
