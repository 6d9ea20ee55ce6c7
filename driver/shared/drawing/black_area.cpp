/*
 * Blacks out the rectangle in a memory bitmap, then blends that bitmap onto the target with one
 * constant alpha, so fill and frame come out equally translucent. The scratch bitmap shares the
 * target's coordinates, which is why the blend reads and writes at the same x and y.
 */
#include "driver/shared/drawing/black_area.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/ddi.h"

namespace qvk::pages {

void FillBlackArea(gdi::HDC target, const gdi::RECT& rect, const gdi::RECT& bounds, bool outline) {
  gdi::HDC scratch = gdi::CreateCompatibleDC(target);
  if (!scratch) return;
  gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(target, bounds.right, bounds.bottom);
  gdi::HGDIOBJ old_bitmap = gdi::SelectObject(scratch, bitmap);
  gdi::HBRUSH black = gdi::CreateSolidBrush(gdi::RGB(0, 0, 0));
  gdi::FillRect(scratch, &rect, black);
  gdi::HPEN dotted = nullptr;
  gdi::HGDIOBJ old_pen = nullptr, old_brush = nullptr;
  if (outline) {
    dotted = gdi::CreatePen(gdi::PS_DOT, 1, gdi::RGB(255, 255, 255));
    old_pen = gdi::SelectObject(scratch, dotted);
    old_brush = gdi::SelectObject(scratch, black);
    // Transparent mode leaves the gaps between the dots black; opaque mode would paint them in the
    // background colour.
    gdi::SetBkMode(scratch, gdi::TRANSPARENT);
    gdi::Rectangle(scratch, rect.left, rect.top, rect.right, rect.bottom);
  }
  // In 64 bits: the corners may lie anywhere in the 32-bit range.
  const int64_t dx = int64_t{rect.right} - rect.left, dy = int64_t{rect.bottom} - rect.top;
  // With left 50 and right 20, dx is -30, so x becomes 20 and the width 30.
  const int32_t x = dx > 0 ? rect.left : rect.right;
  const int32_t y = dy > 0 ? rect.top : rect.bottom;
  const auto width = static_cast<int32_t>(std::min<int64_t>(std::abs(dx), INT32_MAX));
  const auto height = static_cast<int32_t>(std::min<int64_t>(std::abs(dy), INT32_MAX));
  gdi::BLENDFUNCTION blend;
  blend.BlendOp = gdi::AC_SRC_OVER;
  blend.SourceConstantAlpha = kBlackAreaAlpha;
  gdi::AlphaBlend(target, x, y, width, height, scratch, x, y, width, height, blend);
  if (outline) {
    gdi::SelectObject(scratch, old_brush);
    gdi::SelectObject(scratch, old_pen);
    gdi::DeleteObject(dotted);
  }
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  gdi::SelectObject(scratch, old_bitmap);
  gdi::DeleteObject(bitmap);
  gdi::DeleteObject(black);
  gdi::DeleteDC(scratch);
}

}  // namespace qvk::pages
