// Fuzzes what the HID port reads from a device: the first byte picks a
// device path (its vendor and product ids), a descriptor (the report buffers
// and data records an open device is given from it) or an input report (its
// data taken into a buffer of the size the next byte gives).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/printerport/port/hid_device_manager.h"
#include "platform/system/byte_order.h"
#include "platform/testing/fuzz_check.h"
#include "platform/testing/fuzz_readers_fixture.h"
#include "platform/text/text.h"

namespace {

using namespace qvk::printerport;
using namespace qvk::devices;

using qvk::test::Check;

void Path(std::span<const uint8_t> bytes) {
  const std::u16string path = qvk::text::TextFromUtf16Le(bytes, qvk::text::Utf16End::AllUnits);
  uint16_t product = 1, vendor = 1;
  const bool both = HidDeviceManager::ParseVidPid(path, &product, &vendor);
  std::u16string upper = path;
  for (auto& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  Check(both == (upper.find(u"VID_") != std::u16string::npos &&
                 upper.find(u"PID_") != std::u16string::npos));
}

// The records one report type's capabilities give.
size_t ExpectedRecords(const HidDescriptor& d, size_t type) {
  size_t n = d.buttons[type].size();
  for (const auto& v : d.values[type]) n += v.isRange ? v.usageMax - v.usageMin + 1u : 1u;
  return n;
}

void Descriptor(std::span<const uint8_t> bytes) {
  const auto parsed = HidDescriptor::Parse(bytes);
  if (!parsed) return;
  HidDevice device;
  device.preparsed = std::make_shared<const HidDescriptor>(*parsed);
  Check(GetCaps(device.preparsed, &device.caps) == HIDP_STATUS_SUCCESS);
  const bool ok = HidDeviceManager::ReadHidCaps(device);
  bool ranges_in_order = true;
  for (const auto& values : parsed->values) {
    for (const auto& v : values)
      ranges_in_order = ranges_in_order && !(v.isRange && v.usageMax < v.usageMin);
  }
  Check(ok == ranges_in_order);
  if (!ok) return;
  const HidReport* reports[] = {&device.input, &device.output, &device.feature};
  for (size_t type = 0; type < 3; ++type) {
    Check(reports[type]->buffer.size() == parsed->reportLength[type]);
    Check(reports[type]->data.size() == ExpectedRecords(*parsed, type));
  }
}

void InputReport(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  std::vector<uint8_t> buffer(bytes[0]);
  const auto report = bytes.subspan(1);
  const int k = TakeHidReportData(report, buffer);
  if (k < 0) return;
  const size_t n = static_cast<size_t>(k);
  Check(report.size() >= kHidReportHeadSize && n == qvk::sys::LoadBE16(&report[1]));
  Check(n <= buffer.size() && n <= report.size() - kHidReportHeadSize);
  Check(std::equal(buffer.begin(), buffer.begin() + k, report.begin() + kHidReportHeadSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvk::test::FeedPickedReader(data, size, {Path, Descriptor, InputReport});
  return 0;
}
