// Fuzzes the image file reader with the input as a file's bytes (PNG, BMP or
// neither). An image read back has the size it states; a small one survives
// a round trip through the writers.
#include <cstdint>
#include <fstream>

#include "platform/gdi/image_io.h"
#include "platform/system/host_root.h"
#include "platform/testing/fuzz_check.h"
#include "platform/testing/fuzz_host_root.h"

namespace {

using namespace qvk::gdi;

constexpr uint64_t kRoundTripMaxPixels = 1 << 16;

using qvk::test::Check;

void Write(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& root = qvk::test::UseFuzzHostRoot();
  Write(root / "input", data, size);
  std::string error;
  const auto image = ReadImageFile(root / "input", &error);
  if (!image) {
    Check(!error.empty());
    return 0;
  }
  Check(image->width > 0 && image->height > 0 && image->channels == 3);
  Check(image->pixels.size() == image->RowBytes() * image->height);
  if (uint64_t{image->width} * image->height > kRoundTripMaxPixels) return 0;
  for (const bool png : {true, false}) {
    const auto copy = root / (png ? "copy.png" : "copy.bmp");
    Check(png ? WritePng(copy, *image, &error) : WriteBmp(copy, *image, &error));
    const auto back = ReadImageFile(copy, &error);
    Check(back && back->width == image->width && back->height == image->height &&
          back->pixels == image->pixels);
  }
  return 0;
}
