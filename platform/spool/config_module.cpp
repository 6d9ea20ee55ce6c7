#include "platform/spool/config_module.h"

#include <filesystem>
#include <mutex>
#include <set>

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

void KeepModuleOf(const void* address) {
  // Never destroyed: a thread may still ask a driver while the process exits.
  static auto* const mutex = new std::mutex;
  static auto* const kept = new std::set<const void*>;
  const void* module = process::ModuleHandleOfAddress(address);
  std::lock_guard lock(*mutex);
  if (module && !kept->contains(module) && process::PinModuleOfAddress(address)) {
    kept->insert(module);
  }
}

}  // namespace qvk::spool
