#include "platform/spool/driver_events.h"

#include <filesystem>

#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

// The layer's core driver UI, the library that stands for UNIDRVUI.DLL.
constexpr char kCoreDriverUiLibrary[] = "libqvk_unidrv_ui.so";
constexpr uint32_t kDriverInfoLevel = 6;

process::Module LoadConfigurationModule(const DriverInfo6& driver) {
  if (text::EqualsIgnoreCase(files::PathFileName(driver.configFile), kCoreDriverUiFile)) {
    const std::filesystem::path library = process::OwnModuleFolder() / kCoreDriverUiLibrary;
    return process::LoadLibraryW(text::ToUtf16(library.string()));
  }
  return process::LoadLibraryW(driver.configFile, {});
}

}  // namespace

void SendDriverEvent(const DriverInfo6& driver, uint32_t event) {
  if (driver.configFile.empty()) return;
  const process::Module module = LoadConfigurationModule(driver);
  if (!module) return;
  if (auto* driver_event = module.Proc<DrvDriverEventFn>(kDrvDriverEvent)) {
    // The module stays loaded once used, as the spooler keeps a driver's
    // configuration module: the libraries it brings keep their objects.
    process::PinModuleOfAddress(reinterpret_cast<const void*>(driver_event));
    DriverInfo6 info = driver;
    driver_event(event, kDriverInfoLevel, reinterpret_cast<uint8_t*>(&info), 0);
  }
}

}  // namespace qvk::spool
