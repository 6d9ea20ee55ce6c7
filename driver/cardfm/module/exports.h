#pragma once
// The exports of QVK7100FM ("QVK7100FM.dll"), as a caller that loads the
// engine by file name looks them up.
#include <cstdint>

#include "driver/settings/job_records.h"
#include "platform/spool/printers.h"

namespace qvk::cardfm {

using ZStartJobFn = int (*)();
using ZStartDocFn = int (*)(const settings::DocumentRecord* document, spool::PrinterHandle printer,
                            uint64_t value);
using ZStartPageFn = int (*)(const settings::PageRecord* page);
using ZOutputStripFn = int (*)(const uint8_t* strip, int first_line, uint32_t line_count,
                               uint8_t* mask_strip);
using ZEndPageFn = int (*)(int last_side);
using ZEndDocFn = int (*)();
using ZEndJobFn = int (*)();
using ZAbortJobFn = int (*)();
using ZGetLastErrorFn = int (*)();

// ZGetLastError after ZEndPage: the side's stream did not go out whole (the
// printer write of a block failed, or a panel block was left out).
inline constexpr int kSideNotSentError = 4;

}  // namespace qvk::cardfm
