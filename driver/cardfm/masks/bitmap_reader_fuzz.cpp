// Fuzzes the card-mask BMP reader with the input as the file's bytes, into a
// plane of a size (and turn) the input's last bytes pick; the plane has a
// guard behind it.
#include <cstdint>
#include <vector>

#include "driver/cardfm/masks/bitmap_reader.h"
#include "platform/testing/fuzz_check.h"

namespace {

constexpr uint8_t kGuard = 0xA5;

using qvk::test::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t width = 1 + data[size - 1] % 64;
  const uint32_t height = 1 + data[size - 2] % 64;
  const bool half_turn = data[size - 3] & 1;
  std::vector<uint8_t> plane(size_t{width} * height + 1, kGuard);
  qvk::cardfm::BitmapReader::Decode({data, size - 3}, {plane.data(), plane.size() - 1}, width,
                                    height, half_turn);
  Check(plane.back() == kGuard);
  return 0;
}
