#pragma once
// The engine's image object: pixels of 8, 24 or 32 bits in DIB layout (rows
// padded to 4 bytes, kept in the order they were given), an 8-bit image's
// 256-entry palette, and the packed DIB that the image exports return.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/system/global_memory.h"

namespace qvk::cardfm {

// A computed sample as a byte: rounded half up, limited to 0..255.
inline uint8_t RoundToByte(float value) {
  return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5f), 0.0f, 255.0f));
}

// The caller's raw image: pixel rows of `bytes_per_row` bytes, preceded by
// a 256-entry palette when the input is exactly 1024 bytes longer than the
// rows.
struct RawImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t bytesPerRow = 0;
  std::span<const uint8_t> input;
};

inline constexpr uint32_t kPaletteEntries = 256;
inline constexpr uint32_t kPaletteBytes = kPaletteEntries * sizeof(gdi::RgbQuad);
using Palette = std::array<gdi::RgbQuad, kPaletteEntries>;

// The palette carried by `raw`, if any.
std::optional<Palette> PaletteOf(const RawImage& raw);

class DibImage {
 public:
  // A blank image; 8-bit images get a grey ramp palette. Nullopt for an
  // empty size, another bit count, or a DIB beyond 32-bit sizes.
  static std::optional<DibImage> Create(uint32_t width, uint32_t height, uint32_t bits_per_pixel);
  // The pixel rows of `raw` (after its palette, if any), not flipped.
  // Nullopt when the geometry is invalid or the input too short for it.
  static std::optional<DibImage> FromRaw(const RawImage& raw);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t bits_per_pixel() const { return bits_per_pixel_; }
  uint32_t bytes_per_pixel() const { return bits_per_pixel_ / 8; }
  uint32_t stride() const { return stride_; }
  bool has_palette() const { return bits_per_pixel_ == 8; }

  std::span<uint8_t> Row(uint32_t y) { return {pixels_.data() + size_t{y} * stride_, stride_}; }
  std::span<const uint8_t> Row(uint32_t y) const {
    return {pixels_.data() + size_t{y} * stride_, stride_};
  }
  const Palette& palette() const { return palette_; }
  void SetPalette(const Palette& palette) { palette_ = palette; }

  gdi::BitmapInfoHeader Header() const;
  // Header, palette (8-bit images) and rows.
  uint32_t PackedDibSize() const;
  // The packed DIB in a new movable, zero-filled global block; null when
  // the block cannot be had.
  sys::HGLOBAL CopyToGlobal() const;

 private:
  DibImage(uint32_t width, uint32_t height, uint32_t bits_per_pixel, uint32_t stride);

  uint32_t width_;
  uint32_t height_;
  uint32_t bits_per_pixel_;
  uint32_t stride_;
  Palette palette_{};
  std::vector<uint8_t> pixels_;
};

// Hands a packed DIB to the caller of an image export: into `*dib` when the
// caller supplied a buffer (which must hold `GlobalSize(source)` bytes),
// else into a new fixed global block stored there; `*dib_size` gets the
// size. Frees `source`. False, with the outputs untouched, when the source
// cannot be locked or the new block cannot be had.
bool DeliverPackedDib(sys::HGLOBAL source, sys::HGLOBAL* dib, uint32_t* dib_size);

}  // namespace qvk::cardfm
