#pragma once
// The job record of a page flush: built afresh from the job's public DEVMODE,
// its private settings, the printer and the plug-in's state at every flush.
// Its document part goes to the format engine at the first flush; its
// settings block (the side being flushed) feeds the page pipeline.
#include <cstdint>

#include "driver/settings/job_records.h"
#include "platform/com/print_oem.h"

namespace qvk::driver {

// The driver whose jobs carry the manual card eject setting (compared exactly).
inline constexpr char16_t kManualEjectDriverName[] = u"ORBANE LX-330";
// Device names are read at most this many characters from their DEVMODE field.
inline constexpr size_t kDeviceNameChars = 32;

// Fills `out` (cleared first). Missing settings leave the record as cleared
// with its two magic values; an unreadable printer keeps the device name as
// the printer name and the manual eject at 0.
void BuildJobRecord(settings::JobRecord* out, com::DEVOBJ* devobj);

// dmPaperWidth or dmPaperLength (0.1 mm) in dots at 600 dpi.
int32_t PaperDotsOf(int16_t tenths_of_mm);

}  // namespace qvk::driver
