#include "platform/spool/forms.h"

#include <algorithm>
#include <climits>
#include <span>

#include "platform/registry/registry.h"
#include "platform/spool/config_module.h"
#include "platform/spool/fail.h"
#include "platform/spool/handle_internal.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/scoped_printer_handle.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::spool {

namespace {

constexpr char16_t kFormsKey[] = u"Forms";
constexpr char16_t kCapabilitiesKey[] = u"Capabilities";
constexpr char16_t kPaperNamesValue[] = u"Paper Names";
constexpr char16_t kResolutionsValue[] = u"Resolutions";
constexpr size_t kPaperNameSlotBytes = kPaperNameChars * sizeof(char16_t);
// A DC_PAPERSIZE length (0.1 mm) as a form's (0.001 mm).
constexpr int32_t kFormUnitsPerPaperUnit = 100;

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

// The key of a queue named by its device name, if the queue exists.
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

// A value the queue keeps for a driver that does not answer; empty without one.
std::vector<uint8_t> StoredCapability(const reg::Key& queue, std::u16string_view name) {
  reg::Key caps;
  if (reg::OpenKey(queue, kCapabilitiesKey, &caps) != ERROR_SUCCESS) return {};
  return reg::GetValue(caps, name).value_or(reg::Value{}).data;
}

// The export of the installed driver of a queue, or null when the driver
// does not answer (the queue's key answers then).
DrvDeviceCapabilitiesFn* DriverCapabilitiesOf(const reg::Key& queue) {
  const auto driver = FindInstalledDriver(reg::GetString(queue, kQueueDriverValue).value_or(u""),
                                          kDriverEnvironment);
  if (!driver) return nullptr;
  return KeptExport<DrvDeviceCapabilitiesFn>(LoadConfigurationModule(*driver),
                                             kDrvDeviceCapabilities);
}

// One capability's items, `item_bytes` each, as the driver answers for the
// queue `device` open at `printer`. Asked once, with room for `most` items:
// the answer cannot outgrow its room between a count and a second call.
// Nullopt with the last error when the driver cannot answer.
std::optional<std::vector<uint8_t>> DriverItems(DrvDeviceCapabilitiesFn* ask,
                                                PrinterHandle printer, std::u16string_view device,
                                                uint16_t capability, size_t item_bytes,
                                                size_t most) {
  std::vector<uint8_t> items(item_bytes * most, 0);
  const std::u16string name(device);
  sys::SetLastError(ERROR_SUCCESS);
  const uint32_t count = ask(printer, name.c_str(), capability, items.data(), nullptr);
  if (count == GDI_ERROR || count > most) {
    const uint32_t error = sys::GetLastError();
    sys::SetLastError(count == GDI_ERROR && error != ERROR_SUCCESS ? error : ERROR_INVALID_DATA);
    return std::nullopt;
  }
  items.resize(item_bytes * count);
  return items;
}

std::vector<std::u16string> PaperNamesOfSlots(std::span<const uint8_t> slots) {
  std::vector<std::u16string> names;
  for (size_t at = 0; at + kPaperNameSlotBytes <= slots.size(); at += kPaperNameSlotBytes) {
    names.push_back(
        text::TextFromUtf16Le(slots.subspan(at, kPaperNameSlotBytes), text::Utf16End::AtNul));
  }
  return names;
}

// Names as DC_PAPERNAMES gives them: none empty, each cut to its slot.
std::vector<std::u16string> CutToSlots(std::vector<std::u16string> names) {
  std::erase_if(names, [](const std::u16string& name) { return name.empty(); });
  for (auto& name : names) {
    if (name.size() > kPaperNameChars) name.resize(kPaperNameChars);
  }
  return names;
}

template <typename Pair>
std::vector<Pair> PairsOf(std::span<const uint8_t> data) {
  std::vector<Pair> list;
  for (size_t i = 0; (i + 2) * 4 <= data.size(); i += 2)
    list.push_back({GetI32(data, i), GetI32(data, i + 1)});
  return list;
}

// The driver's papers as printer forms; nullopt when it cannot tell them.
std::optional<std::vector<FormInfo1>> DriverForms(DrvDeviceCapabilitiesFn* ask,
                                                  PrinterHandle printer,
                                                  std::u16string_view device) {
  const auto names =
      DriverItems(ask, printer, device, DC_PAPERNAMES, kPaperNameSlotBytes, kMostDriverPapers);
  if (!names) return std::nullopt;
  const auto sizes =
      DriverItems(ask, printer, device, DC_PAPERSIZE, sizeof(PaperSize), kMostDriverPapers);
  if (!sizes) return std::nullopt;
  const auto paper_names = PaperNamesOfSlots(*names);
  const auto paper_sizes = PairsOf<PaperSize>(*sizes);
  // Two answers of one driver about one list: they name as many papers, and
  // each size is one a form can hold.
  const auto unfit = [](const PaperSize& size) {
    constexpr int32_t kMostPaperUnits = INT32_MAX / kFormUnitsPerPaperUnit;
    return size.x <= 0 || size.y <= 0 || size.x > kMostPaperUnits || size.y > kMostPaperUnits;
  };
  if (paper_sizes.size() != paper_names.size() || std::ranges::any_of(paper_sizes, unfit)) {
    sys::SetLastError(ERROR_INVALID_DATA);
    return std::nullopt;
  }
  std::vector<FormInfo1> forms;
  for (size_t i = 0; i < paper_names.size(); ++i) {
    if (!paper_names[i].empty()) forms.push_back(PrinterForm(paper_names[i], paper_sizes[i]));
  }
  return forms;
}

bool ListsForm(const std::vector<FormInfo1>& forms, std::u16string_view name) {
  for (const FormInfo1& form : forms) {
    if (text::EqualsIgnoreCase(form.name, name)) return true;
  }
  return false;
}

// A device (queue) name's key and, when its driver answers, the driver's
// export and a handle of the queue for it.
struct Device {
  reg::Key queue;
  DrvDeviceCapabilitiesFn* ask = nullptr;
  ScopedPrinterHandle printer;
};

std::optional<Device> OpenDevice(std::u16string_view device) {
  if (TakeInjectedFailure("DeviceCapabilities")) return std::nullopt;
  auto queue = DeviceKey(device);
  if (!queue) return std::nullopt;
  DrvDeviceCapabilitiesFn* ask = DriverCapabilitiesOf(*queue);
  Device opened{std::move(*queue), ask, {}};
  if (opened.ask && !OpenPrinterForSpooler(device, opened.printer.put())) return std::nullopt;
  return opened;
}

}  // namespace

bool AddForm(PrinterHandle printer, const FormInfo1& form) {
  if (TakeInjectedFailure("AddForm")) return false;
  const auto queue = QueueKey(printer);
  if (!queue) return false;
  if (form.name.empty()) return Fail(ERROR_INVALID_PARAMETER);
  const auto listed = EnumForms(printer);
  if (!listed) return false;
  if (ListsForm(*listed, form.name)) return Fail(ERROR_FILE_EXISTS);
  reg::Key forms;
  if (reg::CreateKey(*queue, kFormsKey, &forms) != ERROR_SUCCESS) return Fail(ERROR_ACCESS_DENIED);
  return reg::SetValue(forms, form.name, reg::REG_BINARY, EncodeForm(form)) == ERROR_SUCCESS ||
         Fail(ERROR_ACCESS_DENIED);
}

std::optional<std::vector<FormInfo1>> EnumForms(PrinterHandle printer) {
  if (TakeInjectedFailure("EnumForms")) return std::nullopt;
  const auto queue = QueueKey(printer);
  if (!queue) return std::nullopt;
  std::vector<FormInfo1> list;
  if (auto* ask = DriverCapabilitiesOf(*queue)) {
    auto driver_forms = DriverForms(ask, printer, *PrinterNameOf(printer));
    if (!driver_forms) return std::nullopt;
    list = std::move(*driver_forms);
  }
  const std::vector<FormInfo1> driver_forms = list;
  reg::Key forms;
  if (reg::OpenKey(*queue, kFormsKey, &forms) != ERROR_SUCCESS) return list;
  reg::Value value;
  for (uint32_t i = 0; reg::EnumValue(forms, i, &value) == ERROR_SUCCESS; ++i) {
    auto form = DecodeForm(value);
    // A queue made before its driver described its papers may keep them as
    // forms of its own; they are listed once, as the driver describes them.
    if (form && !ListsForm(driver_forms, form->name)) list.push_back(std::move(*form));
  }
  return list;
}

FormInfo1 PrinterForm(std::u16string name, PaperSize size) {
  const int32_t width = size.x * kFormUnitsPerPaperUnit;
  const int32_t length = size.y * kFormUnitsPerPaperUnit;
  return {FORM_PRINTER, std::move(name), {width, length}, {0, 0, width, length}};
}

bool SetDriverCapabilities(PrinterHandle printer, const DriverCapabilities& caps) {
  const auto queue = QueueKey(printer);
  if (!queue) return false;
  reg::Key key;
  if (reg::CreateKey(*queue, kCapabilitiesKey, &key) != ERROR_SUCCESS) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  const std::vector<std::u16string> names = CutToSlots(caps.paperNames);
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
  const auto opened = OpenDevice(device);
  if (!opened) return std::nullopt;
  if (!opened->ask) {
    return CutToSlots(SplitMultiString(StoredCapability(opened->queue, kPaperNamesValue)));
  }
  const auto slots = DriverItems(opened->ask, opened->printer.get(), device, DC_PAPERNAMES,
                                 kPaperNameSlotBytes, kMostDriverPapers);
  if (!slots) return std::nullopt;
  return CutToSlots(PaperNamesOfSlots(*slots));
}

std::optional<std::vector<Resolution>> DeviceResolutions(std::u16string_view device) {
  const auto opened = OpenDevice(device);
  if (!opened) return std::nullopt;
  if (!opened->ask) return PairsOf<Resolution>(StoredCapability(opened->queue, kResolutionsValue));
  const auto pairs = DriverItems(opened->ask, opened->printer.get(), device, DC_ENUMRESOLUTIONS,
                                 sizeof(Resolution), kMostDriverResolutions);
  if (!pairs) return std::nullopt;
  return PairsOf<Resolution>(*pairs);
}

}  // namespace qvk::spool
