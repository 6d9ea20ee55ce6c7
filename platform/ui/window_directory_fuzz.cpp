// Requests to a window directory server, as another process may send them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text/text.h"
#include "platform/ui/window_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qvk::text::Utf16End;
  qvk::ui::HandleDirectoryRequest(qvk::text::TextFromUtf16Le({data, size}, Utf16End::AllUnits));
  return 0;
}
