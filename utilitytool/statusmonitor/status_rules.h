#pragma once
// The status window's rules, apart from any window: the queue item made from
// a status record and the record made back from an item, a record merged into
// the job map, the codes a queued item leaves in the window's current status,
// the status line's text and the job list's rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "utilitytool/statusmonitor/job_list.h"
#include "utilitytool/statusmonitor/status_record.h"

namespace qvk::statusmonitor {

// A warning of exactly this value is treated apart.
inline constexpr uint32_t kSoloWarning = 0x400;
// The warning code the window takes for an accessory status.
inline constexpr uint32_t kAccessoryWarning = 0x004D0001;

struct StatusQueueItem {
  uint32_t dwJobId = 0;
  int32_t nMessageKind = 0;
  uint32_t dwErrCode = 0;
  uint32_t dwStatus = 0;
  uint32_t dwWrnCode = 0;
  uint32_t dwExtCode = 0;
  int32_t bShow = 0;
  uint32_t dwAccessoryCode = 0;
  char16_t szAccessoryText[1024] = {};
  int32_t nPages = 0;
};

// The window's current status, written by CheckQueThread and read by the
// status line.
struct CurrentStatus {
  uint32_t jobId = 0;
  uint32_t error = kNoPrinterError;
  uint32_t status = 0;
  uint32_t warning = 0;
  uint32_t ext = 0;
  int32_t pages = 0;
  int32_t kind = 0;
  uint32_t accessoryCode = 0;
  std::u16string accessoryText;
};

// Merges a status record into the job map (the record part of UpdateJobList):
// a new job id enters a copy (the window makes it its current job); a known one takes the
// record's codes, kind and accessory status (`*entered` says which). A lone
// 0x400 warning without an error marks the entry's error 0x45000201. True when
// the entry's error is the connection failure 0x450001 (the spooler is then
// not asked).
bool MergeStatusRecord(JobMap& jobs, const PrintStatusRecord& record, bool* entered);

// What applying one queued item asks of the window.
struct QueueEffects {
  bool dropped = false;  // the item's job is not in the job map
  bool wakeStatusLine = false;
  bool startCloseTimer = false;
  bool wakeJobList = false;  // also for a dropped item that finds the map empty
};
// CheckQueThread's rules for one item, steps 4 and 5, after the merge of
// step 3 (done by the caller for every kind but the job end).
QueueEffects ApplyQueueItem(CurrentStatus& current, JobMap& jobs, const StatusQueueItem& item);

// One row of the job list, copied from the job map so that the list is
// drawn without holding the map.
struct JobListRow {
  uint32_t jobId = 0;
  std::u16string document, status, owner, pages, submitted;
};
std::vector<JobListRow> JobListRows(const JobMap& jobs);

// StatusWindowThread's choice for a printer without a window: a window opens
// when the record may be shown on request, or reports an error, or warns
// with exactly 0x400.
bool ShouldOpenStatusWindow(const PrintStatusRecord& record);

// The status line's text for the current status (Part of the window's
// status line): a title, ":\r\n" and, where there is one, a tab and the
// detail; nullopt when the text is to stay as it is.
std::optional<std::u16string> StatusLineText(const CurrentStatus& current, uint32_t language);

// The queued copy of a record, with the show flag and page count the window
// gives it, and the record an item stands for (the fields the item carries).
StatusQueueItem ItemFromRecord(const PrintStatusRecord& record, int32_t show, int32_t pages);
PrintStatusRecord RecordFromItem(const StatusQueueItem& item);

}  // namespace qvk::statusmonitor
