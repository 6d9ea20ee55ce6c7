#include "driver/cardfm/seams.h"

namespace qvk::cardfm {

// The separation is not built yet: the strip is taken and nothing is written.
bool SeparateStrip(JobContext&, const uint8_t*, int, uint32_t, uint8_t*) { return true; }

}  // namespace qvk::cardfm
