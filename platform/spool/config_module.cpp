#include "platform/spool/config_module.h"

#include <filesystem>

#include "platform/files/paths.h"
#include "platform/spool/driver_events.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

// The layer's core driver UI, the library that stands for UNIDRVUI.DLL.
constexpr char kCoreDriverUiLibrary[] = "libqvk_unidrv_ui.so";

}  // namespace

process::Module LoadConfigurationModule(const DriverInfo6& driver) {
  if (driver.configFile.empty()) return {};
  if (text::EqualsIgnoreCase(files::PathFileName(driver.configFile), kCoreDriverUiFile)) {
    const std::filesystem::path library = process::OwnModuleFolder() / kCoreDriverUiLibrary;
    return process::LoadLibraryW(text::ToUtf16(library.string()));
  }
  return process::LoadLibraryW(driver.configFile, {});
}

}  // namespace qvk::spool
