#pragma once
// The dormant raster path: panel files written as "GRAY" raster files. It is
// in the engine only when built in (QVK_CARDFM_RASTER_WRITER, off by default,
// wraps the engine's print path in the raster print path of the module), and
// even then it runs only while the process-wide switch holds kRasterPathOn;
// the switch is 0 when the engine loads and nothing in the engine changes it.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "driver/cardfm/raster/raster_writer.h"

namespace qvk::cardfm {

inline constexpr uint32_t kRasterPathOn = 2;
inline constexpr size_t kRasterWriterSlots = 4;

uint32_t RasterPathSwitch();

using RasterWriters = std::array<std::unique_ptr<GrayFileWriter>, kRasterWriterSlots>;

// A job's raster file writers with the files they write to (the writers go
// first, as they borrow the files).
struct RasterFileWriters {
  std::array<std::unique_ptr<RasterFile>, kRasterWriterSlots> files;
  RasterWriters writers;
};

// What the writers of a side look like for a print mode.
struct RasterLayout {
  size_t files;  // writers on panel files 0 .. files − 1
  uint32_t width;
  uint32_t bitsPerSample;
};
RasterLayout RasterLayoutFor(uint8_t print_mode, uint16_t row_length);

// Opens the side's writers on the first panel files, in file order: four for
// print modes 1 and 3, one otherwise; the header's height is `rows_written`.
// Slots of files that could not take a writer stay empty.
void OpenRasterWriters(uint8_t print_mode, uint16_t row_length, uint32_t rows_written,
                       std::span<RasterFile* const, kRasterWriterSlots> panel_files,
                       RasterWriters& writers);

// Finishes every open writer and empties the slots.
void FinishRasterWriters(RasterWriters& writers);

}  // namespace qvk::cardfm
