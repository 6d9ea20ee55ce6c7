#pragma once
// The output channel: every block of the engine goes through WriteOut to the
// process-wide output callback, which writes it to the job's printer handle
// and records it for the extra copies.
#include <cstdint>

namespace qvk::cardfm {

// Hands the block to the output callback with the channel as block type and,
// when the calling thread has a job and the block was accepted, adds its
// length to the job's byte counter. Result: the callback's (0 refused).
int WriteOut(const void* buffer, uint32_t length, uint8_t channel);

// The callback of all engine output. A block is refused (0) when the thread
// has no job, its printer handle cannot take writes or the write fails, and
// when an extra-copies step fails.
int JobOutputCallback(const uint8_t* buffer, uint32_t length, uint8_t type);

// Small stream primitives on the job's current channel; 0 without a job.
int FlushOutput();                   // a block of length 0
int WriteZeroBlock();                // 32 zero bytes
int PadOutputTo(uint32_t multiple);  // zero bytes up to the next multiple (64, 2048)

}  // namespace qvk::cardfm
