#include "tools/cardprint/sample_card.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvk::cardprint {
namespace {

// A hand-made 5 x 7 block font for the sample's caption (capitals, digits,
// space and a few signs); each row is 5 bits, most significant bit left.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'K', {17, 18, 20, 24, 20, 18, 17}},
    {'L', {16, 16, 16, 16, 16, 16, 31}}, {'M', {17, 27, 21, 21, 17, 17, 17}},
    {'N', {17, 25, 21, 19, 17, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}},
    {'T', {31, 4, 4, 4, 4, 4, 4}},       {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'-', {0, 0, 0, 31, 0, 0, 0}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const Glyph* Find(char c) {
  for (const auto& g : kFont) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

struct Canvas {
  uint32_t w, h;
  std::vector<uint8_t> bgr;
  std::vector<uint8_t> mark;
  void Set(uint32_t x, uint32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t m) {
    if (x >= w || y >= h) return;
    uint8_t* p = &bgr[(size_t{y} * w + x) * 3];
    p[0] = b, p[1] = g, p[2] = r;
    mark[size_t{y} * w + x] = m;
  }
};

uint8_t Clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Smooth gradients, waves and soft discs: enough structure for the dithering
// and the compressor to behave as on a photograph.
void PaintPhoto(Canvas& c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      const double u = (x - x0) / double(x1 - x0), v = (y - y0) / double(y1 - y0);
      const double wave = std::sin(u * 19.0 + v * 7.0) * std::cos(v * 13.0 - u * 5.0);
      const double d = std::hypot(x - cx * 0.8, y - cy * 1.1) / (x1 - x0);
      const double disc = d < 0.22 ? (0.22 - d) * 600 : 0;
      const double r = 60 + 150 * u + 30 * wave + disc;
      const double g = 90 + 110 * v + 40 * wave - disc * 0.5;
      const double b = 200 - 120 * u * v + 35 * std::sin(x * 0.05) * std::sin(y * 0.04);
      c.Set(x, y, Clamp(b), Clamp(g), Clamp(r), kNothingMarked);
    }
  }
}

void PaintText(Canvas& c, std::string_view text, uint32_t x0, uint32_t y0, uint32_t scale) {
  uint32_t x = x0;
  for (char ch : text) {
    if (const Glyph* g = Find(ch)) {
      for (uint32_t row = 0; row < 7; ++row) {
        for (uint32_t col = 0; col < 5; ++col) {
          if (!((g->rows[row] >> (4 - col)) & 1)) continue;
          for (uint32_t dy = 0; dy < scale; ++dy) {
            for (uint32_t dx = 0; dx < scale; ++dx) {
              c.Set(x + col * scale + dx, y0 + row * scale + dy, 0, 0, 0, kTextWithK);
            }
          }
        }
      }
    }
    x += 6 * scale;
  }
}

}  // namespace

void TurnOntoRaster(const std::vector<uint8_t>& landscape, uint32_t landscape_width,
                    uint32_t landscape_height, std::vector<uint8_t>& raster) {
  // Raster row r is landscape column r, raster column k is landscape row
  // (landscape_height - 1 - k): a quarter turn.
  const size_t channels = landscape.size() / (size_t{landscape_width} * landscape_height);
  raster.resize(landscape.size());
  for (uint32_t r = 0; r < landscape_width; ++r) {
    for (uint32_t k = 0; k < landscape_height; ++k) {
      const uint8_t* from =
          &landscape[((size_t{landscape_height} - 1 - k) * landscape_width + r) * channels];
      std::memcpy(&raster[(size_t{r} * landscape_height + k) * channels], from, channels);
    }
  }
}

CardSide MakeSampleSide(uint32_t width, uint32_t height, std::string_view caption) {
  // Landscape canvas: `height` columns by `width` rows.
  Canvas c{height, width, std::vector<uint8_t>(size_t{width} * height * 3, 255),
           std::vector<uint8_t>(size_t{width} * height, kNothingMarked)};
  const uint32_t margin = width / 20;
  PaintPhoto(c, margin, margin, c.w - margin, c.h * 2 / 3);
  const uint32_t scale = std::max<uint32_t>(2, c.h / 110);
  PaintText(c, caption, margin, c.h * 2 / 3 + margin, scale);
  PaintText(c, "CARD 0017", margin, c.h * 2 / 3 + margin + 9 * scale, scale);
  CardSide side{width, height, {}, {}};
  TurnOntoRaster(c.bgr, c.w, c.h, side.bgr);
  TurnOntoRaster(c.mark, c.w, c.h, side.kMask);
  return side;
}

}  // namespace qvk::cardprint
