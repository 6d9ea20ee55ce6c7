#include "silentinstall/setupwizard/package/usb_printers.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/devices/devices.h"
#include "platform/setup/pnp/pnp.h"
#include "platform/files/files.h"
#include "platform/files/profile.h"
#include "platform/setup/inf_file.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "silentinstall/setupwizard/package/driver_package.h"
#include "silentinstall/setupwizard/spooler/program_runs.h"

namespace qvk::setup {
namespace {

constexpr char16_t kInterfaceValueNames[][20] = {u"DeviceInstance", u"SymbolicLink", u"Linked",
                                                 u"Port Description", u"Port Number"};
constexpr char16_t kParametersSubkeys[] = u"#\0Device Parameters\0";
constexpr size_t kParametersSubkeysChars = std::size(kParametersSubkeys) - 1;
constexpr size_t kDeviceIdLengthBytes = 2;
// SetupDiGetDeviceInterfaceDetailW's record: its size field, the path, its terminator.
constexpr size_t kDetailHeaderBytes = 4;
constexpr char16_t kHardwareIdPrefix[] = u"USBPRINT\\";

void CopyCut(char16_t (&field)[kUsbTextChars], std::u16string_view text) {
  text::CopyBounded(field, text.substr(0, kUsbTextChars - 1));
}

// The value after the first of the keys present, up to the next ";" (none: empty).
std::optional<std::u16string> FieldValue(std::u16string_view id_text,
                                         std::initializer_list<std::u16string_view> keys) {
  for (const std::u16string_view key : keys) {
    const size_t at = id_text.find(key);
    if (at == std::u16string_view::npos) continue;
    const size_t start = at + key.size();
    const size_t end = id_text.find(u';', start);
    std::u16string value(end == std::u16string_view::npos ? u"" : id_text.substr(start, end - start));
    std::erase(value, u' ');
    return value;
  }
  return std::nullopt;
}

bool EndsWithFp(std::u16string_view model) { return model.ends_with(u"FP"); }

}  // namespace

std::u16string DeviceIdText(std::span<const uint8_t> reply) {
  size_t start = 0;
  if (reply.size() >= kDeviceIdLengthBytes && sys::LoadBE16(reply.data()) == reply.size())
    start = kDeviceIdLengthBytes;
  std::string narrow(reinterpret_cast<const char*>(reply.data()) + start, reply.size() - start);
  narrow.resize(std::min(narrow.find('\0'), narrow.size()));
  std::u16string wide = text::ToUtf16(narrow);
  if (wide.size() > kDeviceIdBytes) wide.resize(kDeviceIdBytes);
  return wide;
}

std::optional<std::u16string> DeviceIdName(std::u16string_view id_text) {
  const auto maker = FieldValue(id_text, {u"MFG:", u"MANUFACTURER:"});
  const auto model = FieldValue(id_text, {u"MDL:", u"MODEL:"});
  if (!maker || !model) return std::nullopt;
  return *maker + u" " + *model;
}

bool GetIeee1284DeviceId(std::u16string_view interface_path, std::u16string* id_text) {
  auto channel = devices::DeviceChannel::Open(interface_path);
  if (!channel) return false;
  std::vector<uint8_t> reply(kDeviceIdBytes, 0);
  uint32_t returned = 0;
  if (channel->Control(IOCTL_USBPRINT_GET_1284_ID, {}, reply, kDeviceIdWaitMs, &returned) !=
          devices::Io::Done ||
      returned == 0) {
    return false;
  }
  *id_text = DeviceIdText(std::span(reply.data(), returned));
  return true;
}

bool MatchInfModel(InstallerState& state, std::u16string_view id_text) {
  const auto name = DeviceIdName(id_text);
  if (!name) return false;
  std::vector<std::u16string> models;
  ReadInfModels(state, &models);
  for (const std::u16string& model : models) {
    const std::u16string_view compared =
        EndsWithFp(model) && model.size() >= 3 ? std::u16string_view(model).substr(0, model.size() - 3)
                                               : std::u16string_view(model);
    if (compared == *name) {
      state.driverModel = model;
      return true;
    }
  }
  return false;
}

void EnumerateUsbPrinters(InstallerState& state) {
  const devices::DeviceInterfaceSet set(devices::kUsbPrinterInterface);
  if (!set.valid()) {
    state.WriteLog(u"Install: Searching - Fail to get usb device list", kLogError,
                   sys::GetLastError());
    return;
  }
  std::u16string path;
  for (uint32_t i = 0; state.usbPrinterCount < kUsbPrinterRows && set.InterfacePath(i, &path); ++i) {
    std::u16string instance_id;
    set.InstanceId(i, &instance_id);
    if (instance_id.size() > kInstanceIdChars) instance_id.resize(kInstanceIdChars);
    if (kDetailHeaderBytes + (path.size() + 1) * sizeof(char16_t) > kInterfaceDetailBytes) {
      state.WriteLog(u"Install: Searching - Usb device path too long", kLogError, 0);
      continue;
    }
    std::u16string id_text;
    if (!GetIeee1284DeviceId(path, &id_text) || !MatchInfModel(state, id_text)) continue;
    UsbPrinterEntry& row = state.usbPrinters[state.usbPrinterCount];
    row.index = state.usbPrinterCount;
    CopyCut(row.interfacePath, path);
    CopyCut(row.deviceId, id_text);
    CopyCut(row.instanceId, instance_id);
    ++state.usbPrinterCount;
  }
}

std::optional<reg::Key> OpenKeyPath(const reg::Key& parent, std::u16string_view subkeys) {
  std::optional<reg::Key> current;
  size_t start = 0;
  while (start < subkeys.size() && subkeys[start] != u'\0') {
    size_t end = subkeys.find(u'\0', start);
    if (end == std::u16string_view::npos) end = subkeys.size();
    reg::Key next;
    if (reg::OpenKey(current ? *current : parent, subkeys.substr(start, end - start), &next) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    current = std::move(next);
    start = end + 1;
  }
  return current;
}

bool QueryRegistryValue(const reg::Key& key, uint32_t index, char16_t* buffer,
                        size_t buffer_chars) {
  if (index >= std::size(kInterfaceValueNames)) return false;
  uint8_t data[kRegistryQueryBytes];
  uint32_t type = 0;
  uint32_t size = sizeof data;
  if (reg::QueryValue(key, kInterfaceValueNames[index], &type, data, &size) != ERROR_SUCCESS)
    return false;
  std::u16string value;
  if (type == reg::REG_DWORD && size == sizeof(uint32_t)) {
    value = text::FormatW(u"%d", static_cast<int32_t>(sys::LoadLE32(data)));
  } else {
    value = text::TextFromUtf16Le(std::span(data, size), text::Utf16End::AllUnits);
    if (!value.empty() && value.back() == u'\0') value.pop_back();
  }
  if (value.size() + 1 > buffer_chars) return false;
  std::copy(value.begin(), value.end(), buffer);
  buffer[value.size()] = u'\0';
  return true;
}

bool ReadUsbInterfaceValue(uint32_t index, char16_t* buffer, size_t buffer_chars,
                           std::u16string_view interface_path) {
  if (interface_path.empty()) return false;
  reg::Key class_key;
  if (devices::OpenClassInterfaceKey(devices::kUsbPrinterInterface, &class_key) != ERROR_SUCCESS)
    return false;
  std::u16string subkeys = devices::InterfaceKeyName(interface_path) + u'\0';
  if (index == kValuePortDescription || index == kValuePortNumber)
    subkeys.append(kParametersSubkeys, kParametersSubkeysChars);
  subkeys += u'\0';
  const auto key = OpenKeyPath(class_key, subkeys);
  return key && QueryRegistryValue(*key, index, buffer, buffer_chars);
}

bool GetUsbPortName(std::u16string* port_name, std::u16string_view interface_path) {
  char16_t number[kPortNumberChars] = {};
  if (!ReadUsbInterfaceValue(kValuePortNumber, number, kPortNumberChars, interface_path))
    return false;
  const long value = std::strtol(text::ToUtf8(number).c_str(), nullptr, 10);
  *port_name = text::FormatW(u"USB%03d", static_cast<int>(value));
  return true;
}

bool ReadInfHardwareId(std::u16string_view inf_path, std::u16string_view model,
                       std::u16string* hardware_id) {
  std::u16string quoted = u"\"" + std::u16string(model) + u"\"";
  for (size_t at; (at = quoted.find(u"Orbane")) != std::u16string::npos;)
    quoted.replace(at, 6, u"ORBANE");
  const auto bytes = files::ReadFileBytes(inf_path);
  if (!bytes || bytes->size() > kInfMaxBytes) return false;
  for (const std::u16string& line : files::ProfileTextLines(*bytes)) {
    if (!line.starts_with(quoted)) continue;
    const size_t first = line.find(u',');
    const size_t second = first == std::u16string::npos ? first : line.find(u',', first + 1);
    if (second == std::u16string::npos) return false;
    *hardware_id = kHardwareIdPrefix + line.substr(first + 1, second - first - 1);
    return true;
  }
  return false;
}

bool RescanDevices() {
  DEVINST root = 0;
  if (const uint32_t result =
          CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL)) {
    std::printf("CM_Locate_DevNode failed: %x\n", result);
    return false;
  }
  if (const uint32_t result = CM_Reenumerate_DevNode(root, 0)) {
    std::printf("CM_Reenumerate_DevNode failed: %x\n", result);
    return false;
  }
  return true;
}

void ScanForHardwareChanges(InstallerState& state) {
  uint32_t ignored = 0;
  RunProgram(kPnputilProgram, u" /scan-devices", &ignored);
  state.WriteLog(u"Install: Scan for hardware changes.", kLogInfo);
}

}  // namespace qvk::setup
