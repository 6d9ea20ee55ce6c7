#pragma once
// Masks of the special layers (heat seal, interval, silver, fluorescent,
// white): where a ribbon's special panel prints on a side, one byte per pixel
// of the side's plane (row y at byte y * planeWidth), 0 or the layer's level.
//
// The mask comes from the job's side data when it names an image for the side
// and layer (the image halftoned with the layer's dither method), otherwise
// from the layer's record in the side's settings (coverageSource): 0 no mask,
// 1 the whole side, 2 a bitmap file, 3 the side's protected area; 4 (the layer
// file) can be laid only from the side data.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/cardfm/masks/mask_buffer.h"
#include "driver/cardfm/masks/masks_records.h"

namespace qvk::cardfm {

struct JobContext;

enum class SpecialLayer : int32_t { H = 0, I = 1, S = 2, F = 3, W = 4 };
inline constexpr int32_t kSpecialLayerCount = 5;

// The layer's name in the side-data value names ("H_1" .. "W_1"); empty for an
// index outside 0..4.
std::u16string_view SpecialLayerName(int32_t layer);

// The layers that a ribbon type carries, first and second special panel; -1
// for none. YMCKSI carries "S_1" then "I_1".
struct RibbonLayers {
  int32_t first = -1;
  int32_t second = -1;
};
RibbonLayers LayersOfRibbon(uint32_t ribbon);

// The side's plane as the job holds it.
struct LayerPlane {
  uint32_t planeWidth = 0;
  uint32_t planeHeight = 0;
  bool bitmapHalfTurn = false;    // PageRecord.RotateFlag != 0
  bool cardMaskHalfTurn = false;  // CardMaskBitmapHalfTurn(PageRecord)
};

// The pixel work of BuildSpecialLayerMask, without the job. `side_data_image` is
// the image that the side data names for this side and layer (nullopt: none);
// `settings` holds the layer's record, `protectedArea` the side whose
// protected area coverage source 3 follows. Result 1: done, the mask in
// `mask` (count planeWidth * planeHeight), or, when the layer has none,
// `mask` left as it was; 0: no mask can be made (null `mask`, a layer outside
// 0..4, an allocation failure, or coverage source 4 without side data).
int32_t MakeSpecialLayerMask(int32_t layer, const GraphicSettings& settings,
                             const GraphicSettings& protectedArea, const LayerPlane& plane,
                             const std::optional<std::u16string>& side_data_image,
                             MaskBuffer* mask);

// MakeSpecialLayerMask for the calling thread's job: the side data is looked
// up for the job's printer, document name and page counter; the plane sizes
// and turns come from the job, the protected area from the side's settings.
// 0 when the thread has no job.
int32_t BuildSpecialLayerMask(int32_t layer, MaskBuffer* mask, GraphicSettings settings);
// The same for `job`, for a caller that holds it.
int32_t BuildSpecialLayerMask(const JobContext& job, int32_t layer, MaskBuffer* mask,
                              const GraphicSettings& settings);

}  // namespace qvk::cardfm
