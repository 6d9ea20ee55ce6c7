#pragma once
// The HID calls our code makes on an open HID device channel: its preparsed
// data, attributes, capabilities and the button and value capabilities of
// each report. A simulated HID device describes itself with a HidDescriptor,
// which the host asks for over the channel.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/devices/devices.h"

namespace qvk::devices {

inline constexpr uint32_t HIDP_STATUS_SUCCESS = 0x00110000;
inline constexpr uint32_t HIDP_STATUS_INVALID_PREPARSED_DATA = 0xC0110001;
inline constexpr uint32_t HIDP_STATUS_USAGE_NOT_FOUND = 0xC0110004;

enum class HidReportType : uint8_t { Input = 0, Output = 1, Feature = 2 };

struct HidAttributes {
  uint32_t size = 12;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;
};

struct HidCaps {
  uint16_t usage = 0;
  uint16_t usagePage = 0;
  uint16_t inputReportByteLength = 0;
  uint16_t outputReportByteLength = 0;
  uint16_t featureReportByteLength = 0;
  uint16_t numberLinkCollectionNodes = 1;
  uint16_t numberInputButtonCaps = 0;
  uint16_t numberInputValueCaps = 0;
  uint16_t numberInputDataIndices = 0;
  uint16_t numberOutputButtonCaps = 0;
  uint16_t numberOutputValueCaps = 0;
  uint16_t numberOutputDataIndices = 0;
  uint16_t numberFeatureButtonCaps = 0;
  uint16_t numberFeatureValueCaps = 0;
  uint16_t numberFeatureDataIndices = 0;
};

struct HidButtonCaps {
  uint16_t usagePage = 0;
  uint8_t reportId = 0;
  bool isRange = false;
  uint16_t usageMin = 0;  // the usage when not a range
  uint16_t usageMax = 0;
};

struct HidValueCaps {
  uint16_t usagePage = 0;
  uint8_t reportId = 0;
  bool isRange = false;
  uint16_t usageMin = 0;  // the usage when not a range
  uint16_t usageMax = 0;
  uint16_t reportCount = 1;
  uint16_t bitSize = 8;
  int32_t logicalMin = 0;
  int32_t logicalMax = 255;
};

// What a HID device says of itself.
struct HidDescriptor {
  HidAttributes attributes;
  uint16_t usagePage = 0xFF00;
  uint16_t usage = 1;
  std::array<uint16_t, 3> reportLength{};  // by HidReportType, report id byte included
  std::array<std::vector<HidButtonCaps>, 3> buttons;
  std::array<std::vector<HidValueCaps>, 3> values;

  std::vector<uint8_t> Serialize() const;
  static std::optional<HidDescriptor> Parse(std::span<const uint8_t> bytes);
};

using HidPreparsedData = std::shared_ptr<const HidDescriptor>;

// HidD_GetPreparsedData: null (last error set) when the device does not
// describe itself within wait_ms.
HidPreparsedData GetPreparsedData(DeviceChannel& device, uint32_t wait_ms = 1000);
// HidD_GetAttributes.
std::optional<HidAttributes> GetAttributes(DeviceChannel& device, uint32_t wait_ms = 1000);
// HidP_GetCaps, HidP_GetButtonCaps, HidP_GetValueCaps, HidP_MaxUsageListLength
// (usage page 0 counts every page). Results are HIDP_STATUS values.
uint32_t GetCaps(const HidPreparsedData& data, HidCaps* caps);
uint32_t GetButtonCaps(HidReportType type, std::vector<HidButtonCaps>* caps,
                       const HidPreparsedData& data);
uint32_t GetValueCaps(HidReportType type, std::vector<HidValueCaps>* caps,
                      const HidPreparsedData& data);
uint32_t MaxUsageListLength(HidReportType type, uint16_t usage_page, const HidPreparsedData& data);

// For simulated devices: answers the host's descriptor request. False when
// `request` is another request, which the device then answers itself.
bool AnswerHidDescriptorRequest(const HidDescriptor& descriptor, DeviceLink& link,
                                const ControlRequest& request);

}  // namespace qvk::devices
