/*
 * Builds images from raw rows and copies them out as packed DIBs. Create is the gate that the
 * other steps lean on: its checks keep each size within 32 bits, so the header and size getters
 * can narrow without loss. CopyToGlobal writes header, palette and rows into a movable block,
 * which DeliverPackedDib then copies to its final place and frees.
 */
#include "driver/cardfm/image/dib.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qvk::cardfm {
namespace {

bool IsSupportedBitCount(uint32_t bits_per_pixel) {
  return bits_per_pixel == 8 || bits_per_pixel == 24 || bits_per_pixel == 32;
}

Palette GreyRamp() {
  Palette ramp;
  for (uint32_t i = 0; i < kPaletteEntries; ++i) {
    const auto level = static_cast<uint8_t>(i);
    ramp[i] = gdi::RgbQuad{level, level, level, 0};
  }
  return ramp;
}

// The product is taken in 64 bits; in 32 bits it could wrap to a small number and let a short
// input pass the length check in FromRaw.
uint64_t RowBytes(const RawImage& raw) { return uint64_t{raw.bytesPerRow} * raw.height; }

}  // namespace

std::optional<Palette> PaletteOf(const RawImage& raw) {
  // Length alone decides, whatever the bit count: 10 rows of 12 bytes carry a palette only when
  // the input is exactly 120 + 1024 = 1144 bytes long.
  if (raw.input.size() != RowBytes(raw) + kPaletteBytes) return std::nullopt;
  Palette palette;
  std::memcpy(palette.data(), raw.input.data(), kPaletteBytes);
  return palette;
}

DibImage::DibImage(uint32_t width, uint32_t height, uint32_t bits_per_pixel, uint32_t stride)
    : width_(width),
      height_(height),
      bits_per_pixel_(bits_per_pixel),
      stride_(stride),
      pixels_(size_t{stride} * height, 0) {
  if (has_palette()) palette_ = GreyRamp();
}

std::optional<DibImage> DibImage::Create(uint32_t width, uint32_t height, uint32_t bits_per_pixel) {
  constexpr uint64_t kMaxSide = std::numeric_limits<int32_t>::max();
  // Sides up to the int32 maximum stay positive when Header casts them to the signed biWidth and
  // biHeight.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      !IsSupportedBitCount(bits_per_pixel)) {
    return std::nullopt;
  }
  const uint64_t stride = gdi::DibStride(width, bits_per_pixel);
  const uint64_t packed =
      sizeof(gdi::BitmapInfoHeader) + (bits_per_pixel == 8 ? kPaletteBytes : 0) + stride * height;
  if (packed > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  try {
    return DibImage(width, height, bits_per_pixel, static_cast<uint32_t>(stride));
  } catch (const std::bad_alloc&) {
    // The pixel buffer can still be too large for memory, which callers see as the same nullopt as
    // a bad size.
    return std::nullopt;
  }
}

std::optional<DibImage> DibImage::FromRaw(const RawImage& raw) {
  const uint64_t pixel_bytes_per_row = uint64_t{raw.width} * raw.bitsPerPixel / 8;
  // A row shorter than its pixels would make the copy below read into the next row, or past the
  // input on the last one.
  if (raw.bytesPerRow < pixel_bytes_per_row || raw.input.size() < RowBytes(raw)) {
    return std::nullopt;
  }
  std::optional<DibImage> image = Create(raw.width, raw.height, raw.bitsPerPixel);
  if (!image) return std::nullopt;
  // The palette is only stepped over here, not stored; the image keeps its grey ramp until
  // SetPalette is called.
  const size_t first_row = PaletteOf(raw) ? kPaletteBytes : 0;
  for (uint32_t y = 0; y < raw.height; ++y) {
    const uint8_t* source = raw.input.data() + first_row + size_t{y} * raw.bytesPerRow;
    // Only pixel bytes are copied, so the padding stays zero and the source may use another row
    // length. Three 24-bit pixels fill 9 bytes of a 12-byte row.
    std::memcpy(image->Row(y).data(), source, pixel_bytes_per_row);
  }
  return image;
}

gdi::BitmapInfoHeader DibImage::Header() const {
  gdi::BitmapInfoHeader header;
  header.biWidth = static_cast<int32_t>(width_);
  header.biHeight = static_cast<int32_t>(height_);
  header.biBitCount = static_cast<uint16_t>(bits_per_pixel_);
  header.biSizeImage = stride_ * height_;
  header.biClrUsed = has_palette() ? kPaletteEntries : 0;
  return header;
}

uint32_t DibImage::PackedDibSize() const {
  return static_cast<uint32_t>(sizeof(gdi::BitmapInfoHeader) + (has_palette() ? kPaletteBytes : 0) +
                               pixels_.size());
}

sys::HGLOBAL DibImage::CopyToGlobal() const {
  sys::UniqueGlobal block(
      sys::GlobalAlloc(sys::GMEM_MOVEABLE | sys::GMEM_ZEROINIT, PackedDibSize()));
  sys::GlobalLockGuard lock(block.get());
  if (!lock) return nullptr;
  std::byte* out = lock.bytes().data();
  const gdi::BitmapInfoHeader header = Header();
  std::memcpy(out, &header, sizeof header);
  out += sizeof header;
  if (has_palette()) {
    std::memcpy(out, palette_.data(), kPaletteBytes);
    out += kPaletteBytes;
  }
  std::memcpy(out, pixels_.data(), pixels_.size());
  // Ownership passes to the caller here; on the earlier return the block is still owned and is
  // freed.
  return block.release();
}

bool DeliverPackedDib(sys::HGLOBAL source, sys::HGLOBAL* dib, uint32_t* dib_size) {
  sys::UniqueGlobal owned(source);
  // Declared after the owner, so the lock is let go before the block is freed, on each return.
  sys::GlobalLockGuard lock(source);
  if (!lock) return false;
  const std::span<std::byte> bytes = lock.bytes();
  const bool allocate = *dib == nullptr;
  // A fixed block's handle is its address, so the copy below can write straight to it without a
  // lock.
  void* target = allocate ? sys::GlobalAlloc(sys::GMEM_FIXED, bytes.size()) : *dib;
  if (target == nullptr) return false;
  std::memcpy(target, bytes.data(), bytes.size());
  *dib = target;
  *dib_size = static_cast<uint32_t>(bytes.size());
  return true;
}

}  // namespace qvk::cardfm
