// Seams that do nothing, for the tests of the job frame: they write their
// own blocks around the job interface and need no separation or stream.
#include "driver/cardfm/frame/seams.h"

namespace qvk::cardfm {

bool SeparateStrip(JobContext&, const uint8_t*, int, uint32_t, uint8_t*) { return true; }
void WritePageStream(JobContext&, int) {}
void RemoveJobSideData(JobContext&) {}

}  // namespace qvk::cardfm
