#pragma once
// The spooler's failures: the last error set, false returned, as the Windows
// calls it stands in for do. Shared by the spooler's source files only.
#include <cstdint>

#include "platform/system/system.h"

namespace qvk::spool {

// The spooler's own errors beside the system's (win32_errors.h).
inline constexpr uint32_t ERROR_PRINT_CANCELLED = 63;
inline constexpr uint32_t ERROR_PRINTER_ALREADY_EXISTS = 1802;

inline bool Fail(uint32_t error) {
  sys::SetLastError(error);
  return false;
}

}  // namespace qvk::spool
