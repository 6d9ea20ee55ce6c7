#pragma once
// The screening toolbox: clustered-dot screening of 8-bit coverage planes and
// 24-bit RGB images against threshold matrices or dot-shape cells laid on a
// lattice, and the square profile cells. The operations take the ditherer
// first and read none of its state.
//
// Planes and images are row-major without gaps: pixel (x, y) of a coverage
// plane is byte y * width + x (0 no ink .. 255 full ink; screened: 255 dot,
// 0 none); of an RGB image bytes (y * width + x) * 3 .. + 2 (255 no ink;
// screened per channel: 0 dot, 255 none). A destination has the size of its
// source.
//
// Two shapes of each cell or matrix source:
// - the handed-out shape (cell pointer, offered capacity, size addresses):
//   results 1 with the cell, 0 on failure, and the output step of HandOut;
// - an owning shape (std::optional of a value) for the engine's own callers.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/cardfm/dither/dither.h"

namespace qvk::cardfm::screening {

inline constexpr std::uint8_t kDot = 255;         // a screened coverage pixel with ink
inline constexpr std::uint8_t kNoDot = 0;         // ... without
inline constexpr std::uint8_t kNoInk = 255;       // an RGB channel value without ink
inline constexpr std::uint8_t kRgbDot = 0;        // a screened RGB channel with ink
inline constexpr std::uint8_t kNeverDot = 255;    // a threshold that never gives a dot
inline constexpr std::uint8_t kOutsideDot = 255;  // a rank cell position outside the dot
inline constexpr std::uint32_t kRgbBytes = 3;

// W x H threshold bytes, row-major, laid over an image by repetition: pixel
// (x, y) meets the entry of row y mod H, column x mod W.
struct ThresholdMatrix {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> entries;
  std::uint8_t At(std::uint32_t x, std::uint32_t y) const {
    return entries[(y % height) * width + x % width];
  }
};

// One screen cell: the rank at which each position receives ink (0..levels-1),
// kOutsideDot for positions the cell leaves alone.
struct RankCell {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t levels = 0;
  std::vector<std::uint8_t> entries;
};

// The threshold of rank n in a cell of `levels` levels.
double RankLevel(std::int32_t rank, std::int32_t levels);

struct LatticeStep {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// How a dot-shape cell is laid over a plane: the first cell's top-left pixel,
// the step to the next cell of a row of cells and the step to the next row.
struct CellLattice {
  LatticeStep start;
  LatticeStep inRow;
  LatticeStep nextRow;
};

// The output step: when *pointer is null or `capacity` is at least the byte
// count, a new buffer (new[]; the caller releases it with delete[]) receives
// the bytes and is stored in *pointer, whatever buffer it held before being
// neither filled nor released: 1. A buffer offered with less capacity: 0,
// *pointer unchanged.
int HandOut(std::span<const std::uint8_t> bytes, std::uint8_t** pointer, std::uint32_t capacity);

// --- the two stubs ----------------------------------------------------------
int ScreenStubZero(const Ditherer& ditherer, std::int32_t, std::int32_t, void*);
bool ScreenStubTrue(const Ditherer& ditherer, std::int32_t, std::int32_t, std::int32_t);

// --- threshold screening ------------------------------------------------------

// Screens a coverage plane: 255 where the value is above the matrix entry.
// The result is built whole and then copied to the destination.
void ThresholdPlane(const ThresholdMatrix& matrix, const std::uint8_t* source,
                    std::uint8_t* destination, std::uint32_t height, std::uint32_t width);
// The 40 x 40 matrix ThresholdPlaneByTile lays for a channel index: matrix
// number `channel` (its lowest byte) of bank 0.
ThresholdMatrix TileMatrix40(const Ditherer& ditherer, std::int32_t channel);
// ThresholdPlane with TileMatrix40 (channel). Returns 1.
int ThresholdPlaneByTile(const Ditherer& ditherer, std::int32_t channel, const std::uint8_t* source,
                         std::uint8_t* destination, std::uint32_t height, std::uint32_t width);

// --- dot-cell screening -------------------------------------------------------

// Lays the dot-shape cell of the channel index (0..2) on its lattice and
// screens with a carry that lasts across the cells; pixels no cell reaches
// keep their destination value. 0 for another index (destination untouched),
// else 1.
int ScreenPlaneByDotCell(const Ditherer& ditherer, std::int32_t channel, const std::uint8_t* source,
                         std::uint8_t* destination, std::uint32_t height, std::uint32_t width);

// --- RGB screening ------------------------------------------------------------

// The colour rule: no dot where the channel has no ink or the entry is 255;
// else a dot where the ink (255 - value) reaches the entry.
constexpr std::uint8_t ScreenRgbChannel(std::uint8_t value, std::uint8_t threshold) {
  if (value == kNoInk || threshold == kNeverDot) return kNoInk;
  return kNoInk - value >= threshold ? kRgbDot : kNoInk;
}

using ChannelMatrices = std::array<ThresholdMatrix, 3>;

// Screens every pixel (x, y), channel k against matrices[k].At(x, y).
void ScreenRgb(const ChannelMatrices& matrices, const std::uint8_t* source,
               std::uint8_t* destination, std::uint32_t height, std::uint32_t width);

// The matrices ScreenRgbQuarterTurned reads: those of LoadScreenMatrix;
// nullopt when one of them cannot be loaded.
std::optional<ChannelMatrices> QuarterTurnMatrices(const Ditherer& ditherer);

// Screens the image turned a quarter turn counter-clockwise and turns the
// result back: destination (x, y) channel k is source (x, y) channel k against
// matrix k's entry at column y, row width - 1 - x (modulo its size).
void ScreenRgbQuarterTurned(const ChannelMatrices& matrices, const std::uint8_t* source,
                            std::uint8_t* destination, std::uint32_t height, std::uint32_t width);
// With QuarterTurnMatrices; when they cannot be loaded the destination is
// left untouched. Returns 1.
int ScreenRgbQuarterTurned(const Ditherer& ditherer, std::int32_t, const std::uint8_t* source,
                           std::uint8_t* destination, std::uint32_t height, std::uint32_t width);

// Screens with the three LoadScreenMatrix matrices and turns the result a
// half turn: destination (x, y) holds screened source (width-1-x, height-1-y).
// When a matrix cannot be loaded the destination is left untouched. Returns 1.
int ScreenRgbByResourceMatrices(const Ditherer& ditherer, std::int32_t, const std::uint8_t* source,
                                std::uint8_t* destination, std::uint32_t height,
                                std::uint32_t width, std::int32_t);

// --- profile cells ------------------------------------------------------------

// The square cell of an index 0..3 as handed out (already turned a quarter
// turn counter-clockwise); nullopt for another index. Index 3 (both) is the
// 5 x 5 threshold cell, levels 0 for it.
std::optional<RankCell> ProfileCell9(std::int32_t index);
std::optional<RankCell> ProfileCell10(std::int32_t index);

// Handed-out shapes: 0 for a null address or an index outside 0..3 (nothing
// written); width and height are set before the output step.
int BuildProfileCell9(const Ditherer& ditherer, std::int32_t index, std::int32_t,
                      std::uint8_t** cell, std::uint32_t capacity, std::uint32_t* width,
                      std::uint32_t* height);
int BuildProfileCell10(const Ditherer& ditherer, std::int32_t index, std::int32_t,
                       std::uint8_t** cell, std::uint32_t capacity, std::uint32_t* width,
                       std::uint32_t* height);

}  // namespace qvk::cardfm::screening
