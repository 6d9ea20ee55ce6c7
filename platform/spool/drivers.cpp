#include "platform/spool/drivers.h"

#include "platform/registry/registry.h"
#include "platform/spool/fail.h"
#include "platform/spool/handle_internal.h"
#include "platform/spool/installed_drivers.h"
#include "platform/system/byte_order.h"

namespace qvk::spool {
namespace {

// The queue's value that holds its driver's version.
constexpr char16_t kDriverVersionValue[] = u"DriverVersion";

}  // namespace

std::optional<DriverInfo6> GetPrinterDriver6(PrinterHandle handle) {
  if (TakeInjectedFailure("GetPrinterDriver")) return std::nullopt;
  const auto info = GetPrinter2(handle);
  if (!info) return std::nullopt;
  if (auto installed = FindInstalledDriver(info->driverName, kDriverEnvironment)) return installed;
  DriverInfo6 driver;
  driver.name = info->driverName;
  const auto stored = reg::GetValue(PrinterKey(info->printerName), kDriverVersionValue);
  if (stored && stored->type == reg::REG_QWORD && stored->data.size() == sizeof(uint64_t)) {
    const uint8_t* bytes = stored->data.data();
    driver.driverVersion = uint64_t{sys::LoadLE32(bytes + 4)} << 32 | sys::LoadLE32(bytes);
  }
  return driver;
}

bool SetPrinterDriverVersion(std::u16string_view printer, uint64_t version) {
  PrinterHandle handle = nullptr;
  if (!OpenPrinterForSpooler(printer, &handle)) return false;
  ClosePrinter(handle);
  uint8_t bytes[sizeof version];
  sys::StoreLE32(bytes, static_cast<uint32_t>(version));
  sys::StoreLE32(bytes + 4, static_cast<uint32_t>(version >> 32));
  const uint32_t error =
      reg::SetValue(PrinterKey(printer), kDriverVersionValue, reg::REG_QWORD, bytes);
  return error == ERROR_SUCCESS || Fail(error);
}

}  // namespace qvk::spool
