#include "utilitytool/statusmonitor/job_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/spool/jobs.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/global_memory.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

TEST(JobStatusText, FlagsGiveTheLastMatchingText) {
  struct Case {
    uint32_t status;
    uint32_t textId;  // 0: empty
  } const cases[] = {
      {0x2 | 0x40, 118}, {0x2, 117},  {0x11, 114}, {0x8, 0},     {0, 120},
      {0x10, 112},       {0x80, 113}, {0x14, 115}, {0x104, 116}, {0x22, 119},
  };
  for (const Case& c : cases) {
    const std::u16string expected = c.textId ? LoadUiString(kLangEnglish, c.textId) : u"";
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

class EnumPrinterJobsTest : public test::PrintQueueTest {
 protected:
  void Submit(std::u16string document) {
    ASSERT_NE(spool::StartDocPrinter(printer_, {document, u"", u"RAW"}), 0u);
    uint32_t written = 0;
    ASSERT_TRUE(spool::WritePrinter(printer_, "ab", 2, &written));
    ASSERT_TRUE(spool::EndDocPrinter(printer_));  // USB001 has no device: the job stays
  }
  // The same, giving the job's id (0 when it could not be submitted).
  uint32_t SubmitJob(std::u16string document) {
    const uint32_t id = spool::StartDocPrinter(printer_, {std::move(document), u"", u"RAW"});
    uint32_t written = 0;
    const bool done = id != 0 && spool::WritePrinter(printer_, "ab", 2, &written) &&
                      spool::EndDocPrinter(printer_);
    return done ? id : 0;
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
  spool::FailNextCall("EnumJobs", qvk::ERROR_ACCESS_DENIED, 1,
                      1);  // the sizing call passes, the read fails
  EXPECT_FALSE(EnumPrinterJobs(printer_, &jobs, &info));
  EXPECT_EQ(jobs, nullptr);
  EXPECT_EQ(info, nullptr);
  EXPECT_FALSE(EnumPrinterJobs(spool::InvalidPrinterHandle(), &jobs, &info));
  EXPECT_EQ(info, nullptr);
}

// The queue changes while it is read: a job leaves after the printer's count
// was read, before the sizing call of its jobs or between that call and the
// reading. The count given is that of the records read, whichever the rule.
TEST_F(EnumPrinterJobsTest, AJobThatLeavesWhileTheQueueIsReadIsNotCounted) {
  for (const JobBufferRule rule : {JobBufferRule::StatusWindow, JobBufferRule::UtilityTool}) {
    for (const int after : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "rule " << static_cast<int>(rule) << ", after " << after);
      const uint32_t first = SubmitJob(u"one");
      const uint32_t second = SubmitJob(u"two");
      ASSERT_NE(second, 0u);
      spool::RunBeforeNextCall(
          "EnumJobs",
          [&] { ASSERT_TRUE(spool::SetJob(printer_, first, spool::JOB_CONTROL_DELETE)); }, after);
      spool::JOB_INFO_2W* jobs = nullptr;
      spool::PRINTER_INFO_2W* info = nullptr;
      ASSERT_TRUE(EnumPrinterJobs(printer_, &jobs, &info, rule));
      ASSERT_NE(info, nullptr);
      ASSERT_EQ(info->cJobs, 1u);
      ASSERT_NE(jobs, nullptr);
      EXPECT_EQ(jobs[0].JobId, second);
      EXPECT_EQ(std::u16string(jobs[0].pDocument), u"two");
      FreeJobBuffer(jobs, rule);
      FreeJobBuffer(info, rule);

      // The last job leaves: no record, no count.
      spool::RunBeforeNextCall(
          "EnumJobs",
          [&] { ASSERT_TRUE(spool::SetJob(printer_, second, spool::JOB_CONTROL_DELETE)); }, after);
      jobs = nullptr;
      info = nullptr;
      ASSERT_TRUE(EnumPrinterJobs(printer_, &jobs, &info, rule));
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->cJobs, 0u);
      FreeJobBuffer(jobs, rule);
      FreeJobBuffer(info, rule);
    }
  }
}

spool::JOB_INFO_2W SpoolerJob(uint32_t id, char16_t* document, char16_t* user, uint32_t status,
                              uint32_t pages) {
  spool::JOB_INFO_2W job{};
  job.JobId = id;
  job.pDocument = document;
  job.pUserName = user;
  job.Status = status;
  job.PagesPrinted = pages;
  job.Submitted = {2024, 3, 4, 7, 7, 5, 9, 0};
  return job;
}

PrintStatusRecord Entry(uint32_t id, uint32_t error) {
  PrintStatusRecord entry{};
  entry.dwJobId = id;
  entry.dwErrCode = error;
  entry.dwWrnCode = 0x401;
  return entry;
}

class SpoolerMergeTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("TZ");
    had_tz_ = previous != nullptr;
    if (had_tz_) saved_tz_ = previous;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      ::setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::u16string document_ = u"card.prn";
  std::u16string user_ = u"alice";
  bool had_tz_ = false;
  std::string saved_tz_;
};

TEST_F(SpoolerMergeTest, EntriesFollowTheRulesOfNewCurrentAndOtherJobs) {
  struct Case {
    const char* what;
    std::optional<uint32_t> knownError;  // the entry already in the map
    uint32_t currentJob;
    uint32_t spoolerStatus;
    const char16_t* statusText;
    const char16_t* pages;
    uint32_t errorAfter;
  } const cases[] = {
      {"a new job enters without error", std::nullopt, 9, 0x10, u"Printing...", u"2",
       kNoPrinterError},
      {"a new current job shows the spooler's pages", std::nullopt, 7, 0x10, u"Printing...", u"2",
       kNoPrinterError},
      {"the current job with an error shows Error", 0x00450004, 7, 0x10, u"Error", u"5",
       0x00450004},
      {"the current job without error", kNoPrinterError, 7, 0x10, u"Printing...", u"5",
       kNoPrinterError},
      {"another known job follows the spooler", 0x00450004, 9, 0x80, u"Print over", u"2",
       0x00450004},
      {"spooling alone clears the status text", kNoPrinterError, 9, 0x8, u"", u"2",
       kNoPrinterError},
  };
  for (const Case& c : cases) {
    JobMap jobs;
    if (c.knownError) {
      jobs[7] = Entry(7, *c.knownError);
      text::CopyBounded(jobs[7].szJobStatus, u"old");
    }
    const spool::JOB_INFO_2W queue[] = {
        SpoolerJob(7, document_.data(), user_.data(), c.spoolerStatus, 2)};
    MergeSpoolerQueue(jobs, queue, 1, {c.currentJob, 5}, kLangEnglish);
    ASSERT_EQ(jobs.size(), 1u) << c.what;
    const PrintStatusRecord& entry = jobs.at(7);
    EXPECT_EQ(entry.dwJobId, 7u) << c.what;
    EXPECT_EQ(entry.dwErrCode, c.errorAfter) << c.what;
    EXPECT_EQ(entry.dwWrnCode, c.knownError ? 0x401u : 0u) << c.what;
    EXPECT_EQ(text::View(entry.szJobStatus), c.statusText) << c.what;
    EXPECT_EQ(text::View(entry.szPages), c.pages) << c.what;
    EXPECT_EQ(text::View(entry.szDocument), u"card.prn") << c.what;
    EXPECT_EQ(text::View(entry.szOwner), u"alice") << c.what;
    EXPECT_EQ(text::View(entry.szSubmitted), u"2024/03/07 07:05:09") << c.what;
  }
}

TEST_F(SpoolerMergeTest, DocumentNamesOf130UnitsAreShownEmpty) {
  std::u16string shown(129, u'd'), hidden(130, u'd');
  const spool::JOB_INFO_2W queue[] = {SpoolerJob(1, shown.data(), user_.data(), 0, 0),
                                      SpoolerJob(2, hidden.data(), user_.data(), 0, 0)};
  JobMap jobs;
  MergeSpoolerQueue(jobs, queue, 2, {}, kLangEnglish);
  EXPECT_EQ(text::View(jobs.at(1).szDocument), shown);
  EXPECT_EQ(text::View(jobs.at(2).szDocument), u"");
  EXPECT_EQ(text::View(jobs.at(1).szJobStatus), u"Waiting...");
}

TEST_F(SpoolerMergeTest, LongUserNamesAreCutAtACharacter) {
  std::u16string plain(70, u'u');
  std::u16string paired(62, u'u');
  paired += u"\U0001F600";  // units 62 and 63: the pair does not fit in 63
  const spool::JOB_INFO_2W queue[] = {SpoolerJob(1, document_.data(), plain.data(), 0, 0),
                                      SpoolerJob(2, document_.data(), paired.data(), 0, 0)};
  JobMap jobs;
  MergeSpoolerQueue(jobs, queue, 2, {}, kLangEnglish);
  EXPECT_EQ(text::View(jobs.at(1).szOwner), std::u16string(63, u'u'));
  EXPECT_EQ(text::View(jobs.at(2).szOwner), std::u16string(62, u'u'));
  EXPECT_EQ(jobs.at(2).szOwner[63], u'\0');
}

// The rows are the queue's jobs: one cancelled by another program while
// others wait leaves at the next reading, whatever its codes.
TEST_F(SpoolerMergeTest, AJobTheQueueNoLongerHoldsLeavesTheMap) {
  JobMap jobs;
  jobs[3] = Entry(3, 0x00450001);
  jobs[4] = Entry(4, kNoPrinterError);
  const spool::JOB_INFO_2W queue[] = {SpoolerJob(4, document_.data(), user_.data(), 0x2, 0),
                                      SpoolerJob(5, document_.data(), user_.data(), 0x2, 0)};
  MergeSpoolerQueue(jobs, queue, 2, {3, 0}, kLangEnglish);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs.count(3), 0u);
  EXPECT_EQ(text::View(jobs.at(4).szDocument), u"card.prn");
  EXPECT_EQ(text::View(jobs.at(5).szJobStatus), u"Error");
  MergeSpoolerQueue(jobs, nullptr, 0, {}, kLangEnglish);
  EXPECT_TRUE(jobs.empty());
}

}  // namespace
}  // namespace qvk::statusmonitor
