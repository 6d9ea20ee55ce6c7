#include "platform/system/system.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/system/system_testing.h"
#include "platform/system/utf8_encode.h"

namespace qvk::sys {
namespace {

thread_local uint32_t t_last_error = 0;

std::mutex g_hooks_mutex;
TestClock* g_clock = nullptr;
std::atomic<void (*)()> g_clock_moved_hook{nullptr};
DebugCapture* g_capture = nullptr;
std::optional<std::pair<OsVersion, Architecture>> g_host_override;

// The process's own test clock when kTestClockVariable asks for one; it
// lives as long as the process.
void InstallClockFromEnvironment() {
  static const bool installed = [] {
    const char* value = std::getenv(kTestClockVariable);
    if (value == nullptr || *value == '\0') return false;
    new TestClock();
    return true;
  }();
  (void)installed;
}

}  // namespace

uint32_t GetLastError() { return t_last_error; }
void SetLastError(uint32_t error) { t_last_error = error; }

uint32_t Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    default:
      return ERROR_GEN_FAILURE;
  }
}

uint32_t GetCurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }
uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

uint64_t GetTickCount64() {
  InstallClockFromEnvironment();
  {
    std::lock_guard lock(g_hooks_mutex);
    if (g_clock) return g_clock->Now();
  }
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

void Sleep(uint32_t milliseconds) {
  InstallClockFromEnvironment();
  bool on_test_clock = false;
  {
    std::lock_guard lock(g_hooks_mutex);
    if (g_clock) {
      std::lock_guard clock_lock(g_clock->mutex_);
      g_clock->sleeps_.push_back(milliseconds);
      g_clock->now_ms_ += milliseconds;
      on_test_clock = true;
    }
  }
  if (on_test_clock) {
    if (auto hook = g_clock_moved_hook.load()) hook();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetTestClockMovedHook(void (*hook)()) { g_clock_moved_hook.store(hook); }

bool TestClockInstalled() {
  InstallClockFromEnvironment();
  std::lock_guard lock(g_hooks_mutex);
  return g_clock != nullptr;
}

uint16_t GetUserDefaultLangID() {
  constexpr uint16_t kEnglishUs = 1033;
  const char* value = std::getenv("QVK_USER_LANGID");
  if (!value || !*value) return kEnglishUs;
  char* end = nullptr;
  const unsigned long id = std::strtoul(value, &end, 0);
  return (*end == 0 && id > 0 && id <= 0xFFFF) ? static_cast<uint16_t>(id) : kEnglishUs;
}

TestClock::TestClock(uint64_t start_ms) : now_ms_(start_ms) {
  std::lock_guard lock(g_hooks_mutex);
  g_clock = this;
}
TestClock::~TestClock() {
  std::lock_guard lock(g_hooks_mutex);
  if (g_clock == this) g_clock = nullptr;
}
uint64_t TestClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_ms_;
}
void TestClock::Advance(uint64_t ms) {
  {
    std::lock_guard lock(mutex_);
    now_ms_ += ms;
  }
  Moved();
}
void TestClock::Moved() {
  if (auto hook = g_clock_moved_hook.load()) hook();
}
std::vector<uint32_t> TestClock::Sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

void OutputDebugStringA(std::string_view text) {
  {
    std::lock_guard lock(g_hooks_mutex);
    if (g_capture) {
      std::lock_guard capture_lock(g_capture->mutex_);
      g_capture->lines_.emplace_back(text);
    }
  }
  static const bool print = std::getenv("QVK_DEBUG") != nullptr;
  if (print) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

void OutputDebugStringW(std::u16string_view text) {
  OutputDebugStringA(text::detail::Utf16ToUtf8(text));
}

DebugCapture::DebugCapture() {
  std::lock_guard lock(g_hooks_mutex);
  g_capture = this;
}
DebugCapture::~DebugCapture() {
  std::lock_guard lock(g_hooks_mutex);
  if (g_capture == this) g_capture = nullptr;
}
std::vector<std::string> DebugCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}
std::string DebugCapture::Text() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const auto& line : lines_) all += line;
  return all;
}

OsVersion GetOsVersion() {
  {
    std::lock_guard lock(g_hooks_mutex);
    if (g_host_override) return g_host_override->first;
  }
  OsVersion version;
  if (const char* env = std::getenv("QVK_OS_VERSION")) {
    unsigned major = 0, minor = 0, build = 0;
    if (std::sscanf(env, "%u.%u.%u", &major, &minor, &build) >= 2) {
      version = {major, minor, build};
    }
  }
  return version;
}

Architecture GetNativeArchitecture() {
  {
    std::lock_guard lock(g_hooks_mutex);
    if (g_host_override) return g_host_override->second;
  }
  if (const char* env = std::getenv("QVK_OS_ARCH")) {
    std::string_view arch(env);
    if (arch == "x86") return Architecture::X86;
    if (arch == "ia64") return Architecture::IA64;
  }
  return Architecture::X64;
}

void SetHostForTesting(const OsVersion& version, Architecture arch) {
  std::lock_guard lock(g_hooks_mutex);
  g_host_override.emplace(version, arch);
}
void ResetHostForTesting() {
  std::lock_guard lock(g_hooks_mutex);
  g_host_override.reset();
}

}  // namespace qvk::sys
