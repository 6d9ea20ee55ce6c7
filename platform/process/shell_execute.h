#pragma once
// Opening a program as the shell does (ShellExecuteExW), over CreateProcessW.
//
// As on Windows: the verb "open" (or none) runs `lpFile` with
// `lpParameters` in `lpDirectory`; with SEE_MASK_NOCLOSEPROCESS the process
// handle comes back in `hProcess` for the caller to wait on and close. A
// failure gives false with the last error, one of ERROR_FILE_NOT_FOUND (2),
// ERROR_PATH_NOT_FOUND (3), ERROR_ACCESS_DENIED (5), ERROR_NOT_ENOUGH_MEMORY
// (8), ERROR_SHARING_VIOLATION (32), ERROR_NO_ASSOCIATION (1155),
// ERROR_DDE_FAIL (1156), ERROR_DLL_NOT_FOUND (1157), ERROR_CANCELLED (1223).
// Here: a bare file name ("rundll32", "pnputil") is the program of that
// name in the system directory, never one beside the caller (a program
// planted there is never started for it); a name without an extension gets
// ".exe"; "C:\..." paths are in the host root. Only programs open: another
// verb, or a file that is no program, gives ERROR_NO_ASSOCIATION. The window
// is not shown either way (nShow is kept for the callers' sake).
#include <cstdint>

#include "platform/process/create_process.h"

namespace qvk::process {

inline constexpr uint32_t SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr uint32_t SEE_MASK_NOASYNC = 0x00000100;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

inline constexpr uint32_t ERROR_NO_ASSOCIATION = 1155;
inline constexpr uint32_t ERROR_DDE_FAIL = 1156;
inline constexpr uint32_t ERROR_DLL_NOT_FOUND = 1157;

struct SHELLEXECUTEINFOW {
  uint32_t cbSize = 0;
  uint32_t fMask = 0;
  void* hwnd = nullptr;
  const char16_t* lpVerb = nullptr;
  const char16_t* lpFile = nullptr;
  const char16_t* lpParameters = nullptr;
  const char16_t* lpDirectory = nullptr;
  int nShow = SW_SHOWNORMAL;
  void* hInstApp = nullptr;
  HANDLE hProcess = nullptr;  // with SEE_MASK_NOCLOSEPROCESS
};

bool ShellExecuteExW(SHELLEXECUTEINFOW* info);

}  // namespace qvk::process
