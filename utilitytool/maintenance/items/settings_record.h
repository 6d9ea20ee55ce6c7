#pragma once
// SettingsRecord: the main dialog's copy of the printer's settings as the
// setting items see it. One byte block per settings group bit, each exactly
// the payload of its group's packet; beside them the legacy area (1348
// bytes, the fields of the older item set, with the status area that the
// status poll fills at bytes 64 to 95).
//
// Block(group) gives the group's bytes, or an empty span for a group the
// record has no block for. Multi-byte numbers in the blocks are
// little-endian (LoadLe/StoreLe below).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/printerport/packets/settings_groups.h"

namespace qvk::utility::items {

struct SettingsGroup {
  uint64_t group;
  uint16_t size;
};

inline constexpr uint64_t kCleanInfoGroup = printerport::kCleaningGroup;
// The block that no node's mask asks for; one item of the older set reads it.
inline constexpr uint64_t kOutCardNipGroup = 0x800000000;
inline constexpr uint16_t kOutCardNipSize = 32;

// The groups in the order in which the printer exchange handles them: the
// printer's block groups, then the two blocks of the record's own.
inline constexpr std::array<SettingsGroup, printerport::kBlockGroups.size() + 2> kSettingsGroups =
    [] {
      std::array<SettingsGroup, printerport::kBlockGroups.size() + 2> groups{};
      size_t i = 0;
      for (const printerport::BlockGroup& g : printerport::kBlockGroups)
        groups[i++] = {g.bit, g.size};
      groups[i++] = {kOutCardNipGroup, kOutCardNipSize};
      groups[i] = {kCleanInfoGroup, printerport::kCleaningSize};
      return groups;
    }();

inline constexpr size_t kLegacyAreaSize = 1348;
inline constexpr size_t kStatusAreaOffset = 64;  // legacy bytes 64 to 95
inline constexpr size_t kStatusAreaSize = 32;

// The clean-information block: cleaning count, the most prints between two
// cleanings, then the print counts of the last ten records.
inline constexpr size_t kCleanCountOffset = 16;
inline constexpr size_t kMaxPrintCountOffset = 20;
inline constexpr size_t kCleanRecordsOffset = 32;
inline constexpr int kCleanRecordSlots = 10;

constexpr size_t SettingsBlocksSize() {
  size_t total = 0;
  for (const SettingsGroup& g : kSettingsGroups) total += g.size;
  return total;
}

static_assert(SettingsBlocksSize() == 973);

struct SettingsRecord {
  std::array<uint8_t, SettingsBlocksSize()> blocks{};
  std::array<uint8_t, kLegacyAreaSize> legacy{};

  std::span<uint8_t> Block(uint64_t group);
  std::span<const uint8_t> Block(uint64_t group) const;
  std::span<uint8_t> StatusArea() {
    return std::span(legacy).subspan(kStatusAreaOffset, kStatusAreaSize);
  }
};

// Little-endian numbers of `width` bytes (1 to 4); the caller keeps the
// bytes inside the span.
uint32_t LoadLe(std::span<const uint8_t> bytes, size_t offset, size_t width);
void StoreLe(std::span<uint8_t> bytes, size_t offset, size_t width, uint32_t value);

}  // namespace qvk::utility::items
