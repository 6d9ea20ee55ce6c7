#pragma once
// The HID devices of the printer family: the list of present devices of the
// two vendor ids, the one open device, and the printer's byte streams carried
// in HID reports (requests as output reports with a 3-byte head 80 kk kk,
// replies as one input report with the same head).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/printerport/port/port_results.h"
#include "common/printerport/port/port_settings.h"
#include "platform/devices/devices.h"
#include "platform/devices/hid.h"

namespace qvk::printerport {

inline constexpr uint16_t kHidVendorIds[] = {0x0471, 0x2867};
inline constexpr uint8_t kHidReportHead = 0x80;
inline constexpr size_t kHidReportHeadSize = 3;

// The data of one input report as read: its head's length, when the report
// holds that much after the head and `buffer` has room, copied to `buffer`;
// the bytes copied, or -1.
int TakeHidReportData(std::span<const uint8_t> report, std::span<uint8_t> buffer);

// One data record per button capability and per value usage of a report.
struct HidDataRecord {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint32_t maxUsages = 1;  // for buttons: HidP_MaxUsageListLength
};

struct HidReport {
  std::vector<uint8_t> buffer;  // the report's length
  std::vector<devices::HidButtonCaps> buttons;
  std::vector<devices::HidValueCaps> values;
  std::vector<HidDataRecord> data;
};

// One open device.
struct HidDevice {
  std::u16string path;
  std::optional<devices::DeviceChannel> channel;
  bool read = false;
  bool write = false;
  bool overlapped = false;
  bool shared = false;
  devices::HidPreparsedData preparsed;
  devices::HidAttributes attributes;
  devices::HidCaps caps;
  HidReport input;
  HidReport output;
  HidReport feature;

  int64_t handle() const { return channel ? channel->handle() : -1; }
};

struct HidListEntry {
  std::u16string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

class HidDeviceManager {
 public:
  explicit HidDeviceManager(const PortSettings& settings) : settings_(settings) {}
  ~HidDeviceManager();
  HidDeviceManager(const HidDeviceManager&) = delete;
  HidDeviceManager& operator=(const HidDeviceManager&) = delete;

  // Lists the present HID devices of the family's vendors; the number kept.
  int EnumerateHidDevices();
  // Reads "VID_xxxx" and "PID_xxxx" from a device path in any case.
  static bool ParseVidPid(std::u16string_view path, uint16_t* product_id, uint16_t* vendor_id);
  // Opens the first listed device of these ids; its handle or -1.
  int64_t FindHidDevice(uint16_t vendor_id, uint16_t product_id);
  // Opens listed device `index` (freeing the open one); its handle or -1.
  int64_t OpenHidDeviceAt(size_t index);
  static bool OpenHidDevice(std::u16string_view path, bool read, bool write, bool overlapped,
                            bool shared, HidDevice* device);
  static bool ReadHidCaps(HidDevice& device);

  // Sends data as output reports: the bytes sent, or kPortFailed.
  int WriteHidReport(int64_t handle, std::span<const uint8_t> data);
  // Reads one input report's data: the bytes copied, kPortFailed, or kPortTimedOut.
  int ReadHidReport(int64_t handle, std::span<uint8_t> buffer);

  void CloseHidDeviceByHandle(int64_t handle);
  static void FreeHidDevice(HidDevice& device);
  void CloseAllHidDevices() { list_.clear(); }

  const std::vector<HidListEntry>& devices() const { return list_; }
  const HidDevice& openDevice() const { return open_; }
  // The open device's channel when `handle` is its handle.
  devices::DeviceChannel* ChannelOf(int64_t handle);

 private:
  const PortSettings& settings_;
  std::vector<HidListEntry> list_;
  HidDevice open_;
};

}  // namespace qvk::printerport
