/*
 * Walks a GIF block by block, measuring a block before stepping over it, and cuts single frames
 * out as GIFs of their own. ReadGifHeader must accept the data first, because the reader takes its
 * start position from the colour table size found there. MeasureBlock decides a length,
 * AdvancePastBlock checks it against the data and moves position_, and AdvancePastFrame and
 * CutFrame are built from these steps. Counting and cutting share position_, so a caller that has
 * counted calls Rewind before it cuts.
 */
#include "silentinstall/setupwizard/waitdialog/gif_blocks.h"

#include <cstring>

#include "platform/system/byte_order.h"

namespace qvk::setup {
namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kCommentLabel = 0xFE;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kPlainTextLabel = 0x01;

constexpr uint64_t kApplicationHeader = 14;  // introducer, label, size 11, 11 bytes
constexpr uint64_t kCommentHeader = 2;
constexpr uint64_t kGraphicControlSize = 8;
constexpr uint64_t kPlainTextHeader = 15;    // introducer, label, size 12, 12 bytes
constexpr uint64_t kImageHeader = 11;        // descriptor (10 bytes), LZW code size
constexpr uint64_t kImagePackedByte = 9;
constexpr uint64_t kScreenPackedByte = 10;
// The same bit serves the screen descriptor and the image descriptor, so ColourTableBytes takes
// the packed byte of either.
constexpr uint8_t kColourTableFlag = 0x80;

// A colour table of 2^((packed AND 7) + 1) entries of 3 bytes, when flagged.
uint32_t ColourTableBytes(uint8_t packed) {
  // Shifting 3 multiplies the entry count by the entry size: 0x80 gives 3 << 1 = 6 bytes, 0x83
  // gives 3 << 4 = 48, and the largest table is 3 << 8 = 768.
  return (packed & kColourTableFlag) ? 3u << ((packed & 7) + 1) : 0u;
}

}  // namespace

bool IsGifData(std::span<const uint8_t> data) {
  return data.size() >= 3 && std::memcmp(data.data(), "GIF", 3) == 0;
}

std::optional<GifHeader> ReadGifHeader(std::span<const uint8_t> data) {
  // The size check comes before the reads at fixed offsets below, the furthest of which is byte
  // 10.
  if (!IsGifData(data) || data.size() < kGifHeaderSize) return std::nullopt;
  GifHeader header;
  header.width = sys::LoadLE16(&data[6]);
  header.height = sys::LoadLE16(&data[8]);
  header.colourTableSize = ColourTableBytes(data[kScreenPackedByte]);
  // A table that ends exactly with the data is accepted: 13 + 6 = 19 passes for 19 bytes and fails
  // for 18.
  if (kGifHeaderSize + uint64_t{header.colourTableSize} > data.size()) return std::nullopt;
  return header;
}

GifBlockReader::GifBlockReader(std::span<const uint8_t> data, const GifHeader& header)
    : data_(data),
      colour_table_size_(header.colourTableSize),
      first_block_(kGifHeaderSize + uint64_t{header.colourTableSize}),
      position_(first_block_) {}

std::optional<uint8_t> GifBlockReader::ByteAt(uint64_t at) const {
  if (at >= data_.size()) return std::nullopt;
  return data_[static_cast<size_t>(at)];
}

GifBlockKind GifBlockReader::ReadBlockKind() const {
  const auto first = ByteAt(position_);
  if (!first) return GifBlockKind::kUnknown;
  if (*first == kImageSeparator) return GifBlockKind::kImageDescriptor;
  if (*first == kGifTrailer) return GifBlockKind::kTrailer;
  if (*first != kExtensionIntroducer) return GifBlockKind::kUnknown;
  // A label past the end reads as 0, which matches no known label, so a lone introducer is an
  // unknown block.
  switch (ByteAt(position_ + 1).value_or(0)) {
    case kApplicationLabel:
      return GifBlockKind::kApplicationExtension;
    case kCommentLabel:
      return GifBlockKind::kCommentExtension;
    case kGraphicControlLabel:
      return GifBlockKind::kGraphicControlExtension;
    case kPlainTextLabel:
      return GifBlockKind::kPlainTextExtension;
    default:
      return GifBlockKind::kUnknown;
  }
}

// Adds up size bytes and payloads until a size of 0, which itself counts as one byte. The chain 3
// a b c 1 d 0 measures 4 + 2 + 1 = 7. The length grows by at least 1 each round, so a chain
// without a terminator ends in ByteAt's nullopt.
std::optional<uint32_t> GifBlockReader::MeasureSubBlocks(uint64_t at) const {
  uint64_t length = 0;
  for (;;) {
    const auto size = ByteAt(at + length);
    if (!size) return std::nullopt;
    length += uint64_t{*size} + 1;
    if (*size == 0) break;
  }
  if (at + length > data_.size()) return std::nullopt;
  return static_cast<uint32_t>(length);
}

std::optional<uint32_t> GifBlockReader::MeasureBlock() const {
  uint64_t header = 0;
  switch (ReadBlockKind()) {
    case GifBlockKind::kUnknown:
      return std::nullopt;
    case GifBlockKind::kGraphicControlExtension:
      // A fixed length, given without looking at the data, so it may reach past the end.
      // AdvancePastBlock catches that case.
      return static_cast<uint32_t>(kGraphicControlSize);
    case GifBlockKind::kTrailer:
      return 1;
    case GifBlockKind::kApplicationExtension:
      header = kApplicationHeader;
      break;
    case GifBlockKind::kCommentExtension:
      header = kCommentHeader;
      break;
    case GifBlockKind::kPlainTextExtension:
      header = kPlainTextHeader;
      break;
    case GifBlockKind::kImageDescriptor: {
      const auto packed = ByteAt(position_ + kImagePackedByte);
      if (!packed) return std::nullopt;
      // The local colour table lies between the descriptor and the LZW code size, but only the sum
      // matters here. With packed byte 0x80 the sub-blocks start 11 + 6 = 17 bytes into the block.
      header = kImageHeader + ColourTableBytes(*packed);
      break;
    }
  }
  // A header that runs past the end is caught here too, since the chain's first size byte is then
  // missing.
  const auto chain = MeasureSubBlocks(position_ + header);
  if (!chain || *chain == 0) return std::nullopt;
  return static_cast<uint32_t>(header + *chain);
}

bool GifBlockReader::AdvancePastBlock() {
  const auto length = MeasureBlock();
  // On failure position_ stays at the block that could not be passed.
  if (!length || position_ + *length > data_.size()) return false;
  position_ += *length;
  return true;
}

// Skips application and comment extensions (and, when asked, graphic control
// extensions) up to the next other block; false on a failed skip.
bool GifBlockReader::SkipExtensions(bool graphic_control_too) {
  for (;;) {
    const GifBlockKind kind = ReadBlockKind();
    const bool skipped = kind == GifBlockKind::kApplicationExtension ||
                         kind == GifBlockKind::kCommentExtension ||
                         (graphic_control_too && kind == GifBlockKind::kGraphicControlExtension);
    // True means that the skipping went well, not that a frame follows: the trailer and unknown
    // blocks also stop here, and the callers check the kind.
    if (!skipped) return true;
    if (!AdvancePastBlock()) return false;
  }
}

bool GifBlockReader::AdvancePastFrame() {
  if (!SkipExtensions(false)) return false;
  GifBlockKind kind = ReadBlockKind();
  if (kind == GifBlockKind::kGraphicControlExtension) {
    // Once one graphic control extension has been passed, further ones before the graphic block
    // are skipped as well.
    if (!AdvancePastBlock() || !SkipExtensions(true)) return false;
    kind = ReadBlockKind();
  }
  if (kind != GifBlockKind::kImageDescriptor && kind != GifBlockKind::kPlainTextExtension)
    return false;
  return AdvancePastBlock();
}

std::optional<CutGifFrame> GifBlockReader::CutFrame() {
  CutGifFrame frame;
  if (!SkipExtensions(false)) return std::nullopt;
  // Taken after the skip, so leading application and comment extensions stay out of the cut frame.
  // Extensions between the control extension and the graphic block lie inside the copied range and
  // are kept.
  const uint64_t start = position_;
  GifBlockKind kind = ReadBlockKind();
  if (kind == GifBlockKind::kGraphicControlExtension) {
    if (!AdvancePastBlock()) return std::nullopt;  // all 8 bytes lie inside the data
    // Offset 3 holds the packed byte and offsets 4 and 5 the delay. Disposal is bits 2 to 4: 0x08
    // gives 2. With several control extensions the first one's values count.
    const uint8_t packed = data_[static_cast<size_t>(start + 3)];
    frame.delay = sys::LoadLE16(&data_[static_cast<size_t>(start + 4)]);
    frame.disposal = (packed >> 2) & 7;
    if (!SkipExtensions(true)) return std::nullopt;
    kind = ReadBlockKind();
  }
  const uint64_t graphic = position_;
  if (kind == GifBlockKind::kImageDescriptor) {
    if (!AdvancePastBlock()) return std::nullopt;  // bytes 1 to 9 lie inside the data
    last_left_ = sys::LoadLE16(&data_[static_cast<size_t>(graphic + 1)]);
    last_top_ = sys::LoadLE16(&data_[static_cast<size_t>(graphic + 3)]);
    last_width_ = sys::LoadLE16(&data_[static_cast<size_t>(graphic + 5)]);
    last_height_ = sys::LoadLE16(&data_[static_cast<size_t>(graphic + 7)]);
  } else if (kind != GifBlockKind::kPlainTextExtension || !AdvancePastBlock()) {
    return std::nullopt;
  }
  frame.left = last_left_, frame.top = last_top_;
  frame.width = last_width_, frame.height = last_height_;

  const uint64_t head = kGifHeaderSize + uint64_t{colour_table_size_};
  const uint64_t body = position_ - start;
  // The extra byte is for the trailer, which is written separately because the copied range ends
  // with the graphic block.
  frame.length = static_cast<uint32_t>(head + body + 1);
  frame.block.reset(sys::GlobalAlloc(sys::GMEM_FIXED, frame.length));
  if (!frame.block) return std::nullopt;
  auto* out = static_cast<uint8_t*>(frame.block.get());
  std::memcpy(out, data_.data(), static_cast<size_t>(head));
  std::memcpy(out + head, data_.data() + start, static_cast<size_t>(body));
  out[head + body] = kGifTrailer;
  return frame;
}

}  // namespace qvk::setup
