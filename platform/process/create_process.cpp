#include "platform/process/create_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/paths.h"
#include "platform/ipc/wait.h"
#include "platform/process/command_line.h"
#include "platform/process/module.h"
#include "platform/process/process_internal.h"
#include "platform/process/spawn.h"
#include "platform/system/deadline.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

extern char** environ;

namespace qvk::process {

// A started child as its handles share it. The child stays unreaped (a
// zombie once it ends) until it is waited for, so its pid cannot be reused
// while a handle may still signal or end it.
class ChildProcess {
 public:
  // `release_fd` (or -1): the socket a held child waits on before its exec.
  explicit ChildProcess(pid_t pid, int release_fd = -1)
      : pid_(pid), pidfd_(OpenPidFd(pid)), release_fd_(release_fd) {}
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code once the child has ended (reaped here), else nullopt.
  std::optional<uint32_t> ExitCode();
  bool Terminate(uint32_t exit_code);
  // Blocks until the child ends or `timeout_ms` passes; true once ended.
  bool Wait(uint32_t timeout_ms);
  // Runs `use` with the pid while the child has not been reaped (so the pid
  // is still its own); false without running it once it has ended.
  bool WhileRunning(const std::function<void(pid_t)>& use);
  // Lets a held child go on to its program; the suspend count it had (1 for a
  // held child, 0 for one already running).
  uint32_t Release();

 private:
  std::optional<uint32_t> ReapLocked();

  const pid_t pid_;
  const int pidfd_;
  std::mutex mutex_;
  std::optional<uint32_t> exit_code_;
  std::optional<uint32_t> terminated_with_;
  int release_fd_;
};

struct KernelHandle {
  std::shared_ptr<ChildProcess> child;  // null for a process opened by its id
  bool isThread = false;
  pid_t opened = 0;  // the process OpenProcess named
};

namespace {

constexpr uint32_t kPollSliceMs = 1000;  // a wait looks again at least this often
// What a child with a console of its own reads and writes: nothing of ours.
constexpr char kNoConsole[] = "/dev/null";

struct HandleTable {
  std::mutex mutex;
  std::set<HANDLE> open;
  std::vector<pid_t> orphans;  // children whose handles all closed while they ran
};

HandleTable& handles() {
  static HandleTable* table = new HandleTable;  // outlives every static destructor
  return *table;
}

std::shared_ptr<ChildProcess> ChildOf(HANDLE handle, bool thread_allowed) {
  HandleTable& table = handles();
  std::lock_guard lock(table.mutex);
  if (handle && table.open.count(handle) && handle->child && (thread_allowed || !handle->isThread))
    return handle->child;
  sys::SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Reaps the orphans that have ended since; none is waited for.
void ReapOrphans() {
  HandleTable& table = handles();
  std::lock_guard lock(table.mutex);
  std::erase_if(table.orphans, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

// The host program the line's first token names.
std::filesystem::path ProgramOfLine(std::u16string_view line) {
  std::u16string program(CommandLineProgram(line));
  const size_t name_start = program.find_last_of(u"\\/") + 1;  // npos + 1 is 0
  if (program.find(u'.', name_start) == std::u16string::npos) program += u".exe";
  return ModuleHostFile(program, ProgramPath().parent_path());
}

// The caller's environment with the line for the child's GetCommandLineW.
std::vector<std::string> ChildEnvironment(std::u16string_view line) {
  const std::string prefix = std::string(kCommandLineVariable) + "=";
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) environment.emplace_back(*entry);
  }
  environment.push_back(prefix + text::ToUtf8(line));
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The exit code of a held child whose handles all closed before it was let go.
constexpr int kHeldChildAbandoned = 1;
constexpr int kExecFailed = 127;

struct HeldChild {
  pid_t pid;
  int release_fd;
};

// A child that waits, before it runs its program, until Release() sends it
// one byte. posix_spawn cannot hold a child, so this forks: until its exec
// the child makes only async-signal-safe calls on what was prepared before.
std::optional<HeldChild> StartHeld(const std::string& program, char* const* argv,
                                   char* const* envp, const std::string& folder,
                                   bool inherit_handles, bool own_console) {
  int gate[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gate) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(gate[0]);
    ::close(gate[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(gate[1]);
    char go = 0;
    ssize_t got;
    do {
      got = ::read(gate[0], &go, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) ::_exit(kHeldChildAbandoned);
    if (!inherit_handles) ::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0);
    if (own_console) {
      const int none = ::open(kNoConsole, O_RDWR);
      for (int fd = STDIN_FILENO; none >= 0 && fd <= STDERR_FILENO; ++fd) ::dup2(none, fd);
      if (none > STDERR_FILENO) ::close(none);
    }
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(kExecFailed);
    ::execve(program.c_str(), argv, envp);
    ::_exit(kExecFailed);
  }
  ::close(gate[0]);
  return HeldChild{pid, gate[1]};
}

HANDLE OpenHandle(std::shared_ptr<ChildProcess> child, bool is_thread) {
  HANDLE handle = new KernelHandle{std::move(child), is_thread};
  HandleTable& table = handles();
  std::lock_guard lock(table.mutex);
  table.open.insert(handle);
  return handle;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (!ExitCode()) {
    HandleTable& table = handles();
    std::lock_guard lock(table.mutex);
    table.orphans.push_back(pid_);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  if (release_fd_ >= 0) ::close(release_fd_);  // a held child then ends unrun
}

uint32_t ChildProcess::Release() {
  std::lock_guard lock(mutex_);
  if (release_fd_ < 0) return 0;
  const char go = 1;
  // MSG_NOSIGNAL: a held child that was ended meanwhile must not end us.
  while (::send(release_fd_, &go, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  ::close(release_fd_);
  release_fd_ = -1;
  return 1;
}

std::optional<uint32_t> ChildProcess::ReapLocked() {
  if (exit_code_) return exit_code_;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) {
    const bool killed_here = terminated_with_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    exit_code_ =
        killed_here ? *terminated_with_ : static_cast<uint32_t>(ExitCodeOfWaitStatus(status));
  } else if (done < 0) {
    exit_code_ = static_cast<uint32_t>(-1);  // reaped elsewhere: not ours any more
  }
  return exit_code_;
}

std::optional<uint32_t> ChildProcess::ExitCode() {
  std::lock_guard lock(mutex_);
  return ReapLocked();
}

bool ChildProcess::WhileRunning(const std::function<void(pid_t)>& use) {
  std::lock_guard lock(mutex_);
  if (ReapLocked()) return false;
  use(pid_);
  return true;
}

bool ChildProcess::Terminate(uint32_t exit_code) {
  std::lock_guard lock(mutex_);
  if (ReapLocked()) {
    sys::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  terminated_with_ = exit_code;
  return ::kill(pid_, SIGKILL) == 0;
}

bool ChildProcess::Wait(uint32_t timeout_ms) {
  const bool forever = timeout_ms == ipc::INFINITE;
  const auto deadline = sys::DeadlineAfter(timeout_ms);
  while (!ExitCode()) {
    int64_t slice = kPollSliceMs;
    if (!forever) {
      if (sys::DeadlinePassed(deadline)) return false;
      slice = std::min<int64_t>(slice, sys::MillisecondsUntil(deadline));
    }
    if (pidfd_ >= 0) {
      pollfd ready{pidfd_, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(slice));
    } else {
      ::usleep(1000);  // no pidfd on this kernel: look again shortly
    }
  }
  return true;
}

bool CreateProcessW(const char16_t* application_name, const char16_t* command_line,
                    const void* /*process_attributes*/, const void* /*thread_attributes*/,
                    bool inherit_handles, uint32_t creation_flags, const void* environment,
                    const char16_t* current_directory, const STARTUPINFOW* /*startup_info*/,
                    PROCESS_INFORMATION* process_information) {
  ReapOrphans();
  if ((!command_line && !application_name) || environment || !process_information) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::u16string line = command_line ? command_line : u"";
  const std::filesystem::path program =
      application_name ? ModuleHostFile(application_name, ProgramPath().parent_path())
                       : ProgramOfLine(line);
  std::error_code ec;
  if (program.empty() || !std::filesystem::is_regular_file(program, ec)) {
    sys::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!inherit_handles) posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  const bool own_console = creation_flags & CREATE_NEW_CONSOLE;
  for (int fd = STDIN_FILENO; own_console && fd <= STDERR_FILENO; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, kNoConsole, O_RDWR, 0);
  std::string folder;
  if (current_directory) {
    const auto host = files::HostPath(current_directory);
    folder = host ? host->string() : text::ToUtf8(current_directory);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  std::vector<std::string> arguments = {program.string()};
  std::vector<std::string> variables = ChildEnvironment(line);
  pid_t pid = -1;
  int release_fd = -1;
  if (creation_flags & CREATE_SUSPENDED) {
    posix_spawn_file_actions_destroy(&actions);
    const auto held = StartHeld(program.string(), Pointers(arguments).data(),
                                Pointers(variables).data(), folder, inherit_handles,
                                own_console);
    if (!held) {
      sys::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    pid = held->pid;
    release_fd = held->release_fd;
  } else {
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                     Pointers(arguments).data(), Pointers(variables).data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
      sys::SetLastError(failed == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
      return false;
    }
  }
  auto child = std::make_shared<ChildProcess>(pid, release_fd);
  process_information->hProcess = OpenHandle(child, false);
  process_information->hThread = OpenHandle(child, true);
  process_information->dwProcessId = static_cast<uint32_t>(pid);
  process_information->dwThreadId = static_cast<uint32_t>(pid);
  return true;
}

HANDLE OpenProcess(uint32_t desired_access, bool inherit_handle, uint32_t process_id) {
  (void)inherit_handle;  // nothing is inherited here
  if (process_id == 0 || desired_access != PROCESS_VM_READ) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto pid = static_cast<pid_t>(process_id);
  if (::kill(pid, 0) != 0) {
    sys::SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE handle = new KernelHandle{nullptr, false, pid};
  HandleTable& table = handles();
  std::lock_guard lock(table.mutex);
  table.open.insert(handle);
  return handle;
}

uint32_t WithRunningProcess(HANDLE process, const std::function<void(pid_t)>& use) {
  std::shared_ptr<ChildProcess> child;
  pid_t opened = 0;
  {
    HandleTable& table = handles();
    std::lock_guard lock(table.mutex);
    if (!process || !table.open.count(process) || process->isThread) return ERROR_INVALID_HANDLE;
    child = process->child;
    opened = process->opened;
  }
  if (child) return child->WhileRunning(use) ? 0 : ERROR_PARTIAL_COPY;
  use(opened);  // a process opened by its id: read only while it runs (process_memory.h)
  return 0;
}

uint32_t GetProcessId(HANDLE process) {
  HandleTable& table = handles();
  std::lock_guard lock(table.mutex);
  if (!process || !table.open.count(process) || process->isThread) {
    sys::SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<uint32_t>(process->child ? process->child->pid() : process->opened);
}

uint32_t ResumeThread(HANDLE thread) {
  const auto child = ChildOf(thread, true);
  return child ? child->Release() : kResumeFailed;
}

bool TerminateProcess(HANDLE process, uint32_t exit_code) {
  const auto child = ChildOf(process, false);
  return child && child->Terminate(exit_code);
}

uint32_t WaitForSingleObject(HANDLE object, uint32_t timeout_ms) {
  const auto child = ChildOf(object, true);
  if (!child) return WAIT_FAILED;
  if (child->Wait(timeout_ms)) return WAIT_OBJECT_0;
  sys::SetLastError(WAIT_TIMEOUT);
  return WAIT_TIMEOUT;
}

bool GetExitCodeProcess(HANDLE process, uint32_t* exit_code) {
  const auto child = ChildOf(process, false);
  if (!child || !exit_code) return false;
  *exit_code = child->ExitCode().value_or(STILL_ACTIVE);
  return true;
}

bool CloseHandle(HANDLE object) {
  {
    HandleTable& table = handles();
    std::lock_guard lock(table.mutex);
    if (!object || !table.open.erase(object)) {
      sys::SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
  }
  delete object;  // the last handle of a running child leaves it to ReapOrphans
  return true;
}

}  // namespace qvk::process
