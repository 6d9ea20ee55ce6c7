/*
 * Loads BMP files into bitmaps held in one memory block (header, colour table, pixels), reduces
 * 24-bit pictures to 256 colours and draws the result through a GDI palette. Reading checks the
 * headers first, then copies the rows through a sliding window, and takes the colour table last.
 * Each pass over the headers stores the offsets and the colour count in the workspace, and the row
 * and colour table readers rely on them. The reduction counts colours at 5 bits per channel, picks
 * a palette from the most frequent ones and maps each pixel by table. Pixel rows lie bottom-up in
 * memory, while the descriptors' rectangles count from the top with inclusive edges.
 */
#include "driver/shared/drawing/dib_routines.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/files/files.h"
#include "platform/system/byte_order.h"
#include "platform/text/text.h"
#include "platform/ui/core/paint.h"

namespace qvk::pages {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kCoreHeaderLimit = 13;   // a header size below this is a core header
constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
constexpr int32_t kMaxColors = 256;
// Four bytes longer than the window, so the scratch row placed after it starts beyond anything a
// refill writes.
constexpr size_t kRowBlockSize = 12148;
constexpr size_t kReadWindow = 12144;
// No sample comes near this; a larger picture is refused before any block.
constexpr uint64_t kMaxImageBytes = uint64_t{64} << 20;
constexpr size_t kTargetHeaderBytes = kInfoHeaderSize + 4 * kMaxColors;  // 1064
constexpr uint32_t kBiRle8 = 1, kBiRle4 = 2;
// One counter for each colour of 5 bits per channel: 2^15.
constexpr int32_t kHistogramSize = 32768;
constexpr int32_t kHistogramCeiling = 65534;
constexpr int32_t kMaxListed = 32761;
// Sets the first distance threshold of the palette search: 1514 candidates start at 2, the
// listing's limit of 32761 at 43.
constexpr int32_t kPopularDivisor = 757;

// Bytes per row, rounded up to a multiple of 4: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
// = 8 words, so 32 bytes. The 64-bit width keeps the product from overflowing.
int32_t Stride(int64_t width, int32_t bits) {
  return static_cast<int32_t>((width * bits + 31) / 32 * 4);
}

std::optional<std::vector<uint8_t>> OpenFile(const std::string& path) {
  return files::ReadFileBytes(text::ToUtf16(path));
}

// The 40-byte information header of a file, a core header widened to one.
struct FileHeaders {
  uint32_t offBits = 0;
  uint32_t headerSize = 0;
  BitmapInfoHeader info;
};

// Gives nothing for a file under 54 bytes or without the signature. The 54 bytes are asked for
// even with a core header, so the fixed-offset reads below stay inside the file.
std::optional<FileHeaders> ReadHeaders(const std::vector<uint8_t>& file) {
  if (file.size() < kFileHeaderSize + kInfoHeaderSize) return std::nullopt;
  if (sys::LoadLE16(file.data()) != kBmpSignature) return std::nullopt;
  FileHeaders h;
  h.offBits = sys::LoadLE32(&file[10]);
  const uint8_t* p = &file[kFileHeaderSize];
  h.headerSize = sys::LoadLE32(p);
  if (h.headerSize < kCoreHeaderLimit) {
    // A core header has 16-bit unsigned sizes, so they can't come out negative here.
    h.info.biWidth = sys::LoadLE16(p + 4);
    h.info.biHeight = sys::LoadLE16(p + 6);
    h.info.biPlanes = sys::LoadLE16(p + 8);
    h.info.biBitCount = sys::LoadLE16(p + 10);
    h.info.biCompression = 0;
    h.info.biClrUsed = 0;
  } else {
    // A raw copy, so BitmapInfoHeader has to keep the file's field order and sizes. Of a longer
    // header only the first 40 bytes are taken; headerSize still tells where the colour table
    // starts.
    std::memcpy(&h.info, p, kInfoHeaderSize);
  }
  return h;
}

// What the routines can hold: a positive size whose rows fit the read
// window and whose image stays under the ceiling, at most 256 colours, and
// pixel data that starts inside the file.
bool Holdable(const FileHeaders& h, size_t file_size) {
  const BitmapInfoHeader& i = h.info;
  if (i.biWidth <= 0 || i.biHeight <= 0) return false;
  if (i.biBitCount == 0 || i.biBitCount > 32) return false;
  // Calculated in 64 bits because this check runs before the width is known to be reasonable;
  // Stride narrows its result to 32 bits.
  const int64_t row = (int64_t{i.biWidth} * i.biBitCount + 31) / 32 * 4;
  if (row > static_cast<int64_t>(kReadWindow)) return false;
  if (static_cast<uint64_t>(row) * static_cast<uint64_t>(i.biHeight) > kMaxImageBytes) return false;
  if (i.biClrUsed > static_cast<uint32_t>(kMaxColors)) return false;
  if (h.offBits >= file_size) return false;
  return true;
}

// 1 bit gives 2, 8 bits give 256; from 24 bits up the pixels hold their own colours and the result
// is 0.
int32_t PowerOfTwoColors(int32_t bits) { return bits >= 24 ? 0 : 1 << bits; }

// False, taking nothing, when the block got no memory.
bool TakeBlock(DibDescriptor& dib, std::unique_ptr<DibBlock> block) {
  if (!block->data()) return false;
  dib.block = std::move(block);
  // Only the header pointer is set here. Callers clear the descriptor beforehand and set the table
  // and bits pointers afterwards, as old ones would point into the released block.
  dib.header = reinterpret_cast<BitmapInfoHeader*>(dib.block->data());
  return true;
}

// Squared distance, without a root, as it only serves comparisons. On 5-bit channels it reaches at
// most 3 * 31 * 31 = 2883.
int32_t Dist2(const RgbQuad& a, const RgbQuad& b) {
  const int32_t db = a.rgbBlue - b.rgbBlue, dg = a.rgbGreen - b.rgbGreen, dr = a.rgbRed - b.rgbRed;
  return db * db + dg * dg + dr * dr;
}

// The channels stay in the range 0 to 31; ConvertDibTo8Bit scales the palette up only after all
// matching is done.
RgbQuad ColorOf15(uint32_t c) {
  return RgbQuad{static_cast<uint8_t>(c & 0x1F), static_cast<uint8_t>((c >> 5) & 0x1F),
                 static_cast<uint8_t>((c >> 10) & 0x1F), 0};
}

// Drops the low 3 bits of each channel and packs red, green, blue from the top. Blue 200, green
// 100, red 50 become 25, 12, 6, so 6 * 1024 + 12 * 32 + 25 = 6553.
uint32_t Index15(const uint8_t* bgr) {
  return uint32_t{static_cast<uint8_t>(bgr[2] >> 3)} << 10 |
         uint32_t{static_cast<uint8_t>(bgr[1] >> 3)} << 5 | (bgr[0] >> 3);
}

uint8_t Channel(const RgbQuad& q, Axis axis) {
  return axis == Axis::Blue ? q.rgbBlue : axis == Axis::Green ? q.rgbGreen : q.rgbRed;
}

// The distance thresholds that are stepped over.
bool Skipped(int32_t d) { return d == 7 || d == 15 || d == 23 || d == 28 || d == 31 || d == 47; }

// The Shell sort of the Part: gaps 1, 4, 13, ..., from the first above
// length / 9, each pass moving an entry forward only past smaller keys.
template <typename T, typename Key>
void ShellSortDescending(T* items, int32_t length, Key key) {
  // For 256 items, 256 / 9 is 28, so the gap grows 4, 13, 40 and the passes run with 40, 13, 4 and
  // 1. The integer division by 3 walks the same series back, and the last pass with gap 1
  // completes the order.
  int32_t gap = 1;
  if (length / 9 > 0) {
    gap = 4;
    while (gap <= length / 9) gap = 3 * gap + 1;
  }
  for (; gap > 0; gap /= 3) {
    for (int32_t i = gap; i < length; ++i) {
      const T value = items[i];
      int32_t j = i;
      while (j >= gap && key(items[j - gap]) < key(value)) {
        items[j] = items[j - gap];
        j -= gap;
      }
      items[j] = value;
    }
  }
}

}  // namespace

// --- Descriptors ---------------------------------------------------------
void ClearDibDescriptor(DibDescriptor& dib) { dib = DibDescriptor{}; }

// The zeroed memory matters: rows that a short file does not supply keep colour index 0. A failed
// allocation leaves a null pointer, which TakeBlock turns into an error.
DibBlock::DibBlock(size_t size)
    : bytes_(static_cast<uint8_t*>(std::calloc(size, 1))), size_(size) {}

// Takes 1, 8 or 24 bits. A refused size leaves `dib` as it was, while a failed allocation leaves
// it cleared. For 100 x 50 at 8 bits the block holds 40 header bytes, 1024 of colour table, 5000
// of pixels and one spare row of 100.
int32_t CreateDib(DibDescriptor& dib, int32_t width, int32_t height, int32_t bits_per_pixel) {
  if ((bits_per_pixel != 1 && bits_per_pixel != 8 && bits_per_pixel != 24) || width <= 0 ||
      height <= 0) {
    return kDibBadSize;
  }
  const int32_t colors = PowerOfTwoColors(bits_per_pixel);
  const int32_t stride = Stride(width, bits_per_pixel);
  const uint64_t image = uint64_t(stride) * uint64_t(height);
  if (image > kMaxImageBytes) return kDibBadSize;
  ClearDibDescriptor(dib);
  if (!TakeBlock(dib, std::make_unique<DibBlock>(image + stride + 4 * colors + kInfoHeaderSize)))
    return kDibBadSize;
  BitmapInfoHeader& h = *dib.header;
  h = BitmapInfoHeader{};
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = static_cast<uint16_t>(bits_per_pixel);
  h.biSizeImage = static_cast<uint32_t>(image);
  h.biClrUsed = h.biClrImportant = static_cast<uint32_t>(colors);
  // At 24 bits there are no entries, so this pointer coincides with the pixels. It is not null, so
  // the bit depth or colorCount has to be checked before writing through it.
  dib.colorTable = reinterpret_cast<RgbQuad*>(dib.block->data() + kInfoHeaderSize);
  dib.colorCount = colors;
  // Must come after the header and the table pointer are set, since it takes the depth and the
  // entry count from them.
  FillGrayPalette(dib);
  dib.stride = stride;
  dib.bits = dib.block->data() + kInfoHeaderSize + 4 * colors;
  dib.left = 0, dib.top = 0, dib.right = width - 1, dib.bottom = height - 1;
  return 0;
}

void FillGrayPalette(DibDescriptor& dib) {
  if (!dib.colorTable || !dib.header || dib.header->biBitCount == 24) return;
  int32_t count = static_cast<int32_t>(dib.header->biClrUsed);
  if (count == 0) count = PowerOfTwoColors(dib.header->biBitCount);
  int32_t step = 255;
  if (count > 2) {
    dib.flags |= kDibGrayPlaceholder;
    step = 256 / count;
  }
  for (int32_t i = 0; i < count; ++i) {
    const auto v = static_cast<uint8_t>(i * step);
    dib.colorTable[i] = RgbQuad{v, v, v, 0};
  }
}

// The caller has to make sure that the file holds the entries asked for; only their number is
// limited here, to 0 through 256. A 4-byte entry's last byte is dropped and stored as 0.
int32_t CopyColorTable(const uint8_t* file_table, RgbQuad* table, int32_t entries,
                       int32_t bytes_per_entry) {
  const int32_t n = std::clamp(entries, 0, kMaxColors);
  std::fill_n(table, n, RgbQuad{});
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = file_table + static_cast<size_t>(i) * bytes_per_entry;
    table[i] = RgbQuad{e[0], e[1], e[2], 0};
  }
  return n;
}

// --- Run-length decoding --------------------------------------------------
namespace {

// One decoder for both formats: `nibbles` puts two pixels in each data byte.
int32_t DecodeRle(uint8_t* row, const uint8_t* in, size_t size, int32_t budget, bool nibbles) {
  size_t at = 0;
  int32_t x = 0;
  auto put = [&](uint8_t value) {
    // The row buffer is exactly `budget` bytes long, so a run that goes past it makes the whole
    // row an error instead of being cut.
    if (x >= budget) return false;
    row[x++] = value;
    return true;
  };
  while (at + 2 <= size) {
    const uint8_t count = in[at], value = in[at + 1];
    at += 2;
    if (count > 0) {  // an encoded run
      for (int32_t i = 0; i < count; ++i) {
        // A run of 5 with value 0x12 gives 1, 2, 1, 2, 1: the high half comes first.
        const uint8_t pixel =
            nibbles ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
        if (!put(pixel)) return kDibBadRle;
      }
      continue;
    }
    switch (value) {
      case 0:
        // End of row: the result is the number of bytes consumed, this marker included, so the
        // caller can step to the next row.
        return static_cast<int32_t>(at);
      case 1:
        return kDibEndOfBitmap;
      case 2:
        return kDibBadRle;  // deltas are not taken
      default: {
        // Literal pixels are padded to an even number of bytes. Five pixels take 3 bytes as
        // nibbles and are stepped over as 4; as whole bytes they take 5 and are stepped over as 6.
        const size_t bytes = nibbles ? (value + 1u) / 2 : value;
        const size_t padded = bytes + (bytes & 1);
        if (at + padded > size) return kDibBadRle;
        for (int32_t i = 0; i < value; ++i) {
          const uint8_t b = in[at + (nibbles ? i / 2 : i)];
          const uint8_t pixel = nibbles ? static_cast<uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0F) : b;
          if (!put(pixel)) return kDibBadRle;
        }
        at += padded;
      }
    }
  }
  return kDibBadRle;  // the data ended inside the row
}

}  // namespace

// Decodes a single row; the caller clears the row first, because pixels after an early end marker
// are not written.
int32_t DecodeRle8(uint8_t* row, const uint8_t* input, size_t input_size, int32_t budget) {
  return DecodeRle(row, input, input_size, budget, false);
}
int32_t DecodeRle4(uint8_t* row, const uint8_t* input, size_t input_size, int32_t budget) {
  return DecodeRle(row, input, input_size, budget, true);
}

// --- Reading -------------------------------------------------------------
DibWorkspace::~DibWorkspace() { DeletePalette(); }

void DibWorkspace::DeletePalette() {
  if (palette_) gdi::DeleteObject(palette_);
  // Clearing the handle lets DrawDib and the destructor both call this without deleting a palette
  // twice.
  palette_ = nullptr;
}

// Besides filling `header`, this stores where the pixels and the colour table lie, for ReadDibRows
// and ReadDibColorTable. On an error neither the members nor `header` change.
int32_t DibWorkspace::ReadDibHeader(const std::vector<uint8_t>& file, BitmapInfoHeader& header) {
  const auto h = ReadHeaders(file);
  if (!h || !Holdable(*h, file.size())) return kDibBadHeader;
  off_bits_ = h->offBits;
  header = h->info;
  const int32_t depth = header.biBitCount;
  // Zero in the file means the full number for the depth: 8 bits become 256 entries.
  if (header.biClrUsed == 0) header.biClrUsed = static_cast<uint32_t>(PowerOfTwoColors(depth));
  if (header.biClrImportant == 0) header.biClrImportant = header.biClrUsed;
  if (header.biSizeImage == 0)
    header.biSizeImage = static_cast<uint32_t>(Stride(header.biWidth, depth)) *
                         static_cast<uint32_t>(header.biHeight);
  // The table follows the header directly: byte 54 after a 40-byte header, byte 26 after a 12-byte
  // one.
  color_table_offset_ = h->headerSize + static_cast<uint32_t>(kFileHeaderSize);
  core_header_ = h->headerSize < kCoreHeaderLimit;
  color_count_ = static_cast<int32_t>(header.biClrUsed);
  return 0;
}

// A 24-bit file yields a 24-bit `dib` and an empty 8-bit `target` of equal size, ready for
// ConvertDibTo8Bit. Other depths get an 8-bit `dib` and leave `target` alone; of these,
// ReadDibBits accepts 8 and 4 bits and rejects the rest. Both descriptors stay untouched if the
// file can't be read or its headers are refused.
int32_t DibWorkspace::ReadDibFile(const std::string& path, DibDescriptor& dib,
                                  DibDescriptor& target) {
  const auto file = OpenFile(path);
  if (!file) return kDibBadSize;
  const auto h = ReadHeaders(*file);
  if (!h || !Holdable(*h, file->size())) return kDibNotBmp;
  const int32_t width = h->info.biWidth, height = h->info.biHeight, depth = h->info.biBitCount;
  if (depth != 8 && preview_) {
    gdi::HDC dc = ui::GetDC(preview_);
    gdi::HBRUSH grey = gdi::CreateSolidBrush(gdi::RGB(192, 192, 192));
    const ui::RECT client = ui::GetClientRect(preview_);
    gdi::FillRect(dc, &client, grey);
    gdi::DeleteObject(grey);
    ui::ReleaseDC(preview_, dc);
  }
  ClearDibDescriptor(dib);
  if (depth == 24) {
    ClearDibDescriptor(target);
    const int32_t stride = Stride(width, 8);
    const uint64_t image = uint64_t(stride) * uint64_t(height);
    if (!TakeBlock(target, std::make_unique<DibBlock>(image + stride + kTargetHeaderBytes)))
      return kDibBadSize;
    BitmapInfoHeader& t = *target.header;
    t = BitmapInfoHeader{};
    t.biWidth = width;
    t.biHeight = height;
    t.biBitCount = 8;
    t.biSizeImage = static_cast<uint32_t>(image);
    t.biClrUsed = t.biClrImportant = kMaxColors;
    target.colorTable = reinterpret_cast<RgbQuad*>(target.block->data() + kInfoHeaderSize);
    // Reads biClrUsed and the depth, so it has to follow the header fields above.
    FillGrayPalette(target);
    target.bits = target.block->data() + kTargetHeaderBytes;
    target.stride = stride;
    target.left = 0, target.top = 0, target.right = width - 1, target.bottom = height - 1;
    target.colorCount = kMaxColors;
  }
  const int32_t created = CreateDib(dib, width, height, depth == 24 ? 24 : 8);
  if (created != 0) return created;
  return ReadDibBits(path, dib);
}

// Fills a `dib` whose block already exists. Its rectangle and the file's size together limit what
// is stored, so a larger file is cropped and a smaller one leaves the remainder as it was.
int32_t DibWorkspace::ReadDibBits(const std::string& path, DibDescriptor& dib) {
  const auto file = OpenFile(path);
  if (!file) return kDibCannotOpen;
  BitmapInfoHeader header;
  if (const int32_t error = ReadDibHeader(*file, header); error != 0) return error;
  const auto rows_file = OpenFile(path);  // the rows, from a second opening
  if (!rows_file) return kDibCannotOpen;
  // The second check also reloads the stored offsets, which the header comparison does not cover,
  // so they belong to the bytes that ReadDibRows is given.
  BitmapInfoHeader again;
  // The file may have been replaced between the two openings: its rows are
  // read only when it still has the header just checked.
  if (ReadDibHeader(*rows_file, again) != 0 || std::memcmp(&again, &header, sizeof header) != 0) {
    return kDibBadHeader;
  }
  rows_to_store_ = std::min(dib.bottom - dib.top + 1, header.biHeight);
  columns_to_store_ = std::min(dib.right - dib.left + 1, header.biWidth);
  const int32_t dib_depth = dib.header->biBitCount, file_depth = header.biBitCount;
  // Double the depth covers 4-bit files, whose pixels are widened to one byte each.
  if (dib_depth != file_depth && dib_depth != 2 * file_depth) return kDibDepthMismatch;
  if ((header.biCompression == kBiRle8 && file_depth != 8) ||
      (header.biCompression == kBiRle4 && file_depth != 4)) {
    return kDibBadRle;
  }
  if (const int32_t error = ReadDibRows(dib, *rows_file, header); error != 0) return error;
  // Comes after the rows, so a failure there keeps the previous colours. A count of 0 makes
  // DrawDib draw nothing.
  dib.colorCount = dib.colorTable ? ReadDibColorTable(path, dib.colorTable) : 0;
  dib.flags &= ~kDibGrayPlaceholder;
  return 0;
}

int32_t DibWorkspace::ReadDibRows(DibDescriptor& dib, const std::vector<uint8_t>& file,
                                  const BitmapInfoHeader& header) {
  enum class Mode { Plain8, Rle8, Plain4, Rle4, Plain24 };
  const int32_t depth = header.biBitCount;
  Mode mode;
  if (depth == 8)
    mode = header.biCompression > 0 ? Mode::Rle8 : Mode::Plain8;
  else if (depth == 4)
    mode = header.biCompression == kBiRle4 ? Mode::Rle4 : Mode::Plain4;
  else if (depth == 24)
    mode = Mode::Plain24;
  else
    return kDibDepthMismatch;
  const size_t row_length = static_cast<size_t>(Stride(header.biWidth, depth));
  // A 4-bit row unpacks to two bytes per file byte, and an 8-bit run-length row to one. Plain 8
  // and 24-bit rows are copied straight from the window and need no scratch row.
  const size_t scratch = (mode == Mode::Plain4 || mode == Mode::Rle4) ? 2 * row_length
                         : mode == Mode::Rle8                         ? row_length
                                                                      : 0;
  std::vector<uint8_t> block(kRowBlockSize + scratch, 0);
  uint8_t* window = block.data();
  uint8_t* rows = block.data() + kRowBlockSize;
  const size_t margin = depth <= 8 ? 2 * row_length : row_length;
  size_t file_at = off_bits_, valid = 0, at = 0;
  // Moves the unread tail to the front of the window and tops it up from the file, returning the
  // number of new bytes. With 12144 bytes loaded and `at` at 12000, 144 bytes move down and up to
  // 12000 follow. Pointers into the window are stale afterwards, so `pixels` is set only after
  // this step.
  auto fill = [&] {
    std::memmove(window, window + at, valid - at);
    valid -= at;
    at = 0;
    const size_t n = std::min(kReadWindow - valid, file.size() - std::min(file_at, file.size()));
    std::memcpy(window + valid, file.data() + std::min(file_at, file.size()), n);
    valid += n;
    file_at += n;
    return n;
  };
  if (fill() == 0) return 0;
  auto limit = [&] { return valid > margin ? valid - margin : valid; };
  const int32_t pixel_bytes = depth == 24 ? 3 : 1;
  // File rows run from the bottom up, so cropping skips the first ones and keeps the top of the
  // picture. With 100 rows in the file and 80 to store, rows 0 to 19 are passed over; they are
  // still decoded, since a run-length row's size is known only then.
  const int32_t dropped = header.biHeight - rows_to_store_;
  // The memory row of the rectangle's bottom edge: 0 for a whole bitmap, 40 when bottom is 59 in a
  // height of 100.
  int32_t stored_row = dib.header->biHeight - dib.bottom - 1;
  for (int32_t file_row = 0; file_row < header.biHeight; ++file_row) {
    if (at > limit() && fill() == 0 && at >= valid) break;
    const uint8_t* pixels = window + at;
    int32_t result = 0;
    switch (mode) {
      case Mode::Plain8:
      case Mode::Plain24:
        if (at + row_length > valid) return 0;  // the file ended: the rest stay 0
        at += row_length;
        break;
      case Mode::Plain4:
        if (at + row_length > valid) return 0;
        for (size_t i = 0; i < row_length; ++i) {
          // The high half of each byte is the left pixel.
          rows[2 * i] = static_cast<uint8_t>(window[at + i] >> 4);
          rows[2 * i + 1] = static_cast<uint8_t>(window[at + i] & 0x0F);
        }
        pixels = rows;
        at += row_length;
        break;
      case Mode::Rle8:
      case Mode::Rle4: {
        // Without this, a row that ends early would show the previous row's pixels at its right
        // side.
        std::fill_n(rows, scratch, 0);
        const auto budget = static_cast<int32_t>(mode == Mode::Rle8 ? row_length : 2 * row_length);
        result = mode == Mode::Rle8 ? DecodeRle8(rows, window + at, valid - at, budget)
                                    : DecodeRle4(rows, window + at, valid - at, budget);
        if (result == kDibBadRle) return kDibBadRle;
        if (result > 0) at += static_cast<size_t>(result);
        pixels = rows;
        break;
      }
    }
    if (file_row >= dropped) {
      uint8_t* out = dib.bits + static_cast<size_t>(stored_row) * dib.stride +
                     static_cast<size_t>(dib.left) * pixel_bytes;
      std::memcpy(out, pixels, static_cast<size_t>(columns_to_store_) * pixel_bytes);
      ++stored_row;
    }
    // Checked after the copy, so the pixels decoded before the end marker are kept.
    if (result == kDibEndOfBitmap) break;
  }
  return 0;
}

// Returns the number of entries copied; 0 means an unreadable file, a 24-bit one or no table, and
// leaves `table` unchanged.
int32_t DibWorkspace::ReadDibColorTable(const std::string& path, RgbQuad* table) {
  const auto file = OpenFile(path);
  if (!file) return 0;
  BitmapInfoHeader header;
  if (ReadDibHeader(*file, header) != 0 || header.biBitCount == 24) return 0;
  const int32_t entry = core_header_ ? 3 : 4;
  // Counts only whole entries before the end of the file: with the table at 54 in a file of 100
  // bytes, 46 / 4 gives 11.
  const size_t available =
      color_table_offset_ < file->size() ? (file->size() - color_table_offset_) / entry : 0;
  const auto count =
      static_cast<int32_t>(std::min<size_t>(std::min<size_t>(color_count_, kMaxColors), available));
  if (count == 0) return 0;
  return CopyColorTable(file->data() + color_table_offset_, table, count, entry);
}

// --- Conversion to 8 bits ------------------------------------------------
int32_t BuildColorHistogram(std::vector<uint32_t>& histogram, const DibDescriptor& source,
                            int32_t rows, int32_t columns) {
  histogram.assign(kHistogramSize, 0);
  for (int32_t r = 0; r < rows; ++r) {
    // Row 0 from the top is the last one in memory: 99 in a height of 100.
    const int32_t memory_row = source.header->biHeight - (source.top + r) - 1;
    const uint8_t* p = source.bits + static_cast<size_t>(memory_row) * source.stride +
                       static_cast<size_t>(source.left) * 3;
    for (int32_t c = 0; c < columns; ++c, p += 3) {
      uint32_t& count = histogram[Index15(p)];
      // Counting stops at the ceiling instead of wrapping, so a very common colour stays at the
      // front of the sorted list.
      if (count < kHistogramCeiling) ++count;
    }
  }
  return 0;
}

void SortIndicesByCount(uint16_t* indices, int32_t length, const uint32_t* counts) {
  ShellSortDescending(indices, length, [counts](uint16_t i) { return counts[i]; });
}

// Goes through the candidates from the most frequent down and takes each one farther than `d` from
// all those taken. The threshold then moves until the table just fills: up while candidates are
// left over, down while places stay empty. Candidates are 15-bit colours, and so are the entries
// written.
int32_t ChoosePopularColors(DibDescriptor& target, const uint16_t* sorted, int32_t candidates,
                            int32_t colors) {
  std::vector<RgbQuad> table;
  table.reserve(static_cast<size_t>(colors));
  const RgbQuad first = ColorOf15(candidates > 0 ? sorted[0] : 0);
  table.push_back(first);
  if (candidates > 1) {
    enum class Direction { Open, Up, Down } direction = Direction::Open;
    int32_t d = candidates / kPopularDivisor;
    std::vector<RgbQuad> kept;
    for (;;) {
      table.assign(1, first);
      int32_t taken = 1;
      for (; taken < candidates && static_cast<int32_t>(table.size()) < colors; ++taken) {
        const RgbQuad c = ColorOf15(sorted[taken]);
        const bool near = std::any_of(table.begin(), table.end(),
                                      [&](const RgbQuad& e) { return Dist2(c, e) <= d; });
        if (!near) table.push_back(c);
      }
      const bool full = static_cast<int32_t>(table.size()) == colors;
      if (full && taken < candidates) {
        if (direction == Direction::Open) direction = Direction::Up;
        // On the way down, the first threshold that fills the table is the one wanted.
        if (direction == Direction::Down) break;
        kept = table;
        // A squared distance is a sum of three squares, which 7, 15, 23, 28, 31 and 47 are not.
        // Such a threshold would pick the same table as the one below it, so the pass is saved.
        ++d;
        while (Skipped(d)) ++d;
        continue;
      }
      if (full) break;
      if (direction == Direction::Open) direction = Direction::Down;
      if (direction == Direction::Up) {
        // This threshold was too wide to fill the table, so the last full one is restored.
        if (d > 0) table = kept;
        break;
      }
      --d;
      while (Skipped(d)) --d;
      // At 0 only equal colours are refused; if places remain even then, all candidates are in and
      // the table stays short.
      if (d < 0) break;
    }
  }
  // Unfilled places repeat the first colour, so every index stays defined.
  for (int32_t i = 0; i < colors; ++i)
    target.colorTable[i] = i < static_cast<int32_t>(table.size()) ? table[size_t(i)] : table[0];
  return 0;
}

// Prepares the nearest-colour search: picks the channel with the widest spread, sorts the entries
// by it in descending order, and notes for each value the position in `order` to start from. Equal
// spreads favour blue over red and either over green.
int32_t BuildPaletteIndex(const RgbQuad* table, int32_t colors, Axis* axis, uint8_t* order,
                          uint8_t* lookup) {
  std::array<int32_t, 3> low{255, 255, 255}, high{0, 0, 0};
  for (int32_t i = 0; i < colors; ++i) {
    const std::array<int32_t, 3> v{table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed};
    for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], v[k]), high[k] = std::max(high[k], v[k]);
  }
  const int32_t blue = high[0] - low[0], green = high[1] - low[1], red = high[2] - low[2];
  if (red > blue)
    *axis = green > red ? Axis::Green : Axis::Red;
  else
    *axis = green > blue ? Axis::Green : Axis::Blue;
  for (int32_t i = 0; i < colors; ++i) order[i] = static_cast<uint8_t>(i);
  const Axis chosen = *axis;
  ShellSortDescending(order, colors, [&](uint8_t i) { return Channel(table[i], chosen); });
  for (int32_t v = 0; v < 256; ++v) {
    // With entries at 20 and 10, the value 15 is 5 away from both; position 0 is taken first, then
    // position 1 replaces it because 10 is smaller.
    int32_t best = 0, best_distance = INT32_MAX, best_value = 0;
    for (int32_t p = 0; p < colors; ++p) {
      const int32_t value = Channel(table[order[p]], chosen);
      const int32_t distance = std::abs(value - v);
      // Halfway between two values goes to the smaller one.
      if (distance < best_distance || (distance == best_distance && value < best_value)) {
        best = p, best_distance = distance, best_value = value;
      }
    }
    if (v > Channel(table[order[0]], chosen)) best = 0;
    lookup[v] = static_cast<uint8_t>(best);
  }
  return 0;
}

// Rows are counted from the top of each rectangle, so the two bitmaps may differ in height. The
// map needs an entry for each colour met, so the rows and columns must be those given to the
// histogram.
int32_t MapPixelsToPalette(const uint8_t* color_map, const DibDescriptor& source, int32_t rows,
                           int32_t columns, DibDescriptor& target) {
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t from_row = source.header->biHeight - (source.top + r) - 1;
    const int32_t to_row = target.header->biHeight - (target.top + r) - 1;
    const uint8_t* p = source.bits + static_cast<size_t>(from_row) * source.stride +
                       static_cast<size_t>(source.left) * 3;
    uint8_t* out = target.bits + static_cast<size_t>(to_row) * target.stride + target.left;
    for (int32_t c = 0; c < columns; ++c, p += 3) out[c] = color_map[Index15(p)];
  }
  return 0;
}

int32_t ConvertDibTo8Bit(const DibDescriptor& source, DibDescriptor& target) {
  if (!target.header || target.header->biBitCount != 8) return kDibDepthMismatch;
  if (!target.colorTable) return kDibBadSize;
  if (!source.header || source.header->biBitCount != 24) return kDibDepthMismatch;
  // The edges are inclusive, hence the + 1.
  const int32_t rows = std::min(source.bottom - source.top, target.bottom - target.top) + 1;
  const int32_t columns = std::min(source.right - source.left, target.right - target.left) + 1;
  std::vector<uint32_t> histogram;
  BuildColorHistogram(histogram, source, rows, columns);
  std::vector<uint16_t> listed;
  uint64_t sum = 0;
  for (int32_t c = 0; c < kHistogramSize && static_cast<int32_t>(listed.size()) < kMaxListed; ++c) {
    if (histogram[size_t(c)] == 0) continue;
    listed.push_back(static_cast<uint16_t>(c));
    sum += histogram[size_t(c)];
  }
  const auto entries = static_cast<int32_t>(listed.size());
  SortIndicesByCount(listed.data(), entries, histogram.data());
  // A tenth of the average count: 100000 pixels in 500 colours average 200, so colours seen more
  // than 20 times qualify.
  uint64_t threshold = entries ? (sum / static_cast<uint64_t>(entries)) / 10 : 0;
  auto qualifying = [&] {
    int32_t n = 0;
    while (n < entries && histogram[listed[size_t(n)]] > threshold) ++n;
    return n;
  };
  int32_t candidates = qualifying();
  while (candidates < kMaxColors && threshold != 0) {
    // Halving lets rarer colours in until 256 qualify: 20, 10, 5, 2, 1, 0. At 0 each listed colour
    // does, since its count is at least 1.
    threshold /= 2;
    candidates = qualifying();
  }
  ChoosePopularColors(target, listed.data(), candidates, kMaxColors);
  target.colorCount = kMaxColors;
  Axis axis;
  std::array<uint8_t, 256> order{}, lookup{};
  BuildPaletteIndex(target.colorTable, kMaxColors, &axis, order.data(), lookup.data());
  std::vector<uint8_t> color_map(kHistogramSize, 0);
  // Goes through the whole histogram, not the list, so colours that were not listed or did not
  // qualify also get their nearest entry.
  for (int32_t c = 0; c < kHistogramSize; ++c) {
    if (histogram[size_t(c)] == 0) continue;
    const RgbQuad color = ColorOf15(static_cast<uint32_t>(c));
    const int32_t start = lookup[Channel(color, axis)];
    int32_t best = order[size_t(start)];
    int32_t best_distance = Dist2(color, target.colorTable[best]);
    bool down_open = true, up_open = true;
    // Searches outward from the start position on both sides and stops early on an exact match.
    for (int32_t k = 1; best_distance > 0 && (down_open || up_open); ++k) {
      for (const int32_t p : {start - k, start + k}) {
        bool& open = p < start ? down_open : up_open;
        if (!open) continue;
        if (p < 0 || p >= kMaxColors) {
          open = false;
          continue;
        }
        const RgbQuad& e = target.colorTable[order[size_t(p)]];
        const int32_t axis_difference = Channel(e, axis) - Channel(color, axis);
        // The entries are sorted along this channel, so those farther out differ by at least as
        // much. With a best distance of 9, an entry 4 levels away already has 16 and closes its
        // side.
        if (axis_difference * axis_difference > best_distance) {
          open = false;
          continue;
        }
        const int32_t distance = Dist2(color, e);
        if (distance < best_distance) best = order[size_t(p)], best_distance = distance;
      }
    }
    color_map[size_t(c)] = static_cast<uint8_t>(best);
  }
  // Scaling has to wait until the matching is over, because the histogram colours are in 5-bit
  // units. The brightest level, 31, becomes 248.
  for (int32_t i = 0; i < kMaxColors; ++i) {
    RgbQuad& e = target.colorTable[i];
    e.rgbBlue = static_cast<uint8_t>(e.rgbBlue * 8);
    e.rgbGreen = static_cast<uint8_t>(e.rgbGreen * 8);
    e.rgbRed = static_cast<uint8_t>(e.rgbRed * 8);
  }
  MapPixelsToPalette(color_map.data(), source, rows, columns, target);
  target.flags &= ~kDibGrayPlaceholder;
  return 0;
}

// --- Drawing -------------------------------------------------------------
int32_t DibWorkspace::DrawDib(gdi::HDC dc, int32_t x_offset, int32_t y_offset,
                              const DibDescriptor& dib) {
  // The last drawing's palette goes first, even if nothing is drawn this time; the new one is kept
  // until the next call or the destructor.
  DeletePalette();
  if (!dib.header || dib.colorCount <= 0 || !dib.colorTable) return 0;
  gdi::LOGPALETTE log;
  log.palNumEntries = static_cast<uint16_t>(std::min(dib.colorCount, kMaxColors));
  for (int32_t i = 0; i < log.palNumEntries; ++i) {
    const RgbQuad& q = dib.colorTable[i];
    // The channel order changes here: the colour table starts with blue, a palette entry with red.
    log.palPalEntry[i] = gdi::PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, gdi::PC_NOCOLLAPSE};
  }
  palette_ = gdi::CreatePalette(&log);
  if (!palette_) return kDibBadSize;
  gdi::HPALETTE previous = gdi::SelectPalette(dc, palette_, false);
  gdi::RealizePalette(dc);
  const ui::RECT client = preview_ ? ui::GetClientRect(preview_) : ui::RECT{};
  const BitmapInfoHeader& h = *dib.header;
  const int32_t lines = std::min(client.height(), h.biHeight - y_offset);
  const int32_t columns = std::min(client.width(), h.biWidth - x_offset);
  if (lines > 0 && columns > 0 && x_offset >= 0 && y_offset >= 0) {
    gdi::BITMAPINFO info{};
    info.bmiHeader = h;
    // The header describes just the visible band of rows. Its width stays whole, so GDI still
    // steps by full rows from a pointer moved in by the x offset.
    info.bmiHeader.biHeight = lines;
    info.bmiHeader.biSizeImage = static_cast<uint32_t>(lines * dib.stride);
    std::copy_n(dib.colorTable, log.palNumEntries, info.bmiColors);
    // Starts at the band's lowest row: height 100, offset 10 and 30 lines give memory row 60, and
    // the band ends at row 89.
    const uint8_t* pixels = dib.bits +
                            static_cast<size_t>(h.biHeight - y_offset - lines) * dib.stride +
                            static_cast<size_t>(x_offset) * h.biBitCount / 8;
    // At 1 bit the pointer can only reach a whole byte: offset 13 is byte 1 plus 5 pixels.
    const int32_t source_x = h.biBitCount == 1 ? x_offset % 8 : 0;
    gdi::SetDIBitsToDevice(dc, 0, 0, static_cast<uint32_t>(columns), static_cast<uint32_t>(lines),
                           source_x, 0, 0, static_cast<uint32_t>(lines), pixels, &info,
                           gdi::DIB_RGB_COLORS);
  }
  // Takes palette_ out of the device context, so that it can be deleted later.
  gdi::SelectPalette(dc, previous, false);
  return 0;
}

}  // namespace qvk::pages
