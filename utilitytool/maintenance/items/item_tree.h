#pragma once
// The item tree: the client layout (14 nodes) and the server layout (11
// nodes), each node with its code (also the key of its name in the item
// texts), its parent, its description text and its item table, and the
// routines that put them into the ItemDialog.
#include <cstdint>
#include <span>

#include "utilitytool/maintenance/items/item_dialog.h"

namespace qvk::utility::items {

inline constexpr int32_t kNoParent = -1;
inline constexpr int32_t kNoDescription = -1;

// Node codes the value list fills by hand.
inline constexpr int32_t kCleanRecordNode = 443;
inline constexpr int32_t kCleanPeriodNode = 446;
inline constexpr int32_t kCleanInfoNode = 442;
inline constexpr int32_t kCardTypeConfigNode = 246;

// Item keys without a handler: the clean-information rows.
inline constexpr int32_t kCleanRecordItem = 444;
inline constexpr int32_t kCleanCountItem = 447;
inline constexpr int32_t kMaxPrintCountItem = 449;
// The row whose selection reveals the WiFi password.
inline constexpr int64_t kPasswordDescriptionKey = 788;

struct NodeSpec {
  int32_t code;
  int32_t parent;           // node index, or kNoParent for a root node
  bool expanded;            // a parent the tree opens
  int32_t descriptionText;  // text id, or kNoDescription
  int table;                // index into ItemDialog::itemTables
};

std::span<const NodeSpec> ClientNodes();
std::span<const NodeSpec> ServerNodes();
// The active layout's nodes.
std::span<const NodeSpec> LayoutNodes(const ItemDialog& dialog);
// The node table `index` as the constant data holds it (26 tables: the 14
// client nodes, server nodes 0 to 8, then the three clean-information
// tables).
std::span<const SettingItem> ItemTableData(int index);
inline constexpr int kCleanInfoRowsTable = 23;  // 447, 449, 444: feeds the Clean Period rows
inline constexpr int kCleanPeriodTable = 24;
inline constexpr int kCleanRecordTable = 25;

// Description maps, node codes of the active layout, every item table with
// its count, and allGroups. Returns 1.
int BuildNodeDescriptions(ItemDialog& dialog);
// Node index to item table and count, for the active layout.
void MapNodeParameterBlocks(ItemDialog& dialog);
// Zeroes the record's parts that are no group block (the legacy area with
// the status area, the out-card nip block) and the clean-information block.
void ResetSettingsFields(ItemDialog& dialog);
// A layout switch: descriptions, fields, maps, and every node's rows freed.
void SwitchItemLayout(ItemDialog& dialog, bool server_layout);

// The node code of `node` in the active layout, or 0.
int32_t NodeCode(const ItemDialog& dialog, int32_t node);

}  // namespace qvk::utility::items
