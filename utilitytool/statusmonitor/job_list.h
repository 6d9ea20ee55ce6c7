#pragma once
// The printer's job list as the status window shows it: the spooler's jobs
// read into buffers (`EnumPrinterJobs`, shared with the maintenance utility,
// which allocates by its own rule), the status text of a job's flags, and
// the submission time as the list writes it.
#include <cstdint>
#include <string>

#include "platform/spool/info_buffers.h"

namespace qvk::statusmonitor {

// Who allocates the buffers and how. The status window: GlobalAlloc, buffers
// passed in freed first (GlobalFree), FALSE when the jobs cannot be read.
// The maintenance utility: the C runtime heap (calloc, the caller frees with
// free), buffers passed in left alone, TRUE without a job buffer when the job
// list has size 0.
enum class JobBufferRule { StatusWindow, UtilityTool };

// Reads the printer's level-2 information and all its jobs into zero-filled
// buffers. On TRUE the caller frees both by the rule's allocator; on FALSE
// every buffer this call allocated is freed and both pointers are cleared.
bool EnumPrinterJobs(spool::PrinterHandle printer, spool::JOB_INFO_2W** jobs, spool::PRINTER_INFO_2W** info,
                     JobBufferRule rule = JobBufferRule::StatusWindow);
// Frees a buffer of EnumPrinterJobs by the rule's allocator (null is fine).
void FreeJobBuffer(void* buffer, JobBufferRule rule = JobBufferRule::StatusWindow);

// The job's status text in the language: 120 for no flags, else the last of
// the flags' texts in the window's order (empty when none matches).
std::u16string GetJobStatusText(uint32_t language, uint32_t status);

// A UTC submission time in local time, "%d/%02d/%02d %02d:%02d:%02d".
std::u16string SubmittedText(const spool::SystemTime& utc);

}  // namespace qvk::statusmonitor
