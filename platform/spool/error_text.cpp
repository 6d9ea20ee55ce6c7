#include "platform/spool/error_text.h"

#include <algorithm>
#include <iterator>

#include "platform/services/services.h"
#include "platform/system/win32_errors.h"

namespace qvk::spool {
namespace {

struct SpoolerErrorWords {
  uint32_t code;
  const char* words;
};

constexpr SpoolerErrorWords kSpoolerErrorWords[] = {
    {ERROR_FILE_NOT_FOUND, "the file cannot be found"},
    {ERROR_ACCESS_DENIED, "access is denied"},
    {ERROR_INVALID_HANDLE, "the handle is invalid"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERROR_NOT_READY, "the device is not ready"},
    {ERROR_WRITE_FAULT, "the data cannot be written"},
    {ERROR_READ_FAULT, "the data cannot be read"},
    {ERROR_NOT_SUPPORTED, "the request is not supported"},
    {ERROR_INVALID_PARAMETER, "the parameter is incorrect"},
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_INSUFFICIENT_BUFFER, "the buffer is too small"},
    {ERROR_INVALID_NAME, "the name is not valid"},
    {ERROR_TIMEOUT, "the operation timed out"},
    {ERROR_BADDB, "the registry's database cannot be read"},
    {ERROR_REGISTRY_IO_FAILED, "the registry's database cannot be opened"},
    {svc::RPC_S_SERVER_UNAVAILABLE, "the print spooler does not run"},
    {ERROR_INVALID_PRINTER_NAME, "no printer of that name"},
    {ERROR_INVALID_PRINTER_STATE, "the printer is in a state that does not allow it"},
};

}  // namespace

std::string ErrorText(uint32_t error) {
  const auto* found = std::find_if(std::begin(kSpoolerErrorWords), std::end(kSpoolerErrorWords),
                                   [&](const SpoolerErrorWords& e) { return e.code == error; });
  return found != std::end(kSpoolerErrorWords) ? found->words : "unknown error";
}

std::string DescribeError(uint32_t error) {
  return "error " + std::to_string(error) + ": " + ErrorText(error);
}

std::string DescribeOpenFailure(std::string_view queue, uint32_t error) {
  const std::string quoted = "\"" + std::string(queue) + "\"";
  if (error == ERROR_INVALID_PRINTER_NAME) return "no printer named " + quoted;
  if (error == svc::RPC_S_SERVER_UNAVAILABLE) {
    return "the print spooler does not run: " + quoted + " cannot be reached";
  }
  return "the printer " + quoted + " cannot be opened (" + DescribeError(error) + ")";
}

}  // namespace qvk::spool
