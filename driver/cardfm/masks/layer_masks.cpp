/*
 * Builds the byte mask of a special layer for one side. The call without a job finds the one of
 * its thread; the call with a job looks up the side-data image and gathers plane sizes and turns;
 * MakeSpecialLayerMask does the pixel work. It lays the mask in a work plane of its own, from the
 * image if there is one and otherwise from the layer's record. The copy into the caller's buffer
 * comes last, so a source that fails leaves that buffer untouched.
 */
#include "driver/cardfm/masks/layer_masks.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "driver/cardfm/dither/dither.h"
#include "driver/cardfm/frame/job_registry.h"
#include "driver/cardfm/masks/bitmap_reader.h"
#include "driver/cardfm/masks/card_mask.h"
#include "driver/cardfm/masks/job_side_data.h"
#include "driver/settings/ribbon_codes.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

using namespace settings::ribbon_codes;

// Compared with LayerRecord::coverageSource. A 4 has no entry here and ends in the default case of
// LayFromSettings, like an unknown number.
enum CoverageSource : uint32_t {
  kNoCoverage = 0,
  kWholeSide = 1,
  kBitmapFile = 2,
  kProtectedArea = 3,
};

// Level written for a bitmap level of 0 and for any other level.
std::array<uint8_t, 2> TwoLevelTable(const LayerRecord& record) {
  // With value 180, coverageColor 0 gives {180, 0} and any other colour {0, 180}.
  if (record.coverageColor == 0) return {record.value, 0};
  return {0, record.value};
}

// Both spans may be the same memory, since each level is read before its byte is written. The
// levels must be at least as many as the plane's bytes.
void ApplyTable(std::span<uint8_t> plane, std::span<const uint8_t> levels,
                const std::array<uint8_t, 2>& table) {
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = table[levels[i] != 0];
}

// The side data's image halftoned into the work plane.
bool LaySideDataImage(const std::u16string& image, const LayerRecord& record,
                      const LayerPlane& plane, MaskBuffer& work) {
  const std::span<uint8_t> levels = work.view();
  // The levels go straight into the work plane. An image that cannot be read counts as level 0
  // throughout, so coverageColor 0 then covers the whole side and another colour none of it.
  BitmapReader().Read(image, levels, plane.planeWidth, plane.planeHeight, plane.bitmapHalfTurn);
  MaskBuffer halftoned;
  if (!ProvideMaskBuffer(halftoned, work.size)) return false;
  // The work plane's own row length stands for the strip width: the two are
  // the same short side, and a longer stride would read past the plane.
  Ditherer().DitherPlane(static_cast<int32_t>(record.ditherMethod), levels.data(),
                         halftoned.bytes.get(), plane.planeHeight, plane.planeWidth,
                         plane.planeWidth, 0, 10);
  // Overwrites the image levels with the final mask, which the caller copies from the work plane.
  ApplyTable(levels, halftoned.view(), TwoLevelTable(record));
  return true;
}

// NoMask is a success without pixels: the caller's buffer is left alone, yet the result is 1. Mask
// means that the work plane is filled.
enum class Laid { Mask, NoMask, Failed };

Laid LayFromSettings(int32_t layer, const LayerRecord& record,
                     const GraphicSettings& protected_area, const LayerPlane& plane,
                     MaskBuffer& work) {
  switch (record.coverageSource) {
    case kNoCoverage:
      // Returns before the work plane is looked at, so a failed allocation does not matter here.
      return Laid::NoMask;
    case kWholeSide:
      if (!work.bytes) return Laid::Failed;
      std::fill_n(work.bytes.get(), work.size, record.value);
      return Laid::Mask;
    case kBitmapFile: {
      if (!work.bytes) return Laid::Failed;
      const std::u16string_view path = text::View(record.bitmapPath);
      if (path.empty()) {
        // Without a file name, layer H covers the whole side, while the other layers have no mask.
        if (layer != static_cast<int32_t>(SpecialLayer::H)) return Laid::NoMask;
        std::fill_n(work.bytes.get(), work.size, record.value);
        return Laid::Mask;
      }
      const std::span<uint8_t> levels = work.view();
      BitmapReader().Read(path, levels, plane.planeWidth, plane.planeHeight, plane.bitmapHalfTurn);
      // Source and target are the same plane. Unlike a side-data image, this bitmap is not
      // halftoned: any level but 0 counts as set.
      ApplyTable(levels, levels, TwoLevelTable(record));
      return Laid::Mask;
    }
    case kProtectedArea:
      // Drawn in the work plane as it is: a side without a protected area
      // leaves the layer without pixels.
      DrawCardMask(protected_area, plane.cardMaskHalfTurn, work);
      // The layer's value plays no part here: pixels drawn by DrawCardMask stay 0xFF even when the
      // value is 40.
      return work.bytes ? Laid::Mask : Laid::Failed;
    default:
      return Laid::Failed;
  }
}

}  // namespace

// The names stand in the order of SpecialLayer. The mask functions use the empty result as their
// range check before they index settings.layers.
std::u16string_view SpecialLayerName(int32_t layer) {
  static constexpr std::u16string_view kNames[kSpecialLayerCount] = {u"H_1", u"I_1", u"S_1", u"F_1",
                                                                     u"W_1"};
  return layer >= 0 && layer < kSpecialLayerCount ? kNames[layer] : std::u16string_view();
}

RibbonLayers LayersOfRibbon(uint32_t ribbon) {
  switch (ribbon) {
    case kRibbonYmckh:
      return {static_cast<int32_t>(SpecialLayer::H), -1};
    case kRibbonYmcki:
      return {static_cast<int32_t>(SpecialLayer::I), -1};
    case kRibbonYmcs:
    case kRibbonYmcsk:
    case kRibbonYmcks:
      return {static_cast<int32_t>(SpecialLayer::S), -1};
    case kRibbonYmcfk:
      return {static_cast<int32_t>(SpecialLayer::F), -1};
    case kRibbonYmcwk:
      return {static_cast<int32_t>(SpecialLayer::W), -1};
    case kRibbonYmcksi:
      return {static_cast<int32_t>(SpecialLayer::S), static_cast<int32_t>(SpecialLayer::I)};
    default:
      // Both members keep their default of -1: no special layer.
      return {};
  }
}

int32_t MakeSpecialLayerMask(int32_t layer, const GraphicSettings& settings,
                             const GraphicSettings& protected_area, const LayerPlane& plane,
                             const std::optional<std::u16string>& side_data_image,
                             MaskBuffer* mask) {
  if (!mask || SpecialLayerName(layer).empty()) return 0;
  // The product is taken in 64 bits: 70000 x 70000 is 4,900,000,000, which would wrap in 32 bits
  // to 605,032,704 and pass as a valid size.
  const uint64_t bytes = uint64_t{plane.planeWidth} * plane.planeHeight;
  if (bytes > UINT32_MAX) return 0;
  const auto size = static_cast<uint32_t>(bytes);
  MaskBuffer work;
  ProvideMaskBuffer(work, size);  // may fail: only some sources need it
  const LayerRecord& record = settings.layers[layer];
  // An image from the side data goes before coverageSource, even when that is 0 or 4.
  if (side_data_image) {
    if (!work.bytes || !LaySideDataImage(*side_data_image, record, plane, work)) return 0;
  } else {
    switch (LayFromSettings(layer, record, protected_area, plane, work)) {
      case Laid::NoMask:
        return 1;
      case Laid::Failed:
        return 0;
      case Laid::Mask:
        break;
    }
  }
  if (!ProvideMaskBuffer(*mask, size)) return 0;
  std::memcpy(mask->bytes.get(), work.bytes.get(), size);
  // A larger buffer is kept, so the count is set here: 100 bytes given for 24 pixels end with size
  // 24.
  mask->size = size;
  return 1;
}

int32_t BuildSpecialLayerMask(int32_t layer, MaskBuffer* mask, GraphicSettings settings) {
  // Null when the calling thread has no job.
  const JobContext* job = JobRegistry::Instance().FindCurrent();
  return job ? BuildSpecialLayerMask(*job, layer, mask, settings) : 0;
}

int32_t BuildSpecialLayerMask(const JobContext& job, int32_t layer, MaskBuffer* mask,
                              const GraphicSettings& settings) {
  if (!mask) return 0;
  const std::u16string_view name = SpecialLayerName(layer);
  if (name.empty()) return 0;
  // Nullopt, whether no value exists or the lookup was refused, makes the layer's settings decide.
  const auto image =
      ReadKrDataValue(job.printer, text::View(job.documentRecord.DocName), job.pageCounter, name);
  LayerPlane plane;
  plane.planeWidth = job.planeWidth;
  plane.planeHeight = job.planeHeight;
  plane.bitmapHalfTurn = job.pageRecord.RotateFlag != 0;
  plane.cardMaskHalfTurn = CardMaskBitmapHalfTurn(job.pageRecord);
  // The layer's record comes from the settings passed in, the protected area from the job's own
  // side; the two may differ.
  return MakeSpecialLayerMask(layer, settings, job.SideSettings(), plane, image, mask);
}

}  // namespace qvk::cardfm
