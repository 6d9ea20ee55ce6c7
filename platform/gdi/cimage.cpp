/*
 * Turns BMP, PNG and JPEG bytes, resource DIBs and existing bitmaps into DIB sections, and wraps
 * one such bitmap in an image object that can be drawn from. Loading picks a decoder by the
 * leading bytes, copies the pixels into a fresh section and hands it to CImage, which then owns
 * it. Drawing goes through a memory DC that is created on first use and counted, so nested users
 * share it. Everything that replaces or drops the bitmap passes through Detach, which first takes
 * it out of that DC.
 */
#include "platform/gdi/cimage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/files/files.h"
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/image_io.h"

namespace qvk::gdi {
namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kFileHeaderSize = 14;

HBITMAP NewDibSection(int32_t width, int32_t height, uint16_t bits) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = bits;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr);
}

// An image of image_io's form as a bottom-up DIB section of 24 or 32 bits.
HBITMAP BitmapFromImage(const Image& image) {
  // Three channels give a 24-bit section and four a 32-bit one; other layouts have no matching
  // depth here.
  if (image.channels != 3 && image.channels != 4) return nullptr;
  HBITMAP bitmap =
      NewDibSection(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
                    static_cast<uint16_t>(image.channels * 8));
  if (!bitmap) return nullptr;
  // Copied row by row through Row(), because the section is stored bottom-up and one block copy
  // would turn the picture upside down.
  for (uint32_t y = 0; y < image.height; ++y)
    std::memcpy(bitmap->Row(static_cast<int32_t>(y)), &image.pixels[image.RowBytes() * y],
                image.RowBytes());
  return bitmap;
}

// A BMP file's packed DIB as a DIB section of its own depth, or null.
HBITMAP BitmapFromBmpBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() < kFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
  const auto view = ReadPackedDib(bytes.subspan(kFileHeaderSize));
  // Only bottom-up files pass; a zero or negative (top-down) height is refused.
  if (!view || view->header.biHeight <= 0) return nullptr;
  const uint16_t depth = view->header.biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader = view->header;
  // The count is capped at the 256 entries bmiColors can hold and written back to the header, so
  // it agrees with the colours copied next.
  info.bmiHeader.biClrUsed = static_cast<uint32_t>(std::min<size_t>(view->palette.size(), 256));
  std::copy_n(view->palette.begin(), info.bmiHeader.biClrUsed, info.bmiColors);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
  if (!bitmap) return nullptr;
  // The smaller of the two sizes bounds the copy, so a file with too few pixel bytes is not read
  // past its end and one with extra bytes does not overrun the section.
  std::memcpy(bits, view->pixels.data(), std::min(view->pixels.size(), bitmap->bits.size()));
  return bitmap;
}

// A new DIB section of cx x cy (24 or 32 bits) holding the bitmap stretched
// by the nearest pixel.
HBITMAP StretchedCopy(HBITMAP bitmap, int32_t cx, int32_t cy) {
  // Anything but a 32-bit source becomes 24-bit, so a palette bitmap comes out with its colours
  // resolved and no colour table to carry over.
  HBITMAP out = NewDibSection(cx, cy, bitmap->bitsPerPixel == 32 ? 32 : 24);
  if (!out) return nullptr;
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HGDIOBJ old_from = SelectObject(from, bitmap), old_to = SelectObject(to, out);
  SetStretchBltMode(to, COLORONCOLOR);
  StretchBlt(to, 0, 0, cx, cy, from, 0, 0, bitmap->width, bitmap->height, SRCCOPY);
  // Both bitmaps must leave their DCs before callers go on, since DeleteObject refuses a bitmap
  // that is still selected.
  SelectObject(from, old_from);
  SelectObject(to, old_to);
  DeleteDC(from);
  DeleteDC(to);
  return out;
}

// Consumes its argument: the result is either the same bitmap or a new one with the old deleted,
// and when the copy fails the old one is gone too and null comes back. A 16 x 16 bitmap asked for
// at 32 x 0 stays 16 x 16, as both sides must be positive.
HBITMAP Stretch(HBITMAP bitmap, int32_t cx, int32_t cy) {
  if (!bitmap || cx <= 0 || cy <= 0 || (cx == bitmap->width && cy == bitmap->height)) return bitmap;
  HBITMAP out = StretchedCopy(bitmap, cx, cy);
  DeleteObject(bitmap);
  return out;
}

}  // namespace

HBITMAP BitmapFromDib(const DibSection& dib) {
  BITMAPINFO info{};
  info.bmiHeader = dib.header;
  info.bmiHeader.biClrUsed = static_cast<uint32_t>(std::min<size_t>(dib.palette.size(), 256));
  std::copy_n(dib.palette.begin(), info.bmiHeader.biClrUsed, info.bmiColors);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
  if (bitmap) std::memcpy(bits, dib.bits.data(), std::min(dib.bits.size(), bitmap->bits.size()));
  return bitmap;
}

HGDIOBJ LoadImageHandle(const void* module, const process::ResourceName& name, uint32_t type,
                        int32_t cx, int32_t cy, uint32_t flags) {
  const ImageHandle image = LoadImageW(module, name, type, cx, cy, flags);
  if (!image) return nullptr;
  // The type of the image that was found decides the kind of handle, not the type asked for.
  if (image->type == IMAGE_ICON) return CreateIconFromDib(image->dib);
  return BitmapFromDib(image->dib);
}

HGDIOBJ CopyImage(HGDIOBJ image, uint32_t type, int32_t cx, int32_t cy, uint32_t flags) {
  BITMAP shape;
  if (type != IMAGE_BITMAP || !GetObjectW(image, sizeof shape, &shape) || cx < 0 || cy < 0)
    return nullptr;
  auto* bitmap = static_cast<HBITMAP>(image);
  // A zero side falls back to the source's: 64 x 48 with cx 32 and cy 0 gives 32 x 48.
  HBITMAP copy = StretchedCopy(bitmap, cx ? cx : shape.bmWidth, cy ? cy : shape.bmHeight);
  // The original goes only once the copy exists, so after a failure the caller still has it.
  if (copy && (flags & LR_COPYDELETEORG)) DeleteObject(bitmap);
  return copy;
}

HGDIOBJ LoadImageFromFile(std::u16string_view file, uint32_t type, int32_t cx, int32_t cy,
                          uint32_t flags) {
  if (!(flags & LR_LOADFROMFILE) || type != IMAGE_BITMAP) return nullptr;
  const auto bytes = files::ReadFileBytes(file);
  if (!bytes) return nullptr;
  // A failed decode arrives as null, which Stretch passes straight through.
  return Stretch(BitmapFromBmpBytes(*bytes), cx, cy);
}

// --- CImage ------------------------------------------------------------------
CImage::~CImage() { Destroy(); }

// An unreadable file leaves the current picture in place, whereas bytes that are read but not
// decoded leave the image empty, because LoadFromBytes destroys first.
bool CImage::Load(std::u16string_view path) {
  const auto bytes = files::ReadFileBytes(path);
  return bytes && LoadFromBytes(*bytes);
}

bool CImage::LoadFromBytes(std::span<const uint8_t> bytes) {
  Destroy();
  HBITMAP bitmap = nullptr;
  bool alpha = false;
  if (bytes.size() >= sizeof kPngSignature &&
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
    const auto image = DecodePng(bytes, true, nullptr);
    if (image) {
      bitmap = BitmapFromImage(*image);
      alpha = image->channels == 4;
    }
  } else if (bytes.size() >= sizeof kJpegSignature &&
             std::memcmp(bytes.data(), kJpegSignature, sizeof kJpegSignature) == 0) {
    if (const auto image = DecodeJpeg(bytes, nullptr)) bitmap = BitmapFromImage(*image);
  } else {
    bitmap = BitmapFromBmpBytes(bytes);
  }
  if (!bitmap) return false;
  bitmap_ = bitmap;
  alpha_ = alpha;
  return true;
}

bool CImage::Create(int32_t width, int32_t height, int32_t bits_per_pixel, uint32_t flags) {
  Destroy();
  bitmap_ = NewDibSection(width, height, static_cast<uint16_t>(bits_per_pixel));
  // The flag needs a created bitmap, 32 bits and the caller's request together; AlphaBlend later
  // reads it to decide whether per-pixel alpha counts.
  alpha_ = bitmap_ && bits_per_pixel == 32 && (flags & createAlphaChannel);
  return bitmap_ != nullptr;
}

void CImage::Attach(HBITMAP bitmap) {
  Destroy();
  // Checked after Destroy, so a null or dead handle still empties the image.
  if (!IsLive(bitmap, GdiKind::Bitmap)) return;
  bitmap_ = bitmap;
  alpha_ = false;
}

// Gives ownership to the caller. Outstanding GetDC uses are all released first, so the bitmap
// leaves unselected and DCs handed out earlier are no longer valid.
HBITMAP CImage::Detach() {
  while (dc_uses_ > 0) ReleaseDC();
  alpha_ = false;
  return std::exchange(bitmap_, nullptr);
}

void CImage::Destroy() {
  if (HBITMAP bitmap = Detach()) DeleteObject(bitmap);
}

int32_t CImage::GetWidth() const { return bitmap_ ? bitmap_->width : 0; }
int32_t CImage::GetHeight() const { return bitmap_ ? bitmap_->height : 0; }
int32_t CImage::GetBPP() const { return bitmap_ ? bitmap_->bitsPerPixel : 0; }
// Adding y times the pitch to GetBits reaches row y in either storage order. A 24-bit row 5 pixels
// wide takes 15 bytes, padded to 16, so bottom-up the pitch is -16 and row 2 lies 32 bytes before
// the top row.
int32_t CImage::GetPitch() const {
  if (!bitmap_) return 0;
  const auto stride = static_cast<int32_t>(bitmap_->stride);
  return bitmap_->topDown ? stride : -stride;
}
void* CImage::GetBits() { return bitmap_ ? bitmap_->Row(0) : nullptr; }
void* CImage::GetPixelAddress(int32_t x, int32_t y) {
  if (!bitmap_ || x < 0 || y < 0 || x >= bitmap_->width || y >= bitmap_->height) return nullptr;
  // Multiplying before dividing keeps depths below 8 right: at 4 bits, x = 5 gives 20 / 8 = 2, the
  // byte that holds the pixel.
  return bitmap_->Row(y) + static_cast<size_t>(x) * bitmap_->bitsPerPixel / 8;
}
COLORREF CImage::GetPixel(int32_t x, int32_t y) const {
  if (!bitmap_ || x < 0 || y < 0 || x >= bitmap_->width || y >= bitmap_->height) return CLR_INVALID;
  return bitmap_->Color(x, y);
}

HDC CImage::GetDC() const {
  if (!bitmap_) return nullptr;
  // Only the first use creates the DC and selects the bitmap; later ones get the same handle, and
  // each needs its own ReleaseDC.
  if (dc_uses_++ == 0) {
    dc_ = CreateCompatibleDC(nullptr);
    dc_previous_ = SelectObject(dc_, bitmap_);
  }
  return dc_;
}

void CImage::ReleaseDC() const {
  // A surplus call does nothing, and with two users the first release only lowers the count to 1.
  if (dc_uses_ == 0 || --dc_uses_ > 0) return;
  // The DC's earlier bitmap goes back in before the DC is deleted, which frees the image's bitmap
  // for deletion.
  SelectObject(dc_, dc_previous_);
  DeleteDC(dc_);
  dc_ = nullptr;
  dc_previous_ = nullptr;
}

bool CImage::BitBlt(HDC target, int32_t x, int32_t y, uint32_t rop) const {
  return StretchBlt(target, x, y, GetWidth(), GetHeight(), 0, 0, GetWidth(), GetHeight(), rop);
}

bool CImage::StretchBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t rop) const {
  return StretchBlt(target, x, y, width, height, 0, 0, GetWidth(), GetHeight(), rop);
}

bool CImage::StretchBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t source_x, int32_t source_y, int32_t source_width,
                        int32_t source_height, uint32_t rop) const {
  HDC source = GetDC();
  if (!source) return false;
  // Zero also means there is nothing to restore, so the target's mode is touched afterwards only
  // if it was changed here.
  const int previous = stretch_mode_ ? SetStretchBltMode(target, stretch_mode_) : 0;
  const bool drawn = gdi::StretchBlt(target, x, y, width, height, source, source_x, source_y,
                                     source_width, source_height, rop);
  if (previous) SetStretchBltMode(target, previous);
  // Balances the GetDC above; a DC the caller already holds survives the blit.
  ReleaseDC();
  return drawn;
}

bool CImage::AlphaBlend(HDC target, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t source_x, int32_t source_y, int32_t source_width,
                        int32_t source_height, uint8_t alpha, uint8_t op) const {
  HDC source = GetDC();
  if (!source) return false;
  // Without the alpha flag only the constant alpha applies, even if the bitmap has 32 bits.
  BLENDFUNCTION blend{op, 0, alpha, static_cast<uint8_t>(alpha_ ? AC_SRC_ALPHA : 0)};
  const bool drawn = gdi::AlphaBlend(target, x, y, width, height, source, source_x, source_y,
                                     source_width, source_height, blend);
  ReleaseDC();
  return drawn;
}

}  // namespace qvk::gdi
