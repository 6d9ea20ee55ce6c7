// Feeds arbitrary bytes to the icon image reader and the packed DIB reader
// that LoadImageW uses on a module's bitmaps.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/load_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)qvk::gdi::ReadIconImage({data, size});
  (void)qvk::gdi::ReadPackedDib({data, size});
  return 0;
}
