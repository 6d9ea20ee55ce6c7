/*
 * Describes bitmaps in memory by a SURFOBJ and moves pixels between their packed rows and 32-bit
 * values, one value per pixel. Surface::Create allocates the rows and SurfaceOver lays the
 * description over them; GetPixel and SetPixel check the position and then use ReadPixels and
 * WritePixels, which check nothing. Palettes are separate heap objects that live from
 * EngCreatePalette to EngDeletePalette.
 */
#include "platform/gdi/surface.h"

#include <algorithm>

namespace qvk::gdi {

// What an HPALETTE points to. The colours stay empty unless the mode is PAL_INDEXED.
struct PaletteObject {
  uint32_t mode = 0;
  std::vector<uint32_t> colors;
};

uint32_t BitsPerPixel(uint32_t format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_4BPP:
      return 4;
    case BMF_8BPP:
      return 8;
    case BMF_16BPP:
      return 16;
    case BMF_24BPP:
      return 24;
    case BMF_32BPP:
      return 32;
    default:
      return 0;
  }
}

int32_t SurfaceStride(int32_t width, uint32_t format) {
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, rounded up to 4 words
  // or 16 bytes. The product is taken in 64 bits so that a wide row does not overflow. An unknown
  // format gives 0.
  return static_cast<int32_t>((static_cast<int64_t>(width) * BitsPerPixel(format) + 31) / 32 * 4);
}

// Borrows the rows, which must outlive the result. They run top-down, so the first scan line is
// also the start of the bits.
SURFOBJ SurfaceOver(int32_t width, int32_t height, uint32_t format, uint8_t* rows) {
  SURFOBJ so;
  const int32_t stride = SurfaceStride(width, format);
  so.sizlBitmap = {width, height};
  so.cjBits = static_cast<uint32_t>(static_cast<size_t>(stride) * height);
  so.pvBits = rows;
  so.pvScan0 = rows;
  so.lDelta = stride;
  so.iBitmapFormat = format;
  return so;
}

// A size below 1 or a format that ReadPixels and WritePixels do not handle gives a surface without
// rows. The fill is a byte, not a pixel value: 0x80 makes a 24-bit pixel 0x808080.
Surface Surface::Create(int32_t width, int32_t height, uint32_t format, uint8_t fill) {
  Surface surface;
  if (width < 1 || height < 1) return surface;
  if (format != BMF_1BPP && format != BMF_8BPP && format != BMF_24BPP) return surface;
  surface.bits_.assign(static_cast<size_t>(SurfaceStride(width, format)) * height, fill);
  // The description points into bits_, so the storage must be assigned first and not resized
  // later.
  surface.so_ = SurfaceOver(width, height, format, surface.bits_.data());
  return surface;
}

bool HasPixels(const SURFOBJ* surface) {
  return surface && surface->pvScan0 && surface->sizlBitmap.cx > 0 && surface->sizlBitmap.cy > 0;
}

uint32_t PixelMask(uint32_t format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_8BPP:
      return 0xFF;
    default:
      return 0xFFFFFF;
  }
}

namespace {
bool Inside(const SURFOBJ& s, int32_t x, int32_t y) {
  return s.pvScan0 && x >= 0 && y >= 0 && x < s.sizlBitmap.cx && y < s.sizlBitmap.cy;
}
uint8_t* RowOf(const SURFOBJ& s, int32_t y) {
  // The offset is signed, so a negative lDelta walks up through memory from row 0.
  return static_cast<uint8_t*>(s.pvScan0) + static_cast<ptrdiff_t>(y) * s.lDelta;
}
}  // namespace

uint32_t GetPixel(const SURFOBJ& s, int32_t x, int32_t y) {
  uint32_t value = 0;
  if (Inside(s, x, y)) ReadPixels(s, x, y, 1, &value);
  return value;
}

void SetPixel(SURFOBJ& s, int32_t x, int32_t y, uint32_t value) {
  if (Inside(s, x, y)) WritePixels(s, x, y, 1, &value);
}

// The caller must keep the run inside the row. In 24 bits the first byte is the lowest: 0x10,
// 0x20, 0x30 read as 0x302010. In 1 bit the leftmost pixel is the top bit, so x = 10 is bit 5 of
// byte 1.
void ReadPixels(const SURFOBJ& s, int32_t x, int32_t y, int32_t count, uint32_t* values) {
  const uint8_t* row = RowOf(s, y);
  switch (s.iBitmapFormat) {
    case BMF_24BPP:
      for (const uint8_t* p = row + static_cast<size_t>(x) * 3; count > 0; --count, p += 3)
        *values++ = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
      break;
    case BMF_8BPP:
      std::copy_n(row + x, count, values);
      break;
    case BMF_1BPP:
      for (int32_t end = x + count; x < end; ++x) *values++ = (row[x >> 3] >> (7 - (x & 7))) & 1u;
      break;
    default:
      std::fill_n(values, count, 0u);
      break;
  }
}

void WritePixels(SURFOBJ& s, int32_t x, int32_t y, int32_t count, const uint32_t* values) {
  uint8_t* row = RowOf(s, y);
  switch (s.iBitmapFormat) {
    case BMF_24BPP:
      for (uint8_t* p = row + static_cast<size_t>(x) * 3; count > 0; --count, p += 3) {
        const uint32_t value = *values++;
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
      }
      break;
    case BMF_8BPP:
      for (uint8_t* p = row + x; count > 0; --count) *p++ = static_cast<uint8_t>(*values++);
      break;
    case BMF_1BPP:
      for (int32_t end = x + count; x < end; ++x) {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        // Changes a single bit, so neighbours in the same byte outside the run keep their values.
        row[x >> 3] =
            static_cast<uint8_t>((*values++ & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      }
      break;
    default:
      break;
  }
}

// The colours are copied; the caller owns the palette and ends it with EngDeletePalette.
HPALETTE EngCreatePalette(uint32_t mode, uint32_t count, const uint32_t* colors, uint32_t, uint32_t,
                          uint32_t) {
  auto* palette = new PaletteObject;
  palette->mode = mode;
  if (mode == PAL_INDEXED && colors) palette->colors.assign(colors, colors + count);
  return palette;
}

BOOL EngDeletePalette(HPALETTE palette) {
  if (!palette) return 0;
  delete palette;
  return 1;
}

uint32_t GetPaletteEntries(HPALETTE palette, uint32_t first, uint32_t count,
                           PALETTEENTRY* entries) {
  // Refusing a start at or past the end also keeps the subtraction below from wrapping. Of 256
  // colours, asking for 16 from 250 gives 6.
  if (!palette || !entries || first >= palette->colors.size()) return 0;
  const uint32_t n =
      std::min<uint32_t>(count, static_cast<uint32_t>(palette->colors.size()) - first);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t c = palette->colors[first + i];
    entries[i] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                  static_cast<uint8_t>(c), 0};
  }
  return n;
}

uint32_t PaletteMode(HPALETTE palette) { return palette ? palette->mode : 0; }

}  // namespace qvk::gdi
