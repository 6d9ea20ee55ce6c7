#pragma once
// The dormant raster path built into the engine: it wraps the engine's print
// path, and while the raster switch is on it opens the side's "GRAY" writers
// on the first panel files when a side starts and finishes them when a side
// is aborted.
#include "driver/cardfm/frame/print_path.h"
#include "driver/cardfm/raster/raster_path.h"

namespace qvk::cardfm {

class RasterPrintPath final : public PrintPath {
 public:
  explicit RasterPrintPath(PrintPath& inner) : inner_(inner) {}
  bool TakeStrip(JobContext& job, const uint8_t* strip, int first_line, uint32_t line_count,
                 uint8_t* mask_strip) override {
    return inner_.TakeStrip(job, strip, first_line, line_count, mask_strip);
  }
  bool SendSide(JobContext& job, int last_side) override { return inner_.SendSide(job, last_side); }
  void EndDocument(JobContext& job) override { inner_.EndDocument(job); }
  void SideStarted(JobContext& job) override;
  void Aborting(JobContext& job) override;

 private:
  PrintPath& inner_;
};

// The raster writers the path keeps with the job; null when it keeps none.
RasterFileWriters* RasterWritersOf(JobContext& job);

}  // namespace qvk::cardfm
