#pragma once
// The printer's command stream of one card side: card start with the
// magnetic-stripe encoding block, the inked panels in ribbon order (each in a
// command frame, LZO1X-1 compressed when asked and smaller), transfer and
// laminator commands, and the end of the card.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/cardfm/separation/side_marks.h"

namespace qvk::cardfm {

// The document values the stream depends on (from the job's DocumentRecord).
struct StreamDocument {
  uint16_t duplex = 1;  // 1 one-sided, anything else two-sided
  uint16_t useBack = 0;
  uint16_t ribbon = 0;
  uint8_t ribbonMode = 0;
  uint16_t cardType = 0;
  uint16_t cardIn = 0;
  uint16_t laminatorSides = 0;
  uint16_t laminatorPresent = 0;
  uint16_t parallelMode = 0;
  uint16_t compressMode = 0;
  uint32_t blankPageTransfer = 0;
  uint32_t profileCode = 257;
};

// What the strip intake left of one side.
struct StreamSide {
  uint16_t pageCounter = 1;  // odd: front side
  bool lastPage = false;
  SideMarks marks;  // ink flags of panel files 0..6 and the row marks
  uint32_t rowsWritten = 0;
  uint16_t planeWidth = 0;
  uint16_t planeHeight = 0;
  uint32_t rowLength = 0;
  bool layersUsed = false;
  int32_t twiceTransfer = 0;
  uint32_t coercivity = 0;
  std::array<std::string, 3> tracks;  // stripe bytes of tracks 1..3, at most 256 each
};

// Where the stream goes: the engine's output channel.
class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  virtual void SetChannel(uint8_t channel) = 0;
  // Non-zero when the block was accepted.
  virtual int Write(const uint8_t* data, uint32_t length) = 0;
};

// Where the planes come from: the side's panel files. Fills `dest` with
// `size` bytes from `offset` of panel file `file`, zeros past its end.
class PanelSource {
 public:
  virtual ~PanelSource() = default;
  virtual void Read(int file, uint64_t offset, uint8_t* dest, size_t size) = 0;
  // The same bytes in place when the source holds them so; null otherwise.
  virtual const uint8_t* View(int, uint64_t, size_t) { return nullptr; }
};

// One piece of captured stripe text.
struct TrackPiece {
  const char16_t* text = nullptr;
  uint32_t length = 0;
};
// The bytes of one track: each piece's first `length` characters as the "C"
// locale converts them (a character up to 255 is that byte; a zero or a wider
// character ends the piece, its remaining positions stay 0), at most 256 bytes.
std::string TrackBytes(std::span<const TrackPiece> pieces);

// The writer's working memory: the frame a panel block is built in, a copy
// of a plane the source cannot show in place, the compressor's dictionary.
// A caller that keeps it from one side to the next spares every later side
// the first touch of megabytes of fresh pages.
struct StreamScratch {
  std::unique_ptr<uint8_t[]> frame;
  size_t frameSize = 0;
  std::unique_ptr<uint8_t[]> raw;
  size_t rawSize = 0;
  std::unique_ptr<uint8_t[]> work;
};

// Writes the side's stream: kChannelPage for the page, kChannelEnd from the end
// command on. True when the output accepted every block; a refused block
// (its write failed) makes the side's stream incomplete, and false.
bool WritePageStream(const StreamDocument& doc, const StreamSide& side, PanelSource& panels,
                     StreamOutput& out, StreamScratch& scratch);
bool WritePageStream(const StreamDocument& doc, const StreamSide& side, PanelSource& panels,
                     StreamOutput& out);

// The panel name written into a panel block header (8 bytes, zero-padded).
std::array<char, 8> PanelName(int panel, uint16_t ribbon);

}  // namespace qvk::cardfm
