#pragma once
// Reads a BMP file into an 8-bit plane of a given size, for the protected
// area and the special layers.
//
// The file is taken as a 14-byte file header, a 40-byte information header,
// the palette (2, 16 or 256 entries for 1, 4 and 8 bits) and the pixel rows
// right after it, bottom-up, each padded to a multiple of 4 bytes. Levels:
// 1 bit: a set bit takes the luminance of palette entry 0, a clear bit that of
// entry 1 (so black pixels of a black-and-white file give 255); 8 bits: the
// luminance of the entry; 24 bits: 255 minus the pixel's luminance; any other
// bit count: 0. Luminance is (117 blue + 601 green + 306 red) >> 10.
//
// The level plane is centred on the destination, cropped or padded evenly on
// each axis; a bitmap whose layout (landscape or portrait) differs from the
// destination's is turned a quarter turn, so that its right edge lies along
// the destination's top edge. Rows come out top-down.
//
// A file is refused (false, the plane left as it was) when it cannot be read,
// when its width or height is not positive, or when any size or offset that
// its headers state, or the pixel rows they imply, do not fit the file;
// nothing is ever read past its end.
#include <cstdint>
#include <span>
#include <string_view>

namespace qvk::cardfm {

class BitmapReader {
 public:
  // Fills `plane` (width x height bytes, row-major; a smaller span is refused)
  // from the BMP file at the Windows path `path`. With `half_turn` a bitmap of
  // the destination's layout is turned by 180 degrees; it has no effect on a
  // quarter-turned one.
  bool Read(std::u16string_view path, std::span<uint8_t> plane, uint32_t width, uint32_t height,
            bool half_turn);

  // The same on the bytes of a file already in memory.
  static bool Decode(std::span<const uint8_t> file, std::span<uint8_t> plane, uint32_t width,
                     uint32_t height, bool half_turn);
};

}  // namespace qvk::cardfm
