#include "driver/cardfm/module/engine_print_path.h"

#include "driver/cardfm/frame/job_context.h"
#include "driver/cardfm/masks/job_side_data.h"
#if QVK_CARDFM_RASTER_BUILT_IN
#include "driver/cardfm/module/raster_print_path.h"
#endif

namespace qvk::cardfm {

void EnginePrintPath::EndDocument(JobContext& job) { RemoveJobSideData(job.documentRecord); }

namespace {

// The module's path, installed from load to unload; with the dormant raster
// path built in, the raster path wraps it (and still runs only while its
// switch is on).
EnginePrintPath g_engine_path;
#if QVK_CARDFM_RASTER_BUILT_IN
RasterPrintPath g_raster_path(g_engine_path);
const ScopedPrintPath g_installed(g_raster_path);
#else
const ScopedPrintPath g_installed(g_engine_path);
#endif

}  // namespace
}  // namespace qvk::cardfm
