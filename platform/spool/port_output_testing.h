#pragma once
// Test hooks of the port output: the deadline's numbers, so that tests of
// printers that stop or trickle end in a fraction of a second. Process-wide;
// a test sets kPortDeadlineBaseMs and kPortDeadlineBytesPerSecond back.
#include <cstdint>

namespace qvk::spool {

void SetPortDeadlineForTesting(uint32_t base_ms, uint32_t bytes_per_second);

}  // namespace qvk::spool
