/*
 * Darkens a rectangle of the target by drawing it in solid black on an off-screen bitmap and
 * blending that over the target with a constant alpha, optionally with a dotted white outline.
 */
#include "driver/ui/drawing/black_area.h"

#include <cstdlib>

#include "platform/gdi/ddi.h"

namespace qvk::pages {

void FillBlackArea(gdi::HDC target, const gdi::RECT& rect, const gdi::RECT& bounds, bool outline) {
  gdi::HDC scratch = gdi::CreateCompatibleDC(target);
  if (!scratch) return;
  // The bitmap reaches from the origin to the bounds' right and bottom, so the rectangle keeps the
  // same coordinates in both contexts.
  gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(target, bounds.right, bounds.bottom);
  gdi::HGDIOBJ old_bitmap = gdi::SelectObject(scratch, bitmap);
  gdi::HBRUSH black = gdi::CreateSolidBrush(gdi::RGB(0, 0, 0));
  gdi::FillRect(scratch, &rect, black);
  gdi::HPEN dotted = nullptr;
  gdi::HGDIOBJ old_pen = nullptr, old_brush = nullptr;
  if (outline) {
    dotted = gdi::CreatePen(gdi::PS_DOT, 1, gdi::RGB(255, 255, 255));
    old_pen = gdi::SelectObject(scratch, dotted);
    // Rectangle also fills its inside, so the black brush must be selected or the default white
    // one would cover the fill.
    old_brush = gdi::SelectObject(scratch, black);
    // Keeps the gaps between the dots black instead of painting them in the background colour.
    gdi::SetBkMode(scratch, gdi::TRANSPARENT);
    gdi::Rectangle(scratch, rect.left, rect.top, rect.right, rect.bottom);
  }
  // A rectangle may come with its edges swapped: left 80 and right 30 give x 30 and width 50, as
  // the blend needs a top-left corner and positive sizes.
  const int32_t x = rect.right - rect.left > 0 ? rect.left : rect.right;
  const int32_t y = rect.bottom - rect.top > 0 ? rect.top : rect.bottom;
  const int32_t width = std::abs(rect.right - rect.left);
  const int32_t height = std::abs(rect.bottom - rect.top);
  gdi::BLENDFUNCTION blend;
  blend.BlendOp = gdi::AC_SRC_OVER;
  blend.SourceConstantAlpha = kBlackAreaAlpha;
  gdi::AlphaBlend(target, x, y, width, height, scratch, x, y, width, height, blend);
  if (outline) {
    // GDI objects must be deselected before they are deleted, so the old ones go back first.
    gdi::SelectObject(scratch, old_brush);
    gdi::SelectObject(scratch, old_pen);
    gdi::DeleteObject(dotted);
  }
  gdi::SelectObject(scratch, old_bitmap);
  gdi::DeleteObject(bitmap);
  gdi::DeleteObject(black);
  gdi::DeleteDC(scratch);
}

}  // namespace qvk::pages
