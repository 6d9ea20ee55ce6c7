// Fuzzes the PNG reader's own decode against libpng's: a file it takes is
// one libpng decodes to the very same pixels.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/plain_png.h"
#include "platform/testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto image = qvk::gdi::DecodePlainPng({data, size});
  if (!image) return 0;
  qvk::test::Check(image->pixels.size() == image->RowBytes() * image->height);
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  qvk::test::Check(png_image_begin_read_from_memory(&png, data, size) != 0);
  png.format = PNG_FORMAT_BGR;
  qvk::test::Check(png.width == image->width && png.height == image->height);
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  qvk::test::Check(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0);
  qvk::test::Check(pixels == image->pixels);
  return 0;
}
