#pragma once
// Kernel basics: last error, ids, the tick count and sleep (replaceable by a
// test clock, system_testing.h), debug output, and what the simulated host
// reports of itself. The host root is in host_root.h.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/win32_errors.h"

namespace qvk::sys {

uint32_t GetLastError();
void SetLastError(uint32_t error);
// The Win32 error number closest to a POSIX errno value (ERROR_GEN_FAILURE
// for those without one). Callers refine it where the context says more
// (ERROR_PATH_NOT_FOUND for a missing folder, ERROR_FILE_EXISTS, ...).
uint32_t Win32ErrorFromErrno(int error);

uint32_t GetCurrentThreadId();
uint32_t GetCurrentProcessId();

// Milliseconds on a monotonic clock; wraps at 2^32 like the Windows tick count.
uint32_t GetTickCount();
uint64_t GetTickCount64();
void Sleep(uint32_t milliseconds);

// GetLocalTime: the host's local wall-clock time. While a TestClock is
// installed, the clock's milliseconds counted from 1970-01-01 00:00:00, so
// that a test knows the stamp it reads.
struct LocalTime {
  uint16_t year = 0, month = 0, day = 0;
  uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};
LocalTime GetLocalTime();

// Called after the test clock moves (Advance, or a Sleep on it), outside the
// clock's locks; the window layer wakes its message loops with it, so that
// timers fire on the test clock. Null removes it.
void SetTestClockMovedHook(void (*hook)());
// True while a TestClock is installed.
bool TestClockInstalled();

// GetUserDefaultLangID: the simulated user's language, 1033 (English, US)
// unless QVK_USER_LANGID gives another number.
uint16_t GetUserDefaultLangID();

// Debug output. Lines go to the installed capture (DebugCapture in
// system_testing.h) and to stderr when QVK_DEBUG is set.
void OutputDebugStringA(std::string_view text);
void OutputDebugStringW(std::u16string_view text);

// What the simulated host reports. Defaults: Windows 10.0 build 19045 on
// x86-64; QVK_OS_VERSION ("major.minor.build") and QVK_OS_ARCH ("x86", "x64",
// "ia64") override for a process, SetHostForTesting (system_testing.h) for a
// test.
enum class Architecture { X86, X64, IA64 };
struct OsVersion {
  uint32_t major = 10;
  uint32_t minor = 0;
  uint32_t build = 19045;
};
OsVersion GetOsVersion();
Architecture GetNativeArchitecture();

}  // namespace qvk::sys
