/*
 * Reads a print stream front to back and turns it into a list of items. Each step looks at the
 * bytes at the current offset, takes either a bare encoding block or a summed frame, and moves on
 * by its size; panel frames are also unpacked into planes, counted against one total for the
 * stream. The first failure records a message and an offset and ends the decoding, with the items
 * before it still in the result. StreamEndTracker is a separate, lighter reader: it takes the
 * bytes in pieces and follows only magics and lengths, to tell whether they end with a closing
 * mark.
 */
#include "tools/printersim/decoder/stream_decoder.h"

#include <lzo/lzo1x.h>

#include <cstdio>
#include <cstring>

#include "common/printerport/packets/command_packet.h"
#include "platform/system/byte_order.h"

namespace qvk::printersim {
namespace {

using printerport::ByteSum16;
using sys::LoadLE16;
using sys::LoadLE32;

// The plane data starts at byte 24 of a panel's payload. The last field read ends at byte 22, so
// one size check covers the reads of the whole header.
constexpr size_t kPanelHeader = 24;
// The three track lengths at bytes 12, 16 and 20 end exactly here, where the track text begins.
constexpr size_t kEncodingHeader = 24;
constexpr uint8_t kEncodingMagic[3] = {0x1C, 0xAB, 0x02};
// LZO1X gives at most 255 bytes for one byte of its input (a match's length
// extension). A band beyond what its data can hold is a hostile header, as
// are panels decoding to more than the ceiling, which no job of cards comes
// near: both are refused before anything is allocated for them.
constexpr uint64_t kLzoMaxRatio = 256;
// The ceiling is 1,073,741,824 plane bytes for all panels of a stream together, not for each one.
constexpr uint64_t kMaxDecodedBytes = uint64_t{1} << 30;

std::string Hex(size_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%zx", value);
  return buf;
}

// The result is false in every case, so a caller can record the error and return in one statement.
// Callers pass the start of the item, not the byte that failed: "bad header sum at offset 28
// (0x1c)".
bool Fail(DecodeResult& result, size_t offset, const std::string& what) {
  result.error = what + " at offset " + std::to_string(offset) + " (" + Hex(offset) + ")";
  result.errorOffset = offset;
  return false;
}

// `decoded` counts the plane bytes of the stream so far.
bool DecodePanel(DecodeResult& result, size_t offset, std::span<const uint8_t> payload,
                 PanelBlock& panel, uint64_t& decoded) {
  if (payload.size() < kPanelHeader)
    return Fail(result, offset, "panel block shorter than its header");
  const uint8_t* h = payload.data();
  // strnlen stops at the first zero or after 8 bytes, so a name that fills its field needs no
  // terminator.
  panel.name.assign(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 8));
  if (h[8] != 0xFF) return Fail(result, offset, "panel block without its 0xFF marker");
  panel.width = LoadLE16(h + 9);
  panel.height = LoadLE16(h + 11);
  panel.ribbon = h[13];
  panel.mode = h[14];
  panel.top = LoadLE16(h + 15);
  // Values above 1 also give false here; they are refused below, before the data could be taken
  // for raw.
  panel.compressed = h[17] == 1;
  panel.profileMark = h[19];
  panel.flags = h[20];
  panel.rowMark = LoadLE16(h + 21);
  const auto data = payload.subspan(kPanelHeader);
  panel.dataLength = static_cast<uint32_t>(data.size());
  // Widening one factor first keeps the product out of int: 65535 x 65535 is 4,294,836,225.
  const size_t expected = size_t{panel.width} * panel.height;
  if (h[17] > 1) return Fail(result, offset, "panel block with an unknown compression flag");
  // With 10 bytes of data a band of 2560 bytes may pass and one of 2561 is refused. Without data
  // only an empty band passes.
  if (panel.compressed && expected > uint64_t{data.size()} * kLzoMaxRatio) {
    return Fail(result, offset, "panel band too large for its compressed data");
  }
  // Tested before adding, so the total never goes past the ceiling, and the 64-bit sum cannot
  // wrap.
  if (decoded + expected > kMaxDecodedBytes) {
    return Fail(result, offset,
                "panels decode to more than " + std::to_string(kMaxDecodedBytes) + " bytes");
  }
  decoded += expected;
  if (!panel.compressed) {
    if (data.size() != expected) {
      return Fail(result, offset,
                  "raw panel of " + std::to_string(data.size()) + " bytes for a band of " +
                      std::to_string(expected));
    }
    panel.plane.assign(data.begin(), data.end());
    return true;
  }
  panel.plane.assign(expected, 0);
  // Goes in as the room in the plane and comes back as the bytes written.
  lzo_uint out_length = expected;
  const int rc =
      lzo1x_decompress_safe(data.data(), data.size(), panel.plane.data(), &out_length, nullptr);
  // Data that unpacks cleanly but falls short is refused too, so a decoded plane holds exactly
  // width * height bytes.
  if (rc != LZO_E_OK || out_length != expected) {
    return Fail(result, offset, "bad LZO data in panel \"" + panel.name + "\"");
  }
  return true;
}

// Returns the size of the encoding block at `offset`, or 0 after recording an error.
size_t DecodeEncoding(DecodeResult& result, std::span<const uint8_t> stream, size_t offset,
                      EncodingBlock& block) {
  // The caller keeps offset within the stream, so the subtraction cannot wrap.
  if (stream.size() - offset < kEncodingHeader) {
    return Fail(result, offset, "truncated encoding block"), 0;
  }
  const uint8_t* h = stream.data() + offset;
  block.coercivity = h[3];
  block.value = h[8];
  const uint64_t lengths[3] = {LoadLE32(h + 12), LoadLE32(h + 16), LoadLE32(h + 20)};
  const uint64_t n = lengths[0] + lengths[1] + lengths[2];
  // The length field counts the 16 header bytes after itself plus the text: tracks of 2, 1 and 0
  // bytes need 19. The sum is 64 bits wide, so large lengths cannot wrap round to a match.
  if (LoadLE32(h + 4) != n + 16) return Fail(result, offset, "encoding block length mismatch"), 0;
  if (stream.size() - offset - kEncodingHeader < n) {
    return Fail(result, offset, "truncated encoding block"), 0;
  }
  const char* text = reinterpret_cast<const char*>(h + kEncodingHeader);
  // The tracks lie back to back with no separator, so only the lengths split them: 2, 1, 0 cuts
  // "ABC" into "AB", "C" and "".
  for (int t = 0; t < 3; ++t) {
    block.tracks[t].assign(text, lengths[t]);
    text += lengths[t];
  }
  // Even a block with three empty tracks gives 24, which leaves 0 free to mean failure.
  return kEncodingHeader + n;
}

bool IsCode(const uint8_t code[4], uint8_t second) {
  return code[0] == 0x1B && code[1] == second && code[2] == 0 && code[3] == 0;
}

}  // namespace

// An empty stream gives no items and no error. An item is added only once it has decoded whole, so
// a failing one is not in the list.
DecodeResult DecodeStream(std::span<const uint8_t> stream) {
  DecodeResult result;
  lzo_init();
  uint64_t decoded = 0;
  int card = 1;
  bool card_started = false;
  bool back = false;
  size_t offset = 0;
  while (offset < stream.size()) {
    StreamItem item;
    item.offset = offset;
    const size_t left = stream.size() - offset;
    const uint8_t* p = stream.data() + offset;
    // Encoding blocks have no frame around them, so their magic is looked for before a frame is
    // expected.
    if (left >= 3 && std::memcmp(p, kEncodingMagic, 3) == 0) {
      item.kind = ItemKind::Encoding;
      const size_t size = DecodeEncoding(result, stream, offset, item.encoding);
      if (!size) return result;
      offset += size;
      // The block names no card itself; it belongs to the card and side under way.
      item.card = card;
      item.back = back;
      result.items.push_back(std::move(item));
      continue;
    }
    // One to three stray bytes at the end are reported as bad magic, not as a truncated header.
    if (left < 4 || std::memcmp(p, printerport::kPacketMagic.data(), 4) != 0) {
      Fail(result, offset, "bad magic (no command frame or encoding block)");
      return result;
    }
    if (left < printerport::kPacketHeaderSize) {
      Fail(result, offset, "truncated frame header");
      return result;
    }
    // The sum covers the first 16 bytes, the length among them, so a damaged length is caught
    // before it is used.
    if (ByteSum16({p, 16}, 0) != LoadLE16(p + 16)) {
      Fail(result, offset, "bad header sum");
      return result;
    }
    const uint32_t length = LoadLE32(p + 12);
    if (left - printerport::kPacketHeaderSize < length) {
      Fail(result, offset, "truncated frame payload");
      return result;
    }
    const std::span<const uint8_t> payload(p + 20, length);
    if (ByteSum16(payload, 0) != LoadLE16(p + 18)) {
      Fail(result, offset, "bad payload sum");
      return result;
    }
    std::memcpy(item.code, p + 4, 4);
    // Every card starts at its card start. Uncollated copies repeat a card's
    // frames up to its end command and send the closing marks of all copies
    // after the last, so a closing mark does not tell where the next card begins.
    if (IsCode(item.code, 0x02)) {
      // The first card start keeps number 1 and later ones add 1. Items ahead of any card start
      // count as card 1 too.
      if (card_started) ++card;
      card_started = true;
      back = false;
    }
    item.card = card;
    item.sequence = p[8];
    item.frameFlag = p[10];
    if (IsCode(item.code, 0x05)) {
      item.kind = ItemKind::Panel;
      if (!DecodePanel(result, offset, payload, item.panel, decoded)) return result;
    } else {
      item.payload.assign(payload.begin(), payload.end());
    }
    // A two-sided card's back starts with WriteEscR (0, 0); the twice-transfer
    // WriteEscR (1, 1) inside a side carries 1.
    if (IsCode(item.code, 0x07) && !item.payload.empty() && item.payload[0] == 0) back = true;
    // Set after the test above, so the WriteEscR that turns the card over already counts as the
    // back.
    item.back = back;
    offset += printerport::kPacketHeaderSize + length;
    result.items.push_back(std::move(item));
  }
  return result;
}

// The same mark with 0 in its sixth byte does not close a card, nor does a payload of five bytes
// or fewer.
bool ClosesCard(const uint8_t code[4], std::span<const uint8_t> payload) {
  return IsCode(code, 0x0A) && payload.size() > 5 && payload[5] == 1;
}

// The longest head an item needs before its body can be skipped: an
// encoding block's 24 bytes, or a frame's 20 and, for a card-type mark, the
// first bytes of its payload.
constexpr size_t kTrackedHead = 32;

// Works in two states: skipping a body, which is not stored, or gathering a head byte by byte.
// TakeHead thus sees the head at each length, and the answer does not depend on how the bytes were
// cut into pieces.
void StreamEndTracker::Add(std::span<const uint8_t> bytes) {
  while (!bytes.empty() && !broken_) {
    if (body_left_ > 0) {
      const size_t skip = static_cast<size_t>(std::min<uint64_t>(body_left_, bytes.size()));
      body_left_ -= skip;
      offset_ += skip;
      bytes = bytes.subspan(skip);
      continue;
    }
    // Kept so that a break names where the item began, not the byte that gave it away.
    if (head_.empty()) item_start_ = offset_;
    head_.push_back(bytes[0]);
    ++offset_;
    bytes = bytes.subspan(1);
    TakeHead();
  }
  offset_ += bytes.size();  // past a break nothing more is followed
}

// Decides the item under way once its head has come: its body is skipped,
// and a card-type mark is read from the head.
void StreamEndTracker::TakeHead() {
  const auto fail = [&] {
    broken_ = true;
    broken_at_ = item_start_;
  };
  // Only the bytes at hand are compared, so a lone 0x1C waits for more instead of failing. A later
  // mismatch falls through to the frame test.
  if (std::memcmp(head_.data(), kEncodingMagic, std::min<size_t>(head_.size(), 3)) == 0) {
    if (head_.size() < kEncodingHeader) return;
    const uint64_t n = uint64_t{LoadLE32(&head_[12])} + LoadLE32(&head_[16]) + LoadLE32(&head_[20]);
    body_left_ = n;
    // An encoding block after a closing mark leaves the job open again.
    closed_ = false;
    head_.clear();
    return;
  }
  const size_t magic = std::min<size_t>(head_.size(), 4);
  if (std::memcmp(head_.data(), printerport::kPacketMagic.data(), magic) != 0) return fail();
  if (head_.size() < printerport::kPacketHeaderSize) return;
  const uint32_t length = LoadLE32(&head_[12]);
  // A payload of 8 bytes waits for a head of 28; one of 1000 waits for 32 and leaves 988 to skip.
  // Either way the sixth payload byte is in the head when ClosesCard looks.
  const size_t wanted = printerport::kPacketHeaderSize +
                        std::min<size_t>(length, kTrackedHead - printerport::kPacketHeaderSize);
  if (head_.size() < wanted) return;
  const auto payload = std::span(head_).subspan(printerport::kPacketHeaderSize);
  closed_ = ClosesCard(&head_[4], payload);
  body_left_ = length - payload.size();
  head_.clear();
}

// The order matters: a break leaves its bytes in head_, and closed_ may be set while the mark's
// own body is still to come. An empty stream lacks its closing frame.
std::string StreamEndTracker::Incomplete() const {
  if (broken_) return "not a print stream at offset " + std::to_string(broken_at_);
  if (!head_.empty() || body_left_ > 0) return "the stream ends inside a frame";
  if (!closed_) return "the stream ends without the job's closing frame";
  return "";
}

std::string IncompleteReason(std::span<const uint8_t> stream) {
  StreamEndTracker tracker;
  tracker.Add(stream);
  return tracker.Incomplete();
}

std::string CommandName(const uint8_t code[4]) {
  if (code[0] != 0x1B || code[2] != 0 || code[3] != 0) return "";
  switch (code[1]) {
    case 0x01:
      return "WriteGroup24";
    case 0x02:
      return "WriteEscP";
    case 0x05:
      return "WritePanelBlock";
    case 0x06:
      return "WriteEscT";
    case 0x07:
      return "WriteEscR";
    case 0x08:
      return "WriteEscE";
    case 0x0A:
      return "WriteEscThmd";
    // This shares its name with 0x06, so a name does not lead back to one code.
    case 0x0B:
      return "WriteEscT";
    case 0x0D:
      return "WriteEsc81";
    default:
      return "";
  }
}

std::string Describe(const StreamItem& item) {
  char line[256];
  if (item.kind == ItemKind::Encoding) {
    const auto& e = item.encoding;
    std::snprintf(
        line, sizeof line,
        "%8zu  card %d  encoding block: coercivity %u, value %u, tracks %zu/%zu/%zu bytes",
        item.offset, item.card, e.coercivity, e.value, e.tracks[0].size(), e.tracks[1].size(),
        e.tracks[2].size());
    return line;
  }
  if (item.kind == ItemKind::Panel) {
    const auto& pb = item.panel;
    // "end" is bit 1 of the flags: 3 prints 1, and 1 prints 0.
    std::snprintf(line, sizeof line,
                  "%8zu  card %d  panel %-8s %ux%u top %u ribbon %u mode %u %s %u bytes, "
                  "profile 0x%02x, end %u, row mark %u",
                  item.offset, item.card, pb.name.c_str(), pb.width, pb.height, pb.top, pb.ribbon,
                  pb.mode, pb.compressed ? "lzo" : "raw", pb.dataLength, pb.profileMark,
                  (pb.flags >> 1) & 1, pb.rowMark);
    return line;
  }
  // A code without a name is printed as its four bytes in hex.
  std::string name = CommandName(item.code);
  if (name.empty()) {
    char code[16];
    std::snprintf(code, sizeof code, "%02X %02X %02X %02X", item.code[0], item.code[1],
                  item.code[2], item.code[3]);
    name = code;
  }
  std::string bytes;
  for (uint8_t b : item.payload) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    bytes += hex;
  }
  // snprintf keeps at most 255 characters, so a long payload is shown only by its first bytes.
  std::snprintf(line, sizeof line, "%8zu  card %d  %-14s payload%s", item.offset, item.card,
                name.c_str(), bytes.c_str());
  return line;
}

}  // namespace qvk::printersim
