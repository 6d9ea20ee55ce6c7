#pragma once
// The output channel: every block of the engine goes through WriteOut to the
// process-wide output callback, which writes it to the job's printer handle
// and records it for the extra copies. The stages hand the job they work on
// down this road; only the registered callback, whose shape the export
// contract fixes, finds the calling thread's job itself.
#include <cstdint>

namespace qvk::cardfm {

struct JobContext;

// Hands the job's block to the output callback with the channel as block
// type and, when the block was accepted, adds its length to the job's byte
// counter. The engine's own callback is handed the job; another registered
// one gets the block alone. Result: the callback's (0 refused, or no
// callback registered yet).
int WriteOut(JobContext& job, const void* buffer, uint32_t length, uint8_t channel);

// What the engine's callback does with a block of the job: refused (0) when
// its printer handle cannot take writes or the write fails, and when an
// extra-copies step fails.
int WriteJobBlock(JobContext& job, const uint8_t* buffer, uint32_t length, uint8_t type);

// The callback registered for all engine output: WriteJobBlock on the
// calling thread's job; 0 when the thread has none.
int JobOutputCallback(const uint8_t* buffer, uint32_t length, uint8_t type);

// Small stream primitives on the job's current channel: a block of length 0,
// 32 zero bytes, zero bytes up to the next multiple of the byte counter (64,
// 2048).
int FlushOutput(JobContext& job);
int WriteZeroBlock(JobContext& job);
int PadOutputTo(JobContext& job, uint32_t multiple);

}  // namespace qvk::cardfm
