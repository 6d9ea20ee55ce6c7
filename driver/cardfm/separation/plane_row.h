#pragma once
// What the separation hands on for each row of a side: the row's planes, which
// of them it carries, and which it left blank or wrote in place. The separation
// only hands rows on; the sink (the job's panel files) owns where they go.
#include <array>
#include <cstdint>

#include "driver/cardfm/separation/side_marks.h"

namespace qvk::cardfm {

// The planes a row carries.
enum class PlaneSet : uint8_t {
  All,          // the colour path: planes 0..6
  KAndSpecial,  // the monochrome path: planes 3, 5 and 6
};

struct PlaneRow {
  const uint8_t* planes = nullptr;  // kPlaneCount rows of the row length (the strip buffer)
  PlaneSet set = PlaneSet::All;
  uint32_t blankPlanes = 0;  // bit p: plane p's row is all zeros
  uint32_t inPlace = 0;      // bit p: plane p's row was written at its strip target instead
};

// Bit p of a PlaneRow's plane masks.
constexpr uint32_t PlaneBit(int plane) { return 1u << plane; }

// Planes 0..2 cover every column of a colour row: only they may be written
// in place.
inline constexpr int kInPlacePlanes = 3;

// Where a strip's rows of planes 0..2 may be written in place: row y of plane
// p at planes[p] + y * the row length. A null plane goes through the strip
// buffer.
struct StripTargets {
  std::array<uint8_t*, kInPlacePlanes> planes{};
};

class PlaneRowSink {
 public:
  virtual ~PlaneRowSink() = default;
  // Where the next `rows` whole rows of planes 0..2 may be written in place,
  // saving their copies from the strip buffer; asked once per strip, before
  // its first row. The places hold until its last row is handed on.
  virtual StripTargets TargetsFor(uint32_t /*rows*/) { return {}; }
  virtual void WriteRow(const PlaneRow& row) = 0;
};

}  // namespace qvk::cardfm
