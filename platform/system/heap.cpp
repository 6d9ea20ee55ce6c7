#include "platform/system/heap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/system/system.h"
#include "platform/system/win32_errors.h"

namespace qvk::sys {

struct HeapObject {
  std::mutex mutex;
  std::unordered_set<void*> blocks;
};

namespace {
bool Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}
}  // namespace

HANDLE_HEAP HeapCreate(uint32_t, size_t, size_t) {
  auto* heap = new (std::nothrow) HeapObject;
  if (!heap) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return heap;
}

bool HeapDestroy(HANDLE_HEAP heap) {
  if (!heap) return Refuse();
  for (void* block : heap->blocks) std::free(block);
  delete heap;
  return true;
}

void* HeapAlloc(HANDLE_HEAP heap, uint32_t flags, size_t bytes) {
  if (!heap) {
    Refuse();
    return nullptr;
  }
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & HEAP_ZERO_MEMORY) std::memset(block, 0, bytes);
  std::lock_guard lock(heap->mutex);
  heap->blocks.insert(block);
  return block;
}

bool HeapFree(HANDLE_HEAP heap, uint32_t, void* block) {
  if (!heap) return Refuse();
  if (!block) return true;
  {
    std::lock_guard lock(heap->mutex);
    if (heap->blocks.erase(block) == 0) return Refuse();
  }
  std::free(block);
  return true;
}

size_t HeapLiveBlocks(HANDLE_HEAP heap) {
  if (!heap) return 0;
  std::lock_guard lock(heap->mutex);
  return heap->blocks.size();
}

}  // namespace qvk::sys
