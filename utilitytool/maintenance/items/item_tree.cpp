/*
 * Holds the constant item tables and node lists of both layouts and loads them into an ItemDialog.
 * A node names its item table by position in kTables and its parent by position in its own node
 * list, so the order of these arrays carries meaning. LayoutNodes picks the list from
 * dialog.serverLayout, and the routines that work on the active layout go through it.
 * SwitchItemLayout shows the order of calls: set the flag, build the tables and descriptions, zero
 * the fields, then map nodes to tables.
 */
#include "utilitytool/maintenance/items/item_tree.h"

#include <array>

#include "utilitytool/maintenance/items/item_engine.h"

namespace qvk::utility::items {
namespace {

// A description key of 0 selects key + 1, so R(549, 0x8) is described by 550. Where key + 1 is
// itself an item, the key must be passed: 543 is followed by item 544, so its row gives 547.
constexpr SettingItem R(int64_t key, int64_t group, int64_t description_key = 0) {
  return {key, description_key ? description_key : key + 1, kReadOnlyEditor, group};
}
constexpr SettingItem E(int64_t key, int64_t group) {
  return {key, key + 1, kEditBoxEditor, group};
}
constexpr SettingItem C(int64_t key, int64_t group, int64_t description_key = 0) {
  return {key, description_key ? description_key : key + 1, kChoiceEditor, group};
}

// --- Client layout ---------------------------------------------------------------

constexpr SettingItem kDevInfo[] = {R(543, 0x8, 547), R(544, 0x8, 548), R(549, 0x8), R(551, 0x4),
                                    R(553, 0x4),      R(555, 0x40),     R(557, 0x40)};
constexpr SettingItem kHeadInfo[] = {R(559, 0x20), R(561, 0x20)};
constexpr SettingItem kVersionInfo[] = {R(772, 0x1), R(565, 0x1), R(567, 0x1), R(569, 0x1),
                                        R(571, 0x1)};
constexpr SettingItem kClientOption[] = {R(574, 0x10), R(576, 0x10), R(578, 0x10), R(580, 0x10),
                                         R(582, 0x10)};
constexpr SettingItem kDevPerformance[] = {R(585, 0x10), R(587, 0x10), R(589, 0x10)};
constexpr SettingItem kClientFunctionSetup[] = {C(591, 0x80), C(593, 0x80), E(595, 0x80),
                                                E(597, 0x80), C(599, 0x80), C(601, 0x80),
                                                C(603, 0x80), C(605, 0x80)};
constexpr SettingItem kCardSetup[] = {C(609, 0x100), C(611, 0x100), C(613, 0x100), C(615, 0x100),
                                      E(617, 0x100), E(619, 0x100), C(621, 0x100), C(625, 0x100)};
constexpr SettingItem kCardTypeParam[] = {
    R(664, 0x100), R(666, 0x100), R(668, 0x100), R(670, 0x100), R(672, 0x100), R(674, 0x100),
    E(676, 0x100), E(678, 0x100), E(680, 0x100), E(682, 0x100), E(684, 0x100), E(686, 0x100)};
// Rows are not sorted by key (630 stands before 628), so a search of a table can't rely on key
// order.
constexpr SettingItem kConsumables[] = {R(630, 0x200), C(628, 0x200), E(632, 0x200), E(634, 0x200)};
constexpr SettingItem kImageSetup[] = {C(637, 0x400), E(639, 0x400), E(641, 0x400), E(643, 0x400),
                                       E(645, 0x400)};
constexpr SettingItem kInterfaceSetup[] = {E(648, 0x800), C(650, 0x800), C(652, 0x800),
                                           E(654, 0x800), E(656, 0x800), E(658, 0x800),
                                           R(660, 0x800), E(662, 0x800)};
// These rows carry the same group bit as kInterfaceSetup, so two nodes share one settings group.
// Item 787 gets description key 788 by the key + 1 default, which is the value of
// kPasswordDescriptionKey.
constexpr SettingItem kWiFiInformation[] = {E(775, 0x800), R(777, 0x800), R(779, 0x800),
                                            R(781, 0x800), C(783, 0x800), E(785, 0x800),
                                            E(787, 0x800)};

// --- Server layout -----------------------------------------------------------------

constexpr SettingItem kServerFunctionSetup[] = {
    C(688, 0x1000), C(690, 0x1000), C(692, 0x1000), E(694, 0x1000), E(696, 0x1000),
    E(698, 0x1000), E(700, 0x1000), E(702, 0x1000), C(704, 0x1000), C(706, 0x1000)};
constexpr SettingItem kOverallPos[] = {E(710, 0x2000), E(712, 0x2000), E(714, 0x2000),
                                       E(716, 0x2000)};
constexpr SettingItem kFrontHrz[] = {E(737, 0x10000), E(739, 0x10000), E(741, 0x10000),
                                     E(743, 0x10000)};
constexpr SettingItem kFrontVtc[] = {E(746, 0x20000), E(748, 0x20000), E(750, 0x20000),
                                     E(752, 0x20000)};
constexpr SettingItem kBackHrz[] = {E(755, 0x40000), E(757, 0x40000), E(759, 0x40000),
                                    E(761, 0x40000)};
constexpr SettingItem kBackVtc[] = {E(764, 0x80000), E(766, 0x80000), E(768, 0x80000),
                                    E(770, 0x80000)};
constexpr SettingItem kDensity[] = {E(722, 0x4000), E(720, 0x4000)};
// The item keys 724 to 728 are consecutive, so the key + 1 default would land on the next item;
// each row passes key + 6 instead.
constexpr SettingItem kServerOption[] = {C(724, 0x8000, 730), C(725, 0x8000, 731),
                                         C(726, 0x8000, 732), C(727, 0x8000, 733),
                                         C(728, 0x8000, 734)};

// --- Clean information -----------------------------------------------------------------

constexpr SettingItem kCleanInfoRows[] = {R(kCleanCountItem, kCleanInfoGroup),
                                          R(kMaxPrintCountItem, kCleanInfoGroup),
                                          R(kCleanRecordItem, kCleanInfoGroup)};
// Repeats two rows of kCleanInfoRows, so these item keys occur in more than one table and a key
// alone does not identify a table.
constexpr SettingItem kCleanPeriod[] = {R(kCleanCountItem, kCleanInfoGroup),
                                        R(kMaxPrintCountItem, kCleanInfoGroup)};
constexpr SettingItem kCleanRecord[] = {R(kCleanRecordItem, kCleanInfoGroup)};

// The position here is the table index used by NodeSpec::table and the kClean...Table constants;
// inserting an entry shifts all later ones. The empty entries 0, 1 and 16 belong to parent nodes
// that have no items of their own. Leaving out an entry still compiles, with an empty span at the
// end.
constexpr std::array<std::span<const SettingItem>, kItemTableCount> kTables = {{
    {},
    {},
    kDevInfo,
    kHeadInfo,
    kVersionInfo,
    kClientOption,
    kDevPerformance,
    kClientFunctionSetup,
    kCardSetup,
    kCardTypeParam,
    kConsumables,
    kImageSetup,
    kInterfaceSetup,
    kWiFiInformation,  // client 0..13
    kServerFunctionSetup,
    kOverallPos,
    {},
    kFrontHrz,
    kFrontVtc,
    kBackHrz,
    kBackVtc,
    kDensity,
    kServerOption,  // server 0..8
    kCleanInfoRows,
    kCleanPeriod,
    kCleanRecord,
}};
// Server node tables follow the 14 client tables: code 718 uses 14 + 7 = 21, which is kDensity.
constexpr int kServerTablesStart = 14;

// Parents are indexes into this same array, so moving a node means renumbering its children. Code
// 623 has parent 8, which is code 608, whose parent 1 is code 546.
constexpr NodeSpec kClientNodes[] = {
    {541, kNoParent, true, 612, 0}, {546, kNoParent, true, 618, 1}, {542, 0, false, 613, 2},
    {545, 0, false, 614, 3},        {563, 0, false, 615, 4},        {573, 0, false, 616, 5},
    {584, 0, false, 617, 6},        {607, 1, false, 619, 7},        {608, 1, true, 620, 8},
    {623, 8, false, 621, 9},        {627, 1, false, 622, 10},       {636, 1, false, 623, 11},
    {647, 1, false, 624, 12},       {774, 1, false, 625, 13},
};
// The four nodes with parent 2 hang under code 735. The last two have no description text and take
// their tables from the clean-information constants, outside the kServerTablesStart run.
constexpr NodeSpec kServerNodes[] = {
    {708, kNoParent, false, 603, kServerTablesStart + 0},
    {709, kNoParent, false, 604, kServerTablesStart + 1},
    {735, kNoParent, true, 605, kServerTablesStart + 2},
    {736, 2, false, 606, kServerTablesStart + 3},
    {745, 2, false, 607, kServerTablesStart + 4},
    {754, 2, false, 608, kServerTablesStart + 5},
    {763, 2, false, 609, kServerTablesStart + 6},
    {718, kNoParent, false, 610, kServerTablesStart + 7},
    {729, kNoParent, false, 611, kServerTablesStart + 8},
    {kCleanRecordNode, kNoParent, false, kNoDescription, kCleanRecordTable},
    {kCleanPeriodNode, kNoParent, false, kNoDescription, kCleanPeriodTable},
};
// The client layout is the larger one, 14 nodes against 11, so a limit equal to its size covers
// both.
static_assert(std::size(kClientNodes) == kMaxNodeCount);

// Entries are keyed by node index, not node code. A node with kNoDescription gets no entry, so a
// lookup must cope with a missing key, as for server nodes 9 and 10.
void FillDescriptions(ItemDialog& dialog, std::span<const NodeSpec> nodes,
                      std::map<int32_t, std::u16string>* descriptions) {
  descriptions->clear();
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].descriptionText == kNoDescription) continue;
    (*descriptions)[int32_t(i)] = LoadItemText(dialog, nodes[i].descriptionText);
  }
}

}  // namespace

std::span<const NodeSpec> ClientNodes() { return kClientNodes; }
std::span<const NodeSpec> ServerNodes() { return kServerNodes; }
std::span<const NodeSpec> LayoutNodes(const ItemDialog& dialog) {
  return dialog.serverLayout ? ServerNodes() : ClientNodes();
}

// An index out of range gives an empty span, the same result as the table of a parent node without
// items.
std::span<const SettingItem> ItemTableData(int index) {
  if (index < 0 || index >= kItemTableCount) return {};
  return kTables[size_t(index)];
}

// Descriptions are loaded for both layouts, but nodeCount and nodeCodes only for the active one,
// so serverLayout must be set before the call.
int BuildNodeDescriptions(ItemDialog& dialog) {
  dialog.allGroups = 0;
  FillDescriptions(dialog, ClientNodes(), &dialog.clientDescriptions);
  FillDescriptions(dialog, ServerNodes(), &dialog.serverDescriptions);
  const std::span<const NodeSpec> nodes = LayoutNodes(dialog);
  dialog.nodeCount = int32_t(nodes.size());
  // Cleared first because the layouts differ in length: after a change from client to server,
  // slots 11 to 13 would otherwise keep client codes.
  dialog.nodeCodes = {};
  for (size_t i = 0; i < nodes.size(); ++i) dialog.nodeCodes[i] = nodes[i].code;
  for (int t = 0; t < kItemTableCount; ++t) {
    const std::span<const SettingItem> items = kTables[size_t(t)];
    dialog.itemTables[size_t(t)] = ItemTable{items, int64_t(items.size())};
    // Collects the group bits of every table in both layouts, so the result does not depend on the
    // active one. kDevInfo alone adds 0x8, 0x4 and 0x40, together 0x4C.
    for (const SettingItem& item : items) dialog.allGroups |= uint64_t(item.group);
  }
  return 1;
}

// Needs itemTables filled by BuildNodeDescriptions, since the counts are copied from there. The
// stored pointers refer to elements inside this dialog, so they hold only while it stays in place;
// a copied dialog's map would still point into the source.
void MapNodeParameterBlocks(ItemDialog& dialog) {
  dialog.nodeTables.clear();
  dialog.nodeItemCounts.clear();
  const std::span<const NodeSpec> nodes = LayoutNodes(dialog);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const ItemTable& table = dialog.itemTables[size_t(nodes[i].table)];
    dialog.nodeTables[int32_t(i)] = &table;
    dialog.nodeItemCounts[int32_t(i)] = table.count;
  }
}

// Blocks of groups other than the two listed keep their contents.
void ResetSettingsFields(ItemDialog& dialog) {
  dialog.record.legacy.fill(0);
  for (const uint64_t group : {kOutCardNipGroup, kCleanInfoGroup}) {
    const std::span<uint8_t> block = dialog.record.Block(group);
    std::fill(block.begin(), block.end(), uint8_t{0});
  }
}

// The flag comes first because the calls below choose their nodes by it, and the mapping comes
// after the build that fills the tables. Node indexes change meaning with the layout: index 7 is
// code 607 for the client and 718 for the server, so data kept per node can't be carried over.
void SwitchItemLayout(ItemDialog& dialog, bool server_layout) {
  dialog.serverLayout = server_layout ? 1 : 0;
  BuildNodeDescriptions(dialog);
  ResetSettingsFields(dialog);
  MapNodeParameterBlocks(dialog);
  dialog.nodeRows.clear();
}

// Reads the constant node list rather than dialog.nodeCodes, so it follows serverLayout at once.
// The negative test must precede the cast to size_t. Index 13 gives 774 in the client layout and 0
// in the server layout; no node has code 0.
int32_t NodeCode(const ItemDialog& dialog, int32_t node) {
  const std::span<const NodeSpec> nodes = LayoutNodes(dialog);
  if (node < 0 || size_t(node) >= nodes.size()) return 0;
  return nodes[size_t(node)].code;
}

}  // namespace qvk::utility::items
