#include "driver/cardfm/seams.h"

namespace qvk::cardfm {

// The side's command stream is not built yet: nothing is written.
void WritePageStream(JobContext&, int) {}

}  // namespace qvk::cardfm
