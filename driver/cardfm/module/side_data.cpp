#include "driver/cardfm/masks/job_side_data.h"
#include "driver/cardfm/frame/seams.h"

namespace qvk::cardfm {

void RemoveJobSideData(JobContext& job) { RemoveJobSideData(job.documentRecord); }

}  // namespace qvk::cardfm
