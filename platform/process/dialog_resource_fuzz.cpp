// Feeds arbitrary bytes to the dialog template reader.
#include <cstddef>
#include <cstdint>

#include "platform/process/dialog_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t charset = 0;
  (void)qvk::process::DecodeDialogTemplate({data, size}, &charset);
  return 0;
}
