#include "driver/cardfm/screening/dot_cells.h"

#include <algorithm>
#include <array>

#include "driver/cardfm/screening/screen_resources.h"

namespace qvk::cardfm::screening {
namespace {

constexpr std::uint8_t X = kOutsideDot;

constexpr std::array<std::uint8_t, 30> kDotCell0 = {
    X,  X,  13, 15, X,   //
    18, 7,  3,  5,  9,   //
    11, 2,  0,  1,  12,  //
    X,  6,  4,  8,  17,  //
    X,  16, 14, 10, X,   //
    X,  19, X,  X,  X,
};

constexpr std::array<std::uint8_t, 30> kDotCell2 = {
    X,  18, 11, X,  X,  X,   //
    10, 7,  2,  6,  16, 19,  //
    13, 3,  0,  4,  14, X,   //
    15, 5,  1,  8,  X,  X,   //
    X,  9,  12, 17, X,  X,
};

RankCell CellOfRows(const std::array<std::uint8_t, 30>& entries, std::uint32_t width,
                    std::uint32_t height) {
  return {width, height, kDotShapeLevels, {entries.begin(), entries.end()}};
}

RankCell UpsideDown(RankCell cell) {
  for (std::uint32_t r = 0; r < cell.height / 2; ++r) {
    std::swap_ranges(cell.entries.begin() + r * cell.width,
                     cell.entries.begin() + (r + 1) * cell.width,
                     cell.entries.begin() + (cell.height - 1 - r) * cell.width);
  }
  return cell;
}

DotShapeCell MakeDotShapeCell(RankCell cell, LatticeStep inRow, LatticeStep nextRow, LatticePoint a,
                              LatticePoint b, LatticeStep tiling_next_row) {
  const LatticeStep start{b.x - a.x, b.y - a.y};
  return {std::move(cell), inRow, nextRow, a, b, {start, inRow, tiling_next_row}};
}

void WriteIfGiven(std::int32_t* address, std::int32_t value) {
  if (address) *address = value;
}

}  // namespace

std::optional<DotShapeCell> DotShapeCellOf(std::int32_t index) {
  switch (index) {
    case 0:
      return MakeDotShapeCell(CellOfRows(kDotCell0, 5, 6), {-4, 2}, {2, 4}, {2, 2}, {0, -1},
                              {2, 4});
    case 1:
      return MakeDotShapeCell(UpsideDown(CellOfRows(kDotCell0, 5, 6)), {4, 2}, {2, 4}, {2, 3},
                              {0, 0}, {-2, 4});
    case 2:
      return MakeDotShapeCell(CellOfRows(kDotCell2, 6, 5), {-2, 4}, {4, 2}, {2, 2}, {-1, 0},
                              {4, 2});
    default:
      return std::nullopt;
  }
}

int BuildDotShapeCell(const Ditherer&, std::int32_t index, std::int32_t, std::uint8_t** cell,
                      std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height,
                      std::int32_t* levels, std::int32_t* inRowX, std::int32_t* inRowY,
                      std::int32_t* nextRowX, std::int32_t* nextRowY, std::int32_t* pointA,
                      std::int32_t* pointB) {
  if (!width || !height || !cell || !levels) return 0;
  const std::optional<DotShapeCell> shape = DotShapeCellOf(index);
  if (!shape) return 0;
  *width = shape->cell.width;
  *height = shape->cell.height;
  *levels = shape->cell.levels;
  WriteIfGiven(inRowX, shape->inRow.x);
  WriteIfGiven(inRowY, shape->inRow.y);
  WriteIfGiven(nextRowX, shape->nextRow.x);
  WriteIfGiven(nextRowY, shape->nextRow.y);
  if (pointA) {
    pointA[0] = shape->pointA.x;
    pointA[1] = shape->pointA.y;
  }
  if (pointB) {
    pointB[0] = shape->pointB.x;
    pointB[1] = shape->pointB.y;
  }
  return HandOut(shape->cell.entries, cell, capacity);
}

// --- banks --------------------------------------------------------------------

std::optional<ThresholdMatrix> BankMatrix40(std::int32_t bank,
                                            std::int32_t /*number: every entry is 0*/) {
  if (bank < 0 || bank >= static_cast<std::int32_t>(kMatrixBankCount)) return std::nullopt;
  return ThresholdMatrix{kBankMatrixSide, kBankMatrixSide,
                         std::vector<std::uint8_t>(kBankMatrixBytes, 0)};
}

int GetBankMatrix40(const Ditherer&, std::int32_t bank, std::int32_t, std::uint8_t** matrix,
                    std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height,
                    std::int32_t number) {
  if (!width || !height || !matrix) return 0;
  const std::optional<ThresholdMatrix> bank_matrix = BankMatrix40(bank, number & 0xFF);
  if (!bank_matrix) return 0;
  *width = bank_matrix->width;
  *height = bank_matrix->height;
  return HandOut(bank_matrix->entries, matrix, capacity);
}

// --- resource matrices ----------------------------------------------------------

namespace {

std::optional<std::uint16_t> Set0Id(std::int32_t channel) {
  if (channel < 0 || channel >= static_cast<std::int32_t>(kChannelCount)) return std::nullopt;
  return kScreenMatrixSets[kLoadedScreenMatrixSet][static_cast<std::size_t>(channel)];
}

}  // namespace

std::optional<ThresholdMatrix> ScreenMatrix(const ScreenMatrixSource& source,
                                            std::int32_t channel) {
  const std::optional<std::uint16_t> id = Set0Id(channel);
  if (!id) return std::nullopt;
  const std::uint32_t side = *ScreenMatrixSide(*id);
  const std::optional<std::span<const std::uint8_t>> bytes = source.Find(*id);
  if (!bytes || bytes->size() < static_cast<std::size_t>(side) * side) return std::nullopt;
  return ThresholdMatrix{side, side, {bytes->begin(), bytes->begin() + side * side}};
}

int LoadScreenMatrix(const ScreenMatrixSource& source, std::int32_t channel, std::uint8_t** matrix,
                     std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height,
                     std::uint32_t* maximum) {
  if (!width || !height || !matrix || !maximum) return 0;
  const std::optional<std::uint16_t> id = Set0Id(channel);
  if (!id) return 0;
  *width = *height = *ScreenMatrixSide(*id);
  const std::optional<ThresholdMatrix> loaded = ScreenMatrix(source, channel);
  if (!loaded) return 0;
  *maximum = 255;
  return HandOut(loaded->entries, matrix, capacity);
}

int LoadScreenMatrix(const Ditherer&, std::int32_t channel, std::int32_t, std::uint8_t** matrix,
                     std::uint32_t capacity, std::uint32_t* width, std::uint32_t* height,
                     std::uint32_t* maximum) {
  return LoadScreenMatrix(EngineScreenMatrices(), channel, matrix, capacity, width, height,
                          maximum);
}

}  // namespace qvk::cardfm::screening
