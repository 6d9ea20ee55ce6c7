#pragma once
// Forms of a print queue (EnumForms level 1) and what the queue's driver
// reports of its paper (DeviceCapabilities: paper names and resolutions).
// Both are kept under the queue's registry key, forms in the order they were
// added; deleting the queue deletes them. Failures return false (or nullopt)
// with the Win32 error in the last error.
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
// for an empty name; ERROR_FILE_EXISTS for a name the queue already has
// (names compare without regard to case).
bool AddForm(PrinterHandle printer, const FormInfo1& form);
// The queue's forms in the order they were added.
std::optional<std::vector<FormInfo1>> EnumForms(PrinterHandle printer);

// DeviceCapabilities queries.
inline constexpr uint16_t DC_ENUMRESOLUTIONS = 13;
inline constexpr uint16_t DC_PAPERNAMES = 16;
// A paper name occupies a slot of this many characters (not terminated when full).
inline constexpr size_t kPaperNameChars = 64;

struct Resolution {
  int32_t x = 0;  // dots per inch
  int32_t y = 0;
};
struct DriverCapabilities {
  std::vector<std::u16string> paperNames;  // empty names are dropped
  std::vector<Resolution> resolutions;
};

// What the queue's driver reports; a queue without a stored list reports none.
bool SetDriverCapabilities(PrinterHandle printer, const DriverCapabilities& caps);
// DC_PAPERNAMES of a device (queue) name: each name cut to its slot.
// ERROR_INVALID_PRINTER_NAME for an unknown device.
std::optional<std::vector<std::u16string>> DevicePaperNames(std::u16string_view device);
// DC_ENUMRESOLUTIONS of a device name.
std::optional<std::vector<Resolution>> DeviceResolutions(std::u16string_view device);

}  // namespace qvk::spool
