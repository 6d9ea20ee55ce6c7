/*
 * Turns a DIB section into the bytes of a BMP file and writes them to a path. The parts follow one
 * another as file header, info header, optional colour masks, colour table and pixel bits. An
 * empty vector means failure, and WriteBitmapFile then returns 0 before it touches the path.
 */
#include "driver/shared/drawing/bitmap_file.h"

#include <cstdlib>
#include <cstring>

#include "platform/files/files.h"
#include "platform/system/byte_order.h"

namespace qvk::pages {
namespace {

constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t kMaskBytes = 12;
constexpr uint32_t kFixedPaletteEntries = 256;
constexpr uint16_t kBitmapFileSignature = 0x4D42;  // "BM"

// 8 levels of red and green (0, 32, ..., 224), 4 of blue (0, 64, 128, 192).
std::vector<gdi::RgbQuad> FixedPalette() {
  std::vector<gdi::RgbQuad> palette(kFixedPaletteEntries);
  for (uint32_t i = 0; i < kFixedPaletteEntries; ++i) {
    // The index packs red in bits 0-2, green in bits 3-5 and blue in bits 6-7: entry 74 is red 64,
    // green 32, blue 64.
    palette[i].rgbRed = static_cast<uint8_t>((i & 7) * 32);
    palette[i].rgbGreen = static_cast<uint8_t>(((i >> 3) & 7) * 32);
    palette[i].rgbBlue = static_cast<uint8_t>(((i >> 6) & 3) * 64);
  }
  return palette;
}

std::vector<gdi::RgbQuad> SectionColorTable(gdi::HBITMAP bitmap, uint16_t bits) {
  std::vector<gdi::RgbQuad> table(size_t{1} << bits);
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  // The colour table is read through a device context, so the bitmap is selected for the call and
  // the old object is put back before the context is deleted.
  gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap);
  gdi::GetDIBColorTable(dc, 0, static_cast<uint32_t>(table.size()), table.data());
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  return table;
}

}  // namespace

std::vector<uint8_t> BitmapFileBytes(gdi::HBITMAP bitmap) {
  gdi::DIBSECTION section;
  // A bitmap that is not a DIB section yields a smaller structure, so the size comparison rejects
  // it.
  if (gdi::GetObjectW(bitmap, sizeof section, &section) != sizeof section || !section.dsBm.bmBits)
    return {};
  gdi::BitmapInfoHeader header = section.dsBmih;
  const uint16_t bits = header.biBitCount;
  std::vector<gdi::RgbQuad> table;
  if (bits <= 8) {
    table = SectionColorTable(bitmap, bits);
  } else {
    table = FixedPalette();
    // Changes only the local copy of the header, so that it announces the 256 entries written for
    // depths above 8 bits.
    header.biClrUsed = kFixedPaletteEntries;
  }
  const uint32_t entries = header.biClrUsed != 0 ? header.biClrUsed : (bits <= 8 ? 1u << bits : 0u);
  if (entries > table.size()) return {};  // a count beyond the section's table
  const bool masks = header.biCompression == BI_BITFIELDS;
  const uint32_t table_bytes = 4 * entries + (masks ? kMaskBytes : 0);
  // A top-down bitmap has a negative height.
  const uint64_t rows = static_cast<uint64_t>(std::abs(header.biHeight));
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits and take 32 bytes. Run-length
  // data has no fixed row size, so the header's own count is used.
  const uint64_t image_bytes =
      header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4
          ? header.biSizeImage
          : (static_cast<uint64_t>(header.biWidth) * bits * header.biPlanes + 31) / 32 * 4 * rows;
  // Never more than the section holds.
  if (image_bytes > static_cast<uint64_t>(section.dsBm.bmWidthBytes) * rows) return {};
  const uint64_t size = kBitmapFileHeaderSize + sizeof header + table_bytes + image_bytes;
  // The file header stores the size in 32 bits.
  if (size > UINT32_MAX) return {};

  // The vector starts zeroed, which leaves the reserved bytes 6..9 at 0.
  std::vector<uint8_t> file(static_cast<size_t>(size));
  uint8_t* at = file.data();
  sys::StoreLE16(at, kBitmapFileSignature);
  sys::StoreLE32(at + 2, static_cast<uint32_t>(size));
  sys::StoreLE32(at + 10, kBitmapFileHeaderSize + sizeof header + table_bytes);
  at += kBitmapFileHeaderSize;
  std::memcpy(at, &header, sizeof header);
  at += sizeof header;
  if (masks) {
    std::memcpy(at, section.dsBitfields, kMaskBytes);
    at += kMaskBytes;
  }
  std::memcpy(at, table.data(), 4 * size_t{entries});
  at += 4 * size_t{entries};
  std::memcpy(at, section.dsBm.bmBits, static_cast<size_t>(image_bytes));
  return file;
}

int32_t WriteBitmapFile(std::u16string_view path, gdi::HBITMAP bitmap) {
  const std::vector<uint8_t> bytes = BitmapFileBytes(bitmap);
  if (bytes.empty()) return 0;
  return files::ReplaceFileBytes(path, bytes) ? 1 : 0;
}

}  // namespace qvk::pages
