#pragma once
// Construction of the format engine's screen matrix resources outside set 0
// (set 0's three are the screening toolbox's): one square clustered-dot
// matrix per resource id, of the side the resource table gives, entries 1 to
// 255 of which 1 % are 255.
//
// Each matrix lays a square lattice of dots, spanned by (a, b) and (-b, a)
// with both vectors whole numbers of pixels, so that it repeats exactly at the
// matrix side. The lattice is turned about 15, 75 or 45 degrees for the
// channel (0, 1, 2) of the first set that uses the resource (resources in no
// set: the id modulo 3). Within each dot, positions take ink nearest the
// centre first until the dot meets its neighbours, then the corners fill last;
// all dots grow together, a position at a time, in a fixed scattered order of
// dots. The ranks are
// then spread evenly over 1..254, the last 1 % becoming 255.
#include <cstdint>
#include <string>
#include <vector>

namespace qvk::screenmatrices {

struct ResourceMatrix {
  std::uint16_t id = 0;
  int side = 0;
  std::vector<std::uint8_t> entries;  // side x side, row-major
};

std::vector<ResourceMatrix> BuildResourceMatrices();
// The resource description (tools/qvkrc) of all the module's matrices, set 0's
// from the screening toolbox's folder, the others from dat/ beside it.
std::string ResourceDescription();
// One line a resource: its lattice, turn, period and count of 255s.
std::vector<std::string> MeasureResourceMatrices();

}  // namespace qvk::screenmatrices
