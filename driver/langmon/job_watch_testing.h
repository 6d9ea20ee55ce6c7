#pragma once
// Test hooks of the job watch.
#include <cstdint>

namespace qvk::langmon {

// The longest a job is held for the printer's error from now on, in place
// of kErrorHoldMs, so that a test whose error never clears ends in bounds.
void SetErrorHoldForTesting(uint32_t hold_ms);

}  // namespace qvk::langmon
