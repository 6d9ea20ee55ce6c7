#include "driver/cardfm/raster/raster_path.h"

#include <atomic>

#include "driver/cardfm/raster/raster_path_testing.h"

namespace qvk::cardfm {
namespace {

constinit std::atomic<uint32_t> g_raster_switch{0};

}  // namespace

uint32_t RasterPathSwitch() { return g_raster_switch.load(); }
void SetRasterPathSwitchForTesting(uint32_t value) { g_raster_switch.store(value); }

RasterLayout RasterLayoutFor(uint8_t print_mode, uint16_t row_length) {
  const uint32_t bits_across = uint32_t{row_length} * 8;
  if (print_mode == 1 || print_mode == 3) return {kRasterWriterSlots, bits_across, 1};
  if (print_mode == 2) return {1, bits_across / 8 * 2, 4};
  return {1, bits_across, 1};
}

void OpenRasterWriters(uint8_t print_mode, uint16_t row_length, uint32_t rows_written,
                       std::span<RasterFile* const, kRasterWriterSlots> panel_files,
                       RasterWriters& writers) {
  const RasterLayout layout = RasterLayoutFor(print_mode, row_length);
  for (size_t i = 0; i < layout.files; ++i) {
    writers[i] =
        GrayFileWriter::Open(layout.width, rows_written, layout.bitsPerSample, panel_files[i]);
  }
}

void FinishRasterWriters(RasterWriters& writers) {
  for (std::unique_ptr<GrayFileWriter>& writer : writers) {
    if (writer) GrayFileWriter::Finish(std::move(writer));
  }
}

}  // namespace qvk::cardfm
