/*
 * Turns the bytes of a stream into a reference-counted picture that can be drawn on a device
 * context. OleLoadPicture reads the bytes, Decode chooses the GIF or BMP path by signature, and
 * both paths end in the same top-down pixel buffer, which the picture owns and does not change
 * afterwards. Render converts the HIMETRIC source rectangle to whole pixels, copies that part into
 * a temporary bitmap and alpha-blends it onto the target. A decoder yields either a complete image
 * or nothing, so no half-read picture is ever created.
 */
#include "platform/gdi/picture.h"

#include <gif_lib.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/gdi/picture_testing.h"
#include "platform/system/byte_order.h"

namespace qvk::gdi {
namespace {

// Bounds the pixel buffer at 64 MiB, four bytes a pixel: 4096 x 4096 just passes, 4097 x 4096 does
// not.
constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 24;
// A BMP file puts these bytes before its packed DIB. Decode looks at the first two and the rest
// are skipped.
constexpr size_t kBmpFileHeaderSize = 14;
constexpr uint32_t kOpaque = 0xFF000000u;

// Shared by all loads in the process, hence atomic. It counts successful decodes only.
std::atomic<uint64_t> g_pictures_decoded{0};

// Pre-multiplied blue-green-red-alpha pixels, top-down: alpha 0 is a pixel
// that leaves the target as it was.
struct Pixels {
  int32_t width = 0;
  int32_t height = 0;
  // Row by row, `width` * `height` entries, with pixel (x, y) at y * width + x. The decoders store
  // either alpha 255 or a whole 0, and for these two pre-multiplied and plain colours are the
  // same, so no multiplication is needed.
  std::vector<uint32_t> argb;
};

// The signs are tested before the casts, since a negative number would turn into a huge unsigned
// one. Callers pass values of at most 2^31, so the 64-bit product cannot overflow.
bool SizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= kMaxPicturePixels;
}

// Red 1, green 2, blue 3 give 0xFF010203, which lies in little-endian memory as blue, green, red,
// alpha, the order of a 32-bit DIB.
uint32_t Opaque(uint8_t red, uint8_t green, uint8_t blue) {
  return kOpaque | (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
}

// --- GIF (giflib) -------------------------------------------------------
struct MemoryReader {
  std::span<const uint8_t> bytes;
  // Never passes `bytes.size()`, so the subtraction in ReadFromMemory cannot wrap.
  size_t at = 0;
};

// The read callback of giflib, which finds the reader through the UserData given to DGifOpen. At
// the end of the data it returns fewer bytes than asked, and giflib reports that as an error to
// whichever call needed them.
int ReadFromMemory(GifFileType* gif, GifByteType* into, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const size_t left = reader->bytes.size() - reader->at;
  const size_t taken = std::min(left, static_cast<size_t>(count < 0 ? 0 : count));
  std::memcpy(into, reader->bytes.data() + reader->at, taken);
  reader->at += taken;
  return static_cast<int>(taken);
}

// Lets a unique_ptr close the GIF on every return path of DecodeGif. The error code is dropped
// because nothing could be done about it.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Rows of an interlaced image arrive in four passes.
std::vector<int32_t> RowOrder(int32_t height, bool interlaced) {
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(height));
  if (!interlaced) {
    for (int32_t y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  // For a height of 10 the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9: each row exactly
  // once.
  constexpr int32_t kStart[] = {0, 4, 2, 1};
  constexpr int32_t kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  return order;
}

// Besides skipping, this picks up the transparent index from a graphics control block, and a later
// block replaces the index of an earlier one. `transparent` is left alone by other extensions.
bool SkipExtension(GifFileType* gif, int* transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  // `block[0]` is the length of the data that follows it, so it is checked before the four control
  // bytes are used.
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
    GraphicsControlBlock control;
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
      *transparent = control.TransparentColor;
  }
  // Reads on until giflib returns a null block, the end of the extension. Stopping sooner would
  // make the next record start in the middle of this one.
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

std::optional<Pixels> ReadGifImage(GifFileType* gif, int transparent) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return std::nullopt;
  const GifImageDesc& image = gif->Image;
  // The image's own colour table goes before the one shared by the whole file. With neither, the
  // indices have no meaning and the image is refused.
  const ColorMapObject* colours = image.ColorMap ? image.ColorMap : gif->SColorMap;
  if (!colours || !SizeAllowed(image.Width, image.Height)) return std::nullopt;
  Pixels pixels{image.Width, image.Height, {}};
  pixels.argb.resize(size_t(image.Width) * size_t(image.Height));
  std::vector<GifPixelType> line(static_cast<size_t>(image.Width));
  // giflib hands over lines in the order they are stored, and RowOrder says where each belongs: in
  // an interlaced image of height 10 the second line is row 8.
  for (const int32_t y : RowOrder(image.Height, image.Interlace)) {
    if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR) return std::nullopt;
    uint32_t* row = &pixels.argb[size_t(y) * size_t(image.Width)];
    for (int32_t x = 0; x < image.Width; ++x) {
      // The transparent index is compared before the table lookup, so it works even when it lies
      // outside the table. Any other index past the end becomes opaque black instead of reading
      // beyond the colours.
      const int index = line[size_t(x)];
      if (index == transparent) {
        row[x] = 0;
      } else {
        const GifColorType c = index < colours->ColorCount ? colours->Colors[index] : GifColorType{};
        row[x] = Opaque(c.Red, c.Green, c.Blue);
      }
    }
  }
  return pixels;
}

std::optional<Pixels> DecodeGif(std::span<const uint8_t> bytes) {
  // Declared before `gif`, which keeps a pointer to it, so that it is destroyed after the file is
  // closed.
  MemoryReader reader{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &error));
  if (!gif) return std::nullopt;
  int transparent = NO_TRANSPARENT_COLOR;
  // Extensions precede the image they apply to, so the transparent index is known by the time the
  // image is reached. Returning there leaves later frames unread.
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return std::nullopt;
    if (record == EXTENSION_RECORD_TYPE) {
      if (!SkipExtension(gif.get(), &transparent)) return std::nullopt;
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      return ReadGifImage(gif.get(), transparent);
    } else {
      return std::nullopt;  // the trailer before any image
    }
  }
}

// --- BMP (dib.h) --------------------------------------------------------
uint32_t DibPixel(const PackedDibView& dib, const uint8_t* row, int32_t x) {
  const uint16_t bits = dib.header.biBitCount;
  if (bits == 24 || bits == 32) {
    // Stored as blue, green, red; at 32 bits the fourth byte is ignored, so a BMP never has
    // transparent pixels.
    const uint8_t* p = row + size_t(x) * (bits / 8);
    return Opaque(p[2], p[1], p[0]);
  }
  const size_t index = DibPaletteIndex(row, bits, size_t(x));
  // A pixel may hold an index its colour table does not reach, such as 200 with 16 entries; it
  // turns opaque black, as in a GIF.
  if (index >= dib.palette.size()) return Opaque(0, 0, 0);
  const RgbQuad c = dib.palette[index];
  return Opaque(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

std::optional<Pixels> DecodeBmp(std::span<const uint8_t> bytes) {
  if (bytes.size() < kBmpFileHeaderSize) return std::nullopt;
  const auto dib = ReadPackedDib(bytes.subspan(kBmpFileHeaderSize));
  if (!dib) return std::nullopt;
  const uint16_t bits = dib->header.biBitCount;
  // Keeps out the depths that DibPixel has no reading for.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  const bool bottom_up = dib->header.biHeight > 0;
  // Widened before the sign changes, because -2^31 has no positive counterpart in 32 bits. A
  // height of 0 stays 0 and SizeAllowed refuses it, as it does 2^31, so the narrowing below loses
  // nothing.
  const int64_t height = bottom_up ? int64_t{dib->header.biHeight} : -int64_t{dib->header.biHeight};
  if (!SizeAllowed(dib->header.biWidth, height)) return std::nullopt;
  Pixels pixels{dib->header.biWidth, static_cast<int32_t>(height), {}};
  pixels.argb.resize(size_t(pixels.width) * size_t(pixels.height));
  for (int32_t y = 0; y < pixels.height; ++y) {
    // Pixels are top-down, so a bottom-up file is read from its last stored row: with height 2, y
    // 0 takes stored row 1.
    const int32_t stored = bottom_up ? pixels.height - 1 - y : y;
    const uint8_t* row = dib->pixels.data() + dib->stride * uint64_t(stored);
    for (int32_t x = 0; x < pixels.width; ++x)
      pixels.argb[size_t(y) * size_t(pixels.width) + size_t(x)] = DibPixel(*dib, row, x);
  }
  return pixels;
}

// The signature alone decides, and data that fails in its decoder is not tried with the other.
// Lengths are tested first so that short input is not read past its end.
std::optional<Pixels> Decode(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) == 0) return DecodeGif(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes);
  return std::nullopt;
}

// --- The picture --------------------------------------------------------
// One axis of a source rectangle in pixels: from `first`, `count` pixels,
// backwards when `reversed`.
struct SourceSpan {
  int32_t first = 0;
  int32_t count = 0;
  bool reversed = false;
};

// `from` and `to` are edges between pixels, so `pixels` itself is allowed and equal edges mean
// nothing to draw. (2, 0) of 2 pixels gives first 0, count 2, reversed. SourceBitmap indexes
// without further checks and depends on this range.
std::optional<SourceSpan> PixelSpan(int32_t from, int32_t to, int32_t pixels) {
  if (from < 0 || to < 0 || from > pixels || to > pixels || from == to) return std::nullopt;
  return from < to ? SourceSpan{from, to - from, false} : SourceSpan{to, from - to, true};
}

class Picture final : public IPicture {
 public:
  explicit Picture(Pixels pixels) : pixels_(std::move(pixels)) {}

  HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == com::IID_IUnknown || riid == IID_IPicture) {
      AddRef();
      *ppv = static_cast<IPicture*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  com::ULONG AddRef() override { return count_.Increment(); }
  com::ULONG Release() override {
    const com::ULONG left = count_.Decrement();
    // The count is returned from a local because the object, count included, is gone after this.
    if (left == 0) delete this;
    return left;
  }

  // MulDiv rounds to the nearest: 3 pixels are 79.4, so 79, and 2 pixels are 52.9, so 53. Even one
  // pixel gives 26, so a decoded picture never measures 0.
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (!width) return E_POINTER;
    *width = MulDiv(pixels_.width, kHimetricPerInch, kScreenDpi);
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (!height) return E_POINTER;
    *height = MulDiv(pixels_.height, kHimetricPerInch, kScreenDpi);
    return S_OK;
  }

  HRESULT Render(HDC dc, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t source_x,
                 int32_t source_y, int32_t source_cx, int32_t source_cy,
                 const RECT* /*bounds*/) override;

 private:
  // Private, so that a picture can only be destroyed through Release.
  ~Picture() = default;
  // The source pixels in drawing order, as a 32-bit top-down DIB section.
  HBITMAP SourceBitmap(const SourceSpan& across, const SourceSpan& down) const;

  com::RefCount count_;
  Pixels pixels_;
};

// The caller owns the bitmap and has to delete it; null means it could not be created. Reversal is
// settled here, which leaves the blend with positive source sizes only.
HBITMAP Picture::SourceBitmap(const SourceSpan& across, const SourceSpan& down) const {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BitmapInfoHeader);
  info.bmiHeader.biWidth = across.count;
  // A negative height makes the section top-down. As 32-bit rows need no padding, `out` can run
  // through all rows without a stride.
  info.bmiHeader.biHeight = -down.count;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  for (int32_t row = 0; row < down.count; ++row) {
    const int32_t from_y = down.reversed ? down.first + down.count - 1 - row : down.first + row;
    for (int32_t column = 0; column < across.count; ++column) {
      const int32_t from_x =
          across.reversed ? across.first + across.count - 1 - column : across.first + column;
      *out++ = pixels_.argb[size_t(from_y) * size_t(pixels_.width) + size_t(from_x)];
    }
  }
  return bitmap;
}

HRESULT Picture::Render(HDC dc, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t source_x,
                        int32_t source_y, int32_t source_cx, int32_t source_cy, const RECT*) {
  OLE_XSIZE_HIMETRIC himetric_width = 0;
  OLE_YSIZE_HIMETRIC himetric_height = 0;
  get_Width(&himetric_width);
  get_Height(&himetric_height);
  // Also guards the divisions below, which use the HIMETRIC sizes as divisors.
  if (!dc || cx <= 0 || cy <= 0 || himetric_width <= 0 || himetric_height <= 0)
    return E_INVALIDARG;
  // HIMETRIC y runs upwards from the bottom; pixel rows downwards from the top.
  const auto across = PixelSpan(MulDiv(source_x, pixels_.width, himetric_width),
                                MulDiv(source_x + source_cx, pixels_.width, himetric_width),
                                pixels_.width);
  // For a picture 2 pixels or 53 units high, source_y 53 with height -53 gives edges 0 and 2,
  // upright; source_y 0 with height 53 gives 2 and 0, so the rows are drawn in reverse.
  const auto down =
      PixelSpan(MulDiv(himetric_height - source_y, pixels_.height, himetric_height),
                MulDiv(himetric_height - source_y - source_cy, pixels_.height, himetric_height),
                pixels_.height);
  if (!across || !down) return E_INVALIDARG;
  HBITMAP source = SourceBitmap(*across, *down);
  HDC source_dc = source ? CreateCompatibleDC(dc) : nullptr;
  // Covers both failures, no bitmap or no DC, and deletes the bitmap only if there is one.
  if (!source_dc) {
    if (source) DeleteObject(source);
    return E_INVALIDARG;
  }
  HGDIOBJ replaced = SelectObject(source_dc, source);
  BLENDFUNCTION blend;
  // Takes the alpha of each pixel, so pixels of 0 leave the target unchanged.
  blend.AlphaFormat = AC_SRC_ALPHA;
  const bool drawn =
      AlphaBlend(dc, x, y, cx, cy, source_dc, 0, 0, across->count, down->count, blend);
  // The bitmap is deselected before anything is deleted, as GDI does not delete a bitmap that is
  // still selected into a DC. This runs whether or not the blend worked.
  SelectObject(source_dc, replaced);
  DeleteDC(source_dc);
  DeleteObject(source);
  return drawn ? S_OK : E_INVALIDARG;
}

}  // namespace

HRESULT OleLoadPicture(com::IStream* stream, int32_t size, bool /*run_mode*/, com::REFIID riid,
                       void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!stream || size < 0) return E_INVALIDARG;
  if (riid != IID_IPicture && riid != com::IID_IUnknown) return E_NOINTERFACE;
  uint64_t at = 0, end = 0;
  // Finds the end by seeking there, then returns to where the caller left the stream. At position
  // 30 of 100 bytes, 70 are left: size 0 reads those 70, size 80 is refused before any buffer is
  // allocated.
  if (stream->Seek(0, com::STREAM_SEEK_CUR, &at) != S_OK ||
      stream->Seek(0, com::STREAM_SEEK_END, &end) != S_OK ||
      stream->Seek(static_cast<int64_t>(at), com::STREAM_SEEK_SET, nullptr) != S_OK) {
    return E_INVALIDARG;
  }
  const uint64_t left = end > at ? end - at : 0;
  const uint64_t wanted = size == 0 ? left : static_cast<uint64_t>(size);
  if (wanted > left) return E_INVALIDARG;
  std::vector<uint8_t> bytes(static_cast<size_t>(wanted));
  com::ULONG read = 0;
  // A stream may report S_OK for a short read, so the count is compared as well.
  if (stream->Read(bytes.data(), static_cast<com::ULONG>(bytes.size()), &read) != S_OK ||
      read != bytes.size()) {
    return E_INVALIDARG;
  }
  auto pixels = Decode(bytes);
  if (!pixels) return E_INVALIDARG;
  g_pictures_decoded.fetch_add(1);
  *ppv = static_cast<IPicture*>(new Picture(std::move(*pixels)));
  return S_OK;
}

uint64_t PicturesDecodedForTesting() { return g_pictures_decoded.load(); }

}  // namespace qvk::gdi
