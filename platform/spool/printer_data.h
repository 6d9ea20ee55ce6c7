#pragma once
// Printer data of a queue (GetPrinterDataEx and friends): named keys, each
// with typed values, kept below the queue's registry key. Functions return a
// Win32 status, as the spooler's printer-data API does.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/printers.h"
#include "platform/system/win32_errors.h"

namespace qvk::spool {

// With `data` null or `size` too small: ERROR_MORE_DATA and *needed set
// (the type is reported too); ERROR_FILE_NOT_FOUND when the key or value is
// missing; ERROR_INVALID_HANDLE for a handle that is not open.
uint32_t GetPrinterDataEx(PrinterHandle handle, std::u16string_view key_name,
                          std::u16string_view value_name, uint32_t* type, uint8_t* data,
                          uint32_t size, uint32_t* needed);
uint32_t SetPrinterDataEx(PrinterHandle handle, std::u16string_view key_name,
                          std::u16string_view value_name, uint32_t type,
                          std::span<const uint8_t> data);
uint32_t DeletePrinterDataEx(PrinterHandle handle, std::u16string_view key_name,
                             std::u16string_view value_name);
// Deletes the key with its subkeys and values.
uint32_t DeletePrinterKey(PrinterHandle handle, std::u16string_view key_name);
// Names of the subkeys of a key ("" lists the top-level keys).
uint32_t EnumPrinterKey(PrinterHandle handle, std::u16string_view key_name,
                        std::vector<std::u16string>* subkeys);

}  // namespace qvk::spool
