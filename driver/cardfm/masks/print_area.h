#pragma once
// Print areas: the rectangles of a side's BlackAreaRecord that say where black
// may be printed with the K panel. They are drawn in the print-area editor's
// preview pixels and mapped onto the 2112 x 1324 landscape card canvas.
#include <cstdint>
#include <span>

#include "driver/cardfm/masks/masks_records.h"

namespace qvk::cardfm {

// A rectangle of the canvas or of a side's pixel grid: columns x .. x + w - 1,
// rows y .. y + h - 1.
struct CanvasRect {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// Maps `area` ({left, top, right, bottom} in preview pixels) onto the canvas, `card` being the card
// as the preview showed it (the scale) and `resolution` the canvas resolution in dpi (600). A card
// of zero or negative width or height gives an empty rectangle (w = h = 0); results beyond the
// 32-bit range are clamped.
CanvasRect MapAreaToCanvas(const AreaRect& area, const AreaRect& card, int32_t resolution);

// Whether K may be printed at pixel (x, y). `rects` are the record's areas
// mapped and turned onto the side's pixel grid (area i at index i); mode 0:
// everywhere; 1: inside an area only; 2: outside every area only; any other
// mode: nowhere. At most min(count, 32) - 1 areas are read, never more than
// `rects` holds.
bool IsInPrintArea(int32_t x, int32_t y, std::span<const CanvasRect> rects,
                   const BlackAreaRecord& record);

}  // namespace qvk::cardfm
