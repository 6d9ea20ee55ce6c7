#pragma once
// The printer's job list as the status window shows it: the spooler's jobs
// read into buffers (`EnumPrinterJobs`, shared with the maintenance utility,
// which allocates by its own rule), the status text of a job's flags, and
// the submission time as the list writes it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/spool/info_buffers.h"
#include "utilitytool/statusmonitor/status_record.h"

namespace qvk::statusmonitor {

// Who allocates the buffers and how. The status window: GlobalAlloc, buffers
// passed in freed first (GlobalFree), FALSE when the jobs cannot be read.
// The maintenance utility: the C runtime heap (calloc, the caller frees with
// free), buffers passed in left alone, TRUE without a job buffer when the job
// list has size 0.
enum class JobBufferRule { StatusWindow, UtilityTool };

// Reads the printer's level-2 information and all its jobs into zero-filled
// buffers. On TRUE the caller frees both by the rule's allocator, and the
// information's job count (cJobs) is the number of job records read: a job
// that left the queue between the two readings is not counted (one that
// arrived meanwhile comes with the next call). On FALSE every buffer this
// call allocated is freed and both pointers are cleared.
bool EnumPrinterJobs(spool::PrinterHandle printer, spool::JOB_INFO_2W** jobs,
                     spool::PRINTER_INFO_2W** info,
                     JobBufferRule rule = JobBufferRule::StatusWindow);
// Frees a buffer of EnumPrinterJobs by the rule's allocator (null is fine).
void FreeJobBuffer(void* buffer, JobBufferRule rule = JobBufferRule::StatusWindow);

// The job's status text in the language: 120 for no flags, else the last of
// the flags' texts in the window's order (empty when none matches).
std::u16string GetJobStatusText(uint32_t language, uint32_t status);

// A UTC submission time in local time, "%d/%02d/%02d %02d:%02d:%02d".
std::u16string SubmittedText(const spool::SystemTime& utc);

// The job map: spooler job id to its record, in ascending job id.
using JobMap = std::map<uint32_t, PrintStatusRecord>;
// The list row of an entry that the list does not show yet.
inline constexpr int32_t kNotInList = -1;

// The window's current job as the spooler merge sees it: its status line
// pages come from the status messages, not from the spooler.
struct CurrentJob {
  uint32_t jobId = 0;
  int32_t pages = 0;
};

// Merges the spooler's jobs (in its order) into the job map: a new job
// enters with no error, the known ones take the spooler's names and times;
// the current job keeps the error text while its entry has an error and
// shows the window's page count. A job the queue no longer holds leaves the
// map (an empty queue empties it).
void MergeSpoolerQueue(JobMap& jobs, const spool::JOB_INFO_2W* queue, uint32_t count,
                       CurrentJob current, uint32_t language);

// Copies text into a fixed field, cut before the first character that does
// not fit (a surrogate pair is never split); the rest of the field is zeroed.
template <size_t N>
void CopyCutAtCharacter(char16_t (&field)[N], std::u16string_view text);
void CopyCutAtCharacter(char16_t* field, size_t capacity, std::u16string_view text);

template <size_t N>
void CopyCutAtCharacter(char16_t (&field)[N], std::u16string_view text) {
  CopyCutAtCharacter(field, N, text);
}

}  // namespace qvk::statusmonitor
