// Fuzzes the print-stream decoder with the input as a whole stream: what it
// decodes is consistent with what it read, and a panel's plane is as large as
// its band.
#include <cstdint>

#include "platform/testing/fuzz_check.h"
#include "tools/printersim/decoder/stream_decoder.h"

namespace {

using namespace qvk::printersim;

using qvk::test::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const DecodeResult result = DecodeStream({data, size});
  Check(result.ok() || result.errorOffset < size);
  size_t last = 0;
  for (const auto& item : result.items) {
    Check(item.offset < size && item.offset >= last);
    last = item.offset;
    if (item.kind == ItemKind::Panel) {
      Check(item.panel.plane.size() == size_t{item.panel.width} * item.panel.height);
    }
    Describe(item);
  }
  return 0;
}
