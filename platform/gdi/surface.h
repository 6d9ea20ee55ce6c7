#pragma once
// Surfaces the engine draws on and reads from: top-down bitmaps of 1, 8 or 24
// bits per pixel with rows padded to 4 bytes, and the palettes of a device.
// Pixel values: 24 bits r << 16 | g << 8 | b (stored blue, green, red);
// 8 bits the index; 1 bit 0 or 1, most significant bit first in each byte.
#include <cstdint>
#include <vector>

#include "platform/gdi/ddi.h"

namespace qvk::gdi {

// A surface that owns its bits. Moving it keeps the bits where they are, so
// a SURFOBJ handed out stays valid.
class Surface {
 public:
  Surface() = default;
  // A width × height surface of `format` (BMF_1BPP, BMF_8BPP, BMF_24BPP) with
  // every byte `fill`; an empty surface for another format or a size below 1.
  static Surface Create(int32_t width, int32_t height, uint32_t format, uint8_t fill = 0xFF);

  SURFOBJ* so() { return &so_; }
  const SURFOBJ* so() const { return &so_; }
  bool empty() const { return bits_.empty(); }
  int32_t width() const { return so_.sizlBitmap.cx; }
  int32_t height() const { return so_.sizlBitmap.cy; }
  uint8_t* Row(int32_t y) { return bits_.data() + static_cast<size_t>(y) * so_.lDelta; }
  const uint8_t* Row(int32_t y) const { return bits_.data() + static_cast<size_t>(y) * so_.lDelta; }
  std::vector<uint8_t>& bytes() { return bits_; }

 private:
  SURFOBJ so_;
  std::vector<uint8_t> bits_;
};

// Bytes of one row of a surface of `format`, padded to 4.
int32_t SurfaceStride(int32_t width, uint32_t format);

// The SURFOBJ of width × height pixels of `format` whose rows of
// SurfaceStride bytes lie at `rows`, which the caller keeps.
SURFOBJ SurfaceOver(int32_t width, int32_t height, uint32_t format, uint8_t* rows);

// Pixel access; nothing is read or written outside the surface (0 is read).
uint32_t GetPixel(const SURFOBJ& surface, int32_t x, int32_t y);
void SetPixel(SURFOBJ& surface, int32_t x, int32_t y, uint32_t value);
// Row access for the callers that move whole rows: the values of `count`
// pixels of row y from column x, read into `values` or written from them.
// The pixels must lie on the surface; the values are those of GetPixel and
// SetPixel.
void ReadPixels(const SURFOBJ& surface, int32_t x, int32_t y, int32_t count, uint32_t* values);
void WritePixels(SURFOBJ& surface, int32_t x, int32_t y, int32_t count, const uint32_t* values);
// The value mask of a format: 0xFFFFFF, 0xFF or 1.
uint32_t PixelMask(uint32_t format);
bool HasPixels(const SURFOBJ* surface);

// Palettes. PAL_INDEXED keeps `count` colours (r << 16 | g << 8 | b each);
// PAL_BGR and PAL_RGB hold none.
HPALETTE EngCreatePalette(uint32_t mode, uint32_t count, const uint32_t* colors, uint32_t red_mask,
                          uint32_t green_mask, uint32_t blue_mask);
BOOL EngDeletePalette(HPALETTE palette);
// Copies up to `count` entries from `first` into `entries`; the number copied
// (0 for a null palette or one without entries).
uint32_t GetPaletteEntries(HPALETTE palette, uint32_t first, uint32_t count, PALETTEENTRY* entries);
uint32_t PaletteMode(HPALETTE palette);

}  // namespace qvk::gdi
