#include "platform/gdi/dib.h"

#include <cstring>

namespace qvk::gdi {

std::optional<PackedDibView> ReadPackedDib(std::span<const uint8_t> bytes) {
  PackedDibView view;
  if (bytes.size() < sizeof(BitmapInfoHeader)) return std::nullopt;
  std::memcpy(&view.header, bytes.data(), sizeof(BitmapInfoHeader));
  const BitmapInfoHeader& h = view.header;
  if (h.biSize != sizeof(BitmapInfoHeader) || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biHeight == 0 || h.biHeight == INT32_MIN || h.biBitCount == 0 || h.biBitCount > 32) {
    return std::nullopt;
  }
  const uint64_t palette_bytes = uint64_t{DibPaletteEntries(h)} * sizeof(RgbQuad);
  view.stride = DibStride(static_cast<uint32_t>(h.biWidth), h.biBitCount);
  const uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight);
  const uint64_t pixel_bytes = view.stride * rows;
  const uint64_t available = bytes.size() - sizeof(BitmapInfoHeader);
  if (palette_bytes > available || pixel_bytes > available - palette_bytes) return std::nullopt;

  const uint8_t* palette_start = bytes.data() + sizeof(BitmapInfoHeader);
  view.palette = {reinterpret_cast<const RgbQuad*>(palette_start), DibPaletteEntries(h)};
  view.pixels = {palette_start + palette_bytes, pixel_bytes};
  return view;
}

}  // namespace qvk::gdi
