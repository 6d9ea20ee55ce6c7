#pragma once
// A program that links qvk_large_pages allocates its large C++ blocks (2 MiB
// and more: pages, bands, rasters, strips, planes) in transparent huge pages where
// the system offers them on request (MADV_HUGEPAGE). The bytes are the same;
// the first touch of such a block costs one fault per 2 MiB instead of one
// per 4 KiB, which on a virtual machine is most of the time a page of the
// print road spends. The library replaces the global operator new and
// delete of the program (and of the modules it loads); every other
// allocation goes to malloc as before, and every block goes back with free.
// A few freed large blocks are kept and serve later large allocations that
// fit them (a page buffer freed at a side's end serves the next side): their
// pages are in place already, where fresh ones would be faulted in and
// cleared by the system again.
// Builds with AddressSanitizer keep its operators.
#include <cstddef>

namespace qvk::largepages {

// Blocks of at least this many bytes are offered huge pages.
inline constexpr size_t kLargeBlockBytes = size_t{2} << 20;
// Freed large blocks kept for reuse: at most this many, of this many bytes in
// all. A kept block serves an allocation of at least half its size.
inline constexpr size_t kKeptBlocks = 4;
inline constexpr size_t kKeptBytes = size_t{48} << 20;

// The bytes of [begin, begin + size) that whole huge pages cover, offered
// to the system as huge pages; false when none is covered or the system
// refuses the advice (the block stays as it is).
bool AdviseHugePages(void* begin, size_t size);

}  // namespace qvk::largepages
