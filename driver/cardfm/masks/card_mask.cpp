/*
 * Paints the part of a card side that must stay free of ink into a byte mask: a rectangle for the
 * stripe and chip kinds, a bitmap file for the custom kind. The BuildCardMask overloads supply the
 * side settings and the turn from a job, and DrawCardMask chooses between no mask, no change and
 * drawing. Its checks on the settings come before ProvideMaskBuffer, so a side with nothing to
 * draw does not cost a buffer.
 */
#include "driver/cardfm/masks/card_mask.h"

#include <cstring>

#include "driver/cardfm/frame/job_registry.h"
#include "driver/cardfm/masks/bitmap_reader.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

// Card of 53.98 x 85.6 mm centred on the canvas; the halvings truncate.
int32_t CardLeft() { return (kCanvasColumns - DotsFromMm(54.0)) / 2; }
int32_t CardTop() { return (kCanvasRows - DotsFromMm(85.6)) / 2; }

struct DotRect {
  int32_t column;
  int32_t row;
  int32_t columns;
  int32_t rows;
};

// The card starts at column (1324 - 1276) / 2 = 24 and row (2112 - 2022) / 2 = 45, which puts the
// stripe at column 24 + 94 = 118.
DotRect ShapeOf(ProtectedAreaKind kind) {
  switch (kind) {
    case ProtectedAreaKind::MagneticStripe:
      return {CardLeft() + DotsFromMm(4.0), 0, DotsFromMm(12.6), kCanvasRows};
    case ProtectedAreaKind::IcCard:
      return {CardLeft() + DotsFromMm(23.5), CardTop() + DotsFromMm(8.5), DotsFromMm(12.0),
              DotsFromMm(13.0)};
    case ProtectedAreaKind::IcCardTurned:  // offsets in dots, not millimetres
      // Not an exact mirror of the upright chip: the column is 24 + 437 = 461, where 1323 - 861
      // would give 462.
      return {CardLeft() + 437, CardTop() + 1514, DotsFromMm(12.0), DotsFromMm(13.0)};
    case ProtectedAreaKind::CustomBitmap:
      break;
  }
  return {0, 0, 0, 0};
}

// Does not clip: the rectangle must lie inside the canvas, as those of ShapeOf do.
void FillShape(const DotRect& shape, uint8_t* canvas) {
  for (int32_t row = shape.row; row < shape.row + shape.rows; ++row) {
    std::memset(canvas + size_t(row) * kCanvasColumns + shape.column, 0xFF, size_t(shape.columns));
  }
}

}  // namespace

bool CardMaskBitmapHalfTurn(const PageRecord& page) {
  return page.Orientation == 1 ? page.RotateFlag == 0 : page.RotateFlag != 0;
}

void DrawCardMask(const GraphicSettings& side, bool bitmap_half_turn, MaskBuffer& mask) {
  if (side.protectedAreaOn == 0) {
    mask.size = 0;
    return;
  }
  const int32_t kind = side.protectedAreaKind;
  if (kind < 0 || kind > static_cast<int32_t>(ProtectedAreaKind::CustomBitmap)) return;
  const auto shape = static_cast<ProtectedAreaKind>(kind);
  const std::u16string_view bitmap = text::View(side.protectedAreaBitmap);
  if (shape == ProtectedAreaKind::CustomBitmap && bitmap.empty()) {
    mask.size = 0;
    return;
  }
  if (!ProvideMaskBuffer(mask, kCardMaskBytes)) return;
  if (shape == ProtectedAreaKind::CustomBitmap) {
    BitmapReader reader;
    reader.Read(bitmap, {mask.bytes.get(), kCardMaskBytes}, kCanvasColumns, kCanvasRows,
                bitmap_half_turn);
    return;
  }
  FillShape(ShapeOf(shape), mask.bytes.get());
}

void BuildCardMask(MaskBuffer* mask) {
  if (const JobContext* job = JobRegistry::Instance().FindCurrent()) BuildCardMask(*job, mask);
}

void BuildCardMask(const JobContext& job, MaskBuffer* mask) {
  if (!mask) return;
  DrawCardMask(job.SideSettings(), CardMaskBitmapHalfTurn(job.pageRecord), *mask);
}

}  // namespace qvk::cardfm
