#pragma once
// The small value types that device contexts and windows share: colours,
// rectangles, points and sizes, as the Windows API lays them out.
#include <algorithm>
#include <cstdint>

namespace qvk::gdi {

using COLORREF = uint32_t;  // 0x00BBGGRR
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return COLORREF{r} | (COLORREF{g} << 8) | (COLORREF{b} << 16);
}
constexpr uint8_t GetRValue(COLORREF color) { return static_cast<uint8_t>(color); }
constexpr uint8_t GetGValue(COLORREF color) { return static_cast<uint8_t>(color >> 8); }
constexpr uint8_t GetBValue(COLORREF color) { return static_cast<uint8_t>(color >> 16); }

// One channel of a straight (not pre-multiplied) colour `s` of alpha `a`
// over `d`: (s × a + d × (255 − a) + 127) / 255.
constexpr uint8_t BlendChannel(uint32_t s, uint32_t d, uint32_t a) {
  return static_cast<uint8_t>((s * a + d * (255 - a) + 127) / 255);
}

// Rectangles exclude their right and bottom edges.
struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  friend bool operator==(const RECT&, const RECT&) = default;
};
static_assert(sizeof(RECT) == 16);

struct POINT {
  int32_t x = 0, y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

// The rectangle functions, as on Windows: each false for a null rectangle
// (IsRectEmpty true). A rectangle is empty without width or without height.
inline bool IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}
// Moves the rectangle by dx, dy.
inline bool OffsetRect(RECT* rect, int32_t dx, int32_t dy) {
  if (!rect) return false;
  *rect = {rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
  return true;
}
// Widens the rectangle by dx on the left and the right and by dy above and
// below; negative values narrow it.
inline bool InflateRect(RECT* rect, int32_t dx, int32_t dy) {
  if (!rect) return false;
  *rect = {rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
  return true;
}
// The part `a` and `b` share into `out` (which may be either); where they
// do not overlap, `out` all zero and false.
inline bool IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return false;
  const RECT both = {std::max(a->left, b->left), std::max(a->top, b->top),
                     std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
  *out = IsRectEmpty(&both) ? RECT{} : both;
  return !IsRectEmpty(out);
}
// Whether the point lies in the rectangle: its left and top edges in, its
// right and bottom edges out.
inline bool PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}
struct SIZE {
  int32_t cx = 0, cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

}  // namespace qvk::gdi
