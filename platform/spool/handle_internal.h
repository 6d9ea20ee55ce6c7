#pragma once
// What a printer handle holds; shared by the spooler's source files only.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/spool/ports.h"
#include "platform/spool/printers.h"

namespace qvk::spool {

// The queue key's value that names its driver.
inline constexpr char16_t kQueueDriverValue[] = u"Printer Driver";

struct PrinterHandleTag {
  std::u16string name;
  uint32_t jobId = 0;  // the document started on this handle, 0 when none
  bool inPage = false;
  int dataFd = -1;  // the started job's data file, open for appending
  // The lock that claims the started job while it is spooled: its holder
  // lives, and it goes on to claim the job's print when the document ends.
  int claimFd = -1;
  // How the last job this handle sent ended (EndedJobStatus), and how the
  // last delete found its job (CancelledJobStatus).
  uint32_t endedJobStatus = 0;
  uint32_t cancelledJobStatus = 0;
  // An XcvData handle's target, found when it was opened (none for a
  // queue): the handle reaches the monitor also after its port is deleted.
  std::optional<XcvTarget> xcv;
};

// OpenPrinter for the spooler's own use (listing printers, setting the
// default one, ...): an OpenPrinterRecorder sees only the opens its callers
// make, as on Windows the spooler's own work makes none.
bool OpenPrinterForSpooler(std::u16string_view name, PrinterHandle* out);

// Lets go of a document the handle started and never ended (ClosePrinter):
// its data is closed and the job, still spooling, is left to be found so.
void LeaveUnendedJob(PrinterHandle handle);

// The target of an open XcvData handle; nullopt for any other handle.
std::optional<XcvTarget> XcvTargetOfHandle(PrinterHandle handle);

}  // namespace qvk::spool
