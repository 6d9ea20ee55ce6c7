#pragma once
// The job's side data: values that a program outside the driver stores for a
// job before it is printed, in the printer data of the job's queue under
// "KR_Data\<job key>" (the job key is the document name), with a copy in
// HKEY_CURRENT_USER under "KR\<printer>\KR_Data\<job key>":
// - "<page>_<layer>" (e.g. "2_S_1"): the BMP file of a special layer on a side;
// - "Overlayer": a folder that belongs to the job.
// The engine reads them while it prints and removes them when the document ends.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/cardfm/masks/masks_records.h"
#include "platform/spool/printers.h"

namespace qvk::cardfm {

// The queue opened for use, or spool::InvalidPrinterHandle() when it cannot be.
spool::PrinterHandle OpenJobPrinter(std::u16string_view printerName);

// The value "<page>_<layerName>" of the job: printer data of `printer` first;
// when the printer data does not hold it, the registry copy under the queue's
// name as the spooler reports it. A value that the printer data reports but
// then fails to deliver gives nullopt without the registry. Nullopt at once for
// the invalid-handle value, for a job key that names no job (empty, or only
// backslashes), and for names that do not fit the key (259 characters) or the
// value name (15 characters): a cut name could name another job's data.
std::optional<std::u16string> ReadKrDataValue(spool::PrinterHandle printer,
                                              std::u16string_view jobKey, uint16_t page,
                                              std::u16string_view layerName);

// The job's "Overlayer" folder, by the same rules, on a queue that it opens
// and closes itself; nullopt (without the registry) when it cannot open it.
std::optional<std::u16string> ReadKrOverlayer(std::u16string_view printerName,
                                              std::u16string_view jobKey);

// Deletes the job's printer-data key with everything below it, then the job's
// registry key. True when the registry key was deleted; nothing is deleted
// when the queue cannot be opened or the job key names no job.
bool DeleteKrDataKey(std::u16string_view printerName, std::u16string_view jobKey);

// Removes the folder at the Windows path `folder` with everything in it; true
// when the folder itself went. The path comes from outside the package, so
// a drive root, a relative path, ".." and a path whose parents lead off the
// simulated drive are refused; links inside the tree (and a link given as the
// folder) are removed without being followed; a file is not a folder and
// stays. Nesting deeper than kMaxRemovalDepth levels is left in place.
inline constexpr int kMaxRemovalDepth = 256;
bool RemoveDirectoryTree(std::u16string_view folder);

// The clean-up at the end of a document: reads the "Overlayer" folder, deletes
// the job's keys, then removes the folder. Failures are ignored.
void RemoveJobSideData(std::u16string_view printerName, std::u16string_view jobKey);
void RemoveJobSideData(const DocumentRecord& document);

}  // namespace qvk::cardfm
