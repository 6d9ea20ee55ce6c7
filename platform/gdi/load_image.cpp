/*
 * Turns a module's bitmap and icon resources into DIB sections with bottom-up rows. LoadImageW
 * picks the path by type: a bitmap is one packed DIB, copied and perhaps stretched, while an icon
 * takes two lookups, first the group directory to choose an entry and then the image that entry
 * names. Pixels of any supported depth pass through RawPixel, so stretching and icon conversion
 * share one way of reading rows. When a lookup finds nothing, its last error is left as it is;
 * data that was found but cannot be used goes through Invalid, which sets ERROR_INVALID_DATA.
 * PackedDibBytes and IconImageBytes go the other way and build the stored forms.
 */
#include "platform/gdi/load_image.h"

#include <cstdlib>
#include <cstring>

#include "platform/process/resource_bytes.h"
#include "platform/system/system.h"

namespace qvk::gdi {
namespace {

using process::ResourceName;

// Four bytes are enough to tell the two kinds of icon image apart, since a DIB starts with its
// header's size instead.
constexpr uint8_t kPngSignatureStart[] = {0x89, 'P', 'N', 'G'};
// One directory entry as ChooseIcon reads it: 1 + 1 + 4 + 2 + 4 + 2 bytes.
constexpr size_t kGroupEntrySize = 14;

// 16 bits is left out because Colour takes one whole byte per channel from anything deeper than 8
// bits.
bool SupportedDepth(uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// The pixel value at column x of a stored row: a palette index or packed colour bytes.
uint32_t RawPixel(const uint8_t* row, int32_t x, uint16_t bits) {
  if (bits < 8) {
    // The leftmost pixel sits in a byte's highest bits. At 1 bit, x = 10 is bit 2 of byte 1 and is
    // shifted down by 8 - 1 - 2 = 5; at 4 bits, x = 3 starts at bit 12 and is the low half of byte
    // 1.
    const uint64_t bit = static_cast<uint64_t>(x) * bits;
    const uint8_t byte = row[bit / 8];
    return (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  }
  // Starts at zero because a 24-bit pixel fills only three of the four bytes. The first stored
  // byte, blue, lands in the low byte of the value.
  uint32_t value = 0;
  std::memcpy(&value, row + static_cast<size_t>(x) * (bits / 8), bits / 8);
  return value;
}

void StoreRawPixel(uint8_t* row, int32_t x, uint16_t bits, uint32_t value) {
  if (bits < 8) {
    const uint64_t bit = static_cast<uint64_t>(x) * bits;
    const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
    // The mask covers this pixel's bits alone, so others in the same byte survive: at 4 bits, x =
    // 0 has shift 4 and mask 0xF0, leaving the low half for x = 1.
    const uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
    row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
    return;
  }
  std::memcpy(row + static_cast<size_t>(x) * (bits / 8), &value, bits / 8);
}

RgbQuad Colour(const PackedDibView& view, const uint8_t* row, int32_t x) {
  const uint16_t bits = view.header.biBitCount;
  const uint32_t value = RawPixel(row, x, bits);
  // An index beyond the palette gives a default colour instead of a read past its end.
  if (bits <= 8) return value < view.palette.size() ? view.palette[value] : RgbQuad{};
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16),
          bits == 32 ? static_cast<uint8_t>(value >> 24) : uint8_t{255}};
}

// The stored row that shows line `y` from the top.
const uint8_t* RowFromTop(const PackedDibView& view, int32_t y) {
  // Widened to 64 bits before negation, so even the lowest 32-bit height has an absolute value.
  const int64_t height = std::llabs(view.header.biHeight);
  const int64_t stored = view.header.biHeight > 0 ? height - 1 - y : y;
  return view.pixels.data() + static_cast<uint64_t>(stored) * view.stride;
}

// Nearest-pixel scaling that copies raw values, so palette indices stay valid with the copied
// palette. Both cx and cy must be positive, which the callers ensure. Source and result are both
// bottom-up, so rows map without a flip.
DibSection Stretched(const DibSection& source, int32_t cx, int32_t cy) {
  if (cx == source.width() && cy == source.height()) return source;
  DibSection out;
  out.header = source.header;
  out.header.biWidth = cx;
  out.header.biHeight = cy;
  out.header.biSizeImage = 0;
  out.palette = source.palette;
  // The stride comes from the new header, so the width must be set before this line.
  out.bits.assign(out.stride() * static_cast<uint64_t>(cy), 0);
  const uint16_t bits = source.header.biBitCount;
  for (int32_t y = 0; y < cy; ++y) {
    // Rounds down and stays below the source height because y < cy. Going from 2 rows to 4, rows
    // 0, 1, 2, 3 take source rows 0, 0, 1, 1.
    const int64_t sy = int64_t{y} * source.height() / cy;
    const uint8_t* from = source.bits.data() + static_cast<uint64_t>(sy) * source.stride();
    uint8_t* to = out.bits.data() + static_cast<uint64_t>(y) * out.stride();
    for (int32_t x = 0; x < cx; ++x) {
      StoreRawPixel(to, x, bits,
                    RawPixel(from, static_cast<int32_t>(int64_t{x} * source.width() / cx), bits));
    }
  }
  return out;
}

ImageHandle Invalid() {
  sys::SetLastError(ERROR_INVALID_DATA);
  return nullptr;
}

ImageHandle LoadBitmap(const void* module, const ResourceName& name, int32_t cx, int32_t cy) {
  const auto bytes = process::ResourceBytes(module, name, ResourceName::Id(process::RT_BITMAP));
  if (bytes.empty()) return nullptr;
  const auto view = ReadPackedDib(bytes);
  if (!view || !SupportedDepth(view->header.biBitCount)) return Invalid();
  auto image = std::make_shared<LoadedImage>();
  DibSection& dib = image->dib;
  dib.header = view->header;
  // The result is bottom-up whichever way the resource was stored, so the height is made positive
  // and the rows are placed to match.
  dib.header.biHeight = static_cast<int32_t>(std::llabs(view->header.biHeight));
  dib.palette.assign(view->palette.begin(), view->palette.end());
  dib.bits.resize(view->pixels.size());
  for (int32_t y = 0; y < dib.height(); ++y) {  // stored bottom-up
    std::memcpy(dib.bits.data() + static_cast<uint64_t>(dib.height() - 1 - y) * view->stride,
                RowFromTop(*view, y), view->stride);
  }
  // Both sides must be given; with just one, the bitmap keeps its own size.
  if (cx > 0 && cy > 0) dib = Stretched(dib, cx, cy);
  return image;
}

struct GroupEntry {
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  uint16_t id = 0;
};

// The entry whose size is nearest the asked one; the deepest of equals.
std::optional<GroupEntry> ChooseIcon(std::span<const uint8_t> group, int32_t cx, int32_t cy) {
  process::ByteReader in(group);
  const uint16_t reserved = in.U16();
  const uint16_t kind = in.U16();
  const uint16_t count = in.U16();
  // Checking the room for all entries here means the reads in the loop cannot run short. Kind 1 is
  // an icon directory. A count of 0 passes, but leaves `best` empty, so the caller still sees no
  // entry.
  if (!in.ok() || reserved != 0 || kind != 1 || in.remaining() < size_t{count} * kGroupEntrySize) {
    return std::nullopt;
  }
  std::optional<GroupEntry> best;
  int64_t best_distance = 0;
  for (uint16_t i = 0; i < count; ++i) {
    GroupEntry e;
    e.width = in.U8();
    e.height = in.U8();
    if (e.width == 0) e.width = 256;  // a byte of 0 stands for 256
    if (e.height == 0) e.height = 256;
    in.Skip(4);  // colours, reserved, planes
    e.bits = in.U16();
    in.U32();  // bytes
    e.id = in.U16();
    // The differences in width and height are added. Asked for 32 x 32, a 16 x 16 and a 48 x 48
    // entry are both 32 away, and the one with more bits wins; if those are equal too, the earlier
    // one stays.
    const int64_t distance = std::llabs(int64_t{e.width} - cx) + std::llabs(int64_t{e.height} - cy);
    if (!best || distance < best_distance || (distance == best_distance && e.bits > best->bits)) {
      best = e;
      best_distance = distance;
    }
  }
  return best;
}

ImageHandle LoadIcon(const void* module, const ResourceName& name, int32_t cx, int32_t cy,
                     uint32_t flags) {
  const auto group = process::ResourceBytes(module, name, ResourceName::Id(process::RT_GROUP_ICON));
  if (group.empty()) return nullptr;
  const bool default_size = (flags & LR_DEFAULTSIZE) != 0;
  // A side not given counts as 32 for choosing the entry, even when the result is not stretched
  // afterwards.
  const int32_t want_x = cx > 0 ? cx : kDefaultIconSize;
  const int32_t want_y = cy > 0 ? cy : kDefaultIconSize;
  const auto entry = ChooseIcon(group, want_x, want_y);
  if (!entry) return Invalid();
  const auto bytes = process::ResourceBytes(module, ResourceName::Id(entry->id),
                                            ResourceName::Id(process::RT_ICON));
  if (bytes.empty()) return nullptr;
  auto dib = ReadIconImage(bytes);
  if (!dib) return Invalid();
  auto image = std::make_shared<LoadedImage>();
  image->type = IMAGE_ICON;
  // With 0 x 0 and no LR_DEFAULTSIZE, the chosen image keeps its own size. With the flag, a
  // missing side becomes 32, so 48 x 0 gives 48 x 32.
  const bool sized = (cx > 0 && cy > 0) || default_size;
  image->dib = sized ? Stretched(*dib, want_x, want_y) : std::move(*dib);
  return image;
}

}  // namespace

RgbQuad DibSection::Pixel32(int32_t x, int32_t y) const {
  if (header.biBitCount != 32 || x < 0 || y < 0 || x >= width() || y >= height()) return {};
  RgbQuad q;
  std::memcpy(&q, bits.data() + static_cast<uint64_t>(height() - 1 - y) * stride() + size_t(x) * 4,
              4);
  return q;
}

std::optional<DibSection> ReadIconImage(std::span<const uint8_t> bytes) {
  if (bytes.size() >= sizeof kPngSignatureStart &&
      std::memcmp(bytes.data(), kPngSignatureStart, sizeof kPngSignatureStart) == 0) {
    return std::nullopt;  // a PNG-compressed image: not read here
  }
  if (bytes.size() < sizeof(BitmapInfoHeader)) return std::nullopt;
  // The header is changed below and the input is read-only. The view points into this copy, which
  // must therefore live as long as the view is used.
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  BitmapInfoHeader header;
  std::memcpy(&header, copy.data(), sizeof header);
  // The stored height counts colour and mask rows together, so it must be positive and even: 64
  // for an icon 32 high.
  if (header.biHeight <= 0 || header.biHeight % 2 != 0 || !SupportedDepth(header.biBitCount))
    return std::nullopt;
  header.biHeight /= 2;  // the colour rows; the mask rows follow them
  std::memcpy(copy.data(), &header, sizeof header);
  const auto view = ReadPackedDib(copy);
  if (!view) return std::nullopt;
  const int32_t width = header.biWidth;
  const int32_t height = header.biHeight;
  const uint64_t mask_stride = DibStride(static_cast<uint32_t>(width), 1);
  // The mask has no header of its own; it starts where the colour rows end. For 32 x 32 it takes
  // 32 rows of 4 bytes, 128 in all.
  const uint8_t* mask = view->pixels.data() + view->pixels.size();
  const size_t mask_at = static_cast<size_t>(mask - copy.data());
  const bool has_mask = copy.size() - mask_at >= mask_stride * static_cast<uint64_t>(height);
  // Only a 32-bit image can do without a mask, as its fourth byte may carry the transparency.
  if (!has_mask && header.biBitCount != 32) return std::nullopt;

  DibSection out;
  out.header = header;
  out.header.biBitCount = 32;
  out.header.biClrUsed = 0;
  out.header.biClrImportant = 0;
  out.header.biSizeImage = 0;
  out.bits.resize(out.stride() * static_cast<uint64_t>(height));
  // A 32-bit image whose fourth bytes are all 0 is taken to have no alpha, or it would come out
  // fully transparent. This needs a pass over the whole image before the first pixel is written.
  bool any_alpha = false;
  for (int32_t y = 0; y < height && header.biBitCount == 32; ++y) {
    const uint8_t* row = RowFromTop(*view, y);
    for (int32_t x = 0; x < width; ++x)
      any_alpha = any_alpha || Colour(*view, row, x).rgbReserved != 0;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = RowFromTop(*view, y);
    const uint8_t* mask_row =
        has_mask ? mask + static_cast<uint64_t>(height - 1 - y) * mask_stride : nullptr;
    uint8_t* to = out.bits.data() + static_cast<uint64_t>(height - 1 - y) * out.stride();
    for (int32_t x = 0; x < width; ++x) {
      RgbQuad c = Colour(*view, row, x);
      // If there is real alpha, it is kept and the mask is ignored. Otherwise a set mask bit gives
      // 0 and a clear one 255, and an image without a mask is opaque throughout.
      if (!any_alpha) {
        const bool transparent = mask_row && RawPixel(mask_row, x, 1) != 0;
        c.rgbReserved = transparent ? 0 : 255;
      }
      std::memcpy(to + static_cast<size_t>(x) * 4, &c, 4);
    }
  }
  return out;
}

std::vector<uint8_t> PackedDibBytes(const DibSection& dib) {
  BitmapInfoHeader header = dib.header;
  header.biSizeImage = static_cast<uint32_t>(dib.bits.size());
  // Written from the palette's real length, so that a reader finds the rows right behind the last
  // entry.
  header.biClrUsed = static_cast<uint32_t>(dib.palette.size());
  std::vector<uint8_t> out(sizeof header + dib.palette.size() * sizeof(RgbQuad));
  std::memcpy(out.data(), &header, sizeof header);
  if (!dib.palette.empty()) {
    std::memcpy(out.data() + sizeof header, dib.palette.data(),
                dib.palette.size() * sizeof(RgbQuad));
  }
  out.insert(out.end(), dib.bits.begin(), dib.bits.end());
  return out;
}

std::vector<uint8_t> IconImageBytes(const DibSection& colours, std::span<const uint8_t> mask) {
  DibSection doubled = colours;
  // Only the header is doubled; the bits stay as they are, and the mask added below fills the
  // other half of the rows.
  doubled.header.biHeight = colours.header.biHeight * 2;
  std::vector<uint8_t> out = PackedDibBytes(doubled);
  BitmapInfoHeader header;
  std::memcpy(&header, out.data(), sizeof header);
  const uint64_t mask_bytes =
      DibStride(static_cast<uint32_t>(colours.width()), 1) * colours.height();
  // PackedDibBytes counted the colour rows alone, so the size is written again with the mask: for
  // 16 x 16 at 32 bits, 1024 + 64 = 1088.
  header.biSizeImage = static_cast<uint32_t>(colours.bits.size() + mask_bytes);
  std::memcpy(out.data(), &header, sizeof header);
  if (mask.empty()) {
    out.resize(out.size() + mask_bytes, 0);
  } else {
    // The mask is appended as given, so the caller must pass exactly `mask_bytes` bytes.
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

ImageHandle LoadImageW(const void* module, const process::ResourceName& name, uint32_t type,
                       int32_t cx, int32_t cy, uint32_t flags) {
  // `flags` has no effect on bitmaps; for icons only LR_DEFAULTSIZE is looked at.
  if (type == IMAGE_BITMAP) return LoadBitmap(module, name, cx, cy);
  if (type == IMAGE_ICON) return LoadIcon(module, name, cx, cy, flags);
  sys::SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

}  // namespace qvk::gdi
