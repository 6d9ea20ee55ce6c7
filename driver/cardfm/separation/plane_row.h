#pragma once
// What the separation hands on for each row of a side: the row's planes, which
// of them it carries, and which it left blank or wrote in place. The separation
// only hands rows on; the sink (the job's panel files) owns where they go.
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
  uint32_t inPlace = 0;      // bit p: plane p's row was written at RowTarget(p) instead
};

// Bit p of a PlaneRow's plane masks.
constexpr uint32_t PlaneBit(int plane) { return 1u << plane; }

class PlaneRowSink {
 public:
  virtual ~PlaneRowSink() = default;
  // Where the next row of plane p (0..2, a whole row) may be written in place,
  // saving its copy from the strip buffer; null: in the strip buffer.
  virtual uint8_t* RowTarget(int) { return nullptr; }
  virtual void WriteRow(const PlaneRow& row) = 0;
};

}  // namespace qvk::cardfm
