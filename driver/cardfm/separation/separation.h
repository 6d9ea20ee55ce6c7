#pragma once
// Separation of one card side into the seven panel planes: yellow, magenta,
// cyan, K, K2, first and second special panel. The colour path writes
// continuous tone; the monochrome path halftones the grey plane into K.
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "driver/cardfm/base/card_canvas.h"
#include "driver/cardfm/separation/plane_row.h"

namespace qvk::cardfm {

// Whether K may be printed at a pixel of the side (the print areas).
class PrintAreaTest {
 public:
  virtual ~PrintAreaTest() = default;
  virtual bool Allows(int32_t x, int32_t y) const = 0;
};

struct SeparationInput {
  const uint8_t* strip = nullptr;  // BGR rows of stripWidth * 3 bytes (grey rows in mono)
  uint8_t* maskStrip = nullptr;    // K marks, rows of planeWidth bytes
  uint32_t lineCount = 0;
  uint16_t width = 0;  // the page's short side
  uint16_t planeWidth = 0;
  uint16_t planeHeight = 0;
  uint16_t stripWidth = 0;
  uint32_t rowLength = 0;
  uint16_t ribbon = 0;
  uint8_t ribbonMode = 0;
  uint16_t duplex = 1;
  // The side's settings.
  int16_t blackPanelAvailable = 0;
  int16_t halftoneMethod = 3;
  int16_t blackByK = 0;
  int16_t blackByYmcK = 0;
  int16_t blackByYmc = 0;
  // Black limits of the front settings (on a back side too).
  uint16_t blackLimitR = 0, blackLimitG = 0, blackLimitB = 0;
  // Masks: special layers of planeWidth * planeHeight bytes (null when none),
  // the protected area of kCanvasColumns * kCanvasRows bytes (null when none).
  const uint8_t* firstLayer = nullptr;
  const uint8_t* secondLayer = nullptr;
  const uint8_t* protectedArea = nullptr;
  const PrintAreaTest* printArea = nullptr;  // null: K allowed everywhere
};

// Reduces `source` to 0x00/0xFF in `destination` (the engine's DitherPlane).
using DitherFunction =
    std::function<void(int32_t method, uint8_t* source, uint8_t* destination, uint32_t height,
                       uint32_t destinationRowLength, uint32_t sourceRowLength)>;

// `strip_buffer` holds kPlaneCount * rowLength bytes.
void SeparateColour(const SeparationInput& in, SideMarks& marks, uint8_t* strip_buffer,
                    PlaneRowSink& sink);
void SeparateMonochrome(const SeparationInput& in, SideMarks& marks, uint8_t* source,
                        uint8_t* strip_buffer, PlaneRowSink& sink, const DitherFunction& dither);

}  // namespace qvk::cardfm
