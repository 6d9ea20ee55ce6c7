#pragma once
// The engine's print path behind the job frame: strips separated into the
// panel files (take_strip.cpp), a side's command stream (send_side.cpp) and
// the job's side data removed at the end of a document.
#include <mutex>

#include "driver/cardfm/frame/print_path.h"
#include "driver/cardfm/stream/page_stream.h"

namespace qvk::cardfm {

class EnginePrintPath final : public PrintPath {
 public:
  bool TakeStrip(JobContext& job, const uint8_t* strip, int first_line, uint32_t line_count,
                 uint8_t* mask_strip) override;
  bool SendSide(JobContext& job, int last_side) override;
  void EndDocument(JobContext& job) override;

 private:
  // The stream writer's memory, kept from one side to the next for the next
  // side of any job (a side sent meanwhile by another job works in its own).
  StreamScratch TakeScratch();
  void KeepScratch(StreamScratch scratch);
  std::mutex scratch_mutex_;
  StreamScratch spare_scratch_;
};

}  // namespace qvk::cardfm
