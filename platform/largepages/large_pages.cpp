#include "platform/largepages/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace qvk::largepages {

namespace {

constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

}  // namespace

bool AdviseHugePages(void* begin, size_t size) {
  const auto first = reinterpret_cast<uintptr_t>(begin);
  const uintptr_t from = (first + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t to = (first + size) & ~(kHugePageBytes - 1);
  if (to <= from) return false;
  return madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
}

}  // namespace qvk::largepages

// Sanitizer builds keep their own allocator's operators, which track every
// block through new and delete.
#ifndef __SANITIZE_ADDRESS__
namespace qvk::largepages {
namespace {

// A large block starts on a huge page, so that its first 2 MiB and every
// whole 2 MiB after them are covered (a block placed anywhere may hold no
// whole huge page at all). free takes it back like any other.
void* Allocate(size_t size) noexcept {
  if (size < kLargeBlockBytes) return std::malloc(size ? size : 1);
  void* block = nullptr;
  if (posix_memalign(&block, kHugePageBytes, size) != 0) return nullptr;
  AdviseHugePages(block, size);
  return block;
}

void* AllocateOrThrow(size_t size) {
  void* block = Allocate(size);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace
}  // namespace qvk::largepages

void* operator new(size_t size) { return qvk::largepages::AllocateOrThrow(size); }
void* operator new[](size_t size) { return qvk::largepages::AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return qvk::largepages::Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return qvk::largepages::Allocate(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#endif
