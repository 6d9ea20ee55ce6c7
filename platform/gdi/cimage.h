#pragma once
// Pictures as GDI bitmaps: the image object `CImage` (a DIB section with its
// size, depth, row pitch, pixels, an alpha flag and a memory DC of its own)
// and LoadImageW's handle forms for bitmaps and icons.
//
// As on Windows: an image loads from a BMP, PNG or JPEG file or from such
// bytes held in memory (a stream), or is created empty or attached to a
// bitmap; its DC holds the bitmap while it is asked for, GetDC and ReleaseDC
// counting; the pitch is negative for rows stored bottom-up. Load results are
// true for success (S_OK), false for a file that cannot be read or decoded.
// Here: PNGs with an alpha channel or transparency load as 32 bits with the
// alpha flag and straight (not pre-multiplied) colours, other PNGs, every
// BMP and every JPEG as 24 bits, all bottom-up.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/gdi/dc.h"
#include "platform/process/resources.h"

namespace qvk::gdi {

class CImage {
 public:
  static constexpr uint32_t createAlphaChannel = 0x01;

  CImage() = default;
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // A Windows path of the simulated machine.
  bool Load(std::u16string_view path);
  bool LoadFromBytes(std::span<const uint8_t> bytes);
  bool Create(int32_t width, int32_t height, int32_t bits_per_pixel, uint32_t flags = 0);
  // Takes the bitmap (a DIB section) as the image's own; the image deletes it.
  void Attach(HBITMAP bitmap);
  HBITMAP Detach();
  void Destroy();

  bool IsNull() const { return bitmap_ == nullptr; }
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetBPP() const;
  int32_t GetPitch() const;  // bytes from one row to the next one down
  void* GetBits();           // the top row
  void* GetPixelAddress(int32_t x, int32_t y);
  COLORREF GetPixel(int32_t x, int32_t y) const;
  bool HasAlphaChannel() const { return alpha_; }
  operator HBITMAP() const { return bitmap_; }

  HDC GetDC() const;
  void ReleaseDC() const;

  // The stretch mode the blits below set on the target for their copy; 0
  // (the default) keeps the target's own.
  void SetStretchMode(int mode) { stretch_mode_ = mode; }
  bool BitBlt(HDC target, int32_t x, int32_t y, uint32_t rop = SRCCOPY) const;
  bool StretchBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t rop = SRCCOPY) const;
  bool StretchBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, int32_t source_x,
                  int32_t source_y, int32_t source_width, int32_t source_height,
                  uint32_t rop = SRCCOPY) const;
  bool AlphaBlend(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, int32_t source_x,
                  int32_t source_y, int32_t source_width, int32_t source_height,
                  uint8_t alpha = 0xFF, uint8_t op = AC_SRC_OVER) const;

 private:
  HBITMAP bitmap_ = nullptr;
  bool alpha_ = false;
  int stretch_mode_ = 0;
  mutable HDC dc_ = nullptr;
  mutable HGDIOBJ dc_previous_ = nullptr;
  mutable int dc_uses_ = 0;
};

// LoadImageW giving handles: IMAGE_BITMAP a DIB section (HBITMAP),
// IMAGE_ICON an HICON, from a module's resources (load_image.h) or, with
// LR_LOADFROMFILE, from the BMP file at the Windows path `file`; stretched to
// cx x cy when both are given. Null when nothing can be loaded.
inline constexpr uint32_t LR_LOADFROMFILE = 0x0010;
HGDIOBJ LoadImageHandle(const void* module, const process::ResourceName& name, uint32_t type,
                        int32_t cx, int32_t cy, uint32_t flags);
HGDIOBJ LoadImageFromFile(std::u16string_view file, uint32_t type, int32_t cx, int32_t cy,
                          uint32_t flags);
// CopyImage of a bitmap: a new DIB section (24 bits, 32 for a 32-bit
// bitmap) holding it stretched to cx x cy by the nearest pixel, 0 keeping
// that side's size; LR_COPYDELETEORG deletes the original. Null for another
// type, a handle that is no bitmap, or a negative size.
inline constexpr uint32_t LR_COPYDELETEORG = 0x0008;
HGDIOBJ CopyImage(HGDIOBJ image, uint32_t type, int32_t cx, int32_t cy, uint32_t flags);
// A DIB section holding a copy of `dib`.
HBITMAP BitmapFromDib(const DibSection& dib);

}  // namespace qvk::gdi
