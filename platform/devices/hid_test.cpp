/*
 * Checks the HID descriptor on its own and over a real channel. The first test serialises and
 * parses without a device; the second serves a sample descriptor from a handler and compares what
 * the host calls report with the values set in Printer, so a change there moves the expected
 * numbers too.
 */
#include "platform/devices/hid.h"

#include <gtest/gtest.h>

#include "platform/system/win32_errors.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::devices {
namespace {

constexpr char16_t kHidDevicePath[] =
    u"\\\\?\\hid#vid_0471&pid_0a1b#sim#{4d1e55b2-f16f-11cf-88cb-001111000030}";

HidDescriptor Printer() {
  HidDescriptor d;
  d.attributes = {12, 0x0471, 0x0A1B, 0x0100};
  d.reportLength = {65, 65, 0};
  // The fields follow the struct's order: page, report id, range flag, usage min and max, report
  // count, bit size, logical min and max.
  d.values[0].push_back({0xFF00, 0, false, 1, 1, 64, 8, 0, 255});
  d.values[1].push_back({0xFF00, 0, true, 2, 5, 64, 8, 0, 255});
  d.buttons[0].push_back({0x09, 0, true, 1, 8});
  return d;
}

class Describing : public DeviceHandler {
 public:
  HidDescriptor descriptor = Printer();
  void OnWrite(DeviceLink&, std::span<const uint8_t>) override {}
  void OnControl(DeviceLink& link, const ControlRequest& r) override {
    // Requests other than the one for the descriptor are refused, so the host gets an error at
    // once instead of waiting for its time-out.
    if (!AnswerHidDescriptorRequest(descriptor, link, r))
      link.AnswerControl(r, qvk::ERROR_INVALID_FUNCTION, {});
  }
};

TEST(HidDescriptor, RoundTripsAndRefusesCutData) {
  const auto bytes = Printer().Serialize();
  const auto back = HidDescriptor::Parse(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Serialize(), bytes);
  // The missing byte is half of the last count, so the reader runs over the end and Parse gives
  // nothing.
  EXPECT_FALSE(HidDescriptor::Parse({bytes.data(), bytes.size() - 1}));
}

class HidTest : public test::HostRootTest {};

TEST_F(HidTest, TheHostReadsWhatTheDeviceSaysOfItself) {
  Describing device;
  auto server = DeviceServer::Start(kHidDevicePath, device);
  auto channel = DeviceChannel::Open(kHidDevicePath);
  ASSERT_TRUE(channel);
  const auto attributes = GetAttributes(*channel);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->vendorId, 0x0471);
  EXPECT_EQ(attributes->productId, 0x0A1B);
  const auto data = GetPreparsedData(*channel);
  ASSERT_TRUE(data);
  HidCaps caps;
  ASSERT_EQ(GetCaps(data, &caps), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(caps.inputReportByteLength, 65);
  EXPECT_EQ(caps.outputReportByteLength, 65);
  EXPECT_EQ(caps.numberInputValueCaps, 1);
  EXPECT_EQ(caps.numberInputButtonCaps, 1);
  EXPECT_EQ(caps.numberInputDataIndices, 9);  // 8 buttons and one value
  // The one output value is a range from 2 to 5, which makes 5 - 2 + 1 = 4 indices.
  EXPECT_EQ(caps.numberOutputDataIndices, 4);
  std::vector<HidValueCaps> values;
  ASSERT_EQ(GetValueCaps(HidReportType::Output, &values, data), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_TRUE(values[0].isRange);
  EXPECT_EQ(MaxUsageListLength(HidReportType::Input, 0x09, data), 8u);
  EXPECT_EQ(MaxUsageListLength(HidReportType::Input, 0x0C, data), 0u);
  EXPECT_EQ(GetCaps(nullptr, &caps), HIDP_STATUS_INVALID_PREPARSED_DATA);
}

}  // namespace
}  // namespace qvk::devices
