// Fuzzes the engine's image export with fuzzed geometry (width, height, bit
// count, row length, input length, radius, amount) over the input's bytes.
// A delivered DIB reads back as a packed DIB of the stated size.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "driver/cardfm/image/unsharp_mask.h"
#include "platform/gdi/dib.h"
#include "platform/system/global_memory.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/fuzz_check.h"

namespace {

using qvk::test::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint32_t width = in.ConsumeIntegralInRange<uint32_t>(0, 300);
  const uint32_t height = in.ConsumeIntegralInRange<uint32_t>(0, 300);
  const uint32_t bits = in.PickValueInArray<uint32_t>({8, 24, 32, 1, 16, 0});
  const uint32_t row = in.ConsumeBool()
                           ? width * bits / 8 + in.ConsumeIntegralInRange<uint32_t>(0, 4)
                           : in.ConsumeIntegral<uint32_t>();
  const float radius = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(0, 4)
                                        : in.ConsumeFloatingPoint<float>();
  const float amount = in.ConsumeFloatingPoint<float>();
  const bool caller_buffer = in.ConsumeBool();
  const std::vector<uint8_t> pixels = in.ConsumeRemainingBytes<uint8_t>();
  qvk::sys::TestClock clock;  // the export's pause after each image
  void* dib = nullptr;
  std::vector<uint8_t> buffer;
  if (caller_buffer) {
    buffer.resize(40 + 1024 + size_t{(width * 32 + 31) / 32 * 4} * height);
    dib = buffer.data();
  }
  uint32_t dib_size = 0;
  const int ok = qvk::cardfm::UnsharpMaskImgImpl(width, height, bits, row, pixels.data(),
                                                 static_cast<uint32_t>(pixels.size()), &dib,
                                                 &dib_size, radius, amount);
  if (!ok) return 0;
  Check(dib != nullptr && (!caller_buffer || dib_size <= buffer.size()));
  const auto view = qvk::gdi::ReadPackedDib({static_cast<const uint8_t*>(dib), dib_size});
  Check(view && uint32_t(view->header.biWidth) == width &&
        uint32_t(view->header.biHeight) == height);
  if (!caller_buffer) qvk::sys::GlobalFree(dib);
  return 0;
}
