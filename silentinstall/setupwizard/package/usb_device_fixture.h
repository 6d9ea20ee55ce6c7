#pragma once
// A USB printer of the tests: a device that answers the device ID request
// (IOCTL_USBPRINT_GET_1284_ID) with the reply it is given, or not at all.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/devices.h"
#include "platform/system/byte_order.h"
#include "platform/system/win32_errors.h"
#include "silentinstall/setupwizard/package/usb_printers.h"

namespace qvk::setup::test {

// The ID as printers send it: after a two-byte big-endian length that counts itself.
inline std::vector<uint8_t> WithLength(const std::string& id) {
  std::vector<uint8_t> bytes(2 + id.size());
  sys::StoreBE16(bytes.data(), static_cast<uint16_t>(bytes.size()));
  std::copy(id.begin(), id.end(), bytes.begin() + 2);
  return bytes;
}

class IdDevice : public devices::DeviceHandler {
 public:
  explicit IdDevice(std::optional<std::vector<uint8_t>> reply) : reply_(std::move(reply)) {}
  void OnWrite(devices::DeviceLink&, std::span<const uint8_t>) override {}
  void OnControl(devices::DeviceLink& link, const devices::ControlRequest& request) override {
    if (request.code == IOCTL_USBPRINT_GET_1284_ID && reply_) {
      link.AnswerControl(request, ERROR_SUCCESS, *reply_);
    } else {
      link.AnswerControl(request, ERROR_INVALID_FUNCTION, {});
    }
  }

 private:
  std::optional<std::vector<uint8_t>> reply_;
};

}  // namespace qvk::setup::test
