#pragma once
// The attached USB printers of the family: the present devices of the USB
// printer interface class, each asked for its IEEE 1284 device ID, kept when
// its maker and model name a model of the package INF; their USB port names
// from the interfaces' registry values; a model's PnP hardware id from the
// INF; and Plug and Play asked to look at the devices again.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

// The USB printer class driver's request for the device ID.
inline constexpr uint32_t IOCTL_USBPRINT_GET_1284_ID = 0x220034;
inline constexpr size_t kDeviceIdBytes = 256;
inline constexpr size_t kInterfaceDetailBytes = 2048;
inline constexpr size_t kInstanceIdChars = 2048;
// How long the device is given to answer the ID request.
inline constexpr uint32_t kDeviceIdWaitMs = 5000;

// The registry values of a USB printer interface, by index.
inline constexpr uint32_t kValueDeviceInstance = 0;
inline constexpr uint32_t kValueSymbolicLink = 1;
inline constexpr uint32_t kValueLinked = 2;
inline constexpr uint32_t kValuePortDescription = 3;
inline constexpr uint32_t kValuePortNumber = 4;
inline constexpr size_t kRegistryQueryBytes = 520;
inline constexpr size_t kPortNumberChars = 256;

// Fills the state's table (at most 20 rows) with the matching printers, in
// enumeration order; the state's driver model becomes the model of the last
// one. A device set that cannot be had, or a device whose interface path
// does not fit, counts as no printer (a level-2 log line).
void EnumerateUsbPrinters(InstallerState& state);
// The device ID text of the printer at `interface_path`; false when it cannot
// be opened or gives no ID.
bool GetIeee1284DeviceId(std::u16string_view interface_path, std::u16string* id_text);
// The text of a device's ID reply: a leading two-byte big-endian length equal
// to the reply's size is skipped; the text is the bytes returned.
std::u16string DeviceIdText(std::span<const uint8_t> reply);
// "MAKER MODEL" of a device ID (MFG:/MANUFACTURER:, MDL:/MODEL:, blanks
// removed from each); nullopt when either key is missing.
std::optional<std::u16string> DeviceIdName(std::u16string_view id_text);
// True when the ID names an INF model; that model becomes the state's.
bool MatchInfModel(InstallerState& state, std::u16string_view id_text);
// A value of the interface (by index) as text into `buffer` (`buffer_chars`).
bool ReadUsbInterfaceValue(uint32_t index, char16_t* buffer, size_t buffer_chars,
                           std::u16string_view interface_path);
// The value named by the index: a REG_DWORD as decimal text, any other type
// as it is; false when missing or larger than the buffer.
bool QueryRegistryValue(const reg::Key& key, uint32_t index, char16_t* buffer,
                        size_t buffer_chars);
// The key below `parent` of the names in `subkeys` (each ended by a zero,
// the list by an empty name), opened one below the other; nullopt for an
// empty list or a name that does not open.
std::optional<reg::Key> OpenKeyPath(const reg::Key& parent, std::u16string_view subkeys);
// "USB%03d" of the interface's "Port Number".
bool GetUsbPortName(std::u16string* port_name, std::u16string_view interface_path);
// "USBPRINT\" and the text between the first and second comma of the
// model's line in the INF; false, the id unchanged, without such a line.
bool ReadInfHardwareId(std::u16string_view inf_path, std::u16string_view model,
                       std::u16string* hardware_id);
// Plug and Play looks at the devices again; a failure is printed
// ("CM_... failed: %x") and answers false.
bool RescanDevices();
// pnputil " /scan-devices", its outcome ignored; logged.
void ScanForHardwareChanges(InstallerState& state);

}  // namespace qvk::setup
