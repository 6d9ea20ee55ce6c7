/*
 * Turns status records into queue items and back, keeps the job map up to date from them, and
 * works out the window's current status and its text. A record is expected to be merged into the
 * map before its queued item is applied, because applying an item takes most codes from the map
 * entry and drops an item whose job has no entry. The status line is then built from the current
 * status alone. Nothing here locks: the functions work directly on the map and status the caller
 * passes in.
 */
#include "utilitytool/statusmonitor/status_rules.h"

#include "platform/text/format.h"
#include "platform/text/text.h"
#include "utilitytool/statusmonitor/texts/status_text.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

constexpr uint32_t kConnectionFailedError = 0x450001;
constexpr uint32_t kSoloWarningError = 0x45000201;

// Leaves the error out because callers differ: some take it from the map entry, others from the
// item or a constant.
void TakeCodesFrom(CurrentStatus& current, const PrintStatusRecord& entry) {
  current.status = entry.dwStatus;
  current.ext = entry.dwExtCode;
  current.warning = entry.dwWrnCode;
}

void ClearAccessory(CurrentStatus& current) {
  current.accessoryCode = 0;
  current.accessoryText.clear();
}

std::u16string Titled(uint32_t language, uint32_t title_id) {
  return LoadUiString(language, title_id) + u":\r\n";
}

}  // namespace

StatusQueueItem ItemFromRecord(const PrintStatusRecord& record, int32_t show, int32_t pages) {
  StatusQueueItem item;
  item.dwJobId = record.dwJobId;
  item.nMessageKind = record.nMessageKind;
  item.dwErrCode = record.dwErrCode;
  item.dwStatus = record.dwStatus;
  item.dwWrnCode = record.dwWrnCode;
  item.dwExtCode = record.dwExtCode;
  // The show flag and page count come from the caller; the record's own bShow and szPages are not
  // read.
  item.bShow = show;
  item.dwAccessoryCode = record.dwAccessoryCode;
  text::CopyBounded(item.szAccessoryText, text::View(record.szAccessoryText));
  item.nPages = pages;
  return item;
}

PrintStatusRecord RecordFromItem(const StatusQueueItem& item) {
  // Zeroed first, so the printer name, port and job list texts the item does not carry come out
  // empty. The page count is lost.
  PrintStatusRecord record{};
  record.dwJobId = item.dwJobId;
  record.nMessageKind = item.nMessageKind;
  record.dwErrCode = item.dwErrCode;
  record.dwStatus = item.dwStatus;
  record.dwWrnCode = item.dwWrnCode;
  record.dwExtCode = item.dwExtCode;
  record.bShow = item.bShow;
  record.dwAccessoryCode = item.dwAccessoryCode;
  text::CopyBounded(record.szAccessoryText, text::View(item.szAccessoryText));
  return record;
}

// The warning must match exactly: with no error and bShow 0, 0x400 opens a window but 0x401 does
// not.
bool ShouldOpenStatusWindow(const PrintStatusRecord& record) {
  return record.bShow == 1 || record.dwErrCode != kNoPrinterError ||
         record.dwWrnCode == kSoloWarning;
}

bool MergeStatusRecord(JobMap& jobs, const PrintStatusRecord& record, bool* entered) {
  auto entry = jobs.find(record.dwJobId);
  if (entered) *entered = entry == jobs.end();
  if (entry == jobs.end()) {
    entry = jobs.emplace(record.dwJobId, record).first;
    // A row number copied in with the record would not belong to this list.
    entry->second.nListRow = kNotInList;
  } else {
    // Document, owner, pages, list row and bShow keep the values from the job's first record.
    PrintStatusRecord& known = entry->second;
    known.dwErrCode = record.dwErrCode;
    known.dwStatus = record.dwStatus;
    known.dwWrnCode = record.dwWrnCode;
    known.dwExtCode = record.dwExtCode;
    known.nMessageKind = record.nMessageKind;
    known.dwAccessoryCode = record.dwAccessoryCode;
    text::CopyBounded(known.szAccessoryText, text::View(record.szAccessoryText));
  }
  PrintStatusRecord& merged = entry->second;
  if (merged.dwWrnCode == kSoloWarning && merged.dwErrCode == kNoPrinterError)
    merged.dwErrCode = kSoloWarningError;
  return merged.dwErrCode == kConnectionFailedError;
}

QueueEffects ApplyQueueItem(CurrentStatus& current, JobMap& jobs, const StatusQueueItem& item) {
  QueueEffects effects;
  // Set before the lookup, so even a dropped item changes the page count.
  current.pages = item.nPages;
  auto found = jobs.find(item.dwJobId);
  if (found == jobs.end()) {
    // The merge before may have emptied the map (the printer's queue holds
    // no job): the list is woken so that a window with nothing left closes.
    effects.dropped = true;
    effects.wakeJobList = jobs.empty();
    return effects;
  }
  const PrintStatusRecord& entry = found->second;
  current.kind = item.nMessageKind;
  switch (item.nMessageKind) {
    case kJobStarted:
      current.pages = 0;
      current.jobId = item.dwJobId;
      current.error = entry.dwErrCode;
      TakeCodesFrom(current, entry);
      ClearAccessory(current);
      break;
    case kStatusChanged:
    case kPagePrinted:
      ClearAccessory(current);
      if (item.dwErrCode == kNoPrinterError && item.dwWrnCode == 0) {
        // Already clear: neither the status line nor the close timer is triggered again, though
        // the job list still is.
        if (current.error == kNoPrinterError && current.warning == 0) break;
        current.error = kNoPrinterError;
        TakeCodesFrom(current, entry);
        effects.wakeStatusLine = true;
        effects.startCloseTimer = item.bShow == 0;
      } else {
        // A repeated code is skipped only when bShow is set; with bShow 0 it wakes the status line
        // again.
        if (current.error == item.dwErrCode && current.warning == item.dwWrnCode && item.bShow)
          break;
        current.error = entry.dwErrCode;
        TakeCodesFrom(current, entry);
        effects.wakeStatusLine = true;
      }
      break;
    case kJobEnded:
      MergeStatusRecord(jobs, RecordFromItem(item), nullptr);
      // `entry` refers into the map and dangles after this erase, so the codes below are
      // constants.
      jobs.erase(item.dwJobId);
      current.error = kNoPrinterError;
      // With no error or warning left, this status makes StatusLineText return nullopt, so the
      // text shown stays.
      current.status = kEncodingFailedStatus;
      current.warning = 0;
      current.ext = 0;
      ClearAccessory(current);
      break;
    case kPrinterInfo:
      current.error = item.dwErrCode;
      TakeCodesFrom(current, entry);
      ClearAccessory(current);
      effects.wakeStatusLine = true;
      break;
    case kAccessoryStatus:
      current.accessoryCode = item.dwAccessoryCode;
      current.accessoryText = text::View(item.szAccessoryText);
      // The error is left alone, and StatusLineText tests it first, so a pending error still hides
      // the accessory text.
      current.warning = kAccessoryWarning;
      effects.wakeStatusLine = true;
      break;
    default:
      break;
  }
  effects.wakeJobList = true;
  return effects;
}

std::optional<std::u16string> StatusLineText(const CurrentStatus& current, uint32_t language) {
  std::u16string detail;
  if (current.error != kNoPrinterError) {
    if (!GetStatusText(language, current.error, &detail))
      detail = text::FormatW(u"Erro code : 0x%04x", current.error);
    return Titled(language, kTextErrorStatus) + u"\t" + detail;
  }
  // Masking out 0x400 lets that warning alone fall through to the normal status, while 0x401
  // leaves 1 and is shown as a warning.
  if (current.warning & ~kSoloWarning) {
    if (current.kind == kAccessoryStatus) {
      return Titled(language, kTextAccessoryStatus) + u"\t" +
             text::FormatW(u"Lumo-Scan Status Code : %#.4x -- %s", current.accessoryCode,
                           current.accessoryText.c_str());
    }
    if (!GetWarningText(language, current.warning, &detail)) {
      detail = text::FormatW(u"Warn code : 0x%04x", current.warning);
    }
    return Titled(language, kTextWarningStatus) + u"\t" + detail;
  }
  if (current.status == kEncodingFailedStatus) return std::nullopt;
  std::u16string line = Titled(language, kTextMainStatus);
  if (GetStatusText(language, kNoPrinterError, &detail)) line += u"\t" + detail;
  return line;
}

std::vector<JobListRow> JobListRows(const JobMap& jobs) {
  std::vector<JobListRow> rows;
  rows.reserve(jobs.size());
  for (const auto& [id, entry] : jobs) {
    rows.push_back(
        {id, std::u16string(text::View(entry.szDocument)),
         std::u16string(text::View(entry.szJobStatus)), std::u16string(text::View(entry.szOwner)),
         std::u16string(text::View(entry.szPages)), std::u16string(text::View(entry.szSubmitted))});
  }
  return rows;
}

}  // namespace qvk::statusmonitor
