#pragma once
// Device-independent bitmaps of the colour sample preview: a BMP file read
// into a packed DIB block, a 24-bit image turned into 8 bits with a palette of
// its most frequent colours, and part of an 8-bit DIB drawn with its palette.
//
// Results: 0, or one of the error codes below. The BMP file is outside input
// (another process can replace it between reads): every header is checked
// before a byte is stored, so a file the routines cannot hold is refused with
// kDibNotBmp (ReadDibFile) or kDibBadHeader (ReadDibHeader), never read past
// a buffer.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/ui/core/window.h"

namespace qvk::pages {

using gdi::BitmapInfoHeader;
using gdi::RgbQuad;

inline constexpr int32_t kDibBadSize = -1;  // also no memory, or the file cannot be opened
inline constexpr int32_t kDibNotBmp = -2;
inline constexpr int32_t kDibCannotOpen = -4;
inline constexpr int32_t kDibBadRle = -9;
inline constexpr int32_t kDibNoMemory = -14;
inline constexpr int32_t kDibDepthMismatch = -26;
inline constexpr int32_t kDibBadHeader = -27;
inline constexpr int32_t kDibEndOfBitmap = -100;  // DecodeRle8 / DecodeRle4 only

// Flag bit 0: the colour table still holds the placeholder grey ramp.
inline constexpr uint32_t kDibGrayPlaceholder = 0x1;

// The memory block a DIB lives in: header, colour table, rows, a spare row.
// Zero-filled as the system hands it out (calloc), so that the pages of a
// large DIB that no row reaches are never touched.
class DibBlock {
 public:
  explicit DibBlock(size_t size);  // data() null when there is no memory
  uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return bytes_ ? size_ : 0; }

 private:
  struct Free {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t size_ = 0;
};

struct DibDescriptor {
  uint8_t* bits = nullptr;                           // first byte of the rows, bottom row first
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // usable area, inclusive
  int32_t stride = 0;
  RgbQuad* colorTable = nullptr;
  int32_t colorCount = 0;
  uint32_t flags = 0;
  BitmapInfoHeader* header = nullptr;
  std::unique_ptr<DibBlock> block;  // the block this descriptor owns, if any
};

// Frees the owned block and sets every field to zero.
void ClearDibDescriptor(DibDescriptor& dib);
int32_t CreateDib(DibDescriptor& dib, int32_t width, int32_t height, int32_t bits_per_pixel);
void FillGrayPalette(DibDescriptor& dib);
int32_t CopyColorTable(const uint8_t* file_table, RgbQuad* table, int32_t entries,
                       int32_t bytes_per_entry);
// `input_size` bounds the encoded bytes; data that ends before an end-of-line
// code is bad data.
int32_t DecodeRle8(uint8_t* row, const uint8_t* input, size_t input_size, int32_t budget);
int32_t DecodeRle4(uint8_t* row, const uint8_t* input, size_t input_size, int32_t budget);

int32_t ConvertDibTo8Bit(const DibDescriptor& source, DibDescriptor& target);
int32_t BuildColorHistogram(std::vector<uint32_t>& histogram, const DibDescriptor& source,
                            int32_t rows, int32_t columns);
void SortIndicesByCount(uint16_t* indices, int32_t length, const uint32_t* counts);
int32_t ChoosePopularColors(DibDescriptor& target, const uint16_t* sorted, int32_t candidates,
                            int32_t colors);
enum class Axis : uint8_t { Blue, Green, Red };
int32_t BuildPaletteIndex(const RgbQuad* table, int32_t colors, Axis* axis, uint8_t* order,
                          uint8_t* lookup);
int32_t MapPixelsToPalette(const uint8_t* color_map, const DibDescriptor& source, int32_t rows,
                           int32_t columns, DibDescriptor& target);

// The file-side state of one read and the palette of the last drawing: one
// object, used by one thread at a time.
class DibWorkspace {
 public:
  DibWorkspace() = default;
  ~DibWorkspace();
  DibWorkspace(const DibWorkspace&) = delete;
  DibWorkspace& operator=(const DibWorkspace&) = delete;

  // `path` is 8-bit (UTF-8 here), a Windows path. `target` is the 8-bit
  // conversion target a 24-bit file gets.
  int32_t ReadDibFile(const std::string& path, DibDescriptor& dib, DibDescriptor& target);
  int32_t ReadDibHeader(const std::vector<uint8_t>& file, BitmapInfoHeader& header);
  int32_t ReadDibBits(const std::string& path, DibDescriptor& dib);
  int32_t ReadDibRows(DibDescriptor& dib, const std::vector<uint8_t>& file,
                      const BitmapInfoHeader& header);
  int32_t ReadDibColorTable(const std::string& path, RgbQuad* table);
  int32_t DrawDib(gdi::HDC dc, int32_t x_offset, int32_t y_offset, const DibDescriptor& dib);

  // The window whose client area bounds drawing and takes the grey fill.
  void SetPreviewWindow(ui::HWND window) { preview_ = window; }
  ui::HWND PreviewWindow() const { return preview_; }
  void DeletePalette();

 private:
  uint32_t off_bits_ = 0;
  bool core_header_ = false;
  uint32_t color_table_offset_ = 0;
  int32_t color_count_ = 0;
  int32_t rows_to_store_ = 0, columns_to_store_ = 0;
  gdi::HPALETTE palette_ = nullptr;
  ui::HWND preview_ = nullptr;
};

}  // namespace qvk::pages
