#pragma once
// Further screening routines of the toolbox: dot-cell screening on a lattice
// the caller gives, a 6 x 6 threshold cell laid over three planes along
// sheared lattices, cross-channel colour corrections by fifth-order
// polynomials, the ditherer's contrast table, and two stubs.
#include <array>
#include <cstdint>

#include "driver/cardfm/dither/dither.h"

namespace qvk::cardfm::screening {

// Screens with the dot-shape cell of index 0 (19 levels) laid on the caller's
// lattice, with a carry lasting across cells. Only the cell's own 5 x 6
// entries are read, whatever cell size the caller states; a lattice whose two
// steps are parallel covers nothing. Returns 1.
int ScreenPlaneByLattice(const Ditherer& ditherer, std::int32_t, std::int32_t,
                         std::int32_t cell_width, std::int32_t cell_height, std::int32_t,
                         std::uint64_t start, std::int32_t inRowX, std::int32_t inRowY,
                         std::int32_t nextRowX, std::int32_t nextRowY, const std::uint8_t* source,
                         std::uint8_t* destination, std::uint32_t height, std::uint32_t width);

int ScreenCellStub(const Ditherer& ditherer, std::int32_t frequency, double angle, std::int32_t,
                   std::int32_t, std::uint32_t height, std::uint32_t width);
int ReturnZeroStub();

// The polynomials on x = v / 255.
double CorrectionA(std::uint8_t v);  // 0 .. 40
double CorrectionB(std::uint8_t v);  // 0 .. 37
double CorrectionC(std::uint8_t v);  // 0 .. 15

// p' = p - C(q) + A(r), r' = r - C(q) + A(p), q kept; pixels all 0 or all 255
// are left. Returns 1.
int CrossCorrectPixel(const Ditherer& ditherer, std::uint8_t* p, std::uint8_t* q, std::uint8_t* r);
// f' = f - A(f) + A(g), h' = h + B(h) - A(f), g' = g + 2 A(g) - 2 B(h) per
// pixel, in place; pixels all 0 or all 255 are left. Returns 1.
int CrossCorrectPlanes(const Ditherer& ditherer, std::uint8_t* first, std::uint8_t* second,
                       std::uint8_t* third, std::uint32_t width, std::uint32_t height);

inline constexpr std::size_t kShearedCellSide = 6;
extern const std::array<std::array<std::uint8_t, kShearedCellSide>, kShearedCellSide> kShearedCell;

// Lays kShearedCell over up to three planes along three sheared lattices.
// Absent planes (null) are skipped. Returns 0.
int ScreenPlanesSheared6(const Ditherer& ditherer, const std::uint8_t* in_z,
                         const std::uint8_t* in_y, const std::uint8_t* in_x, std::uint8_t* out_z,
                         std::uint8_t* out_y, std::uint8_t* out_x, std::uint32_t width,
                         std::uint32_t height);

// Fills the ditherer's contrast table from a brightness offset and a contrast
// in percent (single precision).
void BuildContrastTable(Ditherer& ditherer, std::int32_t brightness, std::int32_t contrast);
// Replaces each channel by its table entry, unless all three are 0 or all
// 255. Returns 1.
int ApplyContrastTable(const Ditherer& ditherer, std::uint8_t* c0, std::uint8_t* c1,
                       std::uint8_t* c2);

}  // namespace qvk::cardfm::screening
