#pragma once
// Device-independent bitmaps: the information header, palette entries, and
// the layout of a packed DIB (header, palette, rows bottom-up, each row
// padded to a multiple of 4 bytes). The structs are the in-memory records,
// little-endian, as callers copy them in and out of byte buffers.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qvk::gdi {

static_assert(std::endian::native == std::endian::little, "DIB records are little-endian");

inline constexpr uint32_t BI_RGB = 0;

struct BitmapInfoHeader {
  uint32_t biSize = sizeof(BitmapInfoHeader);
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: rows bottom-up
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = BI_RGB;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, biWidth) == 4);
static_assert(offsetof(BitmapInfoHeader, biHeight) == 8);
static_assert(offsetof(BitmapInfoHeader, biPlanes) == 12);
static_assert(offsetof(BitmapInfoHeader, biBitCount) == 14);
static_assert(offsetof(BitmapInfoHeader, biCompression) == 16);
static_assert(offsetof(BitmapInfoHeader, biSizeImage) == 20);
static_assert(offsetof(BitmapInfoHeader, biXPelsPerMeter) == 24);
static_assert(offsetof(BitmapInfoHeader, biClrUsed) == 32);
static_assert(offsetof(BitmapInfoHeader, biClrImportant) == 36);

struct RgbQuad {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
static_assert(sizeof(RgbQuad) == 4);

// Bytes of one stored row: width × bits per pixel, rounded up to 4 bytes.
constexpr uint64_t DibStride(uint32_t width, uint32_t bits_per_pixel) {
  return (static_cast<uint64_t>(width) * bits_per_pixel + 31) / 32 * 4;
}

// The palette index of pixel `x` of a stored row of 1, 4 or 8 bits per pixel
// (the leftmost pixel in a byte's high bits).
constexpr size_t DibPaletteIndex(const uint8_t* row, uint16_t bits_per_pixel, size_t x) {
  if (bits_per_pixel == 8) return row[x];
  if (bits_per_pixel == 4) return (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Palette entries that follow the header: biClrUsed, or for 1, 4 and 8 bits
// per pixel the full 2^bits when biClrUsed is 0.
constexpr uint32_t DibPaletteEntries(const BitmapInfoHeader& header) {
  if (header.biClrUsed != 0) return header.biClrUsed;
  return header.biBitCount <= 8 ? 1u << header.biBitCount : 0u;
}

// A packed DIB read back from bytes; the spans point into the given buffer.
struct PackedDibView {
  BitmapInfoHeader header;
  std::span<const RgbQuad> palette;
  std::span<const uint8_t> pixels;  // height × stride bytes, rows as stored
  uint64_t stride = 0;
};

// Reads an uncompressed packed DIB with a 40-byte header. Nullopt when the
// header is not that, or the palette and rows do not fit in the buffer.
std::optional<PackedDibView> ReadPackedDib(std::span<const uint8_t> bytes);

}  // namespace qvk::gdi
