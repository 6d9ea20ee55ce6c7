// The raster path built into the engine: at the start of a side it opens the
// side's "GRAY" writers on the first panel files, when a side is aborted it
// finishes them. Linked into the engine only when the path is built in; it
// still runs only while the raster switch is on.
#include "driver/cardfm/frame/job_context.h"
#include "driver/cardfm/raster/raster_path.h"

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

void OpenSideWriters(JobContext& job) {
  RasterFileWriters& raster = job.rasterWriters;
  std::array<RasterFile*, kRasterWriterSlots> files{};
  for (size_t i = 0; i < kRasterWriterSlots; ++i) {
    const int index = static_cast<int>(i);
    raster.writers[i].reset();
    raster.files[i] = std::make_unique<PanelRasterFile>(job.panelFiles, index);
    if (job.panelFiles.IsOpen(index)) files[i] = raster.files[i].get();
  }
  OpenRasterWriters(job.printMode, job.rowLength, job.rowsWritten, files, raster.writers);
}

void FinishSideWriters(JobContext& job) { FinishRasterWriters(job.rasterWriters.writers); }

constexpr RasterSeam kRasterSeam{&OpenSideWriters, &FinishSideWriters};

[[maybe_unused]] const bool kInstalled = (InstallRasterSeam(&kRasterSeam), true);

}  // namespace
}  // namespace qvk::cardfm
