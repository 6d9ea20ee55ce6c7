// The driver-install frameworks library's staging call: 0 staged,
// ERROR_ALREADY_EXISTS (183) when the store holds the package already, else
// the store's error.
#include <cstdint>

#include "platform/setup/driver_store.h"
#include "platform/system/win32_errors.h"

extern "C" __attribute__((visibility("default"))) uint32_t DriverPackagePreinstallW(
    const char16_t* inf_path, uint32_t /*flags*/) {
  if (!inf_path) return qvk::ERROR_INVALID_PARAMETER;
  return qvk::setup::StageDriverPackage(inf_path, nullptr);
}
