#pragma once
// Forms of a print queue (EnumForms level 1) and what the queue's driver
// reports of its paper (DeviceCapabilities: paper names and resolutions).
//
// As on Windows: DeviceCapabilities asks the queue's driver, through the
// export DrvDeviceCapabilities of its configuration module (the core
// driver's UI "UNIDRVUI.DLL", which answers from the driver's data file), and
// the papers the driver describes are printer forms of the spooler's list.
// Here: forms are the queue's own, kept under its registry key in the order
// they were added (deleting the queue deletes them); EnumForms lists the
// driver's papers first, then the queue's forms of other names. The driver
// is asked at every call, so a queue made before its driver described its
// papers lists them as one made now. A queue whose driver does not answer
// (it is not installed, as the tests' queues, or its configuration module
// cannot be loaded or has no such export) answers what its key holds
// (SetDriverCapabilities). Failures return false (or nullopt) with the
// Win32 error in the last error.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/printers.h"

namespace qvk::spool {

inline constexpr uint32_t FORM_USER = 0;
inline constexpr uint32_t FORM_BUILTIN = 1;
inline constexpr uint32_t FORM_PRINTER = 2;

// Sizes and areas in thousandths of a millimetre.
struct FormSize {
  int32_t cx = 0;
  int32_t cy = 0;
};
struct FormRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
struct FormInfo1 {
  uint32_t flags = FORM_USER;
  std::u16string name;
  FormSize size;
  FormRect imageableArea;
};

// ERROR_INVALID_HANDLE for a handle that is not open; ERROR_INVALID_PARAMETER
// for an empty name; ERROR_FILE_EXISTS for a name the queue already lists,
// its driver's papers included (names compare without regard to case).
bool AddForm(PrinterHandle printer, const FormInfo1& form);
// The driver's papers as FORM_PRINTER forms, the whole paper imageable, in
// the driver's order; then the queue's forms of other names in the order
// they were added. Fails as the driver fails.
std::optional<std::vector<FormInfo1>> EnumForms(PrinterHandle printer);

// DeviceCapabilities queries.
inline constexpr uint16_t DC_PAPERSIZE = 3;
inline constexpr uint16_t DC_ENUMRESOLUTIONS = 13;
inline constexpr uint16_t DC_PAPERNAMES = 16;
// A driver's answer when it cannot answer (the last error says why).
inline constexpr uint32_t GDI_ERROR = 0xFFFFFFFF;
// A paper name occupies a slot of this many characters (not terminated when full).
inline constexpr size_t kPaperNameChars = 64;
// The most papers and resolutions a driver's answer holds.
inline constexpr size_t kMostDriverPapers = 256;
inline constexpr size_t kMostDriverResolutions = 128;

struct Resolution {
  int32_t x = 0;  // dots per inch
  int32_t y = 0;
};
// DC_PAPERSIZE's item: a paper's width and length in 0.1 mm.
struct PaperSize {
  int32_t x = 0;
  int32_t y = 0;
};
static_assert(sizeof(Resolution) == 8 && sizeof(PaperSize) == 8);

// The configuration module's export: the number of items of `capability`,
// written to `output` when it is given (room for the most items above);
// GDI_ERROR with the last error set when it cannot answer. `devmode` may be
// null.
inline constexpr char kDrvDeviceCapabilities[] = "DrvDeviceCapabilities";
using DrvDeviceCapabilitiesFn = uint32_t(PrinterHandle printer, const char16_t* device,
                                         uint16_t capability, void* output,
                                         const void* devmode);

struct DriverCapabilities {
  std::vector<std::u16string> paperNames;  // empty names are dropped
  std::vector<Resolution> resolutions;
};

// The printer form of a driver's paper: FORM_PRINTER, the whole paper
// imageable.
FormInfo1 PrinterForm(std::u16string name, PaperSize size);

// What a queue whose driver does not answer reports; without a stored list
// it reports none.
bool SetDriverCapabilities(PrinterHandle printer, const DriverCapabilities& caps);
// DC_PAPERNAMES of a device (queue) name: each name cut to its slot.
// ERROR_INVALID_PRINTER_NAME for an unknown device; the driver's last error
// when it cannot answer.
std::optional<std::vector<std::u16string>> DevicePaperNames(std::u16string_view device);
// DC_ENUMRESOLUTIONS of a device name.
std::optional<std::vector<Resolution>> DeviceResolutions(std::u16string_view device);

}  // namespace qvk::spool
