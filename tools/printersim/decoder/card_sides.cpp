/*
 * Turns the panels of a decoded stream into one BGR picture per card side. The panels are first
 * grouped by side, then the picture is sized to hold the drawn ones, and one buffer goes through
 * three stages: ink amounts, the light they leave, and that light darkened by black. The order of
 * the stages matters, as the same bytes mean ink before the inversion and light after it. The
 * grouping holds pointers into the decoded result, which therefore has to outlive the composition.
 */
#include "tools/printersim/decoder/card_sides.h"

#include <algorithm>
#include <optional>

namespace qvk::printersim {
namespace {

constexpr uint32_t kFullInk = 255;

// The BGR channel a colour ink takes light from; nullopt for black and the
// panels that are not drawn.
std::optional<size_t> ColourChannel(const std::string& name) {
  if (name == "Yellow") return 0;
  if (name == "Magenta") return 1;
  if (name == "Cyan") return 2;
  return std::nullopt;
}

bool IsBlack(const std::string& name) { return name == "Black" || name == "Black2"; }

// A black panel has no colour channel, so it needs its own test here; without it black would be
// listed as left out.
bool IsDrawn(const std::string& name) { return ColourChannel(name) || IsBlack(name); }

struct SidePanels {
  int card = 0;
  bool back = false;
  std::vector<const PanelBlock*> panels;
};

// A new side begins where the card or the face differs from the previous panel's, so the panels of
// a side have to follow one another in the stream. Items of other kinds in between do not split a
// side.
std::vector<SidePanels> GroupBySide(const DecodeResult& decoded) {
  std::vector<SidePanels> sides;
  for (const auto& item : decoded.items) {
    if (item.kind != ItemKind::Panel) continue;
    if (sides.empty() || sides.back().card != item.card || sides.back().back != item.back)
      sides.push_back({item.card, item.back, {}});
    sides.back().panels.push_back(&item.panel);
  }
  return sides;
}

// Applies `paint` (channel values of one pixel, ink level) to every pixel a
// band covers in the plane.
template <typename Paint>
void ForEachBandPixel(gdi::Image& image, const PanelBlock& band, Paint paint) {
  // Signed 64-bit arithmetic lets a band that reaches past the plane give a negative row, which
  // the loop skips, instead of wrapping round. Columns are not checked: the image must be at least
  // as wide as the band.
  const int64_t first_row = int64_t{image.height} - band.top - band.height;
  for (uint32_t r = 0; r < band.height; ++r) {
    const int64_t row = first_row + r;
    if (row < 0 || row >= image.height) continue;
    uint8_t* out = image.pixels.data() + static_cast<size_t>(row) * image.RowBytes();
    const uint8_t* in = band.plane.data() + size_t{r} * band.width;
    for (uint32_t x = 0; x < band.width; ++x) paint(out + size_t{x} * 3, in[x]);
  }
}

}  // namespace

std::vector<ComposedSide> ComposeSides(const DecodeResult& decoded) {
  std::vector<ComposedSide> composed;
  for (const SidePanels& side : GroupBySide(decoded)) {
    ComposedSide out{side.card, side.back, {}, {}, {}};
    uint32_t width = 0, height = 0;
    for (const PanelBlock* panel : side.panels) {
      if (!IsDrawn(panel->name)) {
        out.leftOut.push_back(panel->name);
        continue;
      }
      out.drawn.push_back(panel->name);
      width = std::max<uint32_t>(width, panel->width);
      height = std::max<uint32_t>(height, uint32_t{panel->top} + panel->height);
    }
    // Such a side gets no entry at all, so its left-out names are not reported either. The product
    // is taken in 64 bits so that it cannot wrap below the limit.
    if (out.drawn.empty() || uint64_t{width} * height > kMaxComposedPixels) continue;
    out.image = {width, height, 3, std::vector<uint8_t>(size_t{width} * height * 3, 0)};
    // Ink amounts first (the most ink where bands of one colour overlap),
    // then light: what the colour inks leave of white, darkened by black.
    for (const PanelBlock* panel : side.panels) {
      if (const auto channel = ColourChannel(panel->name)) {
        ForEachBandPixel(out.image, *panel, [&](uint8_t* bgr, uint8_t ink) {
          // The larger amount is kept, not the sum, so overlapping bands cannot run past 255.
          bgr[*channel] = std::max(bgr[*channel], ink);
        });
      }
    }
    // Black waits for this inversion, wherever its panel stands in the stream, because it scales
    // light and not ink.
    for (auto& value : out.image.pixels) value = static_cast<uint8_t>(kFullInk - value);
    for (const PanelBlock* panel : side.panels) {
      if (!IsBlack(panel->name)) continue;
      // Half of 255 is added to round to the nearest level: light 191 under black 128 gives (191 *
      // 127 + 127) / 255 = 95. Ink 0 leaves the light as it is, ink 255 gives 0.
      ForEachBandPixel(out.image, *panel, [](uint8_t* bgr, uint8_t ink) {
        for (size_t c = 0; c < 3; ++c)
          bgr[c] = static_cast<uint8_t>((bgr[c] * (kFullInk - ink) + kFullInk / 2) / kFullInk);
      });
    }
    composed.push_back(std::move(out));
  }
  return composed;
}

std::string SideFileName(const ComposedSide& side) {
  return "card" + std::to_string(side.card) + (side.back ? "_back.png" : "_front.png");
}

}  // namespace qvk::printersim
