#pragma once
// The masks one strip call of a side works with: the special layers of the
// ribbon, the protected area and the print areas, built once per call.
#include <cstdint>
#include <vector>

#include "driver/cardfm/frame/job_context.h"
#include "driver/cardfm/masks/mask_buffer.h"
#include "driver/cardfm/masks/print_area.h"
#include "driver/cardfm/separation/separation.h"

namespace qvk::cardfm {

class StripMasks : public PrintAreaTest {
 public:
  // False when a special-layer mask the side needs cannot be made.
  bool Build(const JobContext& job, const settings::GraphicSettings& gs, uint32_t line_count);
  const uint8_t* FirstLayer() const { return Bytes(first_); }
  const uint8_t* SecondLayer() const { return Bytes(second_); }
  const uint8_t* ProtectedArea() const { return Bytes(protected_); }
  // Null when K may print everywhere (mode 0), so the separation asks nothing.
  const PrintAreaTest* PrintArea() const { return area_mode_ == 0 ? nullptr : this; }
  bool Allows(int32_t x, int32_t y) const override;

 private:
  static const uint8_t* Bytes(const MaskBuffer& m) { return m.HasMask() ? m.bytes.get() : nullptr; }
  void MapPrintAreas(const JobContext& job, const settings::GraphicSettings& gs,
                     uint32_t line_count);

  MaskBuffer first_;
  MaskBuffer second_;
  MaskBuffer protected_;
  std::vector<CanvasRect> areas_;
  settings::BlackAreaRecord record_{};
  int32_t area_mode_ = 0;
};

}  // namespace qvk::cardfm
