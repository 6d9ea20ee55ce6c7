#include "driver/cardfm/testing/recording_print_path.h"

namespace qvk::test {

bool RecordingPrintPath::TakeStrip(cardfm::JobContext&, const uint8_t*, int first_line,
                                   uint32_t line_count, uint8_t*) {
  std::lock_guard lock(mutex_);
  calls_.strips.push_back({first_line, line_count});
  return !refuse_;
}

bool RecordingPrintPath::SendSide(cardfm::JobContext&, int last_side) {
  std::lock_guard lock(mutex_);
  calls_.sentSides.push_back(last_side);
  return true;
}

void RecordingPrintPath::EndDocument(cardfm::JobContext&) {
  std::lock_guard lock(mutex_);
  ++calls_.documentsEnded;
}

void RecordingPrintPath::SideStarted(cardfm::JobContext&) {
  std::lock_guard lock(mutex_);
  ++calls_.sidesStarted;
}

void RecordingPrintPath::Aborting(cardfm::JobContext&) {
  std::lock_guard lock(mutex_);
  ++calls_.aborts;
}

RecordingPrintPath::Calls RecordingPrintPath::Recorded() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void RecordingPrintPath::RefuseStrips(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_ = refuse;
}

}  // namespace qvk::test
