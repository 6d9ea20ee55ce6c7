#include "driver/cardfm/seams.h"

namespace qvk::cardfm {

// The special layers' side data is not built yet: there is nothing to remove.
void RemoveJobSideData(JobContext&) {}

}  // namespace qvk::cardfm
