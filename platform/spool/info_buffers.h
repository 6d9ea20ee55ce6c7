#pragma once
// The byte-buffer form of the spooler's queries, as the callers that size,
// allocate and fill buffers use them: GetPrinterW, EnumJobsW and
// GetPrinterDriverW pack fixed records followed by their strings (and the
// DEVMODE) into the caller's buffer, the pointers pointing into it. A buffer too small (or
// null) gives ERROR_INSUFFICIENT_BUFFER with the size in *needed.
#include <cstddef>
#include <cstdint>

#include "platform/spool/drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"

namespace qvk::spool {

struct PRINTER_INFO_2W {
  char16_t* pServerName;
  char16_t* pPrinterName;
  char16_t* pShareName;
  char16_t* pPortName;
  char16_t* pDriverName;
  char16_t* pComment;
  char16_t* pLocation;
  void* pDevMode;  // public part and private part, or null
  char16_t* pSepFile;
  char16_t* pPrintProcessor;
  char16_t* pDatatype;
  char16_t* pParameters;
  void* pSecurityDescriptor;  // always null here
  uint32_t Attributes;
  uint32_t Priority;
  uint32_t DefaultPriority;
  uint32_t StartTime;
  uint32_t UntilTime;
  uint32_t Status;
  uint32_t cJobs;
  uint32_t AveragePPM;
};
static_assert(sizeof(PRINTER_INFO_2W) == 136);
static_assert(offsetof(PRINTER_INFO_2W, Attributes) == 104);
static_assert(offsetof(PRINTER_INFO_2W, cJobs) == 128);

struct JOB_INFO_2W {
  uint32_t JobId;
  char16_t* pPrinterName;
  char16_t* pMachineName;
  char16_t* pUserName;
  char16_t* pDocument;
  char16_t* pNotifyName;
  char16_t* pDatatype;
  char16_t* pPrintProcessor;
  char16_t* pParameters;
  char16_t* pDriverName;
  void* pDevMode;  // null here
  char16_t* pStatus;
  void* pSecurityDescriptor;  // always null here
  uint32_t Status;
  uint32_t Priority;
  uint32_t Position;
  uint32_t StartTime;
  uint32_t UntilTime;
  uint32_t TotalPages;
  uint32_t Size;
  SystemTime Submitted;  // UTC
  uint32_t Time;
  uint32_t PagesPrinted;
};
static_assert(sizeof(SystemTime) == 16);
static_assert(sizeof(JOB_INFO_2W) == 160);
static_assert(offsetof(JOB_INFO_2W, Status) == 104);
static_assert(offsetof(JOB_INFO_2W, Submitted) == 132);
static_assert(offsetof(JOB_INFO_2W, PagesPrinted) == 152);

struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

struct DRIVER_INFO_6W {
  uint32_t cVersion;
  char16_t* pName;
  char16_t* pEnvironment;
  char16_t* pDriverPath;
  char16_t* pDataFile;
  char16_t* pConfigFile;
  char16_t* pHelpFile;
  char16_t* pDependentFiles;  // a list of strings, each terminated, ending in an empty one
  char16_t* pMonitorName;
  char16_t* pDefaultDataType;
  char16_t* pszzPreviousNames;
  FILETIME ftDriverDate;
  uint64_t dwlDriverVersion;
  char16_t* pszMfgName;
  char16_t* pszOEMUrl;
  char16_t* pszHardwareID;
  char16_t* pszProvider;
};
static_assert(sizeof(DRIVER_INFO_6W) == 136);
static_assert(offsetof(DRIVER_INFO_6W, ftDriverDate) == 88);
static_assert(offsetof(DRIVER_INFO_6W, dwlDriverVersion) == 96);

// Level 6 only (ERROR_INVALID_LEVEL otherwise); `environment` null or
// kDriverEnvironment (ERROR_INVALID_ENVIRONMENT otherwise).
bool GetPrinterDriverW(PrinterHandle handle, const char16_t* environment, uint32_t level,
                       uint8_t* buffer, uint32_t size, uint32_t* needed);

// Level 2 only (ERROR_INVALID_LEVEL otherwise).
bool GetPrinterW(PrinterHandle handle, uint32_t level, uint8_t* buffer, uint32_t size,
                 uint32_t* needed);
// The queue's jobs from position `first_job`, at most `count`, at level 2.
bool EnumJobsW(PrinterHandle handle, uint32_t first_job, uint32_t count, uint32_t level,
               uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned);
// Job control (JOB_CONTROL_*) with level 0 and no job information; other
// levels give ERROR_INVALID_LEVEL.
bool SetJobW(PrinterHandle handle, uint32_t job_id, uint32_t level, const uint8_t* job_info,
             uint32_t command);

}  // namespace qvk::spool
