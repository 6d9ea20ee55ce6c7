#include "platform/spool/jobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/spool/fail.h"
#include "platform/spool/handle_internal.h"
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

// Claims the next free job id across processes: the data file is created
// exclusively, so two spooling processes never share an id.
uint32_t ClaimJobId(int* fd) {
  std::error_code ec;
  std::filesystem::create_directories(JobsFolder(), ec);
  uint32_t next = 1;
  for (const auto& entry : std::filesystem::directory_iterator(JobsFolder(), ec)) {
    const auto stem = entry.path().stem().string();
    char* end = nullptr;
    const unsigned long id = std::strtoul(stem.c_str(), &end, 10);
    if (end && *end == 0 && id >= next) next = static_cast<uint32_t>(id + 1);
  }
  for (int attempt = 0; attempt < 1000; ++attempt, ++next) {
    *fd = ::open(JobDataPath(next).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC,
                 0600);
    if (*fd >= 0) return next;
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
  job.status = reg::GetDword(key, u"Status").value_or(0);
  job.totalPages = reg::GetDword(key, u"Pages").value_or(0);
  if (auto when = reg::GetValue(key, u"Submitted"); when && when->data.size() == sizeof(SystemTime)) {
    std::memcpy(&job.submitted, when->data.data(), sizeof(SystemTime));
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(JobDataPath(id), ec);
  job.size = ec ? 0 : static_cast<uint32_t>(size);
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

void RemoveJob(std::u16string_view printer, uint32_t id) {
  reg::DeleteTree(reg::Hive::LocalMachine, JobsKey(printer).path + u"\\" + JobKeyName(id));
  std::error_code ec;
  std::filesystem::remove(JobDataPath(id), ec);
}

void SetStatusBits(std::u16string_view printer, uint32_t id, uint32_t set, uint32_t clear) {
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, JobsKey(printer).path + u"\\" + JobKeyName(id),
                   &key) != ERROR_SUCCESS) {
    return;
  }
  const uint32_t status = reg::GetDword(key, u"Status").value_or(0);
  reg::SetDword(key, u"Status", (status | set) & ~clear);
}

bool CheckHandle(PrinterHandle handle) { return IsOpenHandle(handle) || Fail(ERROR_INVALID_HANDLE); }

}  // namespace

std::filesystem::path JobDataPath(uint32_t job_id) {
  return JobsFolder() / (std::to_string(job_id) + ".spl");
}

uint32_t StartDocPrinter(PrinterHandle handle, const DocInfo& info) {
  if (TakeInjectedFailure("StartDocPrinter") || !CheckHandle(handle)) return 0;
  if (handle->job_id != 0) {
    sys::SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  int fd = -1;
  const uint32_t id = ClaimJobId(&fd);
  if (id == 0) {
    sys::SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  reg::Key key;
  reg::CreateKey(reg::Hive::LocalMachine, JobsKey(handle->name).path + u"\\" + JobKeyName(id), &key);
  reg::SetString(key, u"Document", info.docName);
  reg::SetString(key, u"User", files::UserName());
  reg::SetString(key, u"Datatype", info.datatype.empty() ? u"RAW" : info.datatype);
  reg::SetDword(key, u"Status", JOB_STATUS_SPOOLING);
  reg::SetDword(key, u"Pages", 0);
  const SystemTime now = Now();
  reg::SetValue(key, u"Submitted", reg::REG_BINARY,
                {reinterpret_cast<const uint8_t*>(&now), sizeof now});
  if (auto printer = GetPrinter2(handle)) reg::SetString(key, u"Driver", printer->driverName);
  handle->job_id = id;
  handle->data_fd = fd;
  return id;
}

bool StartPagePrinter(PrinterHandle handle) {
  if (!CheckHandle(handle)) return false;
  if (handle->job_id == 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  handle->in_page = true;
  return true;
}

bool EndPagePrinter(PrinterHandle handle) {
  if (!CheckHandle(handle)) return false;
  if (handle->job_id == 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  handle->in_page = false;
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine,
                   JobsKey(handle->name).path + u"\\" + JobKeyName(handle->job_id),
                   &key) == ERROR_SUCCESS) {
    reg::SetDword(key, u"Pages", reg::GetDword(key, u"Pages").value_or(0) + 1);
  }
  return true;
}

bool WritePrinter(PrinterHandle handle, const void* data, uint32_t size, uint32_t* written) {
  if (written) *written = 0;
  if (TakeInjectedFailure("WritePrinter") || !CheckHandle(handle)) return false;
  if (handle->job_id == 0 || handle->data_fd < 0) return Fail(ERROR_INVALID_HANDLE);
  if (size != 0 && !data) return Fail(ERROR_INVALID_PARAMETER);
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(handle->data_fd, bytes + done, size - done);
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

bool EndDocPrinter(PrinterHandle handle) {
  if (TakeInjectedFailure("EndDocPrinter") || !CheckHandle(handle)) return false;
  if (handle->job_id == 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  ::close(handle->data_fd);
  SetStatusBits(handle->name, handle->job_id, 0, JOB_STATUS_SPOOLING);
  handle->data_fd = -1;
  handle->job_id = 0;
  handle->in_page = false;
  return true;
}

bool AbortPrinter(PrinterHandle handle) {
  if (!CheckHandle(handle)) return false;
  if (handle->job_id == 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  ::close(handle->data_fd);
  RemoveJob(handle->name, handle->job_id);
  handle->data_fd = -1;
  handle->job_id = 0;
  return true;
}

std::vector<JobInfo2> EnumJobs(PrinterHandle handle, uint32_t first_job, uint32_t count) {
  std::vector<JobInfo2> list;
  if (TakeInjectedFailure("EnumJobs") || !CheckHandle(handle)) return list;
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
    case JOB_CONTROL_PAUSE:
      SetStatusBits(handle->name, job_id, JOB_STATUS_PAUSED, 0);
      return true;
    case JOB_CONTROL_RESUME:
      SetStatusBits(handle->name, job_id, 0, JOB_STATUS_PAUSED);
      return true;
    case JOB_CONTROL_RESTART:
      return true;
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
      if (handle->job_id == job_id) {
        // The job is still being spooled on this handle: it goes once it ends.
        SetStatusBits(handle->name, job_id, JOB_STATUS_DELETING, 0);
        return true;
      }
      RemoveJob(handle->name, job_id);
      return true;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

std::optional<std::vector<uint8_t>> ReadJobData(std::u16string_view printer_name,
                                                uint32_t job_id) {
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, JobsKey(printer_name).path + u"\\" + JobKeyName(job_id),
                   &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return files::ReadHostFile(JobDataPath(job_id));
}

}  // namespace qvk::spool

namespace qvk::spool {

uint32_t ProcessJobs(std::u16string_view) { return 0; }

}  // namespace qvk::spool
