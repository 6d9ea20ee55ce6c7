#pragma once
// A device-independent bitmap section saved as a BMP file.
//
// WriteBitmapFile(path, bitmap): the 14-byte file header ("BM", the file's
// size, the offset of the bits), the section's 40-byte information header
// (with its three colour masks for BI_BITFIELDS), its colour table and its
// rows. A section of 8 bits per pixel or fewer keeps its own colour table, of
// biClrUsed entries (all 2^bits when that is 0); a deeper one gets a fixed
// 256-entry palette (8 levels of red and green, 4 of blue, red varying
// fastest) and a colour count of 256 in its header. The file replaces `path`
// whole (files.h ReplaceFileBytes): a reader never meets a part of it.
//
// Results: 1 written, 0 not (no DIB section, rows the section does not hold,
// the file could not be written; `path` then stays as it was).
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gdi/dc.h"

namespace qvk::pages {

inline constexpr uint32_t kBitmapFileHeaderSize = 14;

// The whole file's bytes; empty for a bitmap that is not a readable section.
std::vector<uint8_t> BitmapFileBytes(gdi::HBITMAP bitmap);
int32_t WriteBitmapFile(std::u16string_view path, gdi::HBITMAP bitmap);

}  // namespace qvk::pages
