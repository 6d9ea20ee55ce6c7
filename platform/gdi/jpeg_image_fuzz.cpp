// Fuzzes the JPEG reader with the input as a file's bytes. A picture read
// back holds exactly the pixels its size states.
#include <cstdint>

#include "platform/gdi/image_io.h"
#include "platform/testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto image = qvk::gdi::DecodeJpeg({data, size}, &error);
  if (!image) {
    qvk::test::Check(!error.empty());
    return 0;
  }
  qvk::test::Check(image->width > 0 && image->height > 0 && image->channels == 3);
  qvk::test::Check(image->pixels.size() == image->RowBytes() * image->height);
  return 0;
}
