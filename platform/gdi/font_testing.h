#pragma once
// Test hook of the fonts (font.h): how many pixels of glyph bitmaps this
// process has rasterised, whole glyphs and tiles alike, so that a test sees
// what drawing a band costs in the rasteriser.
#include <cstdint>

namespace qvk::gdi {

uint64_t GlyphPixelsRasterisedForTesting();

}  // namespace qvk::gdi
