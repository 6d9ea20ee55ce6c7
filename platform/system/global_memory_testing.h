#pragma once
// Test hooks of the global memory blocks.
#include <cstddef>

namespace qvk::sys {

// Blocks of this process that GlobalAlloc made and GlobalFree has not freed.
size_t LiveGlobalBlocksForTesting();

}  // namespace qvk::sys
