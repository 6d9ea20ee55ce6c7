/*
 * Lets every job start, as the check answers true; the shorter overload only adds the rendering
 * plugin's port settings.
 */
#include "driver/driver/ribbon_check.h"

namespace qvk::driver {

uint64_t RibbonCodeToMask(int32_t) { return 0; }

bool CheckRibbonAtJobStart(com::DEVOBJ* devobj, uint32_t jobId) {
  return CheckRibbonAtJobStart(devobj, jobId, printerport::PortSettings::RenderingPlugin());
}

bool CheckRibbonAtJobStart(com::DEVOBJ*, uint32_t, const printerport::PortSettings&) { return true; }

}  // namespace qvk::driver
