#include "platform/system/global_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/system/global_memory_testing.h"
#include "platform/system/system.h"

namespace qvk::sys {
namespace {

// Every block starts with this header; the caller's bytes follow it. The
// magic tells a live block of each kind from anything else handed to us.
struct alignas(std::max_align_t) BlockHeader {
  uint64_t magic;
  size_t size;
  std::atomic<uint32_t> locks;
};

constexpr uint64_t kFixedMagic = 0x4B434F4C42584946ull;    // "FIXBLOCK"
constexpr uint64_t kMovableMagic = 0x4B434F4C42564F4Dull;  // "MOVBLOCK"
constexpr uint64_t kFreedMagic = 0x4B4F4C4244414544ull;    // "DEADBLOK"
// A movable block's handle is its header's address with this bit set, so it
// is never mistaken for a pointer to the block's bytes.
constexpr uintptr_t kMovableTag = 1;
constexpr uintptr_t kAlignMask = alignof(std::max_align_t) - 1;

// Blocks allocated and not yet freed, for tests that check a block's owner
// gave it back.
std::atomic<size_t> g_live_blocks{0};

std::byte* BlockData(BlockHeader* header) { return reinterpret_cast<std::byte*>(header + 1); }

// The header of a live block, or null. Values that cannot be one of our
// handles (null, misaligned) are refused without touching memory.
BlockHeader* FindBlock(HGLOBAL memory) {
  const auto value = reinterpret_cast<uintptr_t>(memory);
  if (value == 0) return nullptr;
  BlockHeader* header = nullptr;
  uint64_t expected = 0;
  if ((value & kAlignMask) == kMovableTag) {
    header = reinterpret_cast<BlockHeader*>(value - kMovableTag);
    expected = kMovableMagic;
  } else if ((value & kAlignMask) == 0) {
    header = reinterpret_cast<BlockHeader*>(value) - 1;
    expected = kFixedMagic;
  } else {
    return nullptr;
  }
  return header->magic == expected ? header : nullptr;
}

BlockHeader* FindBlockOrFail(HGLOBAL memory) {
  BlockHeader* header = FindBlock(memory);
  if (header == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return header;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
  if ((flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bytes > std::numeric_limits<size_t>::max() - sizeof(BlockHeader)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const size_t total = sizeof(BlockHeader) + bytes;
  void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
  if (raw == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const bool movable = (flags & GMEM_MOVEABLE) != 0;
  auto* header = new (raw) BlockHeader{movable ? kMovableMagic : kFixedMagic, bytes, {0}};
  g_live_blocks.fetch_add(1);
  if (movable) return reinterpret_cast<HGLOBAL>(reinterpret_cast<uintptr_t>(header) | kMovableTag);
  return BlockData(header);
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  BlockHeader* header = FindBlockOrFail(memory);
  if (header == nullptr) return memory;
  header->magic = kFreedMagic;
  header->~BlockHeader();
  std::free(header);
  g_live_blocks.fetch_sub(1);
  return nullptr;
}

size_t LiveGlobalBlocksForTesting() { return g_live_blocks.load(); }

void* GlobalLock(HGLOBAL memory) {
  BlockHeader* header = FindBlockOrFail(memory);
  if (header == nullptr) return nullptr;
  if (header->magic == kMovableMagic) header->locks.fetch_add(1);
  return BlockData(header);
}

bool GlobalUnlock(HGLOBAL memory) {
  BlockHeader* header = FindBlockOrFail(memory);
  if (header == nullptr) return false;
  if (header->magic == kFixedMagic) return true;
  uint32_t locks = header->locks.load();
  do {
    if (locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return false;
    }
  } while (!header->locks.compare_exchange_weak(locks, locks - 1));
  if (locks > 1) return true;
  SetLastError(ERROR_SUCCESS);
  return false;
}

size_t GlobalSize(HGLOBAL memory) {
  BlockHeader* header = FindBlockOrFail(memory);
  return header == nullptr ? 0 : header->size;
}

UniqueGlobal& UniqueGlobal::operator=(UniqueGlobal&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

HGLOBAL UniqueGlobal::release() {
  HGLOBAL memory = memory_;
  memory_ = nullptr;
  return memory;
}

void UniqueGlobal::reset(HGLOBAL memory) {
  if (memory_ != nullptr) GlobalFree(memory_);
  memory_ = memory;
}

GlobalLockGuard::GlobalLockGuard(HGLOBAL memory) : memory_(memory) {
  if (auto* data = static_cast<std::byte*>(GlobalLock(memory))) {
    bytes_ = std::span<std::byte>(data, GlobalSize(memory));
    locked_ = true;
  }
}

GlobalLockGuard::~GlobalLockGuard() {
  if (locked_) GlobalUnlock(memory_);
}

}  // namespace qvk::sys
