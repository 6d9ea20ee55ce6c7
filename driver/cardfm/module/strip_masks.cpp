#include "driver/cardfm/module/strip_masks.h"

#include <algorithm>

#include "driver/cardfm/masks/card_mask.h"
#include "driver/cardfm/masks/layer_masks.h"

namespace qvk::cardfm {

bool StripMasks::Build(const JobContext& job, const settings::GraphicSettings& gs,
                       uint32_t line_count) {
  if (gs.layersUsed != 0) {
    // YMCKSI builds its "S_1" mask first, then "I_1".
    const RibbonLayers layers = LayersOfRibbon(job.documentRecord.Ribbon);
    if (layers.first >= 0 && BuildSpecialLayerMask(job, layers.first, &first_, gs) == 0)
      return false;
    if (layers.second >= 0 && BuildSpecialLayerMask(job, layers.second, &second_, gs) == 0) {
      return false;
    }
  }
  BuildCardMask(job, &protected_);
  MapPrintAreas(job, gs, line_count);
  return true;
}

// The print areas, scaled from the editor's preview onto the canvas and
// turned onto the side's pixel grid.
void StripMasks::MapPrintAreas(const JobContext& job, const settings::GraphicSettings& gs,
                               uint32_t line_count) {
  record_ = gs.printArea;
  area_mode_ = record_.mode;
  const int32_t count = std::min<int32_t>(record_.count, 32);
  if (count < 2) return;
  const auto w_side = static_cast<int64_t>(job.pageWidth);
  const auto h_side = static_cast<int64_t>(line_count);
  const auto& card = record_.rects[count - 1];
  for (int32_t j = 0; j + 1 < count; ++j) {
    const CanvasRect r = MapAreaToCanvas(record_.rects[j], card, 600);
    int64_t x, y;
    if (job.pageRecord.Orientation == 2) {
      x = r.y;
      y = h_side - r.w - r.x;
    } else {
      x = w_side - r.h - r.y;
      y = r.x;
    }
    const int64_t w = r.h, h = r.w;
    if (job.pageRecord.RotateFlag != 0) {
      y = h_side - y - h;
      x = w_side - x - w;
    }
    auto clamp = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    areas_.push_back({clamp(x), clamp(y), clamp(w), clamp(h)});
  }
}

bool StripMasks::Allows(int32_t x, int32_t y) const { return IsInPrintArea(x, y, areas_, record_); }

}  // namespace qvk::cardfm
