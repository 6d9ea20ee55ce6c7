// Fuzzes the packed-DIB reader: whatever it accepts lies inside the bytes it
// was given, and every byte it points at can be read.
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/dib.h"
#include "platform/testing/fuzz_check.h"

namespace {

using qvk::test::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto view = qvk::gdi::ReadPackedDib({data, size});
  if (!view) return 0;
  const uint8_t* end = data + size;
  const auto* palette = reinterpret_cast<const uint8_t*>(view->palette.data());
  Check(palette >= data + sizeof(qvk::gdi::BitmapInfoHeader));
  Check(palette + view->palette.size_bytes() <= view->pixels.data());
  Check(view->pixels.data() + view->pixels.size() <= end);
  Check(view->pixels.size() == view->stride * static_cast<uint64_t>(std::abs(
                                                  static_cast<int64_t>(view->header.biHeight))));
  unsigned sum = 0;
  for (const auto& entry : view->palette) sum += entry.rgbRed;
  for (const uint8_t b : view->pixels) sum += b;
  return sum == 0xFFFFFFFF;  // keeps the reads; never true for inputs this small
}
