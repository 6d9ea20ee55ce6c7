#pragma once
// The ribbon check at the start of a document: the rendering plug-in asks
// the printer which ribbon is installed and brings the job in line with it.
// With AutoRbCheck set the job's settings follow the installed ribbon
// silently; otherwise a mismatch asks the user through the status monitor
// ("ShowError/<printer>/": "IDOK" asks the printer again, anything else, or
// no monitor, deletes the job). A ribbon the driver does not support is
// reported ("UnknowRbn/<printer>/"); the monitor's "IDOK" deletes the job.
#include <cstdint>

#include "common/printerport/port/port_settings.h"
#include "platform/com/print_oem.h"
#include "platform/system/win32_errors.h"

namespace qvk::driver {

// The last errors of a job the check deleted.
inline constexpr uint32_t kRibbonMismatchRefused = ERROR_CANCELLED;
inline constexpr uint32_t kUnsupportedRibbonRefused = ERROR_NOT_SUPPORTED;

// The 64-bit mask bit of a ribbon type code: 1 << code for 0..33, else 0
// (the code is read as a signed 16-bit value).
uint64_t RibbonCodeToMask(int32_t code);

// True: the job goes on, and the OemPdev's job total pages hold the job's
// TotalPages (left as they were when the spooler cannot describe the job).
// False: the job was deleted, the job total pages are 0 and the last error
// says why: kRibbonMismatchRefused when the installed ribbon is not the
// job's and the user (or no monitor) cancelled, kUnsupportedRibbonRefused
// when the driver does not support it. Changes the
// device's public DEVMODE and PrivateDevmode as the check decides.
bool CheckRibbonAtJobStart(com::DEVOBJ* devobj, uint32_t job_id);
// The same with the port's waits given (tests shorten them).
bool CheckRibbonAtJobStart(com::DEVOBJ* devobj, uint32_t job_id,
                           const printerport::PortSettings& port_settings);

}  // namespace qvk::driver
