#include "platform/spool/printer_data.h"

#include <cstring>

#include "platform/system/system.h"

namespace qvk::spool {
namespace {

std::optional<std::u16string> DataKeyPath(PrinterHandle handle, std::u16string_view key_name) {
  const auto printer = PrinterNameOf(handle);
  if (!printer) return std::nullopt;
  std::u16string path = PrinterKey(*printer).path + u"\\PrinterData";
  if (!key_name.empty()) path += u"\\" + std::u16string(key_name);
  return path;
}

}  // namespace

uint32_t GetPrinterDataEx(PrinterHandle handle, std::u16string_view key_name,
                          std::u16string_view value_name, uint32_t* type, uint8_t* data,
                          uint32_t size, uint32_t* needed) {
  if (TakeInjectedFailure("GetPrinterDataEx")) return sys::GetLastError();
  const auto path = DataKeyPath(handle, key_name);
  if (!path) return ERROR_INVALID_HANDLE;
  if (key_name.empty()) return ERROR_INVALID_PARAMETER;
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, *path, &key) != ERROR_SUCCESS) {
    return ERROR_FILE_NOT_FOUND;
  }
  const auto value = reg::GetValue(key, value_name);
  if (!value) return ERROR_FILE_NOT_FOUND;
  const auto length = static_cast<uint32_t>(value->data.size());
  if (type) *type = value->type;
  if (needed) *needed = length;
  if (!data || size < length) return ERROR_MORE_DATA;
  if (length) std::memcpy(data, value->data.data(), length);
  return ERROR_SUCCESS;
}

uint32_t SetPrinterDataEx(PrinterHandle handle, std::u16string_view key_name,
                          std::u16string_view value_name, uint32_t type,
                          std::span<const uint8_t> data) {
  if (TakeInjectedFailure("SetPrinterDataEx")) return sys::GetLastError();
  const auto path = DataKeyPath(handle, key_name);
  if (!path) return ERROR_INVALID_HANDLE;
  if (key_name.empty()) return ERROR_INVALID_PARAMETER;
  reg::Key key;
  const uint32_t status = reg::CreateKey(reg::Hive::LocalMachine, *path, &key);
  return status == ERROR_SUCCESS ? reg::SetValue(key, value_name, type, data) : status;
}

uint32_t DeletePrinterDataEx(PrinterHandle handle, std::u16string_view key_name,
                             std::u16string_view value_name) {
  const auto path = DataKeyPath(handle, key_name);
  if (!path) return ERROR_INVALID_HANDLE;
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, *path, &key) != ERROR_SUCCESS) {
    return ERROR_FILE_NOT_FOUND;
  }
  return reg::DeleteValue(key, value_name);
}

uint32_t DeletePrinterKey(PrinterHandle handle, std::u16string_view key_name) {
  if (TakeInjectedFailure("DeletePrinterKey")) return sys::GetLastError();
  const auto path = DataKeyPath(handle, key_name);
  if (!path) return ERROR_INVALID_HANDLE;
  if (key_name.empty()) return ERROR_INVALID_PARAMETER;
  return reg::DeleteTree(reg::Hive::LocalMachine, *path);
}

uint32_t EnumPrinterKey(PrinterHandle handle, std::u16string_view key_name,
                        std::vector<std::u16string>* subkeys) {
  const auto path = DataKeyPath(handle, key_name);
  if (!path) return ERROR_INVALID_HANDLE;
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, *path, &key) != ERROR_SUCCESS) {
    return ERROR_FILE_NOT_FOUND;
  }
  if (subkeys) *subkeys = reg::SubKeys(key);
  return ERROR_SUCCESS;
}

}  // namespace qvk::spool
