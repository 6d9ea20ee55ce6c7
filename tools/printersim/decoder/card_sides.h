#pragma once
// A card side as the printer lays it down, from the panels of a decoded
// stream: the colour panels combined subtractively on white (cyan takes red,
// magenta green, yellow blue), the black panel over them. The other panels
// (overlay, UV, white, silver, ...) carry no colour of the picture and are
// left out; their names are kept so that the caller can say so.
//
// A band lies in its side's plane at row plane height - top - band height
// (the header's top counts from the plane's far end, as the half-panel
// ribbon's colour bands show; a whole band has top 0). The plane is as wide
// as the widest band and as high as the highest top + height.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/image_io.h"
#include "tools/printersim/decoder/stream_decoder.h"

namespace qvk::printersim {

struct ComposedSide {
  int card = 0;
  bool back = false;
  gdi::Image image;                  // BGR, top-down
  std::vector<std::string> drawn;    // the panels in the picture, in stream order
  std::vector<std::string> leftOut;  // the panels that are not ("" for a nameless one)
};

// Sides beyond this many pixels (far more than any card) are not composed.
inline constexpr uint64_t kMaxComposedPixels = uint64_t{1} << 24;

// One entry per card side that carries a colour or black panel, in stream order.
std::vector<ComposedSide> ComposeSides(const DecodeResult& decoded);

// "card1_front.png", "card1_back.png".
std::string SideFileName(const ComposedSide& side);

}  // namespace qvk::printersim
