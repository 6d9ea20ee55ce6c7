#pragma once
// The status monitor's per-printer status record. A plain structure copied
// by value: into the record map, into each status window thread and into the
// window. The job list keeps one per print job in the job fields.
#include <cstddef>
#include <cstdint>

namespace qvk::statusmonitor {

struct PrintStatusRecord {
  char16_t szPrinterName[128];  // the key of the record map
  char16_t szJobStatus[260];    // job list only
  char16_t szDocument[260];     // job list only
  char16_t szOwner[64];         // job list only
  char16_t szSubmitted[64];     // job list only
  char16_t szPages[16];         // page count of the current job, decimal
  char16_t szPortName[64];
  char16_t szSerialNo[16];
  uint32_t dwDeviceId;
  uint32_t dwJobId;
  uint32_t dwErrCode;  // kNoPrinterError when there is none
  uint32_t dwStatus;
  uint32_t dwWrnCode;
  uint32_t dwExtCode;    // carried to the window, not shown
  int32_t nListRow;      // job list only
  int32_t nMessageKind;  // a StatusMessageKind
  int32_t bShow;         // 1: the window may be opened on request
  uint32_t dwAccessoryCode;
  char16_t szAccessoryText[1024];
};
static_assert(sizeof(PrintStatusRecord) == 3832);
static_assert(offsetof(PrintStatusRecord, szPages) == 1552);
static_assert(offsetof(PrintStatusRecord, szPortName) == 1584);
static_assert(offsetof(PrintStatusRecord, szSerialNo) == 1712);
static_assert(offsetof(PrintStatusRecord, dwDeviceId) == 1744);
static_assert(offsetof(PrintStatusRecord, dwErrCode) == 1752);
static_assert(offsetof(PrintStatusRecord, nMessageKind) == 1772);
static_assert(offsetof(PrintStatusRecord, bShow) == 1776);
static_assert(offsetof(PrintStatusRecord, dwAccessoryCode) == 1780);
static_assert(offsetof(PrintStatusRecord, szAccessoryText) == 1784);

// What the last change of a record was; the window's queue acts on it.
enum StatusMessageKind : int32_t {
  kJobStarted = 0,      // "ShowStatus"
  kStatusChanged = 1,   // "UpdateStatus", "EncodingFailed"
  kPagePrinted = 2,     // "PageEnd"
  kJobEnded = 3,        // "EndPrintJob"
  kPrinterInfo = 4,     // "SetPtrInfo"
  kAccessoryStatus = 5  // "UpdataBKBoxStatus"
};

inline constexpr uint32_t kNoPrinterError = 0x45000000;
inline constexpr uint32_t kEncodingFailedError = 0x00450004;
inline constexpr uint32_t kEncodingFailedStatus = 0x4D000201;

}  // namespace qvk::statusmonitor
