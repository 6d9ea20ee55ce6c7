/*
 * Finds a group's bytes in the record's one flat array by adding up the sizes of the groups listed
 * before it, and reads or writes little-endian numbers in such bytes.
 */
#include "utilitytool/maintenance/items/settings_record.h"

namespace qvk::utility::items {
namespace {

// Start of each group's block inside `blocks`, or SIZE_MAX for no block.
constexpr size_t BlockStart(uint64_t group, uint16_t* size) {
  size_t start = 0;
  for (const SettingsGroup& g : kSettingsGroups) {
    if (g.group == group) {
      *size = g.size;
      return start;
    }
    start += g.size;
  }
  return SIZE_MAX;
}

}  // namespace

std::span<uint8_t> SettingsRecord::Block(uint64_t group) {
  uint16_t size = 0;
  const size_t start = BlockStart(group, &size);
  if (start == SIZE_MAX) return {};
  return std::span(blocks).subspan(start, size);
}

std::span<const uint8_t> SettingsRecord::Block(uint64_t group) const {
  // The cast only shares the lookup, which changes nothing, and the result is narrowed to const
  // bytes.
  return const_cast<SettingsRecord*>(this)->Block(group);
}

uint32_t LoadLe(std::span<const uint8_t> bytes, size_t offset, size_t width) {
  uint32_t value = 0;
  // Starts at the highest byte: 10 27 with width 2 gives 0x27, then 0x2710.
  for (size_t i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

void StoreLe(std::span<uint8_t> bytes, size_t offset, size_t width, uint32_t value) {
  for (size_t i = 0; i < width; ++i, value >>= 8) bytes[offset + i] = static_cast<uint8_t>(value);
}

}  // namespace qvk::utility::items
