// Device interfaces in the registry and the endpoints of their devices.
#include <sys/un.h>

#include <atomic>
#include <cstdio>

#include "platform/devices/devices.h"
#include "platform/devices/devices_testing.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::devices {
namespace {

// An interface's key is this path, then the class GUID from GuidText, then the device path from
// InterfaceKeyName. AddDeviceInterface, RemoveDeviceInterface and InterfaceParameter must build it
// alike, or they miss each other's keys.
constexpr char16_t kDeviceClasses[] = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses";
// Two key levels, a key named # with Device Parameters inside it, below the interface's own key.
constexpr char16_t kParametersKey[] = u"#\\Device Parameters";
constexpr char16_t kLinkValue[] = u"SymbolicLink";
constexpr char16_t kInstanceValue[] = u"DeviceInstance";
constexpr char16_t kEnumKey[] = u"SYSTEM\\CurrentControlSet\\Enum";
constexpr char16_t kHardwareIdValue[] = u"HardwareID";
constexpr char16_t kPathPrefix[] = u"\\\\?\\";

// While true, a newly built DeviceInterfaceSet comes out invalid with ERROR_GEN_FAILURE; sets
// built before keep what they hold.
std::atomic<bool> g_fail_sets{false};

std::u16string ClassKeyPath(const Guid& cls) {
  return std::u16string(kDeviceClasses) + u"\\" + GuidText(cls);
}

// FNV-1a over 64 bits: xor first, then multiply, wrapping as unsigned arithmetic does.
// EndpointPath names endpoints by the result, so other constants or another order would move them
// to other names.
uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

std::u16string GuidText(const Guid& g) {
  // 32 hex digits, four hyphens and two braces make 38 characters, 39 with the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return text::ToUtf16(buf);
}

// A backslash separates keys in a registry path, so the device path must lose its own to become a
// single key name: \\?\USB#X turns into ##?#USB#X. Case is kept.
std::u16string InterfaceKeyName(std::u16string_view path) {
  std::u16string name(path);
  for (auto& c : name) {
    if (c == u'\\') c = u'#';
  }
  return name;
}

std::u16string DeviceInstanceIdOfPath(std::u16string_view path) {
  if (path.starts_with(kPathPrefix)) path.remove_prefix(std::size(kPathPrefix) - 1);
  const size_t class_part = path.rfind(u"#{");
  if (class_part != path.npos) path = path.substr(0, class_part);
  std::u16string id;
  for (const char16_t c : path) {
    id += c == u'#' ? u'\\' : (c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c);
  }
  return id;
}

// An empty id, a missing device key and a missing value all give an empty list; the caller cannot
// tell them apart.
std::vector<std::u16string> DeviceHardwareIds(std::u16string_view instance_id) {
  std::vector<std::u16string> ids;
  reg::Key key;
  if (instance_id.empty() ||
      reg::OpenKey(reg::Hive::LocalMachine, std::u16string(kEnumKey) + u"\\" + std::u16string(instance_id),
                   &key) != ERROR_SUCCESS) {
    return ids;
  }
  const auto value = reg::GetValue(key, kHardwareIdValue);
  if (!value) return ids;
  const std::u16string all = text::TextFromUtf16Le(value->data, text::Utf16End::AllUnits);
  // The value is a run of strings that each end in a zero unit, closed by an empty one. From A, 0,
  // B, C, 0, 0 the loop takes A (0 to 1) and BC (2 to 4), then stops where start and end are both
  // 5. Text after the last zero is not returned.
  for (size_t start = 0, end; (end = all.find(u'\0', start)) != all.npos && end > start;
       start = end + 1) {
    ids.push_back(all.substr(start, end - start));
  }
  return ids;
}

// Writes the interface key with its link and instance, then the device's key under Enum, then the
// parameters. The first registry error is returned at once, and nothing written before it is
// undone here.
uint32_t AddDeviceInterface(const Guid& cls, std::u16string_view path,
                            std::span<const DeviceParameter> parameters,
                            const std::vector<std::u16string>& hardware_ids) {
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  reg::Key key;
  const auto key_path = ClassKeyPath(cls) + u"\\" + InterfaceKeyName(path);
  if (const uint32_t rc = reg::CreateKey(reg::Hive::LocalMachine, key_path, &key)) return rc;
  if (const uint32_t rc = reg::SetString(key, kLinkValue, path)) return rc;
  const std::u16string instance = DeviceInstanceIdOfPath(path);
  if (const uint32_t rc = reg::SetString(key, kInstanceValue, instance)) return rc;
  reg::Key device;
  if (const uint32_t rc =
          reg::CreateKey(reg::Hive::LocalMachine, std::u16string(kEnumKey) + u"\\" + instance, &device))
    return rc;
  // With an empty list no value is written, so ids stored by an earlier call for the same device
  // stay.
  if (!hardware_ids.empty()) {
    if (const uint32_t rc = reg::SetMultiString(device, kHardwareIdValue, hardware_ids)) return rc;
  }
  reg::Key params;
  if (const uint32_t rc = reg::CreateKey(key, kParametersKey, &params)) return rc;
  for (const auto& p : parameters) {
    if (const uint32_t rc = reg::SetDword(params, p.name, p.value)) return rc;
  }
  return ERROR_SUCCESS;
}

// Deletes the interface key and its parameters; the device's key under Enum, which
// AddDeviceInterface also creates, stays.
uint32_t RemoveDeviceInterface(const Guid& cls, std::u16string_view path) {
  return reg::DeleteTree(reg::Hive::LocalMachine,
                         ClassKeyPath(cls) + u"\\" + InterfaceKeyName(path));
}

std::optional<uint32_t> InterfaceParameter(const Guid& cls, std::u16string_view path,
                                           std::u16string_view name) {
  reg::Key params;
  if (reg::OpenKey(reg::Hive::LocalMachine,
                   ClassKeyPath(cls) + u"\\" + InterfaceKeyName(path) + u"\\" + kParametersKey,
                   &params) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return reg::GetDword(params, name);
}

uint32_t OpenClassInterfaceKey(const Guid& cls, reg::Key* out) {
  return reg::OpenKey(reg::Hive::LocalMachine, ClassKeyPath(cls), out);
}

// Takes a snapshot of the interfaces present now; devices that come or go later do not change it.
DeviceInterfaceSet::DeviceInterfaceSet(const Guid& cls) {
  if (g_fail_sets) {
    valid_ = false;
    sys::SetLastError(ERROR_GEN_FAILURE);
    return;
  }
  reg::Key class_key;
  if (const uint32_t rc = OpenClassInterfaceKey(cls, &class_key)) {
    // A missing class key is no failure: the set is then valid and empty.
    if (rc != ERROR_FILE_NOT_FOUND) {
      valid_ = false;
      sys::SetLastError(rc);
    }
    return;
  }
  for (const auto& name : reg::SubKeys(class_key)) {
    reg::Key key;
    if (reg::OpenKey(class_key, name, &key) != ERROR_SUCCESS) continue;
    const auto link = reg::GetString(key, kLinkValue);
    if (!link) continue;
    const auto endpoint = EndpointPath(*link);
    std::error_code ec;
    // A registry entry alone does not make a device present: its endpoint must exist on the host
    // too. The error_code overload keeps exists from throwing.
    if (endpoint && std::filesystem::exists(*endpoint, ec)) {
      paths_.push_back(*link);
      // Pushed together with the path, so one index names the same device in both lists. A key
      // without a stored instance gets the one derived from its link.
      instances_.push_back(reg::GetString(key, kInstanceValue).value_or(DeviceInstanceIdOfPath(*link)));
    }
  }
}

// Callers count up from 0 until this fails with ERROR_NO_MORE_ITEMS; the output is left untouched
// then.
bool DeviceInterfaceSet::InstanceId(uint32_t index, std::u16string* instance_id) const {
  if (index >= instances_.size()) {
    sys::SetLastError(ERROR_NO_MORE_ITEMS);
    return false;
  }
  *instance_id = instances_[index];
  return true;
}

void FailInterfaceSetsForTesting(bool fail) { g_fail_sets = fail; }

bool DeviceInterfaceSet::InterfacePath(uint32_t index, std::u16string* path) const {
  if (index >= paths_.size()) {
    sys::SetLastError(ERROR_NO_MORE_ITEMS);
    return false;
  }
  *path = paths_[index];
  return true;
}

// Folds case before hashing, so that spellings of a path that differ in case reach one endpoint.
// The name is 16 hex digits, zero-padded, under dev in the host root.
std::optional<std::filesystem::path> EndpointPath(std::u16string_view path) {
  char name[24];
  std::snprintf(name, sizeof name, "%016llx",
                static_cast<unsigned long long>(Fnv1a64(text::ToUtf8(text::FoldCase(path)))));
  auto endpoint = sys::HostRoot() / "dev" / name;
  // The path has to fit a socket address with its terminator: where sun_path has 108 bytes, 107 is
  // the longest accepted.
  if (endpoint.native().size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
  return endpoint;
}

}  // namespace qvk::devices
