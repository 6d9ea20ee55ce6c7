/*
 * Turns the spooler's query results into flat records with pointers, written into a buffer the
 * caller owns. Each query checks its level, fetches the data and hands it to PackAll, which runs
 * the same pack function twice: once without a buffer to measure, once to write. The fixed records
 * come first, and the strings and byte blocks follow in the order the pack functions ask for them.
 * Both passes must therefore make the same calls in the same order. A caller can ask with a null
 * buffer, allocate the size reported and ask again.
 */
#include "platform/spool/info_buffers.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/spool/fail.h"

namespace qvk::spool {
namespace {

constexpr uint32_t kLevel2 = 2;
constexpr uint32_t kLevel6 = 6;
constexpr size_t kPointerAlign = alignof(void*);

// Works because the alignment is a power of two. With 8-byte pointers 180 becomes 184, and 184
// stays as it is.
size_t AlignUp(size_t n) { return (n + kPointerAlign - 1) & ~(kPointerAlign - 1); }

// Lays out variable parts behind the fixed records: first a sizing pass
// (buffer null), then the same calls fill the buffer.
class Packer {
 public:
  // Parts start behind the fixed records, so used_ begins at their total size.
  Packer(uint8_t* buffer, size_t fixed) : buffer_(buffer), used_(fixed) {}

  // Returns where the text lies in the buffer, or null when sizing. The space is counted in both
  // passes, terminator included: "RAW" takes 8 bytes.
  char16_t* Text(const std::u16string& text) {
    char16_t* at = reinterpret_cast<char16_t*>(buffer_ ? buffer_ + used_ : nullptr);
    if (at) {
      std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
      at[text.size()] = 0;
    }
    used_ += (text.size() + 1) * sizeof(char16_t);
    return at;
  }
  void* Bytes(const std::vector<uint8_t>& bytes) {
    // An empty block takes no space, not even padding, and its pointer in the record is null.
    if (bytes.empty()) return nullptr;
    // Aligned in the sizing pass too; otherwise the padding would be missing from the size
    // reported.
    used_ = AlignUp(used_);
    void* at = buffer_ ? buffer_ + used_ : nullptr;
    if (at) std::memcpy(at, bytes.data(), bytes.size());
    used_ += bytes.size();
    return at;
  }
  size_t used() const { return used_; }

 private:
  uint8_t* buffer_;
  size_t used_;
};

void PackPrinter(const PrinterInfo2& in, PRINTER_INFO_2W* out, Packer& pack) {
  // Filled locally and copied whole at the end, so fields not set here, such as
  // pSecurityDescriptor, reach the caller as null. When sizing, out is null and the record is
  // dropped.
  PRINTER_INFO_2W record{};
  record.pServerName = pack.Text(in.serverName);
  record.pPrinterName = pack.Text(in.printerName);
  record.pShareName = pack.Text(in.shareName);
  record.pPortName = pack.Text(in.portName);
  record.pDriverName = pack.Text(in.driverName);
  record.pComment = pack.Text(in.comment);
  record.pLocation = pack.Text(in.location);
  record.pSepFile = pack.Text(in.sepFile);
  record.pPrintProcessor = pack.Text(in.printProcessor);
  record.pDatatype = pack.Text(in.datatype);
  record.pParameters = pack.Text(in.parameters);
  // Comes after all the strings, so a block of odd length cannot put a string at an odd offset.
  record.pDevMode = pack.Bytes(in.devMode);
  record.Attributes = in.attributes;
  record.Priority = in.priority;
  record.DefaultPriority = in.defaultPriority;
  record.StartTime = in.startTime;
  record.UntilTime = in.untilTime;
  record.Status = in.status;
  record.cJobs = in.jobs;
  record.AveragePPM = in.averagePPM;
  if (out) std::memcpy(out, &record, sizeof record);
}

void PackJob(const JobInfo2& in, JOB_INFO_2W* out, Packer& pack) {
  JOB_INFO_2W record{};
  record.JobId = in.jobId;
  record.pPrinterName = pack.Text(in.printerName);
  record.pMachineName = pack.Text(in.machineName);
  record.pUserName = pack.Text(in.userName);
  record.pDocument = pack.Text(in.document);
  record.pNotifyName = pack.Text(in.notifyName);
  record.pDatatype = pack.Text(in.datatype);
  record.pPrintProcessor = pack.Text(in.printProcessor);
  record.pParameters = pack.Text(in.parameters);
  record.pDriverName = pack.Text(in.driverName);
  // A job without a status text gets a null pointer here, while the other strings, when empty,
  // still point to a terminator.
  record.pStatus = in.statusText.empty() ? nullptr : pack.Text(in.statusText);
  record.Status = in.status;
  record.Priority = in.priority;
  record.Position = in.position;
  record.StartTime = in.startTime;
  record.UntilTime = in.untilTime;
  record.TotalPages = in.totalPages;
  record.Size = in.size;
  record.Submitted = in.submitted;
  record.Time = in.time;
  record.PagesPrinted = in.pagesPrinted;
  if (out) std::memcpy(out, &record, sizeof record);
}

// A list of strings, each terminated, ending in an empty one.
std::u16string MultiString(const std::vector<std::u16string>& list) {
  std::u16string joined;
  // For "a" and "b" this gives a, 0, b, 0, and with the packer's terminator five characters in
  // all. An empty list becomes a single terminator.
  for (const std::u16string& item : list) joined += item + u'\0';
  return joined;  // the packer adds the closing terminator
}

void PackDriver(const DriverInfo6& in, DRIVER_INFO_6W* out, Packer& pack) {
  DRIVER_INFO_6W record{};
  record.cVersion = in.version;
  record.pName = pack.Text(in.name);
  record.pEnvironment = pack.Text(in.environment);
  record.pDriverPath = pack.Text(in.driverPath);
  record.pDataFile = pack.Text(in.dataFile);
  record.pConfigFile = pack.Text(in.configFile);
  record.pHelpFile = pack.Text(in.helpFile);
  record.pDependentFiles = pack.Text(MultiString(in.dependentFiles));
  record.pMonitorName = pack.Text(in.monitorName);
  // A driver without a default data type is reported with RAW, so the caller never gets an empty
  // text here.
  record.pDefaultDataType = pack.Text(in.defaultDataType.empty() ? u"RAW" : in.defaultDataType);
  record.pszzPreviousNames = pack.Text(u"");
  record.dwlDriverVersion = in.driverVersion;
  record.pszMfgName = pack.Text(in.mfgName);
  record.pszOEMUrl = pack.Text(u"");
  record.pszHardwareID = pack.Text(in.hardwareId);
  record.pszProvider = pack.Text(in.provider);
  if (out) std::memcpy(out, &record, sizeof record);
}

// Packs `count` fixed records and their parts into the buffer when it is
// large enough; the size needed either way.
template <typename Record, typename Source, typename PackOne>
bool PackAll(const std::vector<Source>& sources, uint8_t* buffer, uint32_t size, uint32_t* needed,
             PackOne pack_one) {
  const size_t fixed = sizeof(Record) * sources.size();
  // One printer whose eleven strings have one character each needs 136 + 11 * 4 = 180 bytes; a
  // DEVMODE of 220 then starts at 184 and brings the total to 404.
  Packer sizing(nullptr, fixed);
  for (const Source& source : sources) pack_one(source, nullptr, sizing);
  const size_t total = sizing.used();
  if (needed) *needed = static_cast<uint32_t>(total);
  // Nothing has been written yet when this fails. With no sources the total is 0, so even a null
  // buffer succeeds.
  if (total > 0 && (!buffer || size < total)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // Starts again at the same offset, so each part lands where the sizing pass counted it.
  Packer filling(buffer, fixed);
  auto* records = reinterpret_cast<Record*>(buffer);
  for (size_t i = 0; i < sources.size(); ++i) pack_one(sources[i], &records[i], filling);
  return true;
}

}  // namespace

bool GetPrinterW(PrinterHandle handle, uint32_t level, uint8_t* buffer, uint32_t size,
                 uint32_t* needed) {
  // Cleared first, so a failure before packing leaves 0 and not an old size.
  if (needed) *needed = 0;
  if (level != kLevel2) return Fail(ERROR_INVALID_LEVEL);
  const auto info = GetPrinter2(handle);
  if (!info) return false;
  return PackAll<PRINTER_INFO_2W>(std::vector<PrinterInfo2>{*info}, buffer, size, needed,
                                  PackPrinter);
}

bool GetPrinterDriverW(PrinterHandle handle, const char16_t* environment, uint32_t level,
                       uint8_t* buffer, uint32_t size, uint32_t* needed) {
  if (needed) *needed = 0;
  if (level != kLevel6) return Fail(ERROR_INVALID_LEVEL);
  // Compared exactly, including case; null means the caller accepts the driver's environment.
  if (environment && std::u16string_view(environment) != kDriverEnvironment)
    return Fail(ERROR_INVALID_ENVIRONMENT);
  const auto info = GetPrinterDriver6(handle);
  if (!info) return false;
  return PackAll<DRIVER_INFO_6W>(std::vector<DriverInfo6>{*info}, buffer, size, needed, PackDriver);
}

bool EnumJobsW(PrinterHandle handle, uint32_t first_job, uint32_t count, uint32_t level,
               uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  if (needed) *needed = 0;
  if (returned) *returned = 0;
  if (level != kLevel2) return Fail(ERROR_INVALID_LEVEL);
  if (!IsOpenHandle(handle)) return Fail(ERROR_INVALID_HANDLE);
  const auto jobs = EnumJobs(handle, first_job, count);
  // EnumJobs returns a plain list, in which a failure could look like an empty queue, so the last
  // error tells the two apart.
  if (sys::GetLastError() != ERROR_SUCCESS) return false;
  if (!PackAll<JOB_INFO_2W>(jobs, buffer, size, needed, PackJob)) return false;
  // Set only after the records are written; with a buffer that is too small it stays 0 while
  // *needed holds the size.
  if (returned) *returned = static_cast<uint32_t>(jobs.size());
  return true;
}

// The job information pointer is not read, since level 0 carries none; the command alone goes on
// to SetJob.
bool SetJobW(PrinterHandle handle, uint32_t job_id, uint32_t level, const uint8_t*,
             uint32_t command) {
  if (level != 0) return Fail(ERROR_INVALID_LEVEL);
  return SetJob(handle, job_id, command);
}

}  // namespace qvk::spool
