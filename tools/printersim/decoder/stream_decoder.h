#pragma once
// The printer's side of a print stream: splits the stream into its command
// frames, panel blocks and encoding blocks, checks every sum and length, and
// decompresses LZO panels back into planes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvk::printersim {

enum class ItemKind { Command, Panel, Encoding };

struct PanelBlock {
  std::string name;     // "Yellow", "Magenta", ... ("" for a zero name)
  uint16_t width = 0;   // band width in pixels
  uint16_t height = 0;  // band height in rows
  uint8_t ribbon = 0;
  uint8_t mode = 0;
  uint16_t top = 0;
  bool compressed = false;
  uint8_t profileMark = 0;
  uint8_t flags = 0;  // bit 0 always set, bit 1 the end flag
  uint16_t rowMark = 0;
  uint32_t dataLength = 0;     // bytes carried (compressed or raw)
  std::vector<uint8_t> plane;  // width * height levels, row-major
};

struct EncodingBlock {
  uint8_t coercivity = 0;
  uint8_t value = 0;
  std::string tracks[3];
};

struct StreamItem {
  ItemKind kind = ItemKind::Command;
  size_t offset = 0;
  uint8_t code[4] = {};
  uint8_t sequence = 0;
  uint8_t frameFlag = 0;
  std::vector<uint8_t> payload;  // commands: the payload
  PanelBlock panel;              // kind Panel
  EncodingBlock encoding;        // kind Encoding
  int card = 0;                  // 1-based card the item belongs to
  bool back = false;             // on the card's back side (after the back's WriteEscR (0, 0))
};

struct DecodeResult {
  std::vector<StreamItem> items;
  std::string error;  // empty when the whole stream decoded
  size_t errorOffset = 0;
  bool ok() const { return error.empty(); }
};

DecodeResult DecodeStream(std::span<const uint8_t> stream);

// Whether a command closes a card: the card-type mark that follows a card's
// end command (WriteEscThmd with 1 in its sixth byte). A print job ends so.
bool ClosesCard(const uint8_t code[4], std::span<const uint8_t> payload);

// Follows a print stream's frames and encoding blocks as its bytes arrive,
// keeping no more than one small head: whether the bytes so far end with
// the job's closing frame. Sums and panels are not checked (DecodeStream
// does that).
class StreamEndTracker {
 public:
  void Add(std::span<const uint8_t> bytes);
  // "" when the stream so far is a whole job; else why it is not ("the
  // stream ends inside a frame", "the stream ends without the job's closing
  // frame", "not a print stream at offset N").
  std::string Incomplete() const;
  uint64_t size() const { return offset_; }

 private:
  void TakeHead();
  std::vector<uint8_t> head_;  // the item under way while its head is short
  uint64_t item_start_ = 0;
  uint64_t body_left_ = 0;  // bytes of the item's body still to come
  uint64_t offset_ = 0;     // bytes seen
  bool closed_ = false;     // the last whole item closes a card
  bool broken_ = false;
  uint64_t broken_at_ = 0;
};
// StreamEndTracker over a whole stream.
std::string IncompleteReason(std::span<const uint8_t> stream);

// The name of a print-stream command ("WriteEscP", ...) from its code, or "".
std::string CommandName(const uint8_t code[4]);
// One line describing an item, as the summary prints it.
std::string Describe(const StreamItem& item);

}  // namespace qvk::printersim
