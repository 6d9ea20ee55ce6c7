#pragma once
// Driver events: the spooler tells a driver's configuration module that the
// driver was installed or is being removed (its export "DrvDriverEvent"),
// in the calling process. The core driver's own configuration module
// "UNIDRVUI.DLL" is the layer's core driver UI library beside the spooler;
// another configuration module is loaded from the driver folder. A module
// that cannot be loaded, or has no such export, is not told.
#include <cstdint>

#include "platform/spool/drivers.h"

namespace qvk::spool {

inline constexpr char kDrvDriverEvent[] = "DrvDriverEvent";
inline constexpr char16_t kCoreDriverUiFile[] = u"UNIDRVUI.DLL";
inline constexpr uint32_t DRIVER_EVENT_INITIALIZE = 1;
inline constexpr uint32_t DRIVER_EVENT_DELETE = 2;
// `driver_info` points at the driver's DriverInfo6.
using DrvDriverEventFn = int32_t(uint32_t event, uint32_t level, uint8_t* driver_info,
                                 intptr_t lparam);

void SendDriverEvent(const DriverInfo6& driver, uint32_t event);

}  // namespace qvk::spool
