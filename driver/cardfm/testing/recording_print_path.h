#pragma once
// A print path that records what the job frame hands on to it, for the
// frame's tests; it takes strips (or refuses them) and sends nothing.
#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/cardfm/frame/print_path.h"

namespace qvk::test {

class RecordingPrintPath : public cardfm::PrintPath {
 public:
  struct Strip {
    int firstLine;
    uint32_t lineCount;
    bool operator==(const Strip&) const = default;
  };
  // What was handed on, in order, from every thread.
  struct Calls {
    std::vector<Strip> strips;
    std::vector<int> sentSides;  // the last-side flag of each side sent
    int documentsEnded = 0;
    int sidesStarted = 0;
    int aborts = 0;
  };

  bool TakeStrip(cardfm::JobContext& job, const uint8_t* strip, int first_line, uint32_t line_count,
                 uint8_t* mask_strip) override;
  bool SendSide(cardfm::JobContext& job, int last_side) override;
  void EndDocument(cardfm::JobContext& job) override;
  void SideStarted(cardfm::JobContext& job) override;
  void Aborting(cardfm::JobContext& job) override;

  Calls Recorded() const;
  void RefuseStrips(bool refuse);

 private:
  mutable std::mutex mutex_;
  Calls calls_;
  bool refuse_ = false;
};

}  // namespace qvk::test
