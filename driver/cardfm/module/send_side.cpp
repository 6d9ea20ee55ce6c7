#include <array>
#include <utility>

#include "driver/cardfm/frame/job_context.h"
#include "driver/cardfm/frame/output_channel.h"
#include "driver/cardfm/module/engine_print_path.h"
#include "driver/cardfm/stream/page_stream.h"

namespace qvk::cardfm {
namespace {

class JobPanels : public PanelSource {
 public:
  explicit JobPanels(JobContext& job) : job_(job) {}
  void Read(int file, uint64_t offset, uint8_t* dest, size_t size) override {
    job_.panelFiles.ReadBack(file, offset, dest, size);
  }
  const uint8_t* View(int file, uint64_t offset, size_t size) override {
    return job_.panelFiles.View(file, offset, size);
  }

 private:
  JobContext& job_;
};

class JobOutput : public StreamOutput {
 public:
  explicit JobOutput(JobContext& job) : job_(job) {}
  void SetChannel(uint8_t channel) override { job_.outputChannel = channel; }
  int Write(const uint8_t* data, uint32_t length) override {
    return WriteOut(job_, data, length, job_.outputChannel);
  }

 private:
  JobContext& job_;
};

StreamDocument DocumentOf(const settings::DocumentRecord& d) {
  StreamDocument doc;
  doc.duplex = d.Duplex;
  doc.useBack = d.UseBack;
  doc.ribbon = d.Ribbon;
  doc.ribbonMode = d.RibbonMode;
  doc.cardType = d.CardType;
  doc.cardIn = d.CardIn;
  doc.laminatorSides = d.LaminatorSides;
  doc.laminatorPresent = d.LaminatorPresent;
  doc.parallelMode = d.ParallelMode;
  doc.compressMode = d.CompressMode;
  doc.blankPageTransfer = d.BlankPageTransfer;
  doc.profileCode = d.ProfileCode;
  return doc;
}

// The stripe bytes of side slot 0, whose copies are then released: the
// stream sends the slot once.
std::array<std::string, 3> TakeStripeBytes(JobContext& job) {
  std::array<std::string, 3> tracks;
  for (int t = 0; t < settings::kTrackCount; ++t) {
    auto& records = job.trackTexts[t][settings::kFrontSlot];
    std::vector<TrackPiece> pieces;
    pieces.reserve(records.size());
    for (const auto& r : records) pieces.push_back({r.Text, std::min<uint32_t>(r.Length, 256)});
    tracks[t] = TrackBytes(pieces);
    records.clear();
    job.pageRecord.TrackTexts[t][settings::kFrontSlot] = nullptr;
    job.pageRecord.TrackTextCounts[t][settings::kFrontSlot] = 0;
  }
  return tracks;
}

}  // namespace

bool EnginePrintPath::SendSide(JobContext& job, int last_side) {
  // A side whose start failed, or that was already sent, holds no planes:
  // it must not go out as a blank card, and it counts no bytes (its start
  // was refused already).
  const bool taken_in =
      (job.state == JobState::SideStarted || job.state == JobState::StripsReceived) &&
      job.stripBuffer != nullptr;
  if (!taken_in) {
    job.byteCounter = 0;
    return true;
  }
  const settings::GraphicSettings& gs = job.SideSettings();
  StreamSide side;
  side.pageCounter = job.pageCounter;
  side.lastPage = last_side != 0;
  side.marks = job.marks;
  side.rowsWritten = job.rowsWritten;
  side.planeWidth = job.planeWidth;
  side.planeHeight = job.planeHeight;
  side.rowLength = job.rowLength;
  side.layersUsed = gs.layersUsed != 0;
  side.twiceTransfer = gs.twiceTransfer;
  side.coercivity = job.pageRecord.Coercivity;
  side.tracks = TakeStripeBytes(job);
  JobPanels panels(job);
  JobOutput out(job);
  StreamScratch scratch = TakeScratch();
  const bool whole = WritePageStream(DocumentOf(job.documentRecord), side, panels, out, scratch);
  KeepScratch(std::move(scratch));
  return whole;
}

StreamScratch EnginePrintPath::TakeScratch() {
  std::lock_guard lock(scratch_mutex_);
  return std::exchange(spare_scratch_, {});
}

void EnginePrintPath::KeepScratch(StreamScratch scratch) {
  std::lock_guard lock(scratch_mutex_);
  if (!spare_scratch_.frame) spare_scratch_ = std::move(scratch);
}

}  // namespace qvk::cardfm
