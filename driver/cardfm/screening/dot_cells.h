#pragma once
// The toolbox's cell and matrix sources: the three dot-shape cells with the
// lattices they are laid on, the three banks of 40 x 40 matrices, and the
// threshold matrices of set 0 among the engine's "DAT" resources
// (screen_resources.h). Each comes in the handed-out shape (results 1 with
// the cell or matrix, 0 on failure, HandOut's output step) and an owning
// shape for the engine's own callers.
#include <cstdint>
#include <optional>
#include <span>

#include "driver/cardfm/dither/dither.h"
#include "driver/cardfm/screening/toolbox.h"

namespace qvk::cardfm::screening {

inline constexpr std::int32_t kDotShapeLevels = 19;
inline constexpr std::int32_t kDotShapeCellCount = 3;

// Two points of a cell source; the lattice starts at B minus A.
struct LatticePoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct DotShapeCell {
  RankCell cell;        // 5 x 6 (index 0, 1) or 6 x 5 (index 2), 19 levels
  LatticeStep inRow;    // as handed out
  LatticeStep nextRow;  // as handed out
  LatticePoint pointA, pointB;
  // The lattice the cell tiles the plane on. For index 1 (index 0 upside
  // down) the handed-out row step (2, 4) makes neighbouring cells overlap;
  // the walk takes (-2, 4), which with the in-row step (4, 2) tiles.
  CellLattice tiling;
};

// Index 0..2; nullopt for another.
std::optional<DotShapeCell> DotShapeCellOf(std::int32_t index);

// 0 for a null address of the cell pointer, width, height or level count, or
// an index outside 0..2 (nothing written); the sizes, level count, steps and
// points are written before the output step. Step and point addresses may be
// null (not written).
int BuildDotShapeCell(const Ditherer& ditherer, std::int32_t index, std::int32_t,
                      std::uint8_t** cell, std::uint32_t capacity, std::uint32_t* width,
                      std::uint32_t* height, std::int32_t* levels, std::int32_t* in_row_x,
                      std::int32_t* in_row_y, std::int32_t* next_row_x, std::int32_t* next_row_y,
                      std::int32_t* point_a, std::int32_t* point_b);

// 1600 zero bytes for banks 0..2 and any number (only its lowest byte
// counts); 0 for a null address or another bank. No maximum is written.
std::optional<ThresholdMatrix> BankMatrix40(std::int32_t bank, std::int32_t number);
int GetBankMatrix40(const Ditherer& ditherer, std::int32_t bank, std::int32_t,
                    std::uint8_t** matrix, std::uint32_t capacity, std::uint32_t* width,
                    std::uint32_t* height, std::int32_t number);

// Where the "DAT" matrices come from: the bytes of one resource by id, or
// nullopt when it is missing or cannot be loaded.
class ScreenMatrixSource {
 public:
  virtual ~ScreenMatrixSource() = default;
  virtual std::optional<std::span<const std::uint8_t>> Find(std::uint16_t id) const = 0;
};
// The engine's own matrices.
const ScreenMatrixSource& EngineScreenMatrices();

// The matrix of set 0 for a channel 0..2 (16 x 16): nullopt for another
// channel, or when the resource is missing or shorter than its side squared.
std::optional<ThresholdMatrix> ScreenMatrix(const ScreenMatrixSource& source, std::int32_t channel);

// 0 for a null address or a channel outside 0..2 (nothing written), or a
// missing resource (width and height already set); else the maximum becomes
// 255 and the matrix goes through the output step.
int LoadScreenMatrix(const Ditherer& ditherer, std::int32_t channel, std::int32_t,
                     std::uint8_t** matrix, std::uint32_t capacity, std::uint32_t* width,
                     std::uint32_t* height, std::uint32_t* maximum);
int LoadScreenMatrix(const ScreenMatrixSource& source, std::int32_t channel, std::uint8_t** matrix,
                     std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height,
                     std::uint32_t* maximum);

}  // namespace qvk::cardfm::screening
