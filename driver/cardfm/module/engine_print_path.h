#pragma once
// The engine's print path behind the job frame: strips separated into the
// panel files (take_strip.cpp), a side's command stream (send_side.cpp) and
// the job's side data removed at the end of a document.
#include "driver/cardfm/frame/print_path.h"

namespace qvk::cardfm {

class EnginePrintPath final : public PrintPath {
 public:
  bool TakeStrip(JobContext& job, const uint8_t* strip, int first_line, uint32_t line_count,
                 uint8_t* mask_strip) override;
  void SendSide(JobContext& job, int last_side) override;
  void EndDocument(JobContext& job) override;
};

}  // namespace qvk::cardfm
