#pragma once
// LoadImageW for a module's bitmap and icon resources.
//
// As on Windows: IMAGE_BITMAP loads an RT_BITMAP resource (a packed DIB) as a
// DIB section of its own size, or stretched to cx x cy when both are given;
// IMAGE_ICON picks from the RT_GROUP_ICON directory the image closest to the
// asked size (0 x 0: the default icon size, 32), the deepest of equal size,
// and loads that RT_ICON image, stretched to the asked size when it differs.
// A missing or malformed resource gives null, with the last error of the
// lookup (ERROR_RESOURCE_*) or ERROR_INVALID_DATA.
//
// Here: both come back as DIB sections (header, palette, bottom-up rows); an
// icon is always 32 bits per pixel with its transparency in the alpha byte
// (0 where the icon's mask is set). Only images stored as DIBs are read:
// PNG-compressed icon images give null. LR_LOADFROMFILE is not offered.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/process/resources.h"

namespace qvk::gdi {

inline constexpr uint32_t IMAGE_BITMAP = 0;
inline constexpr uint32_t IMAGE_ICON = 1;
inline constexpr uint32_t LR_DEFAULTCOLOR = 0x0000;
inline constexpr uint32_t LR_DEFAULTSIZE = 0x0040;
inline constexpr uint32_t LR_CREATEDIBSECTION = 0x2000;
inline constexpr uint32_t LR_SHARED = 0x8000;
inline constexpr int32_t kDefaultIconSize = 32;  // SM_CXICON, SM_CYICON

// A device-independent bitmap whose bits the caller reads and draws.
struct DibSection {
  BitmapInfoHeader header;       // biHeight positive: rows bottom-up
  std::vector<RgbQuad> palette;  // 1, 4 and 8 bits per pixel
  std::vector<uint8_t> bits;     // biHeight rows of DibStride bytes

  int32_t width() const { return header.biWidth; }
  int32_t height() const { return header.biHeight; }
  uint64_t stride() const {
    return DibStride(static_cast<uint32_t>(header.biWidth), header.biBitCount);
  }
  // Blue, green, red and alpha of a 32-bit pixel, (0, 0) the top left.
  RgbQuad Pixel32(int32_t x, int32_t y) const;
};

struct LoadedImage {
  uint32_t type = IMAGE_BITMAP;  // IMAGE_BITMAP or IMAGE_ICON
  DibSection dib;
};
using ImageHandle = std::shared_ptr<const LoadedImage>;  // null: no image

ImageHandle LoadImageW(const void* module, const process::ResourceName& name, uint32_t type,
                       int32_t cx, int32_t cy, uint32_t flags);

// Reads one icon image (a DIB of twice its height: colours, then the mask).
std::optional<DibSection> ReadIconImage(std::span<const uint8_t> bytes);

// The stored forms, for the resource art and tests: a packed DIB (header,
// palette, rows), and an icon image: the colours with the header's height
// doubled, then `mask` (bottom-up rows of DibStride(width, 1) bytes, 1 =
// transparent; all zeros when empty).
std::vector<uint8_t> PackedDibBytes(const DibSection& dib);
std::vector<uint8_t> IconImageBytes(const DibSection& colours, std::span<const uint8_t> mask);

}  // namespace qvk::gdi
