#pragma once
// Streams over global memory: the IStream shape the picture loader reads from
// (gdi/picture.h) and CreateStreamOnHGlobal.
//
// As on Windows: the stream reads the block's bytes from its own position
// (Read gives S_OK with fewer bytes at the end of the block, and 0 there);
// Seek moves the position from the start, the position or the end; the block
// is locked only while a call copies from it, so a movable block stays
// movable, and with `delete_on_release` the last Release frees it.
// Here: only reading streams (no Write, no SetSize, no Stat); a null block is
// refused with E_INVALIDARG instead of getting a new one.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/com/com.h"
#include "platform/system/global_memory.h"

namespace qvk::com {

inline constexpr IID IID_IStream = Guid("{0000000C-0000-0000-C000-000000000046}");
inline constexpr uint32_t STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2;

class IStream : public IUnknown {
 public:
  virtual HRESULT Read(void* into, ULONG bytes, ULONG* read) = 0;
  // `position` (may be null) gets the new position. A position before the
  // start is refused (STG_E_INVALIDFUNCTION); one past the end is kept.
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;

 protected:
  ~IStream() = default;
};

inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);

namespace detail {

class GlobalStream final : public IStream {
 public:
  GlobalStream(sys::HGLOBAL memory, bool delete_on_release)
      : memory_(memory), delete_on_release_(delete_on_release) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IStream) {
      AddRef();
      *ppv = static_cast<IStream*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return count_.Increment(); }
  ULONG Release() override {
    const ULONG left = count_.Decrement();
    if (left == 0) {
      if (delete_on_release_) sys::GlobalFree(memory_);
      delete this;
    }
    return left;
  }

  HRESULT Read(void* into, ULONG bytes, ULONG* read) override {
    if (!into && bytes != 0) return E_POINTER;
    const uint64_t size = sys::GlobalSize(memory_);
    const uint64_t count = position_ >= size ? 0 : std::min<uint64_t>(bytes, size - position_);
    if (count != 0) {
      const sys::GlobalLockGuard locked(memory_);
      if (!locked) return E_FAIL;
      std::memcpy(into, locked.bytes().data() + position_, static_cast<size_t>(count));
    }
    position_ += count;
    if (read) *read = static_cast<ULONG>(count);
    return S_OK;
  }

  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    int64_t base = 0;
    if (origin == STREAM_SEEK_CUR) {
      base = static_cast<int64_t>(position_);
    } else if (origin == STREAM_SEEK_END) {
      base = static_cast<int64_t>(sys::GlobalSize(memory_));
    } else if (origin != STREAM_SEEK_SET) {
      return STG_E_INVALIDFUNCTION;
    }
    if (move < -base) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<uint64_t>(base + move);
    if (position) *position = position_;
    return S_OK;
  }

 private:
  ~GlobalStream() = default;
  RefCount count_;
  sys::HGLOBAL memory_;
  bool delete_on_release_;
  uint64_t position_ = 0;
};

}  // namespace detail

// S_OK with a stream of reference count 1 in *stream; E_INVALIDARG for a
// null or dead block, E_POINTER for a null `stream`.
inline HRESULT CreateStreamOnHGlobal(sys::HGLOBAL memory, bool delete_on_release,
                                     IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (!memory || !sys::GlobalLock(memory)) return E_INVALIDARG;
  sys::GlobalUnlock(memory);
  *stream = new detail::GlobalStream(memory, delete_on_release);
  return S_OK;
}

}  // namespace qvk::com
