#pragma once
// Global memory blocks: fixed blocks whose handle is their address, movable
// blocks reached through GlobalLock. Blocks come from the C heap, so a block
// made in one module of the process can be freed in another. Null and
// misaligned values are refused; as with any heap, a value that never came
// from GlobalAlloc, or one already freed, must not be passed.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qvk::sys {

using HGLOBAL = void*;

inline constexpr uint32_t GMEM_FIXED = 0x0000;
inline constexpr uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr uint32_t GMEM_ZEROINIT = 0x0040;

// A new block of `bytes` bytes (0 is allowed). Null on failure or on flags
// other than the three above (ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER).
HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);

// Null on success; the handle itself when it is not a live block
// (ERROR_INVALID_HANDLE). A locked block is freed all the same.
HGLOBAL GlobalFree(HGLOBAL memory);

// The block's first byte; a movable block's lock count goes up by one.
// Null for a handle that is not a live block (ERROR_INVALID_HANDLE).
void* GlobalLock(HGLOBAL memory);

// Movable blocks: true while the block stays locked; false with
// ERROR_SUCCESS when the count reaches 0, with ERROR_NOT_LOCKED when it was
// not locked. Fixed blocks have no lock count: always true.
bool GlobalUnlock(HGLOBAL memory);

// The size asked for at allocation; 0 for a handle that is not a live block.
size_t GlobalSize(HGLOBAL memory);

// Owns a block and frees it when it goes out of scope.
class UniqueGlobal {
 public:
  UniqueGlobal() = default;
  explicit UniqueGlobal(HGLOBAL memory) : memory_(memory) {}
  ~UniqueGlobal() { reset(); }
  UniqueGlobal(UniqueGlobal&& other) noexcept : memory_(other.release()) {}
  UniqueGlobal& operator=(UniqueGlobal&& other) noexcept;
  UniqueGlobal(const UniqueGlobal&) = delete;
  UniqueGlobal& operator=(const UniqueGlobal&) = delete;

  HGLOBAL get() const { return memory_; }
  HGLOBAL release();
  void reset(HGLOBAL memory = nullptr);
  explicit operator bool() const { return memory_ != nullptr; }

 private:
  HGLOBAL memory_ = nullptr;
};

// Keeps a block locked for its own lifetime and shows its bytes.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL memory);
  ~GlobalLockGuard();
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

  // Empty when the lock failed.
  std::span<std::byte> bytes() const { return bytes_; }
  explicit operator bool() const { return locked_; }

 private:
  HGLOBAL memory_;
  std::span<std::byte> bytes_;
  bool locked_ = false;
};

}  // namespace qvk::sys
