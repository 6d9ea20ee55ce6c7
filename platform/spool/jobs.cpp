#include "platform/spool/jobs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/spool/error_text.h"
#include "platform/spool/fail.h"
#include "platform/spool/handle_internal.h"
#include "platform/spool/job_file.h"
#include "platform/spool/language_monitor.h"
#include "platform/spool/port_output.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

std::filesystem::path JobsFolder() { return sys::HostRoot() / "spool" / "jobs"; }

reg::Key JobsKey(std::u16string_view printer) {
  reg::Key key = PrinterKey(printer);
  key.path += u"\\Jobs";
  return key;
}

std::u16string JobKeyName(uint32_t id) { return text::ToUtf16(std::to_string(id)); }

bool OpenJobKey(std::u16string_view printer, uint32_t id, reg::Key* key) {
  return reg::OpenKey(reg::Hive::LocalMachine, JobsKey(printer).path + u"\\" + JobKeyName(id),
                      key) == ERROR_SUCCESS;
}

// Why a job is kept in error, as the job list shows it.
constexpr char16_t kStatusTextValue[] = u"StatusText";
// The bytes the job's document had when it ended (REG_QWORD): what its data
// file must hold to be sent. A job without it never ended.
constexpr char16_t kSpooledSizeValue[] = u"Size";

// Serialises the job areas of all queues across processes: every change of
// a job's status, and the choice of a new job id, is made under it. It is
// held for registry work only, never while bytes go to a port.
class QueueLock {
 public:
  QueueLock() {
    std::error_code ec;
    std::filesystem::create_directories(JobsFolder(), ec);
    fd_ = ::open((JobsFolder() / "queue.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~QueueLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;

 private:
  int fd_ = -1;
};

// The claim on printing one job: a lock on the job's claim file, held by one
// process at a time and released when its holder ends, however it ends.
class JobClaim {
 public:
  explicit JobClaim(uint32_t id) {
    fd_ = ::open(JobClaimPath(id).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  // The claim a handle held while it spooled the job, passed on to its print.
  static JobClaim Adopt(int fd) {
    JobClaim claim;
    claim.fd_ = fd;
    return claim;
  }
  ~JobClaim() {
    if (fd_ >= 0) ::close(fd_);
  }
  JobClaim(JobClaim&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  JobClaim(const JobClaim&) = delete;
  JobClaim& operator=(const JobClaim&) = delete;
  bool held() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  JobClaim() = default;
  int fd_ = -1;
};

// A job's claim is free only when no process holds it: its holder ended.
bool JobClaimIsFree(uint32_t id) { return JobClaim(id).held(); }

// The jobs this thread spools now. A job waits for the earlier jobs of its
// queue, but never for one its own thread has still to end.
std::set<uint32_t>& JobsSpooledByThisThread() {
  thread_local std::set<uint32_t> ids;
  return ids;
}

void WriteCounter(const std::filesystem::path& path, uint32_t value) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, &value, sizeof value);
  ::close(fd);
}

// Claims the next job id across processes (call under the queue lock). Ids
// are never given twice in a host root, so a claim file left from a removed
// job never stands for a new one.
uint32_t ClaimJobId(int* fd) {
  const auto counter = JobsFolder() / "next_id";
  uint32_t next = 1;
  if (auto stored = files::ReadHostFile(counter); stored && stored->size() == sizeof next) {
    std::memcpy(&next, stored->data(), sizeof next);
  }
  for (int attempt = 0; attempt < 1000; ++attempt, ++next) {
    if (next == 0) next = 1;
    *fd =
        ::open(JobDataPath(next).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (*fd >= 0) {
      const uint32_t following = next + 1;
      WriteCounter(counter, following);
      return next;
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}

SystemTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  SystemTime st;
  st.year = static_cast<uint16_t>(tm.tm_year + 1900);
  st.month = static_cast<uint16_t>(tm.tm_mon + 1);
  st.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  st.day = static_cast<uint16_t>(tm.tm_mday);
  st.hour = static_cast<uint16_t>(tm.tm_hour);
  st.minute = static_cast<uint16_t>(tm.tm_min);
  st.second = static_cast<uint16_t>(tm.tm_sec);
  return st;
}

// The mark of a job whose removal failed: an empty file, which a full disk
// still takes where the registry cannot record the job's end. While it is
// there the job is being deleted, in error, whatever its key says.
std::filesystem::path RemovalMarkPath(uint32_t id) {
  return JobsFolder() / (std::to_string(id) + ".remove");
}

constexpr uint32_t kRemovalMarkBits = JOB_STATUS_DELETING | JOB_STATUS_ERROR;
constexpr char16_t kRemovalPendingReason[] = u"the job could not be removed: it goes once it can";

bool HasRemovalMark(uint32_t id) {
  std::error_code ec;
  return std::filesystem::exists(RemovalMarkPath(id), ec);
}

// The bytes the job's data file holds now (0 for none).
uint64_t DataFileSize(uint32_t id) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(JobDataPath(id), ec);
  return ec ? 0 : size;
}

std::optional<uint64_t> SpooledSize(const reg::Key& job_key) {
  const auto value = reg::GetValue(job_key, kSpooledSizeValue);
  if (!value || value->type != reg::REG_QWORD || value->data.size() != sizeof(uint64_t)) {
    return std::nullopt;
  }
  uint64_t size = 0;
  std::memcpy(&size, value->data.data(), sizeof size);
  return size;
}

void SetSpooledSize(const reg::Key& job_key, uint64_t size) {
  reg::SetValue(job_key, kSpooledSizeValue, reg::REG_QWORD,
                {reinterpret_cast<const uint8_t*>(&size), sizeof size});
}

std::optional<JobInfo2> LoadJob(std::u16string_view printer, const reg::Key& jobs, uint32_t id) {
  reg::Key key;
  if (reg::OpenKey(jobs, JobKeyName(id), &key) != ERROR_SUCCESS) return std::nullopt;
  JobInfo2 job;
  job.jobId = id;
  job.printerName = std::u16string(printer);
  job.machineName = u"\\\\LOCALHOST";
  job.userName = reg::GetString(key, u"User").value_or(u"");
  job.document = reg::GetString(key, u"Document").value_or(u"");
  job.notifyName = job.userName;
  job.datatype = reg::GetString(key, u"Datatype").value_or(u"RAW");
  job.printProcessor = u"winprint";
  job.driverName = reg::GetString(key, u"Driver").value_or(u"");
  job.statusText = reg::GetString(key, kStatusTextValue).value_or(u"");
  job.status = reg::GetDword(key, u"Status").value_or(0);
  if (HasRemovalMark(id)) {
    job.status |= kRemovalMarkBits;
    if (job.statusText.find(u"could not be removed") == std::u16string::npos) {
      job.statusText = kRemovalPendingReason;
    }
  }
  job.totalPages = reg::GetDword(key, u"Pages").value_or(0);
  job.pagesPrinted = reg::GetDword(key, u"PagesPrinted").value_or(0);
  if (auto when = reg::GetValue(key, u"Submitted");
      when && when->data.size() == sizeof(SystemTime)) {
    std::memcpy(&job.submitted, when->data.data(), sizeof(SystemTime));
  }
  job.size = static_cast<uint32_t>(SpooledSize(key).value_or(DataFileSize(id)));
  return job;
}

std::vector<uint32_t> JobIds(std::u16string_view printer) {
  std::vector<uint32_t> ids;
  reg::Key jobs;
  if (reg::OpenKey(reg::Hive::LocalMachine, JobsKey(printer).path, &jobs) != ERROR_SUCCESS) {
    return ids;
  }
  for (const auto& name : reg::SubKeys(jobs)) {
    ids.push_back(static_cast<uint32_t>(std::stoul(text::ToUtf8(name))));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

void SetStatusBits(std::u16string_view printer, uint32_t id, uint32_t set, uint32_t clear);

// Marks a job that could not be removed (call under the queue lock): it is
// kept in error with the reason, and goes when the queue is next looked at.
void KeepForRemoval(std::u16string_view printer, uint32_t id, uint32_t error) {
  const int mark = ::open(RemovalMarkPath(id).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (mark >= 0) ::close(mark);
  reg::Key key;
  if (OpenJobKey(printer, id, &key)) {
    reg::SetString(key, kStatusTextValue,
                   text::ToUtf16("the job could not be removed (" + DescribeError(error) +
                                 "): it goes once it can"));
  }
  SetStatusBits(printer, id, JOB_STATUS_DELETING | JOB_STATUS_ERROR, JOB_STATUS_PRINTING);
}

// Removes a job, its key first (call under the queue lock): its data and
// claim go only once the key went, so that no job is ever listed without
// them. False, the job kept for removal, when the key stays.
bool RemoveJob(std::u16string_view printer, uint32_t id) {
  const uint32_t error =
      TakeInjectedFailure("RemoveJob")
          ? sys::GetLastError()
          : reg::DeleteTree(reg::Hive::LocalMachine, JobsKey(printer).path + u"\\" + JobKeyName(id));
  if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
    KeepForRemoval(printer, id, error);
    return false;
  }
  std::error_code ec;
  std::filesystem::remove(JobDataPath(id), ec);
  std::filesystem::remove(JobClaimPath(id), ec);
  std::filesystem::remove(RemovalMarkPath(id), ec);
  return true;
}

std::optional<uint32_t> JobStatus(std::u16string_view printer, uint32_t id) {
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, JobsKey(printer).path + u"\\" + JobKeyName(id), &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return reg::GetDword(key, u"Status").value_or(0) | (HasRemovalMark(id) ? kRemovalMarkBits : 0);
}

void SetStatusBits(std::u16string_view printer, uint32_t id, uint32_t set, uint32_t clear) {
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, JobsKey(printer).path + u"\\" + JobKeyName(id), &key) !=
      ERROR_SUCCESS) {
    return;
  }
  const uint32_t status = reg::GetDword(key, u"Status").value_or(0);
  reg::SetDword(key, u"Status", (status | set) & ~clear);
}

// A job waits for the port once it has ended, unless it is held, failed,
// printed or on its way out.
constexpr uint32_t kNotReadyBits = JOB_STATUS_SPOOLING | JOB_STATUS_PAUSED | JOB_STATUS_ERROR |
                                   JOB_STATUS_PRINTED | JOB_STATUS_DELETING;

std::u16string PortOf(std::u16string_view printer) {
  PrinterHandle handle = nullptr;
  if (!OpenPrinterForSpooler(printer, &handle)) return {};
  auto info = GetPrinter2(handle);
  ClosePrinter(handle);
  return info ? info->portName : std::u16string();
}

bool KeepsPrintedJobs(std::u16string_view printer) {
  PrinterHandle handle = nullptr;
  if (!OpenPrinterForSpooler(printer, &handle)) return false;
  auto info = GetPrinter2(handle);
  ClosePrinter(handle);
  return info && (info->attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0;
}

// A job being sent: to the port, and once the printer has it whole.
constexpr uint32_t kSendingBits =
    JOB_STATUS_PRINTING | JOB_STATUS_COMPLETE | JOB_STATUS_USER_INTERVENTION;

// Marks a job in error (call under the queue lock), with the reason.
void KeepInError(std::u16string_view printer, uint32_t id, std::u16string_view reason,
                 uint32_t clear = kSendingBits) {
  reg::Key key;
  if (OpenJobKey(printer, id, &key)) reg::SetString(key, kStatusTextValue, reason);
  SetStatusBits(printer, id, JOB_STATUS_ERROR, clear);
}

constexpr char16_t kTransferCutReason[] = u"the process that sent the job ended during the transfer";
constexpr char16_t kSentUnconfirmedReason[] = u"sent; its end was not confirmed";

// A job that can never be sent as it is: kept in error, blocked, with the
// reason (call under the queue lock).
void KeepBlocked(std::u16string_view printer, uint32_t id, std::u16string_view reason) {
  KeepInError(printer, id, reason, JOB_STATUS_SPOOLING | kSendingBits);
  SetStatusBits(printer, id, JOB_STATUS_BLOCKED_DEVQ, 0);
}

std::u16string NeverEndedReason(uint32_t id) {
  return text::ToUtf16(
      "the job's data was cut: its spooling never ended (the process that spooled it ended after " +
      std::to_string(DataFileSize(id)) + " bytes)");
}

// The reason a job's data is not what its document spooled, or nothing when
// it is: its spooling never ended, or its file holds other than what the
// document's end found. A file that cannot be read at all is the port's to
// tell ("the job's data cannot be read").
std::optional<std::u16string> DataCutReason(std::u16string_view printer, uint32_t id) {
  reg::Key key;
  std::error_code ec;
  if (!OpenJobKey(printer, id, &key) || !std::filesystem::is_regular_file(JobDataPath(id), ec)) {
    return std::nullopt;
  }
  const uint64_t held = DataFileSize(id);
  const auto spooled = SpooledSize(key);
  if (!spooled) return NeverEndedReason(id);
  if (held == *spooled) return std::nullopt;
  return text::ToUtf16("the job's data was cut: " + std::to_string(held) + " of " +
                       std::to_string(*spooled) + " bytes");
}

// Keeps a job that went whole to the printer, whose process ended before
// its end was confirmed (call under the queue lock): kept with the mark, it
// is never sent again unasked.
void KeepSentUnconfirmed(std::u16string_view printer, uint32_t id) {
  KeepInError(printer, id, kSentUnconfirmedReason, kSendingBits & ~JOB_STATUS_COMPLETE);
}

// Settles a job whose process ended while it held it (call under the queue
// lock): one left spooling is blocked, its data cut short; one left
// printing is kept in error with the reason (sent, when the printer had
// every byte); one to be deleted goes. A job whose holder lives is left as
// it is.
void SettleAbandonedJob(std::u16string_view printer, uint32_t id, uint32_t status) {
  constexpr uint32_t kHeldBits = JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING | JOB_STATUS_DELETING;
  if (!(status & kHeldBits)) return;
  if ((status & JOB_STATUS_SPOOLING) && JobsSpooledByThisThread().count(id)) return;
  if (!JobClaimIsFree(id)) return;
  if (status & JOB_STATUS_DELETING) {
    RemoveJob(printer, id);
  } else if (status & JOB_STATUS_SPOOLING) {
    KeepBlocked(printer, id, NeverEndedReason(id));
  } else if (status & JOB_STATUS_COMPLETE) {
    KeepSentUnconfirmed(printer, id);
  } else {
    KeepInError(printer, id, kTransferCutReason);
  }
}

void SettleAbandonedJobs(std::u16string_view printer) {
  QueueLock lock;
  for (uint32_t id : JobIds(printer)) {
    if (const auto status = JobStatus(printer, id)) SettleAbandonedJob(printer, id, *status);
  }
}

// Whether a job may go to the port now (call under the queue lock): Go, Wait
// for an earlier job or the one being sent, or SendEarlier, an earlier ended
// job no process holds, which the caller sends first.
struct PortTurn {
  enum Kind { Go, Wait, SendEarlier } kind = Go;
  uint32_t earlier = 0;
};

PortTurn PortTurnOf(std::u16string_view printer, uint32_t id) {
  constexpr uint32_t kStandsAside = JOB_STATUS_PAUSED | JOB_STATUS_ERROR | JOB_STATUS_PRINTED |
                                    JOB_STATUS_DELETING;
  for (uint32_t other : JobIds(printer)) {
    if (other == id) continue;
    auto status = JobStatus(printer, other);
    if (status) SettleAbandonedJob(printer, other, *status);
    status = JobStatus(printer, other);
    if (!status) continue;
    if (*status & JOB_STATUS_PRINTING) return {PortTurn::Wait};  // one at a time
    if (other > id || (*status & kStandsAside)) continue;
    if (*status & JOB_STATUS_SPOOLING) {
      if (JobsSpooledByThisThread().count(other)) continue;
      return {PortTurn::Wait};
    }
    return JobClaimIsFree(other) ? PortTurn{PortTurn::SendEarlier, other} : PortTurn{PortTurn::Wait};
  }
  return {PortTurn::Go};
}

// The job's end after its bytes went to the port (or did not): printed, or
// kept in error with the reason in its status text, never both. The status
// it ended with: JOB_STATUS_PRINTED, JOB_STATUS_DELETED, or the kept one.
uint32_t FinishPrint(std::u16string_view printer, uint32_t id, const PortResult& result) {
  QueueLock lock;
  const auto status = JobStatus(printer, id);
  if (!status) return result.ok() ? JOB_STATUS_PRINTED : JOB_STATUS_DELETED;
  if (*status & JOB_STATUS_DELETING) {
    RemoveJob(printer, id);
    return result.ok() ? JOB_STATUS_PRINTED : JOB_STATUS_DELETED;
  }
  reg::Key key;
  if (!OpenJobKey(printer, id, &key)) return JOB_STATUS_DELETED;
  if (!result.ok()) {
    KeepInError(printer, id, result.reason);
    return JobStatus(printer, id).value_or(JOB_STATUS_ERROR);
  }
  if (!KeepsPrintedJobs(printer)) {
    // Printed whether or not the job can go now: it is never sent again.
    if (!RemoveJob(printer, id)) SetStatusBits(printer, id, JOB_STATUS_PRINTED, 0);
    return JOB_STATUS_PRINTED;
  }
  reg::DeleteValue(key, kStatusTextValue);
  reg::SetDword(key, u"PagesPrinted", reg::GetDword(key, u"Pages").value_or(0));
  SetStatusBits(printer, id, JOB_STATUS_PRINTED, kSendingBits);
  return JOB_STATUS_PRINTED;
}

// How long a job that waits for its turn at the port sleeps between looks,
// growing from the first to the longest while the wait lasts.
constexpr auto kFirstTurnLook = std::chrono::milliseconds(2);
constexpr auto kLongestTurnLook = std::chrono::milliseconds(50);

std::optional<uint32_t> PrintClaimedJob(std::u16string_view printer, uint32_t id,
                                        const JobClaim& claim);

// The queue's side of a job's transfer: a job marked for deletion is
// written no further, and one that goes whole is marked complete under the
// queue lock, so that a delete finds it either stopped or sent, never both.
class JobTransferWatch final : public TransferWatch {
 public:
  JobTransferWatch(std::u16string_view printer, uint32_t id) : printer_(printer), id_(id) {}
  // A look without the lock: a mark it misses is seen at the next look.
  bool StillWanted() override { return Wanted(JobStatus(printer_, id_)); }
  bool GoesWhole() override {
    QueueLock lock;
    if (!Wanted(JobStatus(printer_, id_))) return false;
    SetStatusBits(printer_, id_, JOB_STATUS_COMPLETE, 0);
    return true;
  }

 private:
  static bool Wanted(std::optional<uint32_t> status) {
    return status && !(*status & JOB_STATUS_DELETING);
  }
  std::u16string_view printer_;
  uint32_t id_;
};

// Sends an earlier ended job that no process holds, when this process gets
// its claim.
void SendAbandonedJob(std::u16string_view printer, uint32_t id) {
  const JobClaim claim(id);
  if (claim.held()) PrintClaimedJob(printer, id, claim);
}

// Prints one job whose claim the caller holds, once it waits for the port
// and its turn came. The status it ended with (FinishPrint), or nullopt when
// it was not sent (held, gone, or left in error by an ended process).
std::optional<uint32_t> PrintClaimedJob(std::u16string_view printer, uint32_t id,
                                        const JobClaim& claim) {
  if (!claim.held()) return std::nullopt;
  auto look = kFirstTurnLook;
  for (;;) {
    PortTurn turn;
    {
      QueueLock lock;
      const auto status = JobStatus(printer, id);
      if (!status) return std::nullopt;
      if (*status & JOB_STATUS_PRINTING) {
        // The claim was free: the process that printed it ended part-way. The
        // printer may have had some of it, so it is not sent again unasked.
        if (*status & JOB_STATUS_COMPLETE) {
          KeepSentUnconfirmed(printer, id);
        } else {
          KeepInError(printer, id, kTransferCutReason);
        }
        return std::nullopt;
      }
      if (*status & kNotReadyBits) return std::nullopt;
      if (const auto cut = DataCutReason(printer, id)) {
        KeepBlocked(printer, id, *cut);  // nothing of it reaches the printer
        return std::nullopt;
      }
      turn = PortTurnOf(printer, id);
      if (turn.kind == PortTurn::Go) {
        SetStatusBits(printer, id, JOB_STATUS_PRINTING, 0);
        break;
      }
    }
    if (turn.kind == PortTurn::SendEarlier) {
      SendAbandonedJob(printer, turn.earlier);
      continue;
    }
    std::this_thread::sleep_for(look);
    look = std::min(look * 2, kLongestTurnLook);
  }
  const std::u16string port = PortOf(printer);
  LanguageMonitorSession monitor(printer, port, id);
  JobTransferWatch watch(printer, id);
  const PortResult result = SendJobFile(port, JobDataPath(id), watch);
  monitor.End(result.code);
  return FinishPrint(printer, id, result);
}

// Prints one job whose claim the caller holds; how it ended (FinishPrint),
// else the status the queue keeps it with (JOB_STATUS_DELETED: gone).
uint32_t PrintAndTell(std::u16string_view printer, uint32_t id, const JobClaim& claim) {
  if (const auto ended = PrintClaimedJob(printer, id, claim)) return *ended;
  QueueLock lock;
  return JobStatus(printer, id).value_or(JOB_STATUS_DELETED);
}

// Prints one job when it waits for the port and no other process prints it.
bool PrintJob(std::u16string_view printer, uint32_t id) {
  return PrintClaimedJob(printer, id, JobClaim(id)) == JOB_STATUS_PRINTED;
}

// Deletes a job, or marks it to go once its spooling or transfer ends (a
// transfer under way then stops at its next write). The status the job had
// when the delete took it; JOB_STATUS_DELETED when it was gone.
uint32_t DeleteJob(std::u16string_view printer, uint32_t id) {
  JobClaim claim(id);
  QueueLock lock;
  const auto status = JobStatus(printer, id);
  if (!status) return JOB_STATUS_DELETED;
  const bool printing_elsewhere = (*status & JOB_STATUS_PRINTING) && !claim.held();
  if ((*status & JOB_STATUS_SPOOLING) || printing_elsewhere) {
    SetStatusBits(printer, id, JOB_STATUS_DELETING, 0);
    return *status;
  }
  RemoveJob(printer, id);  // a job whose key stays is kept for removal
  return *status;
}

bool CheckHandle(PrinterHandle handle) {
  return IsOpenHandle(handle) || Fail(ERROR_INVALID_HANDLE);
}

}  // namespace

std::filesystem::path JobDataPath(uint32_t job_id) {
  return JobsFolder() / (std::to_string(job_id) + ".spl");
}

std::filesystem::path JobClaimPath(uint32_t job_id) {
  return JobsFolder() / (std::to_string(job_id) + ".lock");
}

uint32_t StartDocPrinter(PrinterHandle handle, const DocInfo& info) {
  if (TakeInjectedFailure("StartDocPrinter") || !CheckHandle(handle)) return 0;
  if (handle->jobId != 0) {
    sys::SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  QueueLock lock;
  int fd = -1;
  const uint32_t id = ClaimJobId(&fd);
  if (id == 0) {
    sys::SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // Claimed before the job is listed: a spooling job whose claim is free
  // was left by a process that ended.
  JobClaim claim(id);
  reg::Key key;
  reg::CreateKey(reg::Hive::LocalMachine, JobsKey(handle->name).path + u"\\" + JobKeyName(id),
                 &key);
  reg::SetString(key, u"Document", info.docName);
  reg::SetString(key, u"User", files::UserName());
  reg::SetString(key, u"Datatype", info.datatype.empty() ? u"RAW" : info.datatype);
  reg::SetDword(key, u"Status", JOB_STATUS_SPOOLING);
  reg::SetDword(key, u"Pages", 0);
  const SystemTime now = Now();
  reg::SetValue(key, u"Submitted", reg::REG_BINARY,
                {reinterpret_cast<const uint8_t*>(&now), sizeof now});
  if (auto printer = GetPrinter2(handle)) reg::SetString(key, u"Driver", printer->driverName);
  handle->jobId = id;
  handle->dataFd = fd;
  handle->claimFd = claim.Release();
  JobsSpooledByThisThread().insert(id);
  return id;
}

bool StartPagePrinter(PrinterHandle handle) {
  if (!CheckHandle(handle)) return false;
  if (handle->jobId == 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  handle->inPage = true;
  return true;
}

bool EndPagePrinter(PrinterHandle handle) {
  if (!CheckHandle(handle)) return false;
  if (handle->jobId == 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  handle->inPage = false;
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine,
                   JobsKey(handle->name).path + u"\\" + JobKeyName(handle->jobId),
                   &key) == ERROR_SUCCESS) {
    reg::SetDword(key, u"Pages", reg::GetDword(key, u"Pages").value_or(0) + 1);
  }
  return true;
}

bool WritePrinter(PrinterHandle handle, const void* data, uint32_t size, uint32_t* written) {
  if (written) *written = 0;
  if (TakeInjectedFailure("WritePrinter") || !CheckHandle(handle)) return false;
  if (handle->jobId == 0 || handle->dataFd < 0) return Fail(ERROR_INVALID_HANDLE);
  if (size != 0 && !data) return Fail(ERROR_INVALID_PARAMETER);
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(handle->dataFd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return Fail(ERROR_WRITE_FAULT);
    }
    done += static_cast<uint32_t>(n);
  }
  if (written) *written = done;
  return true;
}

namespace {

// Lets go of the handle's document: its data file and its claim close.
JobClaim TakeHandlesJob(PrinterHandle handle) {
  if (handle->dataFd >= 0) ::close(handle->dataFd);
  JobsSpooledByThisThread().erase(handle->jobId);
  handle->dataFd = -1;
  handle->jobId = 0;
  handle->inPage = false;
  return JobClaim::Adopt(std::exchange(handle->claimFd, -1));
}

}  // namespace

void LeaveUnendedJob(PrinterHandle handle) { TakeHandlesJob(handle); }

bool EndDocPrinter(PrinterHandle handle) {
  // A spooler that does not run takes no end: the job stays as it is, and
  // the caller learns that it was not printed.
  if (TakeInjectedFailure("EndDocPrinter") || !CheckHandle(handle)) return false;
  if (handle->jobId == 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  const uint32_t id = handle->jobId;
  struct stat data {};
  const bool measured = ::fstat(handle->dataFd, &data) == 0;
  const JobClaim claim = TakeHandlesJob(handle);
  handle->endedJobStatus = JOB_STATUS_DELETED;
  {
    QueueLock lock;
    const auto status = JobStatus(handle->name, id);
    if (!status) return true;
    if (*status & JOB_STATUS_DELETING) {
      RemoveJob(handle->name, id);  // deleted while it was spooled
      return true;
    }
    // The size the job is sent with; a job never measured is cut.
    if (reg::Key key; measured && OpenJobKey(handle->name, id, &key)) {
      SetSpooledSize(key, static_cast<uint64_t>(data.st_size));
    }
    SetStatusBits(handle->name, id, 0, JOB_STATUS_SPOOLING);
  }
  handle->endedJobStatus = PrintAndTell(handle->name, id, claim);
  return true;
}

uint32_t EndedJobStatus(PrinterHandle handle) {
  return CheckHandle(handle) ? handle->endedJobStatus : 0;
}

uint32_t CancelledJobStatus(PrinterHandle handle) {
  return CheckHandle(handle) ? handle->cancelledJobStatus : 0;
}

bool AbortPrinter(PrinterHandle handle) {
  if (!CheckHandle(handle)) return false;
  if (handle->jobId == 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  const uint32_t id = handle->jobId;
  const JobClaim claim = TakeHandlesJob(handle);
  QueueLock lock;
  RemoveJob(handle->name, id);
  return true;
}

std::vector<JobInfo2> EnumJobs(PrinterHandle handle, uint32_t first_job, uint32_t count) {
  std::vector<JobInfo2> list;
  if (TakeInjectedFailure("EnumJobs") || !CheckHandle(handle)) return list;
  SettleAbandonedJobs(handle->name);
  reg::Key jobs;
  if (reg::OpenKey(reg::Hive::LocalMachine, JobsKey(handle->name).path, &jobs) != ERROR_SUCCESS) {
    sys::SetLastError(ERROR_SUCCESS);
    return list;
  }
  const auto ids = JobIds(handle->name);
  for (size_t i = first_job; i < ids.size() && list.size() < count; ++i) {
    if (auto job = LoadJob(handle->name, jobs, ids[i])) {
      job->position = static_cast<uint32_t>(i + 1);
      list.push_back(std::move(*job));
    }
  }
  sys::SetLastError(ERROR_SUCCESS);
  return list;
}

std::optional<JobInfo2> GetJob(PrinterHandle handle, uint32_t job_id) {
  if (TakeInjectedFailure("GetJob") || !CheckHandle(handle)) return std::nullopt;
  reg::Key jobs;
  std::optional<JobInfo2> job;
  if (reg::OpenKey(reg::Hive::LocalMachine, JobsKey(handle->name).path, &jobs) == ERROR_SUCCESS) {
    job = LoadJob(handle->name, jobs, job_id);
  }
  if (!job) sys::SetLastError(ERROR_INVALID_PARAMETER);
  return job;
}

bool SetJob(PrinterHandle handle, uint32_t job_id, uint32_t command) {
  if (TakeInjectedFailure("SetJob") || !CheckHandle(handle)) return false;
  if (!GetJob(handle, job_id)) return false;
  switch (command) {
    case 0:
      return true;
    case JOB_CONTROL_PAUSE: {
      QueueLock lock;
      SetStatusBits(handle->name, job_id, JOB_STATUS_PAUSED, 0);
      return true;
    }
    case JOB_CONTROL_RESUME:
    case JOB_CONTROL_RESTART: {
      // Resuming a job that failed at its port, or restarting a printed one,
      // sends it again; so does resuming a kept one that had been sent, as
      // its resume names it. A blocked job is looked at again, and stays so
      // while its data is cut.
      uint32_t cleared = JOB_STATUS_PAUSED | JOB_STATUS_ERROR | JOB_STATUS_BLOCKED_DEVQ |
                         (command == JOB_CONTROL_RESTART ? JOB_STATUS_PRINTED : 0);
      {
        QueueLock lock;
        const uint32_t status = JobStatus(handle->name, job_id).value_or(0);
        if (status & JOB_STATUS_ERROR) cleared |= JOB_STATUS_COMPLETE;  // kept, not being sent
        SetStatusBits(handle->name, job_id, 0, cleared);
        if (reg::Key key; OpenJobKey(handle->name, job_id, &key)) {
          reg::DeleteValue(key, kStatusTextValue);  // the reason of the last try
        }
      }
      handle->endedJobStatus = PrintAndTell(handle->name, job_id, JobClaim(job_id));
      return true;
    }
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
      handle->cancelledJobStatus = DeleteJob(handle->name, job_id);
      return true;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

bool SetJobUserIntervention(PrinterHandle handle, uint32_t job_id, std::u16string_view word) {
  if (!CheckHandle(handle)) return false;
  QueueLock lock;
  const auto status = JobStatus(handle->name, job_id);
  reg::Key key;
  // A job kept or gone meanwhile keeps its own reason.
  if (!status || (*status & (JOB_STATUS_ERROR | JOB_STATUS_DELETING)) ||
      !OpenJobKey(handle->name, job_id, &key)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // The word is there before the mark and goes after it: a job that shows
  // the mark shows its word.
  if (word.empty()) {
    SetStatusBits(handle->name, job_id, 0, JOB_STATUS_USER_INTERVENTION);
    const uint32_t error = reg::DeleteValue(key, kStatusTextValue);
    return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND || Fail(error);
  }
  if (const uint32_t error = reg::SetString(key, kStatusTextValue, word); error != ERROR_SUCCESS) {
    return Fail(error);
  }
  SetStatusBits(handle->name, job_id, JOB_STATUS_USER_INTERVENTION, 0);
  return true;
}

uint32_t ProcessJobs(std::u16string_view printer_name) {
  SettleAbandonedJobs(printer_name);
  uint32_t printed = 0;
  for (uint32_t id : JobIds(printer_name)) printed += PrintJob(printer_name, id) ? 1 : 0;
  return printed;
}

bool CopyJobData(std::u16string_view printer_name, uint32_t job_id, const std::filesystem::path& to,
                 std::string* error) {
  reg::Key key;
  JobFile file(JobDataPath(job_id));
  if (!OpenJobKey(printer_name, job_id, &key) || !file.open()) {
    *error = "job data no longer available";
    return false;
  }
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int failure = fd < 0 ? errno : 0;
  if (fd >= 0) {
    failure = file.CopyTo(fd);
    if (::close(fd) != 0 && failure == 0) failure = errno;
  }
  if (failure != 0) {
    *error = std::string("cannot be written: ") + std::strerror(failure);
    return false;
  }
  if (file.readFailed()) {
    *error = "job data no longer available";
    return false;
  }
  return true;
}

std::optional<std::vector<uint8_t>> ReadJobData(std::u16string_view printer_name, uint32_t job_id) {
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, JobsKey(printer_name).path + u"\\" + JobKeyName(job_id),
                   &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return files::ReadHostFile(JobDataPath(job_id));
}

}  // namespace qvk::spool
