#pragma once
// The settings and job records the masks read, under the engine's namespace.
#include "driver/settings/job_records.h"

namespace qvk::cardfm {
using settings::AreaRect;
using settings::BlackAreaRecord;
using settings::DocumentRecord;
using settings::GraphicSettings;
using settings::LayerRecord;
using settings::PageRecord;
}  // namespace qvk::cardfm
