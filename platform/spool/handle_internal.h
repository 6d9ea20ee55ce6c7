#pragma once
// What a printer handle holds; shared by the spooler's source files only.
#include <cstdint>
#include <string>

#include "platform/spool/printers.h"

namespace qvk::spool {

struct PrinterHandleTag {
  std::u16string name;
  uint32_t jobId = 0;  // the document started on this handle, 0 when none
  bool inPage = false;
  int dataFd = -1;  // the started job's data file, open for appending
};

}  // namespace qvk::spool
