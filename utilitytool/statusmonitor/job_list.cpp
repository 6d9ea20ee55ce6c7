#include "utilitytool/statusmonitor/job_list.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/system/global_memory.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

constexpr uint32_t kLevel2 = 2;
constexpr uint32_t kTextWaiting = 120;

struct FlagText {
  uint32_t flag;
  uint32_t textId;
};
// Tested in this order; each match replaces the text.
constexpr FlagText kFlagTexts[] = {
    {spool::JOB_STATUS_ERROR, 117},    {spool::JOB_STATUS_PRINTING, 112},
    {spool::JOB_STATUS_PRINTED, 113},  {spool::JOB_STATUS_OFFLINE, 119},
    {spool::JOB_STATUS_DELETING, 115}, {spool::JOB_STATUS_DELETED, 116},
    {spool::JOB_STATUS_PAUSED, 114},
};
constexpr uint32_t kTextCardOut = 118;
// A document name this long or longer is shown empty.
constexpr size_t kDocumentNameLimit = 130;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

std::u16string_view View(const char16_t* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

// The spooler's names and time, written the same way for every job.
void TakeJobTexts(PrintStatusRecord& entry, const spool::JOB_INFO_2W& job) {
  const std::u16string_view document = View(job.pDocument);
  CopyCutAtCharacter(entry.szDocument,
                     document.size() >= kDocumentNameLimit ? std::u16string_view() : document);
  CopyCutAtCharacter(entry.szOwner, View(job.pUserName));
  CopyCutAtCharacter(entry.szSubmitted, SubmittedText(job.Submitted));
}

void TakeJobProgress(PrintStatusRecord& entry, uint32_t status, int32_t pages, uint32_t language) {
  CopyCutAtCharacter(entry.szJobStatus, GetJobStatusText(language, status));
  CopyCutAtCharacter(entry.szPages, text::FormatW(u"%d", pages));
}

void* Allocate(size_t bytes, JobBufferRule rule) {
  if (rule == JobBufferRule::UtilityTool) return std::calloc(1, bytes == 0 ? 1 : bytes);
  return sys::GlobalAlloc(sys::GMEM_FIXED | sys::GMEM_ZEROINIT, bytes);
}

template <typename T>
void Release(T** buffer, JobBufferRule rule) {
  FreeJobBuffer(*buffer, rule);
  *buffer = nullptr;
}

}  // namespace

void FreeJobBuffer(void* buffer, JobBufferRule rule) {
  if (!buffer) return;
  if (rule == JobBufferRule::UtilityTool) {
    std::free(buffer);
  } else {
    sys::GlobalFree(buffer);
  }
}

bool EnumPrinterJobs(spool::PrinterHandle printer, spool::JOB_INFO_2W** jobs,
                     spool::PRINTER_INFO_2W** info, JobBufferRule rule) {
  const bool frees_passed_in = rule == JobBufferRule::StatusWindow;
  uint32_t needed = 0;
  if (!spool::GetPrinterW(printer, kLevel2, nullptr, 0, &needed) &&
      sys::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return false;
  }
  if (frees_passed_in) Release(info, rule);
  *info = static_cast<spool::PRINTER_INFO_2W*>(Allocate(needed, rule));
  if (!*info) return false;
  if (!spool::GetPrinterW(printer, kLevel2, reinterpret_cast<uint8_t*>(*info), needed, &needed)) {
    Release(info, rule);
    return false;
  }
  const uint32_t count = (*info)->cJobs;
  uint32_t returned = 0;
  needed = 0;
  if (!spool::EnumJobsW(printer, 0, count, kLevel2, nullptr, 0, &needed, &returned) &&
      sys::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    Release(info, rule);
    return false;
  }
  if (rule == JobBufferRule::UtilityTool && needed == 0) {
    (*info)->cJobs = 0;  // the queue had emptied by then: no job record
    return true;
  }
  if (frees_passed_in) Release(jobs, rule);
  *jobs = static_cast<spool::JOB_INFO_2W*>(Allocate(needed, rule));
  if (!*jobs) {
    Release(info, rule);
    return false;
  }
  if (!spool::EnumJobsW(printer, 0, count, kLevel2, reinterpret_cast<uint8_t*>(*jobs), needed,
                        &needed, &returned)) {
    Release(jobs, rule);
    Release(info, rule);
    return false;
  }
  // The queue may have changed since the printer's count was read: a job
  // that left meanwhile has no record in the job buffer. The count the
  // caller gets is that of the records read, so that no caller reads past
  // them.
  (*info)->cJobs = returned;
  return true;
}

std::u16string GetJobStatusText(uint32_t language, uint32_t status) {
  if (status == 0) return LoadUiString(language, kTextWaiting);
  std::u16string text;
  for (const FlagText& entry : kFlagTexts) {
    if (!(status & entry.flag)) continue;
    const bool card_out =
        entry.flag == spool::JOB_STATUS_ERROR && (status & spool::JOB_STATUS_PAPEROUT);
    text = LoadUiString(language, card_out ? kTextCardOut : entry.textId);
  }
  return text;
}

void CopyCutAtCharacter(char16_t* field, size_t capacity, std::u16string_view text) {
  if (capacity == 0) return;
  size_t n = std::min(text.size(), capacity - 1);
  if (n < text.size() && n > 0 && IsHighSurrogate(text[n - 1])) --n;  // keep the pair whole
  std::copy_n(text.data(), n, field);
  std::fill(field + n, field + capacity, u'\0');
}

void MergeSpoolerQueue(JobMap& jobs, const spool::JOB_INFO_2W* queue, uint32_t count,
                       CurrentJob current, uint32_t language) {
  for (uint32_t i = 0; i < count; ++i) {
    const spool::JOB_INFO_2W& job = queue[i];
    const auto spooler_pages = static_cast<int32_t>(job.PagesPrinted);
    auto found = jobs.find(job.JobId);
    if (found == jobs.end()) {
      PrintStatusRecord entry{};
      entry.dwJobId = job.JobId;
      entry.dwErrCode = kNoPrinterError;
      entry.dwWrnCode = 0;
      entry.nListRow = kNotInList;
      TakeJobTexts(entry, job);
      TakeJobProgress(entry, job.Status, spooler_pages, language);
      jobs.emplace(job.JobId, entry);
      continue;
    }
    PrintStatusRecord& entry = found->second;
    TakeJobTexts(entry, job);
    if (job.JobId == current.jobId) {
      const uint32_t status =
          entry.dwErrCode == kNoPrinterError ? job.Status : spool::JOB_STATUS_ERROR;
      TakeJobProgress(entry, status, current.pages, language);
    } else {
      TakeJobProgress(entry, job.Status, spooler_pages, language);
    }
  }
  // The queue is the list: a job it no longer holds (printed, or cancelled
  // by whoever) leaves the map, also while other jobs wait.
  std::erase_if(jobs, [&](const auto& entry) {
    return std::none_of(queue, queue + count,
                        [&](const spool::JOB_INFO_2W& job) { return job.JobId == entry.first; });
  });
}

std::u16string SubmittedText(const spool::SystemTime& utc) {
  std::tm tm{};
  tm.tm_year = utc.year - 1900;
  tm.tm_mon = utc.month - 1;
  tm.tm_mday = utc.day;
  tm.tm_hour = utc.hour;
  tm.tm_min = utc.minute;
  tm.tm_sec = utc.second;
  const std::time_t when = ::timegm(&tm);
  std::tm local{};
  ::localtime_r(&when, &local);
  return text::FormatW(u"%d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace qvk::statusmonitor
