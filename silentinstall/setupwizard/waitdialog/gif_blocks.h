#pragma once
// The GIF89a block walker of the animated picture control: the blocks of a
// GIF's data after its header (extensions, image descriptors with their data
// sub-blocks, the trailer), counted and cut into one-frame GIFs.
//
// Every byte the walker reads is checked to lie inside the data first: a
// block whose header or sub-blocks run past the end measures as invalid, and
// a header too short for its logical screen descriptor and global colour
// table is refused, so malformed data gives no frame rather than a read past
// it.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/system/global_memory.h"

namespace qvk::setup {

// The kind of the block at the read position.
enum class GifBlockKind : uint32_t {
  kUnknown = 0,
  kApplicationExtension = 1,  // 0x21 0xFF
  kCommentExtension = 2,      // 0x21 0xFE
  kGraphicControlExtension = 3,  // 0x21 0xF9
  kPlainTextExtension = 4,    // 0x21 0x01
  kImageDescriptor = 5,       // 0x2C
  kTrailer = 6,               // 0x3B
};

inline constexpr uint8_t kGifTrailer = 0x3B;
// Signature (6 bytes) and logical screen descriptor (7 bytes).
inline constexpr uint32_t kGifHeaderSize = 13;

// What the header says: the logical screen and the global colour table.
struct GifHeader {
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t colourTableSize = 0;  // bytes
};

// True when the data starts with "GIF" (the version is not looked at).
bool IsGifData(std::span<const uint8_t> data);
// Nullopt when the data is not a GIF or ends inside its header or table.
std::optional<GifHeader> ReadGifHeader(std::span<const uint8_t> data);

// One frame cut out as a GIF of its own: the header and global colour table
// of the data, the frame's blocks, and the trailer, in a fixed global block.
struct CutGifFrame {
  sys::UniqueGlobal block;
  uint32_t length = 0;
  int32_t delay = -1;     // hundredths of a second; -1 without a graphic control extension
  uint32_t disposal = 0;  // 0 to 7
  int32_t left = 0, top = 0, width = 0, height = 0;
};

class GifBlockReader {
 public:
  // The read position starts after the header and its colour table.
  GifBlockReader(std::span<const uint8_t> data, const GifHeader& header);

  GifBlockKind ReadBlockKind() const;
  // The bytes of the data sub-block chain at `at`, terminator included;
  // nullopt when it runs past the data.
  std::optional<uint32_t> MeasureSubBlocks(uint64_t at) const;
  // The bytes of the block at the read position; nullopt when invalid.
  std::optional<uint32_t> MeasureBlock() const;
  // False when the block is invalid or ends past the data.
  bool AdvancePastBlock();
  // Past one graphic block (image or plain text) with the extensions before it.
  bool AdvancePastFrame();
  // The next graphic block as a one-frame GIF; nullopt when there is none.
  std::optional<CutGifFrame> CutFrame();

  // Back to the first block after the header.
  void Rewind() { position_ = first_block_; }
  uint64_t position() const { return position_; }

 private:
  bool SkipExtensions(bool graphic_control_too);
  std::optional<uint8_t> ByteAt(uint64_t at) const;

  std::span<const uint8_t> data_;
  uint32_t colour_table_size_;
  uint64_t first_block_;
  uint64_t position_;
  // A plain text frame keeps the place of the frame before it.
  int32_t last_left_ = 0, last_top_ = 0, last_width_ = 0, last_height_ = 0;
};

}  // namespace qvk::setup
