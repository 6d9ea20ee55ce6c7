#pragma once
// The printer description: the data file a driver of the core driver names
// (its "DataFile", installed into the driver folder with it) that says what
// the printer prints on. The core driver answers DeviceCapabilities from it
// (ui/core_ui.h, DrvDeviceCapabilities), and the spooler lists its papers as
// the queue's printer forms.
//
// The file is UTF-8 text (a byte-order mark is skipped), one entry a line,
// lines ending in LF or CR LF; blank lines and lines whose first non-blank
// character is ";" are left out. Words are parted by blanks (spaces, tabs).
//
//   QVK-Printer-Description 1          the first entry: the format, version 1
//   Paper WIDTH LENGTH NAME            a paper, WIDTH x LENGTH in 0.1 mm,
//                                      NAME the rest of the line
//   Resolution X Y                     dots per inch across and down
//
// Papers and resolutions are answered in the file's order. A number is 1 to
// 32767 in decimal digits (what a DEVMODE's 16-bit fields hold); a name is 1
// to 63 characters without control characters, and no two papers' names are
// the same without regard to case; no resolution is listed twice.
//
// The file comes from outside: it is refused whole, with the line and what
// is wrong with it named, when it breaks any rule above or a bound below.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/forms.h"
#include "platform/spool/printers.h"

namespace qvk::unidrv {

inline constexpr char kPrinterDescriptionHeader[] = "QVK-Printer-Description";
inline constexpr int kPrinterDescriptionVersion = 1;
inline constexpr size_t kDescriptionMaxBytes = 64 * 1024;
inline constexpr size_t kDescriptionMaxLineBytes = 512;
inline constexpr int32_t kDescriptionMaxNumber = 32767;
// A name and its terminator fit a DC_PAPERNAMES slot.
inline constexpr size_t kPaperNameMaxChars = spool::kPaperNameChars - 1;

struct DescribedPaper {
  std::u16string name;
  int32_t width = 0;   // 0.1 mm
  int32_t length = 0;  // 0.1 mm
};

struct PrinterDescription {
  std::vector<DescribedPaper> papers;        // at most spool::kMostDriverPapers
  std::vector<spool::Resolution> resolutions;  // at most spool::kMostDriverResolutions
};

// Nullopt with "line N: what is wrong" (or what is wrong with the whole
// file) in *error.
std::optional<PrinterDescription> ParsePrinterDescription(std::string_view text,
                                                          std::string* error);
// The file at a Windows path; *error then starts with the path. A file that
// is missing, no plain file or larger than kDescriptionMaxBytes is refused
// unread.
std::optional<PrinterDescription> LoadPrinterDescription(std::u16string_view windows_path,
                                                         std::string* error);

// DeviceCapabilities' answer from a description, as the core driver gives it:
// for DC_PAPERNAMES, DC_PAPERSIZE and DC_ENUMRESOLUTIONS the number of items,
// written to `output` when it is given (each name in its slot of
// spool::kPaperNameChars characters, each size as a spool::PaperSize, each
// resolution as a spool::Resolution); for any other capability
// spool::GDI_ERROR with ERROR_NOT_SUPPORTED.
uint32_t DescribedCapability(const PrinterDescription& description, uint16_t capability,
                             void* output);

// The core driver's DeviceCapabilities for the queue open at `printer`: the
// description in the data file of its driver. A driver that names no data
// file describes nothing (0 items). GDI_ERROR, with the reason on the debug
// output, when the driver cannot be read (its last error), when its data file
// is missing (ERROR_FILE_NOT_FOUND) or refused (ERROR_INVALID_DATA), and for
// a capability it does not answer (ERROR_NOT_SUPPORTED).
uint32_t QueueCapability(spool::PrinterHandle printer, uint16_t capability, void* output);

}  // namespace qvk::unidrv
