#include "driver/cardfm/stream/page_stream.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "common/printerport/packets/command_packet.h"
#include "driver/cardfm/base/output_channels.h"
#include "driver/settings/ribbon_codes.h"
#include "platform/system/byte_order.h"

namespace qvk::cardfm {
namespace {

using printerport::CommandPacketHeader;
using printerport::kPacketHeaderSize;
using namespace settings::ribbon_codes;

// CommandCodeTable indexes of the print stream's commands.
constexpr int kEscP = 1;
constexpr int kPanelBlock = 2;
constexpr int kEscR = 3;
constexpr int kEscT = 4;
constexpr int kEscE = 5;
constexpr int kEscThmd = 6;
constexpr int kEscTFirst = 7;
constexpr int kEsc81 = 8;

constexpr size_t kPanelHeaderSize = 24;
constexpr size_t kTrackLimit = 256;

struct Band {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

bool IsOneOf(uint16_t value, std::span<const RibbonCode> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// The ribbon sets the panel order follows. In split mode (a ribbon mode on a
// two-sided card) a ribbon's panels are shared between the card's sides.
constexpr RibbonCode kOneSetRibbons[] = {kRibbonYmcs, kRibbonKOnly, kRibbonWhite};  // never split
// The special panel goes before K: in split mode / also when not split.
constexpr RibbonCode kSpecialFirstSplit[] = {kRibbonYmckh, kRibbonYmcfk, kRibbonYmcsk, kRibbonYmcks,
                                             kRibbonYmcwk};
constexpr RibbonCode kSpecialBeforeK[] = {kRibbonYmcfk, kRibbonYmcsk, kRibbonYmcwk};
// K ends the side: always / in split mode.
constexpr RibbonCode kKEnds[] = {kRibbonYmck, kRibbonYmckk, kRibbonYmcfk, kRibbonYmcsk,
                                 kRibbonYmcwk};
constexpr RibbonCode kKEndsSplit[] = {kRibbonYmckh, kRibbonYmcks};
// The special panel follows K when not split.
constexpr RibbonCode kSpecialAfterK[] = {kRibbonYmckh, kRibbonYmcki, kRibbonYmcks, kRibbonYmcksi};
// The first special panel is "Silver".
constexpr RibbonCode kSilverRibbons[] = {kRibbonYmcs, kRibbonYmcsk, kRibbonYmcks, kRibbonYmcksi};

bool CompressorReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

uint8_t ProfileMark(uint32_t code) {
  if (code == 258) return 0x81;
  if (code == 261) return 0x83;
  return 0;
}

class SideWriter {
 public:
  SideWriter(const StreamDocument& doc, const StreamSide& side, PanelSource& panels,
             StreamOutput& out, StreamScratch& scratch)
      : doc_(doc), side_(side), panels_(panels), out_(out), scratch_(scratch) {}

  // True when every block of the side went out and was accepted.
  bool Run();

 private:
  bool OneSided() const { return doc_.duplex == 1; }
  bool OddPage() const { return side_.pageCounter % 2 == 1; }
  bool BackSide() const { return !OneSided() && !OddPage(); }
  bool HasStripeText() const {
    return !side_.tracks[0].empty() || !side_.tracks[1].empty() || !side_.tracks[2].empty();
  }

  // Every block goes out here: a refused one is remembered, so that the side
  // is reported as not sent whole however the stream goes on; so is a panel
  // block left out for want of memory or of the compressor.
  int Out(const uint8_t* data, uint32_t length) {
    const int accepted = out_.Write(data, length);
    if (accepted == 0) incomplete_ = true;
    return accepted;
  }
  void LeftOut() { incomplete_ = true; }
  int Command(int index, std::span<const uint8_t> payload);
  int Command8(int index, std::array<uint8_t, 8> payload) { return Command(index, payload); }

  int EscP(int flag, int value) {
    return Command8(kEscP, {static_cast<uint8_t>(value), static_cast<uint8_t>(flag)});
  }
  int EscThmd(int card_type, int end) {
    return Command8(
        kEscThmd, {'T', 'H', static_cast<uint8_t>(card_type), 'M', 'D', static_cast<uint8_t>(end)});
  }
  int EscR(int value, int flag) {
    return Command8(kEscR, {static_cast<uint8_t>(flag != 0 ? value : 0)});
  }
  int EscT(int value, int flag) {
    return Command8(value == 1 && flag == 0 ? kEscTFirst : kEscT, {static_cast<uint8_t>(value)});
  }
  void Lam() {
    if (doc_.laminatorPresent == 0) return;
    Command8(kEsc81,
             {static_cast<uint8_t>(doc_.laminatorSides), static_cast<uint8_t>(doc_.parallelMode)});
  }
  void EscEAndThmd() {
    out_.SetChannel(kChannelEnd);
    const bool laminate = doc_.laminatorPresent && doc_.laminatorSides && doc_.parallelMode;
    Command8(kEscE, {0, 0, static_cast<uint8_t>(laminate ? 1 : 0)});
    EscThmd(doc_.cardType, 1);
  }
  void End() {
    Lam();
    EscEAndThmd();
  }
  void EscPAndThmd(int flag) {
    EscP(flag, doc_.cardIn);
    EscThmd(doc_.cardType, 0);
  }
  void CardStartWithEncoding();
  void EncodingBlock(uint8_t value);
  void Panels();
  void Tail();
  void PanelData(uint64_t offset, const Band& band, uint8_t mode, uint32_t size,
                 uint32_t compress_capacity, int panel, uint16_t row_mark, bool end);

  const StreamDocument& doc_;
  const StreamSide& side_;
  PanelSource& panels_;
  StreamOutput& out_;
  StreamScratch& scratch_;
  bool incomplete_ = false;
};

int SideWriter::Command(int index, std::span<const uint8_t> payload) {
  uint8_t frame[kPacketHeaderSize + 8];
  const auto header = CommandPacketHeader(index, payload);
  std::memcpy(frame, header.data(), kPacketHeaderSize);
  std::memcpy(frame + kPacketHeaderSize, payload.data(), payload.size());
  return Out(frame, static_cast<uint32_t>(kPacketHeaderSize + payload.size()));
}

// U: the document's side-use setting asks for the encoding block's value.
void SideWriter::CardStartWithEncoding() {
  const bool use = OneSided() ? (doc_.useBack == 1 || doc_.useBack == 3)
                              : (doc_.useBack == 2 || doc_.useBack == 3);
  const int flag = use ? (HasStripeText() ? 0 : 1) : 0;
  EscPAndThmd(flag);
  EncodingBlock(use ? 1 : 0);
}

void SideWriter::EncodingBlock(uint8_t value) {
  const size_t n = side_.tracks[0].size() + side_.tracks[1].size() + side_.tracks[2].size();
  if (n == 0) return;
  std::vector<uint8_t> block(24 + n, 0);
  block[0] = 0x1C;
  block[1] = 0xAB;
  block[2] = 0x02;
  block[3] = static_cast<uint8_t>(side_.coercivity);
  sys::StoreLE32(&block[4], static_cast<uint32_t>(n + 16));
  block[8] = value;
  size_t at = 24;
  for (int t = 0; t < 3; ++t) {
    sys::StoreLE32(&block[12 + 4 * t], static_cast<uint32_t>(side_.tracks[t].size()));
    std::memcpy(&block[at], side_.tracks[t].data(), side_.tracks[t].size());
    at += side_.tracks[t].size();
  }
  Out(block.data(), static_cast<uint32_t>(block.size()));
}

void SideWriter::PanelData(uint64_t offset, const Band& band, uint8_t mode, uint32_t size,
                           uint32_t compress_capacity, int panel, uint16_t row_mark, bool end) {
  const int file = panel == 4 ? 3 : panel;
  if (side_.marks.ink[file] == 0 || size == 0) return;
  const bool compress = doc_.compressMode != 0;
  if (compress && !CompressorReady()) return LeftOut();
  // LZO does not bound its output: the room is never below its worst case.
  const size_t worst = size_t{size} + size / 16 + 67;
  const size_t data_room = compress ? std::max<size_t>(compress_capacity, worst) : size;
  const size_t frame_need = kPacketHeaderSize + kPanelHeaderSize + data_room;
  auto& frame = scratch_.frame;
  if (scratch_.frameSize < frame_need) {
    frame.reset(new (std::nothrow) uint8_t[frame_need]);
    scratch_.frameSize = frame ? frame_need : 0;
    if (!frame) return LeftOut();
  }
  uint8_t* const block = frame.get() + kPacketHeaderSize;
  uint8_t* const data = block + kPanelHeaderSize;
  uint32_t length = size;
  bool compressed = false;
  if (!compress) {
    panels_.Read(file, offset, data, size);
  } else {
    const uint8_t* source = panels_.View(file, offset, size);
    if (!source) {
      auto& raw = scratch_.raw;
      if (scratch_.rawSize < size) {
        raw.reset(new (std::nothrow) uint8_t[size]);
        scratch_.rawSize = raw ? size : 0;
        if (!raw) return LeftOut();
      }
      panels_.Read(file, offset, raw.get(), size);
      source = raw.get();
    }
    auto& work = scratch_.work;
    if (!work) {
      work.reset(new (std::nothrow) uint8_t[LZO1X_1_MEM_COMPRESS]);
      if (!work) return LeftOut();
    }
    lzo_uint packed = data_room;
    if (lzo1x_1_compress(source, size, data, &packed, work.get()) != LZO_E_OK) return LeftOut();
    if (packed < size) {
      length = static_cast<uint32_t>(packed);
      compressed = true;
    } else {
      std::memcpy(data, source, size);
    }
  }
  const auto name = PanelName(panel, doc_.ribbon);
  std::memcpy(block, name.data(), name.size());
  block[8] = 0xFF;
  sys::StoreLE16(block + 9, static_cast<uint16_t>(band.right - band.left));
  sys::StoreLE16(block + 11, static_cast<uint16_t>(band.bottom - band.top));
  block[13] = static_cast<uint8_t>(doc_.ribbon);
  block[14] = panel >= 5 ? static_cast<uint8_t>(mode & ~2u) : mode;
  sys::StoreLE16(block + 15, static_cast<uint16_t>(band.top));
  block[17] = compressed ? 1 : 0;
  block[18] = 0;
  block[19] = ProfileMark(doc_.profileCode);
  block[20] = static_cast<uint8_t>(1 | (end ? 2 : 0));
  sys::StoreLE16(block + 21, row_mark);
  block[23] = 0;
  const std::span<const uint8_t> payload(block, kPanelHeaderSize + length);
  const auto header = CommandPacketHeader(kPanelBlock, payload);
  std::memcpy(frame.get(), header.data(), kPacketHeaderSize);
  Out(frame.get(), static_cast<uint32_t>(kPacketHeaderSize + payload.size()));
}

void SideWriter::Panels() {
  const uint16_t r = doc_.ribbon;
  const bool odd = OddPage();
  if (side_.twiceTransfer == 1) {
    EscT(1, 1);
    EscR(1, 1);
  }
  const int32_t w = side_.planeWidth;
  const int32_t h = side_.planeHeight;
  Band colour{0, 0, w, h};
  uint64_t colour_offset = 0;
  if (r == kRibbonYmckHalf) {
    colour_offset = static_cast<uint32_t>(w * side_.marks.firstColourRow);
    colour.top = h - side_.marks.lastColourRow;
    colour.bottom = h - side_.marks.firstColourRow;
  }
  const uint8_t mode = (IsOneOf(r, kOneSetRibbons) || doc_.duplex <= 1) ? 0 : doc_.ribbonMode;
  const auto colour_size =
      static_cast<uint32_t>(side_.rowLength * std::max(0, colour.bottom - colour.top));
  for (int p = 0; p < 3; ++p) {
    const bool end = p == 2 && mode != 0 && (r == kRibbonYmck || r == kRibbonYmcki);
    PanelData(colour_offset, colour, mode, colour_size, 2 * colour_size + 64, p,
              side_.marks.colourRowExtent, end);
  }

  const Band whole{0, 0, w, h};
  const auto size = static_cast<uint32_t>(side_.rowLength * side_.rowsWritten);
  const uint32_t special_capacity = size + size / 16 + 67;
  const bool ink5 = side_.marks.ink[5] != 0;
  const bool ink6 = side_.marks.ink[6] != 0;
  const bool layers = side_.layersUsed;
  auto special1 = [&](bool end) {
    PanelData(0, whole, mode, size, special_capacity, 5, side_.marks.firstSpecialRowExtent, end);
  };

  const bool special_first_split = IsOneOf(r, kSpecialFirstSplit) || (r == kRibbonYmcksi && odd);
  if (mode != 0 && ink5 && layers && special_first_split) {
    special1(true);
  } else if (mode == 0 && ink5 && layers && IsOneOf(r, kSpecialBeforeK)) {
    special1(false);
  } else if (mode == 0 && ink5 && layers && r == kRibbonYmcs) {
    special1(true);
  }

  if (side_.marks.ink[3] != 0) {
    const int panel = (r == kRibbonYmckk && mode == 1 && !odd) ? 4 : 3;
    bool end = false;
    if (IsOneOf(r, kKEnds)) {
      end = true;
    } else if (IsOneOf(r, kKEndsSplit) && mode != 0) {
      end = true;
    } else if (r == kRibbonYmcki && !ink5) {
      end = true;
    } else if (r == kRibbonYmcksi && odd && mode != 0) {
      end = !ink5;
    } else if (r == kRibbonYmcksi && !odd && mode != 0) {
      end = !ink6;
    } else if (r == kRibbonYmcksi && mode == 0) {
      end = !ink5 && !ink6;
    }
    PanelData(0, whole, mode, size, 2 * size + 64, panel, side_.marks.kRowExtent, end);
  }

  if (mode == 0 && ink5 && layers && IsOneOf(r, kSpecialAfterK)) {
    special1(true);
  } else if (mode != 0 && ink5 && layers && r == kRibbonYmcki) {
    special1(true);
  }

  if (r == kRibbonYmcksi && layers && ink6 && (mode == 0 || !odd)) {
    PanelData(0, whole, mode, size, special_capacity, 6, side_.marks.secondSpecialRowExtent, true);
  }
}

void SideWriter::Tail() {
  if (doc_.blankPageTransfer != 0) {
    EscT(side_.marks.inked ? 0 : 1, 0);
  } else if (side_.marks.inked && EscT(0, 0) == 0) {
    return;
  }
  if (side_.twiceTransfer == 2) {
    EscR(1, 1);
    EscT(1, 1);
  }
  if (side_.lastPage || OneSided() || BackSide()) End();
}

bool SideWriter::Run() {
  out_.SetChannel(kChannelPage);
  const bool front = OneSided() || OddPage();
  if (side_.marks.inked) {
    if (front) {
      CardStartWithEncoding();
    } else {
      EscR(0, 0);
    }
    Panels();
    Tail();
    return !incomplete_;
  }
  // A blank side still carries its stripe data: the card start with its
  // encoding block replaces the plain card start when there is text.
  if (OneSided()) {
    HasStripeText() ? CardStartWithEncoding() : EscPAndThmd(0);
    End();
  } else if (front && side_.lastPage) {
    HasStripeText() ? CardStartWithEncoding() : EscPAndThmd(0);
    Lam();
    if (doc_.blankPageTransfer != 0) EscT(1, 0);
    EscEAndThmd();
  } else if (front) {
    CardStartWithEncoding();
    Panels();
    Tail();
  } else {
    Lam();
    if (doc_.blankPageTransfer != 0) {
      EscR(0, 0);
      EscT(1, 0);
    }
    EscEAndThmd();
  }
  return !incomplete_;
}

}  // namespace

std::array<char, 8> PanelName(int panel, uint16_t ribbon) {
  std::array<char, 8> name{};
  const char* text = "";
  switch (panel) {
    case 0:
      text = "Yellow";
      break;
    case 1:
      text = "Magenta";
      break;
    case 2:
      text = "Cyan";
      break;
    case 3:
      text = "Black";
      break;
    case 4:
      text = "Black2";
      break;
    case 5:
      if (ribbon == kRibbonYmckh)
        text = "HeatSeal";
      else if (ribbon == kRibbonYmcfk)
        text = "Fluor";
      else if (ribbon == kRibbonYmcki)
        text = "Interval";
      else if (IsOneOf(ribbon, kSilverRibbons))
        text = "Silver";
      else if (ribbon == kRibbonYmcwk)
        text = "White";
      break;
    case 6:
      if (ribbon == kRibbonYmcksi) text = "Interval";
      break;
    default:
      break;
  }
  std::memcpy(name.data(), text, std::min<size_t>(std::strlen(text), name.size()));
  return name;
}

std::string TrackBytes(std::span<const TrackPiece> pieces) {
  std::string bytes;
  for (const TrackPiece& piece : pieces) {
    std::string converted(piece.length, '\0');
    for (uint32_t i = 0; i < piece.length && piece.text; ++i) {
      const char16_t c = piece.text[i];
      if (c == 0 || c > 255) break;
      converted[i] = static_cast<char>(c);
    }
    bytes += converted;
  }
  if (bytes.size() > kTrackLimit) bytes.resize(kTrackLimit);
  return bytes;
}

bool WritePageStream(const StreamDocument& doc, const StreamSide& side, PanelSource& panels,
                     StreamOutput& out, StreamScratch& scratch) {
  return SideWriter(doc, side, panels, out, scratch).Run();
}

bool WritePageStream(const StreamDocument& doc, const StreamSide& side, PanelSource& panels,
                     StreamOutput& out) {
  StreamScratch scratch;
  return WritePageStream(doc, side, panels, out, scratch);
}

}  // namespace qvk::cardfm
