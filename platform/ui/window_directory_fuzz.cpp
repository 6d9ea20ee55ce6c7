// Requests to a window directory server, as another process may send them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system/byte_order.h"
#include "platform/ui/window_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string request;
  for (size_t i = 0; i + 1 < size; i += 2)
    request += static_cast<char16_t>(qvk::sys::LoadLE16(&data[i]));
  qvk::ui::HandleDirectoryRequest(request);
  return 0;
}
