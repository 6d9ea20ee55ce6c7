#include "platform/largepages/large_pages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/largepages/large_pages_testing.h"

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

// The freed large blocks kept, each with its usable bytes.
class KeptBlocks {
 public:
  // The smallest kept block of at least `size` bytes and at most twice that,
  // taken out; null when none fits.
  void* Take(size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    size_t best = count_;
    for (size_t i = 0; i < count_; ++i) {
      const size_t bytes = blocks_[i].bytes;
      if (bytes >= size && bytes - size <= size && (best == count_ || bytes < blocks_[best].bytes))
        best = i;
    }
    if (best == count_) return nullptr;
    void* block = blocks_[best].block;
    bytes_ -= blocks_[best].bytes;
    blocks_[best] = blocks_[--count_];
    return block;
  }
  // Keeps a large block of ours (one that starts on a huge page) while there
  // is room; false when it is to be freed.
  bool Keep(void* block) {
    const size_t bytes = malloc_usable_size(block);
    if (bytes < kLargeBlockBytes || reinterpret_cast<uintptr_t>(block) % kHugePageBytes != 0)
      return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == kKeptBlocks || bytes_ + bytes > kKeptBytes) return false;
    blocks_[count_++] = {block, bytes};
    bytes_ += bytes;
    return true;
  }
  size_t count() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  void FreeAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < count_; ++i) std::free(blocks_[i].block);
    count_ = bytes_ = 0;
  }

 private:
  struct Block {
    void* block;
    size_t bytes;
  };
  std::mutex mutex_;
  Block blocks_[kKeptBlocks] = {};
  size_t count_ = 0, bytes_ = 0;
};

// Made at the first use and never destroyed, so that allocations before
// main and deletes after it find it.
alignas(KeptBlocks) unsigned char kept_storage[sizeof(KeptBlocks)];

KeptBlocks& Kept() {
  static KeptBlocks* const kept = new (kept_storage) KeptBlocks();
  return *kept;
}

// A large block starts on a huge page, so that its first 2 MiB and every
// whole 2 MiB after them are covered (a block placed anywhere may hold no
// whole huge page at all). free takes it back like any other.
void* Allocate(size_t size) noexcept {
  if (size < kLargeBlockBytes) return std::malloc(size ? size : 1);
  if (void* kept = Kept().Take(size)) return kept;
  void* block = nullptr;
  if (posix_memalign(&block, kHugePageBytes, size) != 0) return nullptr;
  AdviseHugePages(block, size);
  return block;
}

void Release(void* block) noexcept {
  if (block && Kept().Keep(block)) return;
  std::free(block);
}

void* AllocateOrThrow(size_t size) {
  void* block = Allocate(size);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

size_t KeptBlockCount() { return Kept().count(); }
void ReleaseKeptBlocks() { Kept().FreeAll(); }

}  // namespace qvk::largepages

void* operator new(size_t size) { return qvk::largepages::AllocateOrThrow(size); }
void* operator new[](size_t size) { return qvk::largepages::AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return qvk::largepages::Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return qvk::largepages::Allocate(size);
}
void operator delete(void* block) noexcept { qvk::largepages::Release(block); }
void operator delete[](void* block) noexcept { qvk::largepages::Release(block); }
void operator delete(void* block, size_t) noexcept { qvk::largepages::Release(block); }
void operator delete[](void* block, size_t) noexcept { qvk::largepages::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  qvk::largepages::Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  qvk::largepages::Release(block);
}
#else
namespace qvk::largepages {
size_t KeptBlockCount() { return 0; }
void ReleaseKeptBlocks() {}
}  // namespace qvk::largepages
#endif
