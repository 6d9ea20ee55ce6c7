/*
 * Builds, recognises and takes apart configuration file images, and answers which items and tree
 * nodes an import covers. An image holds a kind byte, a marker text and then the settings groups
 * back to back in the order of the kind's group list. No offsets are stored in it, so writer and
 * reader both derive them by adding up group sizes in that order.
 */
#include "utilitytool/maintenance/config/config_file.h"

#include <algorithm>

#include "utilitytool/maintenance/items/item_engine.h"

namespace qvk::utility {
namespace {

// The one imported item whose byte in the file is not its field: Overall
// Pos Set's first row (a 16-bit field at byte 2 of group 0x2000) is copied
// from the byte beside its field, at 1.
constexpr ImportedItem kImportedBesideItsField{710, 0x2000, 1, 1};

ImportedItem ImportedItemOf(const items::ItemSpec& row) {
  if (row.key == kImportedBesideItsField.key) return kImportedBesideItsField;
  return {row.key, row.field.group, row.field.offset, row.field.width};
}

// Every item row flagged kImported, in the rows' order.
const std::vector<ImportedItem>& ImportedItemTable() {
  // Built once, on the first call, and never changed afterwards, so pointers and spans into it
  // stay valid.
  static const std::vector<ImportedItem> table = [] {
    std::vector<ImportedItem> imported;
    for (const std::span<const items::ItemSpec> rows :
         {items::OlderItemRows(), items::TreeItemRows()}) {
      for (const items::ItemSpec& row : rows) {
        if (row.flags & items::kImported) imported.push_back(ImportedItemOf(row));
      }
    }
    return imported;
  }();
  return table;
}

constexpr ImportNode kImportNodes[] = {
    {607, 0x80, false},   {608, 0x100, false},  {627, 0x200, false},  {636, 0x400, false},
    {647, 0x800, false},  {708, 0x1000, true},  {709, 0x2000, true},  {718, 0x4000, true},
    {729, 0x8000, true},  {736, 0x10000, true}, {745, 0x20000, true}, {754, 0x40000, true},
    {763, 0x80000, true},
};

}  // namespace

// Adds the sizes of the groups listed before the wanted one: the second group starts at
// kConfigGroupsOffset plus the first one's size. A group the kind does not hold gives kind.size,
// which ConfigGroupBlock takes as "not there".
size_t ConfigGroupOffset(const ConfigFileKind& kind, uint64_t group) {
  size_t offset = kConfigGroupsOffset;
  for (const uint64_t held : kind.groups) {
    if (held == group) return offset;
    offset += SettingsGroupSize(held);
  }
  return kind.size;
}

// Empty when the kind lacks the group or the image is too short for it. Otherwise the result views
// the caller's image, which must outlive it.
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
  // Advances by the record's block sizes, which must equal SettingsGroupSize for ConfigGroupOffset
  // to find the same places. Their sum has to fit within kind.size.
  size_t offset = kConfigGroupsOffset;
  for (const uint64_t group : kind.groups) {
    const std::span<const uint8_t> block = record.Block(group);
    std::copy(block.begin(), block.end(), image.begin() + std::ptrdiff_t(offset));
    offset += block.size();
  }
  return image;
}

bool IsConfigFile(const ConfigFileKind& kind, std::span<const uint8_t> bytes) {
  // The exact size is checked first, so that the reads after it stay inside the bytes.
  if (bytes.size() != kind.size || bytes[kConfigKindOffset] != kind.kind) return false;
  const std::span<const uint8_t> marker =
      bytes.subspan(kConfigMarkerOffset, kConfigCheckedMarkerSize);
  // The text alone is not enough: the last byte of the checked stretch must be zero as well.
  return std::equal(kConfigMarkerText.begin(), kConfigMarkerText.end(), marker.begin()) &&
         marker.back() == 0;
}

std::span<const ImportedItem> ImportedItems() { return ImportedItemTable(); }

// The first match wins, so an older item row comes before a tree row with the same key.
const ImportedItem* FindImportedItem(int32_t key) {
  for (const ImportedItem& item : ImportedItemTable()) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

std::span<const ImportNode> ImportNodes() { return kImportNodes; }

// The key alone does not decide: 709 is a server node, so a kind whose server flag is false gets
// null for it.
const ImportNode* FindImportNode(const ConfigFileKind& kind, int32_t key) {
  for (const ImportNode& node : kImportNodes) {
    if (node.key == key && node.server == kind.server) return &node;
  }
  return nullptr;
}

}  // namespace qvk::utility
