#pragma once
// The print areas' shading: a rectangle filled with translucent black over
// what is drawn below it, as the black-data dialog's preview and the
// print-area editor show the areas in which black goes to the K panel.
#include <cstdint>

#include "platform/gdi/dc.h"

namespace qvk::pages {

// 159 of 255: the black's opacity over the picture.
inline constexpr uint8_t kBlackAreaAlpha = 0x9F;

// Shades `rect` of `target` with black at kBlackAreaAlpha, drawn in a
// scratch bitmap of `bounds`' size (bounds.right x bounds.bottom); with
// `outline`, a one-pixel dotted white frame marks it. A rectangle given with
// its corners swapped is shaded all the same. Every object made is released.
void FillBlackArea(gdi::HDC target, const gdi::RECT& rect, const gdi::RECT& bounds, bool outline);

}  // namespace qvk::pages
