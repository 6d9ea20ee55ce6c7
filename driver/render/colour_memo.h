#pragma once
// Colours already worked out, by their blue, green and red bytes. A side's
// pixels repeat most of their colours, far apart, and a colour looked up
// costs a fraction of one converted again. Direct-mapped: a colour pushes out
// the one that shared its slot.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvk::driver {

class ColourMemo {
 public:
  ColourMemo() : slots_(size_t{1} << kSlotBits, 0) {}

  static uint32_t KeyOf(const uint8_t* bgr) {
    return bgr[0] | uint32_t{bgr[1]} << 8 | uint32_t{bgr[2]} << 16 | kFilled;
  }
  // Writes the colour kept for `key` to `bgr`; false when none is.
  bool Find(uint32_t key, uint8_t* bgr) const {
    const uint64_t slot = slots_[SlotOf(key)];
    if (slot >> 32 != key) return false;
    bgr[0] = static_cast<uint8_t>(slot);
    bgr[1] = static_cast<uint8_t>(slot >> 8);
    bgr[2] = static_cast<uint8_t>(slot >> 16);
    return true;
  }
  // The colour a key was made of.
  static void ColourOf(uint32_t key, uint8_t* bgr) {
    bgr[0] = static_cast<uint8_t>(key);
    bgr[1] = static_cast<uint8_t>(key >> 8);
    bgr[2] = static_cast<uint8_t>(key >> 16);
  }
  // A pixel of a run whose colour was not found: its place in the run and its key.
  struct Miss {
    uint32_t at, key;
  };
  // Looks up the `count` pixels that lie `step` bytes apart from `from`,
  // writing each one's kept colour to its place in `to` (3 bytes a pixel,
  // which may be `from` itself: a pixel is read before its place is written).
  // The pixels not found are listed in `misses` (room for `count`) in their
  // order, and their number is returned; their places in `to` hold nothing
  // meant. No branch depends on whether a colour was found, which no
  // processor could foresee.
  uint32_t FindRun(const uint8_t* from, ptrdiff_t step, uint32_t count, uint8_t* to,
                   Miss* misses) const {
    uint32_t missed = 0;
    for (uint32_t i = 0; i < count; ++i, from += step) {
      const uint32_t key = KeyOf(from);
      const uint64_t slot = slots_[SlotOf(key)];
      uint8_t* kept = to + size_t{i} * 3;
      kept[0] = static_cast<uint8_t>(slot);
      kept[1] = static_cast<uint8_t>(slot >> 8);
      kept[2] = static_cast<uint8_t>(slot >> 16);
      misses[missed] = {i, key};
      missed += slot >> 32 != key;
    }
    return missed;
  }
  // Forgets every colour, keeping the memory.
  void Clear() { std::fill(slots_.begin(), slots_.end(), 0); }
  void Keep(uint32_t key, const uint8_t* bgr) {
    slots_[SlotOf(key)] = uint64_t{key} << 32 | (KeyOf(bgr) & ~kFilled);
  }

 private:
  // 65536 slots (512 KB) hold most of a side's repeats; more gain little.
  static constexpr uint32_t kSlotBits = 16;
  static constexpr uint32_t kFilled = 1u << 24;  // no key of an empty slot
  static uint32_t SlotOf(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kSlotBits); }
  std::vector<uint64_t> slots_;
};

}  // namespace qvk::driver
