#pragma once
// ConfigFile: the maintenance utility's configuration files, one kind per
// setting mode. A client file (".ccfg", 794 bytes) and a server file
// (".scfg", 793 bytes) hold:
//
//   byte 0       the kind: 'C' or 'S'
//   bytes 1-16   the marker: "ORBANE 5170" (8-bit text), five zero bytes
//   bytes 17-    the mode's settings groups back to back, as raw record bytes
//   last 512     zero bytes
//
// A file is accepted when its size is the kind's, its kind byte is the
// kind's and bytes 1 to 12 are the marker text and one zero byte; bytes 13
// to 16 may hold anything. There is no checksum. The imported items are the
// item rows flagged kImported (74), each copied at its own field but one; the
// import nodes are the nodes whose rows an import walks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "utilitytool/maintenance/items/settings_record.h"

namespace qvk::utility {

inline constexpr size_t kConfigKindOffset = 0;
inline constexpr size_t kConfigMarkerOffset = 1;
inline constexpr size_t kConfigMarkerSize = 16;
inline constexpr std::string_view kConfigMarkerText = "ORBANE 5170";
// The bytes of the marker an import checks: the text and one zero byte.
inline constexpr size_t kConfigCheckedMarkerSize = kConfigMarkerText.size() + 1;
inline constexpr size_t kConfigGroupsOffset = kConfigMarkerOffset + kConfigMarkerSize;
inline constexpr size_t kConfigTrailerSize = 512;
// An import reads at most this much in its one read.
inline constexpr size_t kConfigReadMaxBytes = 2048;

inline constexpr std::array<uint64_t, 5> kClientConfigGroups{0x80, 0x100, 0x200, 0x400, 0x800};
inline constexpr std::array<uint64_t, 8> kServerConfigGroups{0x1000,  0x2000,  0x4000,  0x8000,
                                                             0x10000, 0x20000, 0x40000, 0x80000};

constexpr size_t SettingsGroupSize(uint64_t group) {
  for (const items::SettingsGroup& g : items::kSettingsGroups) {
    if (g.group == group) return g.size;
  }
  return 0;
}

constexpr size_t ConfigFileSize(std::span<const uint64_t> groups) {
  size_t size = kConfigGroupsOffset + kConfigTrailerSize;
  for (const uint64_t group : groups) size += SettingsGroupSize(group);
  return size;
}

inline constexpr size_t kClientConfigSize = ConfigFileSize(kClientConfigGroups);
inline constexpr size_t kServerConfigSize = ConfigFileSize(kServerConfigGroups);
static_assert(kConfigGroupsOffset == 17);
static_assert(kClientConfigSize == 794);
static_assert(kServerConfigSize == 793);

using ClientConfigImage = std::array<uint8_t, kClientConfigSize>;
using ServerConfigImage = std::array<uint8_t, kServerConfigSize>;

// One kind of file, with what its file dialogs show.
struct ConfigFileKind {
  uint8_t kind;
  std::span<const uint64_t> groups;  // in file order
  size_t size;
  bool server;  // the server-mode kind
  // The framework's file dialogs: the default extension, the extension of
  // the initial name (printer name + it) and the filter as they take it.
  std::u16string_view defaultExtension;
  std::u16string_view initialNameSuffix;
  std::u16string_view filter;
};

inline constexpr ConfigFileKind kClientConfigKind{'C',
                                                  kClientConfigGroups,
                                                  kClientConfigSize,
                                                  false,
                                                  u"ccfg",
                                                  u".ccfg",
                                                  u"Config File (*.ccfg)|*.ccfg||"};
inline constexpr ConfigFileKind kServerConfigKind{'S',
                                                  kServerConfigGroups,
                                                  kServerConfigSize,
                                                  true,
                                                  u"scfg",
                                                  u".scfg",
                                                  u"Config File (*.scfg)|*.scfg||"};

// The offset of `group`'s block in a file of `kind`, or the file's size for a
// group it does not hold.
size_t ConfigGroupOffset(const ConfigFileKind& kind, uint64_t group);
// `group`'s block inside `image` (a file of `kind`); empty for a group the
// kind does not hold or an image too short for it.
std::span<const uint8_t> ConfigGroupBlock(const ConfigFileKind& kind,
                                          std::span<const uint8_t> image, uint64_t group);

// The file an export writes: kind byte, marker, the groups from `record`,
// zero bytes.
std::vector<uint8_t> BuildConfigImage(const ConfigFileKind& kind,
                                      const items::SettingsRecord& record);
// True when `bytes` are a whole file of `kind`.
bool IsConfigFile(const ConfigFileKind& kind, std::span<const uint8_t> bytes);

struct ImportedItem {
  int32_t key;  // the item's name key
  uint64_t group;
  uint16_t offset;  // in the group's block
  uint8_t width;    // bytes, copied in file order
};
inline constexpr size_t kImportedItemCount = 74;
// The item rows flagged kImported, in the rows' order, each at its field
// (the one item copied from beside its field is stated in config_file.cpp).
std::span<const ImportedItem> ImportedItems();
// The item of `key`, or null for a key an import never copies.
const ImportedItem* FindImportedItem(int32_t key);

struct ImportNode {
  int32_t key;     // the node's key
  uint64_t group;  // the group whose block in the file feeds the node
  bool server;
};
std::span<const ImportNode> ImportNodes();
// The import node of `key` for the kind, or null.
const ImportNode* FindImportNode(const ConfigFileKind& kind, int32_t key);

}  // namespace qvk::utility
