#pragma once
// Writing GIF89a pictures (giflib), for the generators of resource art and
// for tests: a logical screen with a global colour table, an optional
// "NETSCAPE2.0" loop block, and frames, each with an optional graphic
// control extension and an image descriptor (no local colour table, not
// interlaced). Raw bytes given with a frame go before it as they are, so a
// test can place blocks that a writer would not write.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/dib.h"

namespace qvk::gdi {

struct GifControl {
  uint16_t delay = 0;      // hundredths of a second
  uint8_t disposal = 0;    // 0 to 7
  int transparent = -1;    // colour index, -1 none
};

struct GifFrameImage {
  std::vector<uint8_t> before;     // raw bytes written before the frame
  std::optional<GifControl> control;
  uint16_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;    // width x height colour indices, rows top-down
};

struct GifPicture {
  uint16_t width = 0, height = 0;
  std::vector<RgbQuad> colours;    // 2, 4, ... 256 entries
  std::optional<uint16_t> loopCount;  // the "NETSCAPE2.0" block
  std::vector<GifFrameImage> frames;
  std::vector<uint8_t> beforeTrailer;  // raw bytes written before the trailer
};

// The file's bytes; empty when giflib refuses the picture (a colour table
// that is not a power of two, a frame whose indices do not fill it).
std::vector<uint8_t> EncodeGif(const GifPicture& picture);

}  // namespace qvk::gdi
