#pragma once
// The spooler's failures: the last error set, false returned, as the Windows
// calls it stands in for do. Shared by the spooler's source files only.
#include <cstdint>

#include "platform/system/system.h"

namespace qvk::spool {

inline bool Fail(uint32_t error) {
  sys::SetLastError(error);
  return false;
}

}  // namespace qvk::spool
