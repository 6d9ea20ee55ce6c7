#include "driver/cardfm/strip_masks.h"

namespace qvk::cardfm {

// The layer and area masks come with the masks library; until then a side has
// no special layers, no protected area and K is allowed everywhere.
bool StripMasks::Build(const JobContext&, const settings::GraphicSettings&, uint32_t) {
  return true;
}

}  // namespace qvk::cardfm
