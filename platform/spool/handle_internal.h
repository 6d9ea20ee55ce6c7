#pragma once
// What a printer handle holds; shared by the spooler's source files only.
#include <cstdint>
#include <string>

#include "platform/spool/printers.h"

namespace qvk::spool {

struct PrinterHandleTag {
  std::u16string name;
  uint32_t job_id = 0;  // the document started on this handle, 0 when none
  bool in_page = false;
  int data_fd = -1;  // the started job's data file, open for appending
};

}  // namespace qvk::spool
