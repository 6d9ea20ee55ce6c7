#pragma once
// The work the job interface hands on: separating a strip into the panel
// planes, writing a side's command stream, and removing the job's side data.
#include <cstdint>

#include "driver/cardfm/frame/job_context.h"

namespace qvk::cardfm {

// ZOutputStrip's work once the strip is taken (the state is already 3):
// separates `line_count` rows into the seven planes, appends them to the panel
// files and sets the ink flags and row marks. False when the strip cannot be
// processed (no error code is recorded); the rows are then not counted.
bool SeparateStrip(JobContext& job, const uint8_t* strip, int first_line, uint32_t line_count,
                   uint8_t* mask_strip);

// ZEndPage's stream on output channel 3: the side's commands and panel
// blocks. The caller then clears the ink flags, deletes the panel files, frees
// the strip buffer and sets state 4.
void WritePageStream(JobContext& job, int last_side);

// ZEndDoc's first step: removes the job's side data kept by the printer.
void RemoveJobSideData(JobContext& job);

}  // namespace qvk::cardfm
