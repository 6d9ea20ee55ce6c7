#pragma once
// The Plug and Play manager of the simulated machine, for USB printers: the
// device tree's root node, its re-enumeration, and driver updates for the
// devices of a hardware id.
//
// A present USB printer (an interface of the USB printer class whose device
// serves it) whose hardware id a staged driver package's INF lists gets that
// model's driver and a print queue named after the model on its USB port
// ("USB%03d" of its "Port Number", a port of the USB monitor), when no queue
// is on that port yet; the device is bound to the package. This happens when
// a package is staged by pnputil, at a re-enumeration, and at a driver update.
// Here: the devices and their drivers are the registry's and the spooler's;
// a re-enumeration is counted (RescanCount) outside the machine's registry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::setup {

using DEVINST = uint32_t;
inline constexpr uint32_t CR_SUCCESS = 0x0;
inline constexpr uint32_t CR_NO_SUCH_DEVNODE = 0xD;
inline constexpr uint32_t CR_INVALID_FLAG = 0x1F;
inline constexpr uint32_t CM_LOCATE_DEVNODE_NORMAL = 0x0;
inline constexpr uint32_t INSTALLFLAG_FORCE = 0x1;
// SetupAPI's error for a hardware id that no present device has.
inline constexpr uint32_t ERROR_NO_SUCH_DEVINST = 0xE000020B;

// The root node for a null or empty device id; another id is no node here.
uint32_t CM_Locate_DevNodeW(DEVINST* devinst, const char16_t* device_id, uint32_t flags);
// Enumerates the present devices again (the root node only, flags 0).
uint32_t CM_Reenumerate_DevNode(DEVINST devinst, uint32_t flags);
// Installs the INF's driver for every present device of `hardware_id`
// (staging the INF first when it is not in the store) and binds the devices
// to it. FALSE with ERROR_NO_SUCH_DEVINST when no present device has that id,
// or with the install's error.
bool UpdateDriverForPlugAndPlayDevicesW(void* hwnd, std::u16string_view hardware_id,
                                        std::u16string_view inf_path, uint32_t flags,
                                        bool* reboot_required);

// What the manager did for one present device.
struct DeviceInstall {
  std::u16string instanceId;
  std::u16string model;  // empty: no staged package lists its hardware id
  std::u16string port;
  std::u16string queue;  // the queue made now; empty when none was made
  uint32_t error = 0;    // of the driver's installation
};
// Installs the present USB printers from the staged package `published_name`
// ("oem0.inf"), or, empty, from whichever staged package lists each one's
// hardware id (the newest staged first).
std::vector<DeviceInstall> InstallPresentUsbPrinters(std::u16string_view published_name);

// How many re-enumerations the machine has seen.
uint32_t RescanCount();

}  // namespace qvk::setup
