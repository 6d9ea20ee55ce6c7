#pragma once
// Processes started with a Windows command line, and their handles.
//
// As on Windows: CreateProcessW with no application name takes the program
// from the line's first token (a path in double quotes ends at the closing
// quote, any other at the first blank or tab; a name without an extension
// gets ".exe"); the child reads the line back, exactly, with GetCommandLineW.
// It gives a process handle and a thread handle, both waitable: they are
// signalled when the process ends. TerminateProcess ends the process with the
// exit code given; GetExitCodeProcess gives STILL_ACTIVE while it runs.
// Closing the handles does not end the process. With CREATE_SUSPENDED the
// process is made but runs nothing of its program until ResumeThread on its
// thread handle lets it go (the caller can name it meanwhile, for instance as
// allowed to read the caller's memory).
// Here: "NAME.exe" is the program NAME (spaces and all, module.h), a bare
// name lies in the calling program's folder, "C:\..." in the host root; the
// line travels in the child's environment (command_line.h). Without handle
// inheritance the child gets no descriptor but standard input, output and
// error; with CREATE_NEW_CONSOLE (a console of its own, which the caller's
// console never shows) those three read and write nothing. The primary
// thread's id is the process id. Only what our callers pass
// is taken: an environment block other than the caller's is refused, and the
// security attributes and the start-up information are not used.
//
// Failures: CreateProcessW gives false with ERROR_FILE_NOT_FOUND (no such
// program), ERROR_BAD_EXE_FORMAT (not runnable), ERROR_INVALID_PARAMETER (no
// line, or an environment block); a suspended process whose handles all close
// before it is let go ends with exit code 1 without running; the others give
// false, WAIT_FAILED or kResumeFailed with
// ERROR_INVALID_HANDLE for a handle that is not open, and TerminateProcess
// gives false with ERROR_ACCESS_DENIED for a process that has ended.
#include <cstddef>
#include <cstdint>

namespace qvk::process {

struct KernelHandle;  // one open handle of a started process
using HANDLE = KernelHandle*;

struct PROCESS_INFORMATION {
  HANDLE hProcess = nullptr;
  HANDLE hThread = nullptr;
  uint32_t dwProcessId = 0;
  uint32_t dwThreadId = 0;
};

// The start-up information; callers zero it and set its size.
struct STARTUPINFOW {
  uint32_t cb = 0;
  char16_t* lpReserved = nullptr;
  char16_t* lpDesktop = nullptr;
  char16_t* lpTitle = nullptr;
  uint32_t dwX = 0, dwY = 0, dwXSize = 0, dwYSize = 0;
  uint32_t dwXCountChars = 0, dwYCountChars = 0, dwFillAttribute = 0, dwFlags = 0;
  uint16_t wShowWindow = 0;
  uint16_t cbReserved2 = 0;
  uint8_t* lpReserved2 = nullptr;
  void* hStdInput = nullptr;
  void* hStdOutput = nullptr;
  void* hStdError = nullptr;
};
static_assert(sizeof(STARTUPINFOW) == 104);
static_assert(offsetof(STARTUPINFOW, wShowWindow) == 64);
static_assert(offsetof(STARTUPINFOW, hStdError) == 96);

inline constexpr uint32_t CREATE_SUSPENDED = 0x00000004;
inline constexpr uint32_t CREATE_NEW_CONSOLE = 0x00000010;
inline constexpr uint32_t kResumeFailed = 0xFFFFFFFF;  // (DWORD)-1
inline constexpr uint32_t STILL_ACTIVE = 259;
inline constexpr uint32_t PROCESS_VM_READ = 0x0010;
inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;

bool CreateProcessW(const char16_t* application_name, const char16_t* command_line,
                    const void* process_attributes, const void* thread_attributes,
                    bool inherit_handles, uint32_t creation_flags, const void* environment,
                    const char16_t* current_directory, const STARTUPINFOW* startup_info,
                    PROCESS_INFORMATION* process_information);
// A handle of a running process named by its id, for reading its memory
// (process_memory.h): PROCESS_VM_READ is the one access granted. Null with
// ERROR_INVALID_PARAMETER for no such process (or another access), with
// ERROR_ACCESS_DENIED for one of another user. It is not waitable and ends
// nothing; CloseHandle closes it.
HANDLE OpenProcess(uint32_t desired_access, bool inherit_handle, uint32_t process_id);
// The id of the process a process handle stands for; 0 with
// ERROR_INVALID_HANDLE for a handle that is not an open process handle.
uint32_t GetProcessId(HANDLE process);
// Lets a process started with CREATE_SUSPENDED run; the suspend count it had
// (1 when it was held, 0 when it was running already).
uint32_t ResumeThread(HANDLE thread);
bool TerminateProcess(HANDLE process, uint32_t exit_code);
// WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT when the time
// (INFINITE: none) ran out first.
uint32_t WaitForSingleObject(HANDLE object, uint32_t timeout_ms);
bool GetExitCodeProcess(HANDLE process, uint32_t* exit_code);
bool CloseHandle(HANDLE object);

}  // namespace qvk::process
