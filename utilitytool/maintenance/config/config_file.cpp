#include "utilitytool/maintenance/config/config_file.h"

#include <algorithm>

namespace qvk::utility {
namespace {

constexpr ImportedItem kImportedItems[] = {
    // group 0x80
    {591, 0x80, 1, 1},
    {593, 0x80, 3, 1},
    {595, 0x80, 5, 1},
    {597, 0x80, 11, 1},
    {599, 0x80, 13, 1},
    {601, 0x80, 15, 1},
    {603, 0x80, 17, 1},
    {605, 0x80, 19, 1},
    // group 0x100
    {609, 0x100, 1, 1},
    {611, 0x100, 3, 1},
    {613, 0x100, 5, 1},
    {615, 0x100, 7, 1},
    {617, 0x100, 9, 1},
    {619, 0x100, 11, 1},
    {621, 0x100, 13, 1},
    {676, 0x100, 20, 1},
    {678, 0x100, 21, 1},
    {680, 0x100, 22, 1},
    {682, 0x100, 23, 1},
    {684, 0x100, 24, 1},
    {686, 0x100, 25, 1},
    {625, 0x100, 33, 1},
    // group 0x200
    {628, 0x200, 3, 1},
    {632, 0x200, 5, 1},
    {634, 0x200, 7, 1},
    // group 0x400
    {637, 0x400, 1, 1},
    {639, 0x400, 3, 1},
    {641, 0x400, 4, 1},
    {643, 0x400, 5, 1},
    {645, 0x400, 6, 1},
    // group 0x800
    {648, 0x800, 1, 1},
    {650, 0x800, 3, 1},
    {652, 0x800, 5, 1},
    {654, 0x800, 7, 4},
    {656, 0x800, 12, 4},
    {658, 0x800, 17, 4},
    {662, 0x800, 28, 4},
    // group 0x1000
    {688, 0x1000, 1, 1},
    {690, 0x1000, 3, 1},
    {692, 0x1000, 5, 1},
    {694, 0x1000, 8, 2},
    {696, 0x1000, 11, 1},
    {698, 0x1000, 14, 2},
    {700, 0x1000, 18, 2},
    {702, 0x1000, 22, 2},
    {704, 0x1000, 25, 1},
    {706, 0x1000, 27, 1},
    // group 0x2000
    {710, 0x2000, 1, 1},
    {712, 0x2000, 6, 2},
    {714, 0x2000, 10, 2},
    {716, 0x2000, 14, 2},
    // group 0x4000
    {722, 0x4000, 1, 1},
    {720, 0x4000, 3, 1},
    // group 0x8000
    {724, 0x8000, 0, 1},
    {725, 0x8000, 1, 1},
    {726, 0x8000, 2, 1},
    {727, 0x8000, 3, 1},
    {728, 0x8000, 4, 1},
    // group 0x10000
    {737, 0x10000, 0, 1},
    {739, 0x10000, 1, 1},
    {741, 0x10000, 2, 1},
    {743, 0x10000, 3, 1},
    // group 0x20000
    {746, 0x20000, 0, 1},
    {748, 0x20000, 1, 1},
    {750, 0x20000, 2, 1},
    {752, 0x20000, 3, 1},
    // group 0x40000
    {755, 0x40000, 0, 1},
    {757, 0x40000, 1, 1},
    {759, 0x40000, 2, 1},
    {761, 0x40000, 3, 1},
    // group 0x80000
    {764, 0x80000, 0, 1},
    {766, 0x80000, 1, 1},
    {768, 0x80000, 2, 1},
    {770, 0x80000, 3, 1},
};
static_assert(std::size(kImportedItems) == kImportedItemCount);

constexpr bool ItemsFitTheirGroups() {
  for (const ImportedItem& item : kImportedItems) {
    if (item.offset + item.width > SettingsGroupSize(item.group)) return false;
  }
  return true;
}
static_assert(ItemsFitTheirGroups());

constexpr ImportNode kImportNodes[] = {
    {607, 0x80, false},   {608, 0x100, false},  {627, 0x200, false},  {636, 0x400, false},
    {647, 0x800, false},  {708, 0x1000, true},  {709, 0x2000, true},  {718, 0x4000, true},
    {729, 0x8000, true},  {736, 0x10000, true}, {745, 0x20000, true}, {754, 0x40000, true},
    {763, 0x80000, true},
};

}  // namespace

size_t ConfigGroupOffset(const ConfigFileKind& kind, uint64_t group) {
  size_t offset = kConfigGroupsOffset;
  for (const uint64_t held : kind.groups) {
    if (held == group) return offset;
    offset += SettingsGroupSize(held);
  }
  return kind.size;
}

std::span<const uint8_t> ConfigGroupBlock(const ConfigFileKind& kind,
                                          std::span<const uint8_t> image, uint64_t group) {
  const size_t offset = ConfigGroupOffset(kind, group);
  const size_t size = SettingsGroupSize(group);
  if (offset >= kind.size || offset + size > image.size()) return {};
  return image.subspan(offset, size);
}

std::vector<uint8_t> BuildConfigImage(const ConfigFileKind& kind,
                                      const items::SettingsRecord& record) {
  std::vector<uint8_t> image(kind.size, 0);
  image[kConfigKindOffset] = kind.kind;
  std::copy(kConfigMarkerText.begin(), kConfigMarkerText.end(),
            image.begin() + kConfigMarkerOffset);
  size_t offset = kConfigGroupsOffset;
  for (const uint64_t group : kind.groups) {
    const std::span<const uint8_t> block = record.Block(group);
    std::copy(block.begin(), block.end(), image.begin() + std::ptrdiff_t(offset));
    offset += block.size();
  }
  return image;
}

bool IsConfigFile(const ConfigFileKind& kind, std::span<const uint8_t> bytes) {
  if (bytes.size() != kind.size || bytes[kConfigKindOffset] != kind.kind) return false;
  const std::span<const uint8_t> marker =
      bytes.subspan(kConfigMarkerOffset, kConfigCheckedMarkerSize);
  return std::equal(kConfigMarkerText.begin(), kConfigMarkerText.end(), marker.begin()) &&
         marker.back() == 0;
}

std::span<const ImportedItem> ImportedItems() { return kImportedItems; }

const ImportedItem* FindImportedItem(int32_t key) {
  for (const ImportedItem& item : kImportedItems) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

std::span<const ImportNode> ImportNodes() { return kImportNodes; }

const ImportNode* FindImportNode(const ConfigFileKind& kind, int32_t key) {
  for (const ImportNode& node : kImportNodes) {
    if (node.key == key && node.server == kind.server) return &node;
  }
  return nullptr;
}

}  // namespace qvk::utility
