#include "driver/cardfm/job_side_data.h"
#include "driver/cardfm/seams.h"

namespace qvk::cardfm {

void RemoveJobSideData(JobContext& job) { RemoveJobSideData(job.documentRecord); }

}  // namespace qvk::cardfm
