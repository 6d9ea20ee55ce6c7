#pragma once
// The PNG reader's own decode of the files a card is mostly made of: 8-bit
// RGB or grey, not interlaced, without transparency or colour chunks that
// would make libpng's simplified reader change the pixels. It gives exactly
// the pixels libpng gives for such a file (24-bit BGR), at a fraction of the
// cost: libpng's row filters here are byte-serial C, these reconstruct a
// whole RGB pixel at a time in vector registers and write BGR directly.
//
// It takes only a file that is sound throughout: every chunk's CRC right,
// one zlib stream in consecutive IDATs that ends exactly with the last row
// and its Adler-32 right, IEND last. Anything else (another chunk, a flaw,
// a size past the reader's ceilings) gives nullopt, and the caller decodes
// the file through libpng, whose result or message stands as before.
#include <optional>
#include <span>

#include "platform/gdi/image_io.h"

namespace qvk::gdi {

std::optional<Image> DecodePlainPng(std::span<const uint8_t> bytes);

}  // namespace qvk::gdi
