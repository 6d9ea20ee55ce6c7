#include "platform/spool/forms.h"

#include <span>

#include "platform/registry/registry.h"
#include "platform/spool/fail.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"

namespace qvk::spool {

namespace {

constexpr char16_t kFormsKey[] = u"Forms";
constexpr char16_t kCapabilitiesKey[] = u"Capabilities";
constexpr char16_t kPaperNamesValue[] = u"Paper Names";
constexpr char16_t kResolutionsValue[] = u"Resolutions";

int32_t GetI32(std::span<const uint8_t> data, size_t index) {
  return static_cast<int32_t>(sys::LoadLE32(data.data() + index * 4));
}

// A form's value: flags, width, height, imageable left, top, right, bottom.
constexpr size_t kFormWords = 7;

std::vector<uint8_t> EncodeForm(const FormInfo1& form) {
  std::vector<uint8_t> data;
  for (int32_t v :
       {static_cast<int32_t>(form.flags), form.size.cx, form.size.cy, form.imageableArea.left,
        form.imageableArea.top, form.imageableArea.right, form.imageableArea.bottom}) {
    sys::AppendLE32(data, static_cast<uint32_t>(v));
  }
  return data;
}

std::optional<FormInfo1> DecodeForm(const reg::Value& value) {
  if (value.type != reg::REG_BINARY || value.data.size() != kFormWords * 4) return std::nullopt;
  const std::span<const uint8_t> d(value.data);
  FormInfo1 form;
  form.flags = static_cast<uint32_t>(GetI32(d, 0));
  form.name = value.name;
  form.size = {GetI32(d, 1), GetI32(d, 2)};
  form.imageableArea = {GetI32(d, 3), GetI32(d, 4), GetI32(d, 5), GetI32(d, 6)};
  return form;
}

// The queue key behind an open handle.
std::optional<reg::Key> QueueKey(PrinterHandle printer) {
  const auto name = PrinterNameOf(printer);
  reg::Key key;
  if (!name ||
      reg::OpenKey(reg::Hive::LocalMachine, PrinterKey(*name).path, &key) != ERROR_SUCCESS) {
    sys::SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return key;
}

// The capability key of a queue named by its device name, if the queue exists.
std::optional<reg::Key> DeviceKey(std::u16string_view device) {
  reg::Key key;
  if (device.empty() || device.find(u'\\') != std::u16string_view::npos ||
      reg::OpenKey(reg::Hive::LocalMachine, PrinterKey(device).path, &key) != ERROR_SUCCESS) {
    sys::SetLastError(ERROR_INVALID_PRINTER_NAME);
    return std::nullopt;
  }
  return key;
}

std::vector<std::u16string> SplitMultiString(std::span<const uint8_t> data) {
  std::vector<std::u16string> list;
  std::u16string current;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto c = static_cast<char16_t>(sys::LoadLE16(&data[i]));
    if (c != 0) {
      current.push_back(c);
    } else if (current.empty()) {
      break;
    } else {
      list.push_back(std::move(current));
      current.clear();
    }
  }
  return list;
}

std::optional<reg::Value> CapabilityValue(std::u16string_view device, std::u16string_view name) {
  if (TakeInjectedFailure("DeviceCapabilities")) return std::nullopt;
  const auto queue = DeviceKey(device);
  if (!queue) return std::nullopt;
  reg::Key caps;
  if (reg::OpenKey(*queue, kCapabilitiesKey, &caps) != ERROR_SUCCESS) return reg::Value{};
  return reg::GetValue(caps, name).value_or(reg::Value{});
}

}  // namespace

bool AddForm(PrinterHandle printer, const FormInfo1& form) {
  if (TakeInjectedFailure("AddForm")) return false;
  const auto queue = QueueKey(printer);
  if (!queue) return false;
  if (form.name.empty()) return Fail(ERROR_INVALID_PARAMETER);
  reg::Key forms;
  if (reg::CreateKey(*queue, kFormsKey, &forms) != ERROR_SUCCESS) return Fail(ERROR_ACCESS_DENIED);
  if (reg::GetValue(forms, form.name)) return Fail(ERROR_FILE_EXISTS);
  return reg::SetValue(forms, form.name, reg::REG_BINARY, EncodeForm(form)) == ERROR_SUCCESS ||
         Fail(ERROR_ACCESS_DENIED);
}

std::optional<std::vector<FormInfo1>> EnumForms(PrinterHandle printer) {
  if (TakeInjectedFailure("EnumForms")) return std::nullopt;
  const auto queue = QueueKey(printer);
  if (!queue) return std::nullopt;
  std::vector<FormInfo1> list;
  reg::Key forms;
  if (reg::OpenKey(*queue, kFormsKey, &forms) != ERROR_SUCCESS) return list;
  reg::Value value;
  for (uint32_t i = 0; reg::EnumValue(forms, i, &value) == ERROR_SUCCESS; ++i) {
    if (auto form = DecodeForm(value)) list.push_back(std::move(*form));
  }
  return list;
}

bool SetDriverCapabilities(PrinterHandle printer, const DriverCapabilities& caps) {
  const auto queue = QueueKey(printer);
  if (!queue) return false;
  reg::Key key;
  if (reg::CreateKey(*queue, kCapabilitiesKey, &key) != ERROR_SUCCESS) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  std::vector<std::u16string> names;
  for (const auto& name : caps.paperNames) {
    if (!name.empty()) names.push_back(name);
  }
  std::vector<uint8_t> resolutions;
  for (const auto& r : caps.resolutions) {
    sys::AppendLE32(resolutions, static_cast<uint32_t>(r.x));
    sys::AppendLE32(resolutions, static_cast<uint32_t>(r.y));
  }
  return (reg::SetMultiString(key, kPaperNamesValue, names) == ERROR_SUCCESS &&
          reg::SetValue(key, kResolutionsValue, reg::REG_BINARY, resolutions) == ERROR_SUCCESS) ||
         Fail(ERROR_ACCESS_DENIED);
}

std::optional<std::vector<std::u16string>> DevicePaperNames(std::u16string_view device) {
  const auto value = CapabilityValue(device, kPaperNamesValue);
  if (!value) return std::nullopt;
  auto names = SplitMultiString(value->data);
  for (auto& name : names) {
    if (name.size() > kPaperNameChars) name.resize(kPaperNameChars);
  }
  return names;
}

std::optional<std::vector<Resolution>> DeviceResolutions(std::u16string_view device) {
  const auto value = CapabilityValue(device, kResolutionsValue);
  if (!value) return std::nullopt;
  std::vector<Resolution> list;
  const std::span<const uint8_t> d(value->data);
  for (size_t i = 0; (i + 2) * 4 <= d.size(); i += 2)
    list.push_back({GetI32(d, i), GetI32(d, i + 1)});
  return list;
}

}  // namespace qvk::spool
