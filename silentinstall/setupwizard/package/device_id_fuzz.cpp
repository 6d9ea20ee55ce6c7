// Fuzzes the reading of a USB printer's device ID reply: the reply's text,
// its maker and model, as any bytes a device may send give them.
#include <cstdint>
#include <span>

#include "platform/testing/fuzz_check.h"
#include "silentinstall/setupwizard/package/usb_printers.h"

using qvk::test::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = qvk::setup::DeviceIdText(std::span(data, size));
  Check(text.size() <= qvk::setup::kDeviceIdBytes);
  if (const auto name = qvk::setup::DeviceIdName(text)) {
    // The two fields may overlap ("MFG:" within the model's value): each is at most the text.
    Check(name->size() <= 2 * text.size() + 1);
    Check(name->find(u'\0') == std::u16string::npos || text.find(u'\0') != std::u16string::npos);
  }
  return 0;
}
