#pragma once
// Test hooks of the port output: the port's time-out, so that tests of
// printers that stop or read slowly end in seconds. Process-wide; a test
// sets kPortIdleTimeoutMs back.
#include <cstdint>

#include "platform/spool/port_output.h"  // kPortIdleTimeoutMs

namespace qvk::spool {

void SetPortIdleTimeoutForTesting(uint32_t ms);

}  // namespace qvk::spool
