#include "platform/spool/driver_events.h"

#include "platform/spool/config_module.h"

namespace qvk::spool {
namespace {

constexpr uint32_t kDriverInfoLevel = 6;

}  // namespace

void SendDriverEvent(const DriverInfo6& driver, uint32_t event) {
  const process::Module module = LoadConfigurationModule(driver);
  if (auto* driver_event = KeptExport<DrvDriverEventFn>(module, kDrvDriverEvent)) {
    DriverInfo6 info = driver;
    driver_event(event, kDriverInfoLevel, reinterpret_cast<uint8_t*>(&info), 0);
  }
}

}  // namespace qvk::spool
