#pragma once
// The built-in sample card side: photo-like colour content with white
// margins and a line of black text marked for the K panel, as the rendering
// plug-in would hand it to the format engine.
#include <cstdint>
#include <string_view>
#include <vector>

namespace qvk::cardprint {

struct CardSide {
  uint32_t width = 0;          // pixels per row (the card raster's short side)
  uint32_t height = 0;         // rows (the long side)
  std::vector<uint8_t> bgr;    // width * 3 bytes per row
  std::vector<uint8_t> kMask;  // width bytes per row; 0xF0 where nothing is marked
};

// Mark byte of black text printed with K (text kind set, its "not with K" bit clear).
inline constexpr uint8_t kTextWithK = 0xE1;
inline constexpr uint8_t kNothingMarked = 0xF0;

// A side of width x height (1324 x 2112 at 600 dpi). The content is laid out
// on the landscape card and turned onto the portrait raster.
CardSide MakeSampleSide(uint32_t width, uint32_t height, std::string_view caption);

// Turns a landscape image (rows of `landscape_width` BGR pixels) onto the
// portrait raster: landscape column x becomes raster row x.
void TurnOntoRaster(const std::vector<uint8_t>& landscape, uint32_t landscape_width,
                    uint32_t landscape_height, std::vector<uint8_t>& raster);

}  // namespace qvk::cardprint
