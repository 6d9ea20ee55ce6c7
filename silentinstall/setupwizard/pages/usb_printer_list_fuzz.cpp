// Fuzzes the reading of a USB printer's row for the printer list: the model
// from any IEEE 1284 device ID text and the serial number from any
// interface path, as a device and the system may give them.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/testing/fuzz_check.h"
#include "silentinstall/setupwizard/pages/page_ptr_sel.h"

using qvk::test::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each two bytes a character; the first zero character parts the ID from the path.
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const size_t split = text.find(u'\0');
  const std::u16string_view whole(text);
  const std::u16string_view device_id = whole.substr(0, split);
  const std::u16string_view path = split == whole.npos ? whole : whole.substr(split + 1);
  if (const auto model = qvk::setup::ParseModelFromDeviceId(device_id)) {
    Check(device_id.find(*model) != device_id.npos);
    Check(model->find(u';') == std::u16string::npos);
  }
  if (const auto serial = qvk::setup::ParseSerialFromPath(path)) {
    Check(path.find(*serial) != path.npos);
    Check(serial->find(u'#') == std::u16string::npos);
  }
  return 0;
}
