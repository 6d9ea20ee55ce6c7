/*
 * Turns the bytes of a BMP file into an 8-bit level plane of the caller's size. Decode first has
 * ParseLayout check the headers against the file's length and convert the palette to levels; after
 * that PlaceLevels can index the file without further checks. PlaceLevels works in the file's
 * bottom-up row order and FlipRows then turns the finished plane top-down. Read only adds loading
 * the file from a path.
 */
#include "driver/cardfm/masks/bitmap_reader.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <vector>

#include "platform/files/files.h"
#include "platform/system/byte_order.h"

namespace qvk::cardfm {
namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kHeaderBytes = kFileHeaderBytes + 40;

uint8_t Luminance(uint8_t blue, uint8_t green, uint8_t red) {
  // The weights add up to 1024, so the shift divides by their sum and white gives exactly 255.
  return static_cast<uint8_t>((117u * blue + 601u * green + 306u * red) >> 10);
}

// What the headers say, checked against the file's length.
struct Layout {
  int64_t width = 0;
  int64_t height = 0;
  uint16_t bits = 0;
  uint64_t pixels = 0;  // offset of the first stored (bottom) row
  uint64_t stride = 0;
  std::array<uint8_t, 256> paletteLevels{};
};

uint32_t PaletteEntries(uint16_t bits) {
  switch (bits) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

bool RowsFit(uint64_t stride, uint64_t rows, uint64_t available) {
  // Dividing avoids the overflow that stride × rows could reach. The stride is 0 when the header
  // states 0 bits per pixel, and then the rows take no space.
  return stride == 0 || rows <= available / stride;
}

std::optional<Layout> ParseLayout(std::span<const uint8_t> file) {
  const uint64_t length = file.size();
  if (length < kHeaderBytes) return std::nullopt;
  const uint8_t* at = file.data();
  const uint32_t pixel_offset = sys::LoadLE32(at + 10);
  const uint32_t info_size = sys::LoadLE32(at + 14);
  Layout layout;
  // Width and height are signed in the header, so a negative height, which marks a top-down
  // bitmap, is refused below rather than read as a huge number.
  layout.width = static_cast<int32_t>(sys::LoadLE32(at + 18));
  layout.height = static_cast<int32_t>(sys::LoadLE32(at + 22));
  layout.bits = sys::LoadLE16(at + 28);
  if (layout.width <= 0 || layout.height <= 0) return std::nullopt;
  if (kFileHeaderBytes + info_size > length || pixel_offset > length) return std::nullopt;
  const uint32_t entries = PaletteEntries(layout.bits);
  layout.pixels = kHeaderBytes + 4ull * entries;
  if (layout.pixels > length) return std::nullopt;
  // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, hence 3 words
  // or 12 bytes.
  layout.stride = ((static_cast<uint64_t>(layout.width) * layout.bits + 31) >> 5) << 2;
  const auto rows = static_cast<uint64_t>(layout.height);
  // The rows are read right after the palette; the offset the file states
  // must leave room for them too.
  if (!RowsFit(layout.stride, rows, length - layout.pixels) ||
      !RowsFit(layout.stride, rows, length - pixel_offset)) {
    return std::nullopt;
  }
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = at + kHeaderBytes + 4 * i;
    layout.paletteLevels[i] = Luminance(entry[0], entry[1], entry[2]);
  }
  return layout;
}

// Level of stored row `row` (0 = bottom row of the image), column `column`.
uint8_t LevelAt(const Layout& layout, const uint8_t* file, int64_t row, int64_t column) {
  const uint8_t* pixels = file + layout.pixels + static_cast<uint64_t>(row) * layout.stride;
  switch (layout.bits) {
    case 1: {
      // The leftmost pixel sits in the highest bit: column 10 is bit 5 of byte 1.
      const bool set = (pixels[column >> 3] >> (7 - (column & 7))) & 1;
      return set ? layout.paletteLevels[0] : layout.paletteLevels[1];
    }
    case 8:
      return layout.paletteLevels[pixels[column]];
    case 24: {
      const uint8_t* pixel = pixels + 3 * column;
      return static_cast<uint8_t>(255 - Luminance(pixel[0], pixel[1], pixel[2]));
    }
    // Four-bit files end up here too, although their palette has been parsed and their rows
    // checked.
    default:
      return 0;
  }
}

// Called with the arguments both ways round, it gives the crop and the padding of an axis, of
// which at most one is above 0: 10 on 6 crops 2 and pads 0, 6 on 10 the reverse.
int64_t HalfExcess(int64_t a, int64_t b) { return std::max<int64_t>((a - b) / 2, 0); }

// Lays the level plane on the destination in stored row order.
void PlaceLevels(const Layout& layout, const uint8_t* file, uint8_t* plane, int64_t width,
                 int64_t height, bool half_turn) {
  const int64_t w = layout.width;
  const int64_t h = layout.height;
  // A square bitmap or a square destination satisfies one of the two conditions whatever the
  // other's shape, so neither is ever turned a quarter.
  const bool same_layout = (w >= h && width >= height) || (w <= h && width <= height);
  if (same_layout) {
    const int64_t crop_x = HalfExcess(w, width), crop_y = HalfExcess(h, height);
    const int64_t pad_x = HalfExcess(width, w), pad_y = HalfExcess(height, h);
    const int64_t rows = std::min(h, height), columns = std::min(w, width);
    for (int64_t r = 0; r < rows; ++r) {
      // The half turn mirrors rows and columns within the covered rectangle only. Bytes outside it
      // are not written and keep what the caller had there, though FlipRows moves them with their
      // rows.
      const int64_t to_row = pad_y + (half_turn ? rows - 1 - r : r);
      uint8_t* out = plane + to_row * width + pad_x;
      for (int64_t c = 0; c < columns; ++c) {
        out[half_turn ? columns - 1 - c : c] = LevelAt(layout, file, crop_y + r, crop_x + c);
      }
    }
    return;
  }
  // The axes swap: the bitmap's width is fitted to the destination's height and its height to the
  // destination's width.
  const int64_t crop_x = HalfExcess(w, height), crop_y = HalfExcess(h, width);
  const int64_t pad_x = HalfExcess(width, h), pad_y = HalfExcess(height, w);
  const int64_t rows = std::min(w, height), columns = std::min(h, width);
  for (int64_t i = 0; i < rows; ++i) {
    uint8_t* out = plane + (pad_y + i) * width + pad_x;
    for (int64_t j = 0; j < columns; ++j) {
      // Each destination row is one bitmap column read from the top down, since stored row h − 1
      // is the top. The last row gets the rightmost column used, and FlipRows later brings it to
      // the top.
      out[j] = LevelAt(layout, file, h - 1 - crop_y - j, crop_x + i);
    }
  }
}

void FlipRows(uint8_t* plane, int64_t width, int64_t height) {
  // The middle row of an odd height stays in place.
  for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(plane + top * width, plane + (top + 1) * width, plane + bottom * width);
  }
}

// Only a plain file is read: a device or a pipe behind the name could never
// end or never answer.
std::optional<std::vector<uint8_t>> ReadPlainFile(std::u16string_view windows_path) {
  if (!files::FileExists(windows_path)) return std::nullopt;
  try {
    return files::ReadFileBytes(windows_path);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

bool BitmapReader::Read(std::u16string_view path, std::span<uint8_t> plane, uint32_t width,
                        uint32_t height, bool half_turn) {
  const auto file = ReadPlainFile(path);
  return file && Decode(*file, plane, width, height, half_turn);
}

bool BitmapReader::Decode(std::span<const uint8_t> file, std::span<uint8_t> plane, uint32_t width,
                          uint32_t height, bool half_turn) {
  // Dividing avoids overflow in width × height: a 7 × 3 plane needs 21 bytes, and for a span of 20
  // the quotient 2 is below 3, so it is refused.
  if (width != 0 && height > plane.size() / width) return false;
  // All checks on the file come before the first write, which is what leaves the plane untouched
  // on refusal.
  const auto layout = ParseLayout(file);
  if (!layout) return false;
  PlaceLevels(*layout, file.data(), plane.data(), width, height, half_turn);
  FlipRows(plane.data(), width, height);
  return true;
}

}  // namespace qvk::cardfm
