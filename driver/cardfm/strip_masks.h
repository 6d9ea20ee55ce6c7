#pragma once
// The masks one strip call of a side works with: the special layers of the
// ribbon, the protected area and the print areas, built once per call.
#include <cstdint>
#include <vector>

#include "driver/cardfm/job_context.h"
#include "driver/cardfm/separation.h"

namespace qvk::cardfm {

class StripMasks {
 public:
  // False when a special-layer mask the side needs cannot be made.
  bool Build(const JobContext& job, const settings::GraphicSettings& gs, uint32_t line_count);
  const uint8_t* FirstLayer() const { return first_.empty() ? nullptr : first_.data(); }
  const uint8_t* SecondLayer() const { return second_.empty() ? nullptr : second_.data(); }
  const uint8_t* ProtectedArea() const { return protected_.empty() ? nullptr : protected_.data(); }
  const PrintAreaTest* PrintArea() const { return nullptr; }

 private:
  std::vector<uint8_t> first_;
  std::vector<uint8_t> second_;
  std::vector<uint8_t> protected_;
};

}  // namespace qvk::cardfm
