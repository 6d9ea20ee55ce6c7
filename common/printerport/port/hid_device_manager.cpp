/*
 * Finds the family's HID devices, keeps at most one of them open and moves byte streams through
 * its reports. Enumeration fills a list from the device paths; opening by ids or index picks from
 * that list and loads the capabilities that size the report buffers. Reads and writes then work on
 * those buffers and accept only the handle of the open device. A failed transfer frees the device,
 * so its handle is dead and the caller has to open again.
 */
#include "common/printerport/port/hid_device_manager.h"

#include <algorithm>

#include "platform/system/byte_order.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::printerport {
namespace {

bool FamilyVendor(uint16_t vendor_id) {
  return std::find(std::begin(kHidVendorIds), std::end(kHidVendorIds), vendor_id) !=
         std::end(kHidVendorIds);
}

// Four characters after `marker` as a 16-bit value: A-Z count 10 to 35,
// 0-9 as digits, any other character repeats the digit before it.
bool ParseIdAfter(std::u16string_view upper, std::u16string_view marker, uint16_t* value) {
  // Digits are added to what *value already holds, so the caller must zero it first.
  const size_t at = upper.find(marker);
  if (at == std::u16string_view::npos) return false;
  // A path that ends early yields fewer digits, and the missing low ones count as 0: "PID_12"
  // gives 0x1200.
  const auto digits = upper.substr(at + marker.size(), 4);
  int digit = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    const char16_t c = digits[i];
    if (c >= u'A' && c <= u'Z') {
      digit = c - u'A' + 10;
    } else if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    }
    *value = static_cast<uint16_t>(*value + (digit << (12 - 4 * i)));
  }
  return true;
}

// Appends to report->data without clearing it, so the report must be fresh; OpenHidDevice ensures
// this by freeing the device first.
bool BuildReportRecords(devices::HidReportType type, uint16_t length,
                        const devices::HidPreparsedData& data, HidReport* report) {
  report->buffer.assign(length, 0);
  if (devices::GetButtonCaps(type, &report->buttons, data) != devices::HIDP_STATUS_SUCCESS ||
      devices::GetValueCaps(type, &report->values, data) != devices::HIDP_STATUS_SUCCESS) {
    return false;
  }
  for (const auto& b : report->buttons) {
    report->data.push_back(
        {b.usagePage, b.usageMin, devices::MaxUsageListLength(type, b.usagePage, data)});
  }
  for (const auto& v : report->values) {
    if (v.isRange && v.usageMax < v.usageMin) return false;
    const uint16_t last = v.isRange ? v.usageMax : v.usageMin;
    // The counter is wider than the 16-bit usages because with last at 0xFFFF a 16-bit one would
    // wrap and never end. A range 0x30 to 0x32 adds three records.
    for (uint32_t usage = v.usageMin; usage <= last; ++usage) {
      report->data.push_back({v.usagePage, static_cast<uint16_t>(usage), 1});
    }
  }
  return true;
}

}  // namespace

int TakeHidReportData(std::span<const uint8_t> report, std::span<uint8_t> buffer) {
  if (report.size() < kHidReportHeadSize) return kPortFailed;
  const size_t k = sys::LoadBE16(&report[1]);
  // The head check above keeps the subtraction from wrapping. A 64-byte report can hold 61 data
  // bytes, so a stated length of 62 fails; a length of 0 succeeds and copies nothing.
  if (k > buffer.size() || k > report.size() - kHidReportHeadSize) return kPortFailed;
  std::copy_n(report.begin() + kHidReportHeadSize, k, buffer.begin());
  return static_cast<int>(k);
}

// CloseAllHidDevices only empties the list, so the open device has to be freed separately.
HidDeviceManager::~HidDeviceManager() {
  FreeHidDevice(open_);
  CloseAllHidDevices();
}

// Rebuilds the list, so earlier indexes no longer hold; a device already open stays open.
int HidDeviceManager::EnumerateHidDevices() {
  list_.clear();
  const devices::DeviceInterfaceSet set(devices::kHidInterface);
  std::u16string path;
  for (uint32_t i = 0; set.InterfacePath(i, &path); ++i) {
    uint16_t vendor = 0, product = 0;
    // ParseVidPid takes the product first; both are 16-bit, so swapped arguments would still
    // compile.
    if (ParseVidPid(path, &product, &vendor) && FamilyVendor(vendor)) {
      list_.push_back({path, vendor, product});
    }
  }
  return static_cast<int>(list_.size());
}

bool HidDeviceManager::ParseVidPid(std::u16string_view path, uint16_t* product_id,
                                   uint16_t* vendor_id) {
  std::u16string upper(path);
  for (auto& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  *product_id = 0;
  *vendor_id = 0;
  // Both lookups run before the results are combined, so one id is filled in even when the other
  // is missing.
  const bool pid = ParseIdAfter(upper, u"PID_", product_id);
  const bool vid = ParseIdAfter(upper, u"VID_", vendor_id);
  return pid && vid;
}

// Searches only what the last EnumerateHidDevices call found, and returns the first match's result
// even if opening it fails.
int64_t HidDeviceManager::FindHidDevice(uint16_t vendor_id, uint16_t product_id) {
  for (size_t i = 0; i < list_.size(); ++i) {
    if (list_[i].vendorId == vendor_id && list_[i].productId == product_id) {
      return OpenHidDeviceAt(i);
    }
  }
  return -1;
}

int64_t HidDeviceManager::OpenHidDeviceAt(size_t index) {
  if (index >= list_.size()) return -1;
  // Reuse keeps the current handle valid. Otherwise the open device is freed before the new one is
  // tried, so a failed open leaves none; a bad index changes nothing.
  if (settings_.hidReuseOpenDevice && open_.channel && open_.path == list_[index].path) {
    return open_.handle();
  }
  FreeHidDevice(open_);
  if (!OpenHidDevice(list_[index].path, true, true, true, true, &open_)) return -1;
  // The list was filtered by the id in the path; this checks the id the device itself reports.
  if (settings_.hidCheckReportedVendor && !FamilyVendor(open_.attributes.vendorId)) {
    FreeHidDevice(open_);
    return -1;
  }
  return open_.handle();
}

bool HidDeviceManager::OpenHidDevice(std::u16string_view path, bool read, bool write,
                                     bool overlapped, bool shared, HidDevice* device) {
  // path must not point into device->path, which is released here before path is copied.
  FreeHidDevice(*device);
  device->path = std::u16string(path);
  device->read = read;
  device->write = write;
  device->overlapped = overlapped;
  device->shared = shared;
  device->channel = devices::DeviceChannel::Open(path);
  bool ok = device->channel.has_value();
  if (ok) device->preparsed = devices::GetPreparsedData(*device->channel);
  ok = ok && device->preparsed;
  if (ok) {
    device->attributes = device->preparsed->attributes;
    ok = devices::GetCaps(device->preparsed, &device->caps) == devices::HIDP_STATUS_SUCCESS &&
         ReadHidCaps(*device);
  }
  // A failure at any step empties the record, so callers never see a half-opened device.
  if (!ok) FreeHidDevice(*device);
  return ok;
}

bool HidDeviceManager::ReadHidCaps(HidDevice& d) {
  using devices::HidReportType;
  return BuildReportRecords(HidReportType::Input, d.caps.inputReportByteLength, d.preparsed,
                            &d.input) &&
         BuildReportRecords(HidReportType::Output, d.caps.outputReportByteLength, d.preparsed,
                            &d.output) &&
         BuildReportRecords(HidReportType::Feature, d.caps.featureReportByteLength, d.preparsed,
                            &d.feature);
}

void HidDeviceManager::FreeHidDevice(HidDevice& device) { device = HidDevice{}; }

void HidDeviceManager::CloseHidDeviceByHandle(int64_t handle) {
  if (open_.channel && open_.handle() == handle) FreeHidDevice(open_);
}

devices::DeviceChannel* HidDeviceManager::ChannelOf(int64_t handle) {
  // Without the channel test, a handle of -1 would match a closed device, whose handle() is also
  // -1. The pointer is valid only until open_ is freed.
  return open_.channel && open_.handle() == handle ? &*open_.channel : nullptr;
}

int HidDeviceManager::WriteHidReport(int64_t handle, std::span<const uint8_t> data) {
  auto* channel = ChannelOf(handle);
  const size_t length = open_.caps.outputReportByteLength;
  // A report without room for data after its head could never carry the request.
  if (!channel || data.data() == nullptr || length <= kHidReportHeadSize) return kPortFailed;
  auto& report = open_.output.buffer;
  size_t sent = 0;
  // With 64-byte reports, 100 bytes go out as 61 and then 39. Full reports are written each time,
  // so the buffer is zeroed first to keep the previous chunk out of the padding. Empty non-null
  // data sends nothing and returns 0.
  while (sent < data.size()) {
    std::fill(report.begin(), report.end(), 0);
    const size_t k = std::min(length - kHidReportHeadSize, data.size() - sent);
    report[0] = kHidReportHead;
    sys::StoreBE16(&report[1], static_cast<uint16_t>(k));
    std::copy_n(data.begin() + static_cast<ptrdiff_t>(sent), k,
                report.begin() + kHidReportHeadSize);
    uint32_t written = 0;
    if (channel->Write(report, settings_.hidWriteWaitMs, &written) != devices::Io::Done) {
      // Earlier chunks may already have gone out, but their count is not returned.
      FreeHidDevice(open_);
      return kPortFailed;
    }
    sent += k;
  }
  return static_cast<int>(sent);
}

int HidDeviceManager::ReadHidReport(int64_t handle, std::span<uint8_t> buffer) {
  auto* channel = ChannelOf(handle);
  const size_t length = open_.caps.inputReportByteLength;
  // A report of just the head is accepted here, unlike in WriteHidReport, since it can still state
  // a length of 0.
  if (!channel || buffer.data() == nullptr || length < kHidReportHeadSize) return kPortFailed;
  auto& report = open_.input.buffer;
  std::fill(report.begin(), report.end(), 0);
  uint32_t read = 0;
  const devices::Io io = channel->Read(report, settings_.hidReadWaitMs, &read);
  if (io != devices::Io::Done) {
    // A timeout frees the device too, so even after kPortTimedOut a new open is needed before the
    // next read.
    FreeHidDevice(open_);
    return io == devices::Io::TimedOut ? kPortTimedOut : kPortFailed;
  }
  const int k = TakeHidReportData(report, buffer);
  if (k < 0) FreeHidDevice(open_);
  return k;
}

}  // namespace qvk::printerport
