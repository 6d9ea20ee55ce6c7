// A print-area record as another process hands it back: judged, then laid
// out as the preview shades it, for both orientations.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/ui/plugin/dialogs/black_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvk::settings::BlackAreaRecord record{};
  std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
  qvk::driver::AcceptableAreaRecord(record);
  for (const bool portrait : {false, true}) {
    for (const auto& area : qvk::driver::PreviewAreaRects(record, portrait)) {
      if (area.left == 1 && area.right == 0) return 0;  // the rectangles are used
    }
  }
  return 0;
}
