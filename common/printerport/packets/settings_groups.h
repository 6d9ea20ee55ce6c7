#pragma once
// The printer's settings groups: one bit of a 64-bit group mask per block
// of bytes that the printer sends or takes as a whole. The table gives each
// block group's place in the block area (the layout that the maintenance
// utility's record and its configuration files keep) and whether the
// printer takes it back; its read and write codes are MakeCommandCode's.
// Both sides of the settings exchange use it: the utility and the
// simulated printer.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qvk::printerport {

struct BlockGroup {
  uint64_t bit;
  uint16_t offset;
  uint16_t size;
  bool writable;
};

// In the order in which an exchange handles them.
inline constexpr std::array<BlockGroup, 19> kBlockGroups{{
    {0x8, 0, 32, false},      {0x4, 32, 16, false},     {0x40, 48, 196, false},
    {0x20, 244, 32, false},   {0x1, 276, 32, false},    {0x10, 308, 32, false},
    {0x80, 340, 31, true},    {0x100, 371, 36, true},   {0x200, 407, 10, true},
    {0x400, 417, 32, true},   {0x800, 449, 156, true},  {0x1000, 605, 36, true},
    {0x2000, 641, 40, true},  {0x4000, 681, 32, true},  {0x8000, 713, 32, true},
    {0x10000, 745, 31, true}, {0x20000, 776, 31, true}, {0x40000, 807, 31, true},
    {0x80000, 838, 31, true},
}};
inline constexpr size_t kBlockAreaSize = 869;
static_assert(kBlockGroups.back().offset + kBlockGroups.back().size == kBlockAreaSize);

// The client-mode groups (0x80 to 0x800) and the server-mode groups (0x1000
// to 0x80000): what a restore in either mode puts back.
inline constexpr uint64_t kClientGroups = 0xF80;
inline constexpr uint64_t kServerGroups = 0xFF000;

// Read with the short command 1D 52 88 after all block groups; never written.
inline constexpr uint64_t kCleaningGroup = 0x40000000;
inline constexpr size_t kCleaningSize = 72;
// Writing this group arms the commit.
inline constexpr uint64_t kCommitGroup = 0x8000;

// The group of bit (nullptr for the cleaning group and for bits that name
// no block group).
constexpr const BlockGroup* FindBlockGroup(uint64_t bit) {
  for (const BlockGroup& group : kBlockGroups) {
    if (group.bit == bit) return &group;
  }
  return nullptr;
}

}  // namespace qvk::printerport
