// Feeds arbitrary bytes to the resource image reader and reads every entry it keeps.
#include <cstddef>
#include <cstdint>

#include "platform/process/resource_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto entries = qvk::process::ReadResourceImage({data, size});
  if (entries) {
    volatile uint8_t sum = 0;
    for (const auto& e : *entries) {
      for (uint8_t b : e.data) sum = static_cast<uint8_t>(sum + b);
    }
  }
  return 0;
}
