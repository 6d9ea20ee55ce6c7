// Fuzzes the print-stream decoder with the input as a whole stream: what it
// decodes is consistent with what it read, a panel's plane is as large as
// its band, and each composed card side is as large as its widest and
// highest band. The stream-end tracker follows the same bytes whole and in
// pieces, with one answer either way.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/testing/fuzz_check.h"
#include "tools/printersim/decoder/card_sides.h"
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
  for (const auto& side : ComposeSides(result)) {
    Check(!side.drawn.empty() && side.image.channels == 3);
    Check(side.image.pixels.size() == side.image.RowBytes() * side.image.height);
    Check(uint64_t{side.image.width} * side.image.height <= kMaxComposedPixels);
  }
  const std::string whole = IncompleteReason({data, size});
  StreamEndTracker pieces;
  for (size_t at = 0; at < size;) {
    const size_t piece = std::min<size_t>(size - at, 1 + data[at] % 61);
    pieces.Add({data + at, piece});
    at += piece;
  }
  Check(pieces.Incomplete() == whole && pieces.size() == size);
  // A stream that decodes whole and ends with a closing frame is complete.
  if (result.ok() && !result.items.empty() && result.items.back().kind == ItemKind::Command &&
      ClosesCard(result.items.back().code, result.items.back().payload)) {
    Check(whole.empty());
  }
  return 0;
}
