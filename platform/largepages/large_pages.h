#pragma once
// A program that links qvk_large_pages allocates its large C++ blocks (2 MiB
// and more: pages, bands, rasters, strips, planes) in transparent huge pages where
// the system offers them on request (MADV_HUGEPAGE). The bytes are the same;
// the first touch of such a block costs one fault per 2 MiB instead of one
// per 4 KiB, which on a virtual machine is most of the time a page of the
// print road spends. The library replaces the global operator new and
// delete of the program (and of the modules it loads); every other
// allocation goes to malloc as before, and every block goes back with free.
// Builds with AddressSanitizer keep its operators.
#include <cstddef>

namespace qvk::largepages {

// Blocks of at least this many bytes are offered huge pages.
inline constexpr size_t kLargeBlockBytes = size_t{2} << 20;

// The bytes of [begin, begin + size) that whole huge pages cover, offered
// to the system as huge pages; false when none is covered or the system
// refuses the advice (the block stays as it is).
bool AdviseHugePages(void* begin, size_t size);

}  // namespace qvk::largepages
