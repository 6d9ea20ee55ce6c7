#pragma once
// Construction of the fixed 40 x 40 and 60 x 60 clustered-dot threshold
// matrices of the three channels, as they are handed out, around their given
// first rows (first_rows.h).
//
// 40 x 40: dots of 20 positions on the lattice (-4, 2), (2, 4) (index 2: the
// mirrored lattice). Every matrix is, within 2 levels, invariant under the move
// by 12 columns and 4 rows, so rows 0..3 hold one entry of each of its 160
// orbits; an orbit is one position of one of the 8 classes of dots. Orbits
// that neither the given rows nor the mirror's given rows reach take the
// thresholds the distribution still lacks, in the order of a model of the dot
// growth (the offset's mean threshold in the known classes plus the class's
// mean lead). Index 2 is the mirror of index 0 with 541 entries changed by 1
// or 2.
//
// 60 x 60: dots of 10 positions on (3, -1), (1, 3) (index 2 mirrored), four to
// a super-cell of 40 positions. Rows 0 and 1 of the 20 x 20 pattern hold each
// super-cell position once, which gives the template; the pattern's ten
// super-cells spread each template entry over the levels up to the next, and
// the nine copies of the pattern spread them by up to 2 more. Index 2 is the
// mirror of index 0 with 1295 entries changed by 1 to 4.
//
// The thresholds follow the distribution tables of the format engine's
// documentation; the steps that settle counts and means never move an entry
// across a breakpoint of those tables.
#include <array>
#include <string>
#include <vector>

namespace qvk::screenmatrices {

struct Square {
  int side = 0;
  std::vector<int> entries;  // row-major
  int At(int x, int y) const;
  int& At(int x, int y);
};

// Magnitude of the 2-D Fourier coefficient of frequency (fx, fy) cycles per
// side (the mean taken out first).
double FrequencyMagnitude(const Square& m, int fx, int fy);

// Handed-out matrices of index 0, 1 and 2.
std::array<Square, 3> BuildFixed40();
std::array<Square, 3> BuildFixed60();

// Each stated property of the matrices, with how far the built ones miss it
// (empty when nothing is missed); one line each.
std::vector<std::string> MeasureFixed40(const std::array<Square, 3>& matrices, bool& all_met);
std::vector<std::string> MeasureFixed60(const std::array<Square, 3>& matrices, bool& all_met);

}  // namespace qvk::screenmatrices
