#pragma once
// The walk of a dot-shape cell over a plane: every lattice position
// start + m * inRow + n * nextRow (m, n integers) at which a cell of the
// given size overlaps the plane, rows of cells (n) ascending and the cells of
// a row (m) ascending. Each position is visited once and the walk ends;
// steps that span no lattice (parallel or zero) give no position.
#include <cstdint>
#include <functional>

#include "driver/cardfm/screening/toolbox.h"

namespace qvk::cardfm::screening {

using CellVisit = std::function<void(std::int64_t x0, std::int64_t y0)>;

void WalkLattice(const CellLattice& lattice, std::uint32_t cell_width, std::uint32_t cell_height,
                 std::uint32_t planeWidth, std::uint32_t planeHeight, const CellVisit& visit);

// Screens the plane with a cell laid along the walk, calling
// decide(rank, value, carry) for every cell entry other than kOutsideDot that
// meets a pixel inside the plane; its answer is written to the destination.
using CellDecision =
    std::function<std::uint8_t(std::uint8_t rank, std::uint8_t value, double& carry)>;
void ScreenAlongLattice(const RankCell& cell, std::uint32_t cell_width, std::uint32_t cell_height,
                        const CellLattice& lattice, const std::uint8_t* source,
                        std::uint8_t* destination, std::uint32_t height, std::uint32_t width,
                        const CellDecision& decide);

}  // namespace qvk::cardfm::screening
