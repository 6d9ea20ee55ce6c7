#pragma once
// The DDI hooks of the rendering plug-in: the 23-row table that EnableDriver
// hands the core driver, and the hooks themselves. Each hook finds its
// OemPdev through the surface (or the device handle) and calls the graphics
// engine or the core driver's own entry point with the arguments it received.
#include <array>
#include <cstdint>

#include "platform/gdi/ddi.h"

namespace qvk::driver {

inline constexpr uint32_t kHookCount = 23;
// The table, in its fixed order.
const std::array<gdi::DRVFN, kHookCount>& HookTable();

// What DrvGetGlyphMode answers: glyphs as bitmaps.
inline constexpr uint32_t kGlyphMode = gdi::FO_GLYPHBITS;

}  // namespace qvk::driver
