#pragma once
// Test hooks of qvk_large_pages: the freed large blocks kept for reuse.
#include <cstddef>

namespace qvk::largepages {

// 0 in builds that keep the sanitizer's operators.
size_t KeptBlockCount();
// Frees the kept blocks.
void ReleaseKeptBlocks();

}  // namespace qvk::largepages
