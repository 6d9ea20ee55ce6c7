#include "driver/cardfm/module/raster_print_path.h"

#include "driver/cardfm/frame/job_context.h"

namespace qvk::cardfm {
namespace {

// A panel file as a raster file. Writes go through the panel file's handle,
// which first flushes the rows buffered for it, so the order of bytes holds.
class PanelRasterFile : public RasterFile {
 public:
  PanelRasterFile(PanelTempFiles& files, int index) : files_(files), index_(index) {}

  bool Write(std::span<const uint8_t> bytes) override { return Handle().Write(bytes); }
  // Panel files only ever grow at their end, so that is where the file is.
  std::optional<uint64_t> Position() override { return Handle().Size(); }
  bool SeekTo(uint64_t position) override { return Handle().SeekTo(position); }
  bool SeekToEnd() override {
    const std::optional<uint64_t> size = Handle().Size();
    return size && Handle().SeekTo(*size);
  }

 private:
  files::FileHandle& Handle() { return files_.File(index_); }
  PanelTempFiles& files_;
  int index_;
};

// The writers of the side, kept with the job.
struct RasterSideState final : PrintPathState {
  RasterFileWriters raster;
};

void OpenSideWriters(JobContext& job) {
  auto state = std::make_unique<RasterSideState>();
  RasterFileWriters& raster = state->raster;
  std::array<RasterFile*, kRasterWriterSlots> files{};
  for (size_t i = 0; i < kRasterWriterSlots; ++i) {
    const int index = static_cast<int>(i);
    raster.files[i] = std::make_unique<PanelRasterFile>(job.panelFiles, index);
    if (job.panelFiles.IsOpen(index)) files[i] = raster.files[i].get();
  }
  job.pathState.reset();  // writers left by the last side go first
  OpenRasterWriters(job.printMode, job.rowLength, job.rowsWritten, files, raster.writers);
  job.pathState = std::move(state);
}

bool SwitchedOn() { return RasterPathSwitch() == kRasterPathOn; }

}  // namespace

RasterFileWriters* RasterWritersOf(JobContext& job) {
  auto* state = dynamic_cast<RasterSideState*>(job.pathState.get());
  return state ? &state->raster : nullptr;
}

void RasterPrintPath::SideStarted(JobContext& job) {
  inner_.SideStarted(job);
  if (SwitchedOn()) OpenSideWriters(job);
}

void RasterPrintPath::Aborting(JobContext& job) {
  inner_.Aborting(job);
  if (!SwitchedOn()) return;
  if (RasterFileWriters* raster = RasterWritersOf(job)) FinishRasterWriters(raster->writers);
}

}  // namespace qvk::cardfm
