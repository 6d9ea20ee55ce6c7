#pragma once
// Private heaps: a heap hands out blocks and frees every block still live
// when it is destroyed.
//
// As on Windows: HeapCreate gives a handle or null; HeapAlloc gives a block
// (zero-filled with HEAP_ZERO_MEMORY) or null; HeapFree and HeapDestroy give
// false with ERROR_INVALID_PARAMETER for a block or heap they do not know.
// Here: blocks come from the C heap; a heap counts its live blocks, so a test
// can see that a caller gave back everything it took.
#include <cstddef>
#include <cstdint>

namespace qvk::sys {

struct HeapObject;
using HANDLE_HEAP = HeapObject*;

inline constexpr uint32_t HEAP_ZERO_MEMORY = 0x00000008;

HANDLE_HEAP HeapCreate(uint32_t options, size_t initial_size, size_t maximum_size);
bool HeapDestroy(HANDLE_HEAP heap);
void* HeapAlloc(HANDLE_HEAP heap, uint32_t flags, size_t bytes);
bool HeapFree(HANDLE_HEAP heap, uint32_t flags, void* block);
// The blocks of the heap not yet freed (0 for no heap).
size_t HeapLiveBlocks(HANDLE_HEAP heap);

}  // namespace qvk::sys
