// The item data as a whole: keys, fields, ranges, texts, the tree.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "platform/text/text.h"
#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/items/item_listing.h"
#include "utilitytool/maintenance/items/item_texts.h"
#include "utilitytool/maintenance/items/item_tree.h"
#include "utilitytool/maintenance/items/item_view_fixture.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility::items {
namespace {

using ItemData = ItemDialogFixture;

// Joins the older rows and the tree rows, older first, so the tests below can walk both sets in
// one loop.
std::vector<const ItemSpec*> AllRows() {
  std::vector<const ItemSpec*> rows;
  for (const auto part : {OlderItemRows(), TreeItemRows()}) {
    // The pointers outlive part, so both functions must hand out views of lasting storage; a
    // container returned by value here would leave them dangling.
    for (const ItemSpec& row : part) rows.push_back(&row);
  }
  return rows;
}

// Gives the number of bytes a field may use. The legacy area and the laminator state are answered
// first, with fixed sizes, and any other group is measured by its block in the record.
size_t AreaSize(const ItemDialog& dialog, const Field& f) {
  if (f.group == kLegacyArea) return kLegacyAreaSize;
  if (f.group == kLaminatorState) return 4;
  return dialog.record.Block(f.group).size();
}

TEST_F(ItemData, EveryKeyIsRegisteredOnceWithItsOwnRow) {
  std::set<int32_t> keys;
  // insert reports false for a key already in the set, so a key used twice fails here under its
  // own number, whether the two rows share a set or not.
  for (const ItemSpec* row : AllRows()) EXPECT_TRUE(keys.insert(row->key).second) << row->key;
  EXPECT_EQ(keys.size(), 269u);
  EXPECT_EQ(OlderItemRows().size(), 158u);
  // 269 entries, the same as the number of distinct keys; with 158 older rows that leaves 111 for
  // the tree.
  EXPECT_EQ(dialog_.registry.size(), 269u);
  for (const auto& [key, entry] : dialog_.registry) EXPECT_EQ(entry.item->key, key);
  EXPECT_TRUE(keys.contains(789));
  // These three keys have no registry entry although the tree lists them, which is why the next
  // test takes them out before it compares.
  for (const int32_t clean : {kCleanRecordItem, kCleanCountItem, kMaxPrintCountItem}) {
    EXPECT_FALSE(dialog_.registry.contains(clean)) << clean;
  }
}

TEST_F(ItemData, TheTreeListsItsItemsAndNoneOfTheOlderSet) {
  std::set<int64_t> tree_keys;
  for (int t = 0; t < kItemTableCount; ++t) {
    for (const SettingItem& item : ItemTableData(t)) tree_keys.insert(item.key);
  }
  // A set counts an item listed in two tables once. 114 keys less the three clean items are 111,
  // which is 269 rows less the 158 older ones.
  EXPECT_EQ(tree_keys.size(), 114u);
  std::set<int64_t> tree_rows;
  for (const ItemSpec& row : TreeItemRows()) tree_rows.insert(row.key);
  for (const int64_t key : {kCleanRecordItem, kCleanCountItem, kMaxPrintCountItem})
    tree_keys.erase(key);
  EXPECT_EQ(tree_keys, tree_rows);
  for (const ItemSpec& row : OlderItemRows()) EXPECT_FALSE(tree_keys.contains(row.key)) << row.key;
}

TEST_F(ItemData, EveryFieldLiesInsideItsArea) {
  for (const ItemSpec* row : AllRows()) {
    if (row->codec == Codec::kFixedText) continue;
    const Field& f = row->field;
    // The size is taken per row, since the limit depends on the field's group.
    const size_t size = AreaSize(dialog_, f);
    EXPECT_GT(size, 0u) << row->key;
    // The end may equal the size. The WiFi SSID field, 31 bytes at offset 59, ends at 90 and so
    // needs a block of at least 90 bytes.
    EXPECT_LE(f.offset + f.width, size) << row->key;
    // The mirror is a second copy of the same width, so it has the same limit. The test for
    // kNoMirror must come before the cast, which would turn a negative value into a huge offset.
    if (f.mirror != kNoMirror) {
      EXPECT_LE(size_t(f.mirror) + f.width, size) << row->key;
    }
  }
}

// Compares each writable number's limits, taken back to stored form, with what its field can hold,
// so that no permitted input is cut off on storing.
TEST_F(ItemData, EveryRangeFitsItsFieldsWidth) {
  for (const ItemSpec* row : AllRows()) {
    if (row->codec != Codec::kInteger && row->codec != Codec::kDecimal) continue;
    if (row->flags & (kReadOnly | kLowByteAnyValue)) continue;
    const Field& f = row->field;
    const int64_t bits = 8 * int64_t(f.width);
    // One signed byte gives -128 to 127 and two unsigned bytes give 0 to 65535. The shifts are
    // done in 64 bits so that a four-byte field works; a width of eight would shift too far.
    int64_t least = f.isSigned ? -(int64_t(1) << (bits - 1)) : 0;
    int64_t most = f.isSigned ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
    // Card Count takes any number from 0 and keeps its low 24 bits.
    if (row->key == kCardCountItem) most = std::numeric_limits<int32_t>::max();
    // The stored value is the shown one less the bias. Card1 Heater Temp runs from 152 to 212 with
    // a bias of 202, so it stores -50 to 10, which fits a signed byte although 212 itself would
    // not.
    EXPECT_GE(int64_t(row->low) - row->bias, least) << row->key;
    EXPECT_LE(int64_t(row->high) - row->bias, most) << row->key;
    EXPECT_LE(row->low, row->high) << row->key;
  }
}

TEST_F(ItemData, OnlyTheDeclaredMirrorsWriteAByteTwice) {
  // Maps each byte, named by group and offset, to the keys of the rows that write it. Being a set,
  // the value counts a row once even if its field and mirror meet on the same byte.
  std::map<std::pair<uint64_t, int>, std::set<int32_t>> writers;
  for (const ItemSpec* row : AllRows()) {
    if ((row->flags & kReadOnly) || row->codec == Codec::kFixedText) continue;
    // A row counts as a writer if the registry points to that very row.
    if (dialog_.registry.at(row->key).item != row) continue;
    // Both copies are entered byte by byte: a two-byte field at 6 claims bytes 6 and 7, and its
    // mirror claims two more. A negative start stands for no mirror and is passed over.
    for (const int start : {int(row->field.offset), int(row->field.mirror)}) {
      if (start < 0) continue;
      for (int b = 0; b < row->field.width; ++b)
        writers[{row->field.group, start + b}].insert(row->key);
    }
  }
  for (const auto& [place, keys] : writers) {
    if (keys.size() < 2) continue;
    // Every writer of a shared byte writes the same field and its mirror.
    const ItemSpec* first = FindItemRow(*keys.begin());
    // The smallest key serves as the yardstick, since the set is ordered. A row at 10 mirrored to
    // 40 agrees with another at 10 and 40, or with one at 40 mirrored to 10; one at 11 that
    // overlaps it fails.
    for (const int32_t key : keys) {
      const Field& f = FindItemRow(key)->field;
      const bool same = f.offset == first->field.offset && f.mirror == first->field.mirror;
      const bool mirrored =
          f.offset == first->field.mirror && f.mirror == int16_t(first->field.offset);
      EXPECT_TRUE(same || mirrored) << key << " and " << first->key << " at " << place.second;
    }
  }
}

TEST_F(ItemData, EveryTextIdIsInTheTable) {
  // The second argument just labels a failure; for the nodes below it is the node's code instead
  // of an item key.
  const auto check = [](int32_t id, int32_t key) {
    EXPECT_GE(id, 0) << key;
    EXPECT_LT(id, kUtilityTextCount) << key;
  };
  for (const ItemSpec* row : AllRows()) {
    for (const ChoiceList* list : {&row->choices, &row->parseChoices}) {
      for (const Choice& c : list->entries) {
        // A fixed text is not looked up by id, so its id is left out of the check.
        if (!c.text.fixed) check(c.text.id, row->key);
      }
      if (!list->otherwise.empty() && !list->otherwise.fixed) check(list->otherwise.id, row->key);
    }
  }
  for (const TextPair& p : TreeTextPairs()) check(p.textId, p.key);
  // Text ids climb in step with the keys, so the last key has the highest id: keys 100 to 104
  // starting at text 20 would end at 24.
  for (const TextRange& r : FurtherTextRanges())
    check(r.firstText + (r.lastKey - r.firstKey), r.firstKey);
  for (const auto nodes : {ClientNodes(), ServerNodes()}) {
    for (const NodeSpec& n : nodes) {
      if (n.descriptionText != kNoDescription) check(n.descriptionText, n.code);
    }
  }
  for (const EditorChoices& e : EditorChoiceTable()) {
    // front() needs at least one key in every entry of the table.
    for (const int id : e.textIds) check(id, e.keys.front());
  }
}

TEST_F(ItemData, TheTextMapHoldsItsKeysWithTheirTexts) {
  EXPECT_EQ(dialog_.textMap.size(), kItemTextMapKeys);
  EXPECT_EQ(dialog_.textMap.at(0x45008006), std::u16string(FindUiString(186, 1033)));
  EXPECT_EQ(dialog_.textMap.at(543), u"Card Count");
  EXPECT_EQ(dialog_.textMap.at(547), u"Amount of cards had set from the last reset time.");
  EXPECT_EQ(dialog_.textMap.at(444), u"No.%d's Print Counts");
  EXPECT_EQ(dialog_.textMap.at(725), u"IC R/W1");
  EXPECT_EQ(dialog_.textMap.at(573), dialog_.textMap.at(729));  // both "Option"
  EXPECT_FALSE(dialog_.textMap.contains(471));
  // The size counts UTF-16 units, not characters, so a character outside the basic plane takes two
  // of them.
  for (const auto& [key, text] : dialog_.textMap) EXPECT_LE(text.size(), kItemTextChars) << key;
}

TEST_F(ItemData, DescriptionKeysAreTheKeyPlusOneWithTheirExceptions) {
  // Plus one would hit another entry for these keys: 724 + 1 is 725, the name "IC R/W1", and 728 +
  // 1 is 729, the name "Option". Their descriptions therefore lie further on, at 730 to 734 and at
  // 547 and 548.
  const std::map<int64_t, int64_t> exceptions = {{543, 547}, {544, 548}, {724, 730}, {725, 731},
                                                 {726, 732}, {727, 733}, {728, 734}};
  for (int t = 0; t < kItemTableCount; ++t) {
    for (const SettingItem& item : ItemTableData(t)) {
      const auto special = exceptions.find(item.key);
      EXPECT_EQ(item.descriptionKey, special == exceptions.end() ? item.key + 1 : special->second)
          << item.key;
      // A description key that follows the rule must also lead to a text that isn't empty.
      EXPECT_FALSE(ItemText(dialog_, item.descriptionKey).empty()) << item.key;
    }
  }
}

TEST_F(ItemData, ItemsSitInTheBlockOfTheirGroup) {
  for (int t = 0; t < kItemTableCount; ++t) {
    for (const SettingItem& item : ItemTableData(t)) {
      const ItemSpec* row = FindItemRow(int32_t(item.key));
      // The null test must come first, as an item may have no row, like the clean items. Fixed
      // texts are left out here as in the field checks.
      if (!row || row->codec == Codec::kFixedText) continue;
      EXPECT_EQ(row->field.group, uint64_t(item.group)) << item.key;
    }
  }
}

// Collects the group bits of a node's items by OR, so an item's group counts once however many
// items share it. A node without items gives 0, as the tests expect of 541 and 735.
uint64_t NodeGroups(const ItemDialog& dialog, int32_t node) {
  uint64_t groups = 0;
  const ItemTable* table = dialog.nodeTables.at(node);
  // Just the first count entries belong to the node's list; count must not exceed the span's
  // length.
  for (const SettingItem& item : table->items.first(size_t(table->count)))
    groups |= uint64_t(item.group);
  return groups;
}

TEST_F(ItemData, TheLayoutsHoldTheirNodesAndGroups) {
  const std::vector<int32_t> client = {541, 546, 542, 545, 563, 573, 584,
                                       607, 608, 623, 627, 636, 647, 774};
  const std::vector<int32_t> server = {708, 709, 735, 736, 745, 754, 763, 718, 729, 443, 446};
  // The codes in use are the first nodeCount ones, so the comparison stops there and leaves out
  // the rest of the array.
  EXPECT_EQ(std::vector<int32_t>(dialog_.nodeCodes.begin(),
                                 dialog_.nodeCodes.begin() + dialog_.nodeCount),
            client);
  EXPECT_EQ(dialog_.allGroups, 0x400FFFFDu);
  // 0x4C is 0x40, 0x8 and 0x4 together, so this node draws its items from three groups.
  EXPECT_EQ(NodeGroups(dialog_, NodeOf(542)), 0x4Cu);
  EXPECT_EQ(NodeGroups(dialog_, NodeOf(623)), 0x100u);
  EXPECT_EQ(NodeGroups(dialog_, NodeOf(774)), 0x800u);
  EXPECT_EQ(NodeGroups(dialog_, NodeOf(541)), 0u);
  // The switch changes the dialog in place. The client checks have to stand above it, and the
  // NodeOf calls below it find server nodes.
  SwitchItemLayout(dialog_, true);
  EXPECT_EQ(std::vector<int32_t>(dialog_.nodeCodes.begin(),
                                 dialog_.nodeCodes.begin() + dialog_.nodeCount),
            server);
  EXPECT_EQ(dialog_.allGroups, 0x400FFFFDu);
  EXPECT_EQ(NodeGroups(dialog_, NodeOf(729)), 0x8000u);
  EXPECT_EQ(NodeGroups(dialog_, NodeOf(446)), uint64_t(kCleanInfoGroup));
  EXPECT_EQ(NodeGroups(dialog_, NodeOf(735)), 0u);
  // The keys follow the node's position in the server list: 8 is 729, the "Option" node, while 9
  // and 10 are the last two, 443 and 446, which have no description.
  EXPECT_TRUE(dialog_.serverDescriptions.contains(8));
  EXPECT_FALSE(dialog_.serverDescriptions.contains(9));
  EXPECT_FALSE(dialog_.serverDescriptions.contains(10));
  EXPECT_EQ(dialog_.serverDescriptions.at(8), u"Option\r\n\r\n Accessory Configuration.");
  // One description for each of the 14 client nodes, still there after the switch to the server
  // layout.
  EXPECT_EQ(dialog_.clientDescriptions.size(), 14u);
}

TEST_F(ItemData, ResettingTheFieldsKeepsTheGroupBlocks) {
  // Everything is set to 1 first, so that a byte the reset clears can be told from one it leaves
  // alone.
  dialog_.record.legacy.fill(1);
  for (const SettingsGroup& g : kSettingsGroups) {
    std::span<uint8_t> block = dialog_.record.Block(g.group);
    std::fill(block.begin(), block.end(), uint8_t{1});
  }
  ResetSettingsFields(dialog_);
  EXPECT_EQ(std::count(dialog_.record.legacy.begin(), dialog_.record.legacy.end(), 0),
            ptrdiff_t(kLegacyAreaSize));
  for (const SettingsGroup& g : kSettingsGroups) {
    const std::span<uint8_t> block = dialog_.record.Block(g.group);
    // These two groups are the exceptions: their blocks are cleared along with the legacy area.
    const bool cleared = g.group == kCleanInfoGroup || g.group == kOutCardNipGroup;
    // The count must reach the whole block, so a block that is cleared in part fails whichever
    // outcome is expected.
    EXPECT_EQ(std::count(block.begin(), block.end(), cleared ? 0 : 1), ptrdiff_t(block.size()))
        << g.group;
  }
}

// A plain function serves as the handler and has no state of its own, so the count lives at
// namespace scope and the test must zero it before use.
int g_older_calls = 0;
int CountCall(ItemDialog&, const ItemSpec&, int, int, std::u16string&) {
  ++g_older_calls;
  return 1;
}

TEST_F(ItemData, ListingEveryNodeCallsNoneOfTheOlderSet) {
  // Swaps the handler of each older row in this test's own dialog; gtest builds a new fixture for
  // the next test, so the change doesn't spread.
  for (const ItemSpec& row : OlderItemRows()) dialog_.registry.at(row.key).handler = &CountCall;
  g_older_calls = 0;
  dialog_.recordValid = 1;
  for (const bool server : {false, true}) {
    SwitchItemLayout(dialog_, server);
    // nodeCount is read after the switch because the layouts differ in length, 14 client nodes
    // against 11 server nodes.
    for (int32_t node = 0; node < dialog_.nodeCount; ++node) {
      SelectItemNode(dialog_, node);
      RefreshItemList(dialog_, node);
    }
  }
  EXPECT_EQ(g_older_calls, 0);
  // Proves that the counter is wired up: 789 belongs to the older set, so calling it must return
  // CountCall's 1 and raise the count. Without this, the zero above could mean that nothing was
  // counted at all.
  EXPECT_EQ(CallItemHandler(dialog_, 789, 0, kShow), 1);
  EXPECT_EQ(g_older_calls, 1);
}

TEST_F(ItemData, TheGoldenListingShowsEveryRow) {
  const std::string listing = ItemListing(dialog_);
  // One line per registered row, matching the 269 keys counted above.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 269);
  // With the variable set and not empty, the file is rewritten before it is read, so the
  // comparison below then checks the new file against itself.
  if (const char* update = std::getenv("QVK_UPDATE_ITEM_LISTING"); update && *update) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the read below. Binary mode keeps the line ends as they are.
    std::ofstream(QVK_ITEM_LISTING, std::ios::binary) << listing;
  }
  // If the file can't be opened, golden stays empty and the comparison fails.
  std::ifstream in(QVK_ITEM_LISTING, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(listing, golden.str())
      << "item_listing.txt differs; run with QVK_UPDATE_ITEM_LISTING=1 to renew";
}

// A few items of every group as the item descriptions state them, written
// from the descriptions rather than from the rows, so that a value copied
// wrong into a row fails here (the listing above is made from the rows).
struct StatedChoice {
  std::u16string_view text;
  int32_t value;
};
// The table below fills these members by position, so a new one belongs at the end, with a
// default; one put in between would shift the values after it.
struct StatedItem {
  int32_t key;
  std::u16string_view name;
  Codec codec;
  Field field;
  // For example, Film HRZ Print Pos has -500 to 500 with a scale of 100, which is -5.00 to 5.00
  // mm. For read-only items and choices the limits are not compared.
  int32_t low = 0;  // integers in shown units, decimals in stored units
  int32_t high = 0;
  int16_t scale = 1;  // the step of a decimal: 100 for 0.01, 1000 for 0.001
  std::u16string_view format = u"%d";
  std::u16string_view unit = u"";
  bool readOnly = false;
  std::vector<StatedChoice> shown{};    // what a value shows
  // Card Box lists just 1 as "Connect", so 0 and any other value show "Disconnect".
  std::u16string_view otherwise = u"";  // what any other value shows
  std::vector<StatedChoice> typed{};    // what a chosen text stores, where it differs
  // What is added to the stored value to get the shown one.
  int16_t bias = 0;
};

// The list is static and built on the first call, which copies the choice lists below into it, so
// the reference returned stays valid after they are gone.
const std::vector<StatedItem>& StatedItems() {
  constexpr uint64_t legacy = kLegacyArea;
  const std::vector<StatedChoice> off_on = {{u"OFF", 0}, {u"ON", 1}};
  const std::vector<StatedChoice> connect = {{u"Disconnect", 0}, {u"Connect", 1}};
  // The IC R/W1 item shows all three of these but takes typed text from connect, which has two.
  const std::vector<StatedChoice> readers = {{u"Disconnect", 0}, {u"SpecialRW", 1}, {u"StdRW", 2}};
  // clang-format off
  static const std::vector<StatedItem> items = {
      // Relative positions: one signed byte per colour and side.
      {737, u"Yellow Shift HRZ(F)", Codec::kInteger, {0x10000, 0, 1, true}, -127, 127, 1, u"%d",
       u"dot"},
      {746, u"Yellow Shift VTC(F)", Codec::kInteger, {0x20000, 0, 1, true}, -10, 10, 1, u"%d",
       u"dot"},
      {770, u"Black Shift VTC(B)", Codec::kInteger, {0x80000, 3, 1, true}, -10, 10, 1, u"%d",
       u"dot"},
      // Overall position and density.
      {710, u"Film VTC Print Pos", Codec::kInteger, {0x2000, 2, 2, true}, -10, 10, 1, u"%d", u"dot"},
      {712, u"Film HRZ Print Pos", Codec::kDecimal, {0x2000, 6, 2, true}, -500, 500, 100, u"%.2f",
       u"mm"},
      {722, u"Density Adj(YMC)", Codec::kInteger, {0x4000, 1, 1, true}, -64, 64},
      // Server function setup.
      {692, u"Heater Fan Ctrl", Codec::kChoice, {0x1000, 5, 1}, 0, 0, 1, u"%d", u"", false,
       {{u"OFF", 0}, {u"ON", 1}, {u"AUTO", 2}}},
      {694, u"First Transfer Wait", Codec::kInteger, {0x1000, 8, 2}, 0, 60, 1, u"%d", u"min"},
      {702, u"Contactless IC Pos Adj", Codec::kDecimal, {0x1000, 22, 2, true}, -2000, 2000, 100,
       u"%.2f", u"mm"},
      // Options.
      {724, u"Card Box", Codec::kChoice, {0x8000, 0, 1}, 0, 0, 1, u"%d", u"", false,
       {{u"Connect", 1}}, u"Disconnect", connect},
      {728, u"Magnetic", Codec::kChoice, {0x8000, 4, 1}, 0, 0, 1, u"%d", u"", false, readers},
      // Registered outside the tree (the legacy area).
      {330, u"Timeouts", Codec::kInteger, {legacy, 591, 4}, 0, 240, 1, u"%d", u"sec"},
      {306, u"2nd Print Speed Ratio Offset", Codec::kDecimal, {legacy, 438, 2, true}, -5000, 5000, 1000,
       u"%.3f", u"%"},
      {383, u"Color Brightness", Codec::kChoice, {legacy, 270, 1}, 0, 0, 1, u"%d", u"", false,
       {{u"Dark", 0}, {u"Middle", 1}, {u"Light", 2}, {u"Style 1", 3}}},
      // Local information: shown only.
      {543, u"Card Count", Codec::kInteger, {0x8, 1, 4, true}, 0, 0, 1, u"%d", u"pic", true},  // "%d"
      {551, u"Ribbon Remainder", Codec::kInteger, {0x4, 3, 1}, 0, 0, 1, u"%d", u"%", true},
      {576, u"IC R/W1", Codec::kChoice, {0x10, 1, 1}, 0, 0, 1, u"%d", u"", false, readers, u"",
       connect},
      // Function setup.
      {595, u"SleepMode", Codec::kInteger, {0x80, 5, 1}, 0, 120, 1, u"%d", u"min"},
      {601, u"Overflow Check", Codec::kChoice, {0x80, 15, 1}, 0, 0, 1, u"%d", u"", false,
       {{u"OFF", 0}}, u"ON", off_on},
      // Card setup.
      {609, u"Card Feed Mode", Codec::kChoice, {0x100, 1, 1}, 0, 0, 1, u"%d", u"", false,
       {{u"Top In (Card Box)", 0},
        {u"Right In (Manual)", 1},
        {u"Right In (Card Box)", 2},
        {u"Left In (Manual)", 3},
        {u"None", 4},
        {u"None", 5},
        {u"AUTO", 6}}},
      {678, u"Card1 Heater Temp", Codec::kInteger, {0x100, 21, 1, true}, 152, 212, 1, u"%d", u"℃",
       false, {}, u"", {}, 202},
      {684, u"Card3 Transfer Spd", Codec::kInteger, {0x100, 24, 1, true}, 20, 50, 1, u"%d",
       u"mm/sec"},
      // Consumables and image setup.
      {628, u"Film Type", Codec::kChoice, {0x200, 3, 1}, 0, 0, 1, u"%d", u"", false,
       {{u"Normal", 0}, {u"Special", 1}}},
      {643, u"Cyan Balance", Codec::kInteger, {0x400, 5, 1, true}, -64, 64},
      // Interface setup.
      {650, u"USB ID", Codec::kChoice, {0x800, 3, 1}, 0, 0, 1, u"%d", u"", false, off_on},
      {662, u"Timeout", Codec::kInteger, {0x800, 28, 4}, 0, 30000, 1, u"%d", u"sec"},
      // WiFi.
      {785, u"WiFi SSID", Codec::kSsid, {0x800, 59, 31}, 1, 30},
      {779, u"Default Gateway", Codec::kAddress, {0x800, 47, 4}, 0, 0, 1, u"%d.%d.%d.%d", u"",
       true},
  };
  // clang-format on
  return items;
}

// A row's choices as "text=value", and the stated ones the same way.
std::vector<std::string> ChoicesOf(const ItemDialog& dialog, const ChoiceList& list) {
  std::vector<std::string> choices;
  // The order is kept, so comparing two of these lists also checks the order of the choices.
  for (const Choice& choice : list.entries) {
    choices.push_back(text::ToUtf8(ChoiceString(dialog, choice.text)) + "=" +
                      std::to_string(choice.value));
  }
  return choices;
}
// Must write the same form as the overload above, such as "OFF=0", or equal choices would compare
// as different.
std::vector<std::string> ChoicesOf(const std::vector<StatedChoice>& stated) {
  std::vector<std::string> choices;
  for (const StatedChoice& choice : stated) {
    choices.push_back(text::ToUtf8(choice.text) + "=" + std::to_string(choice.value));
  }
  return choices;
}

TEST_F(ItemData, RowsHoldWhatTheItemDescriptionsState) {
  for (const StatedItem& stated : StatedItems()) {
    SCOPED_TRACE(stated.key);
    const ItemSpec* row = FindItemRow(stated.key);
    // ASSERT leaves the whole test at once, since the lines below read through the pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ItemText(dialog_, stated.key), stated.name);
    EXPECT_EQ(row->codec, stated.codec);
    EXPECT_EQ(row->field.group, stated.field.group);
    EXPECT_EQ(row->field.offset, stated.field.offset);
    EXPECT_EQ(row->field.width, stated.field.width);
    EXPECT_EQ(row->field.isSigned, stated.field.isSigned);
    EXPECT_EQ((row->flags & kReadOnly) != 0, stated.readOnly);
    // Read-only items take no input and choices are bound by their list, so neither has limits to
    // compare.
    if (!stated.readOnly && stated.codec != Codec::kChoice) {
      // An SSID's lower bound of one byte is its codec's.
      if (stated.codec != Codec::kSsid) {
        EXPECT_EQ(row->low, stated.low);
      }
      EXPECT_EQ(row->high, stated.high);
    }
    if (stated.codec == Codec::kDecimal) {
      EXPECT_EQ(row->scale, stated.scale);
    }
    if (stated.codec == Codec::kInteger) {
      EXPECT_EQ(row->bias, stated.bias);
    }
    if (stated.codec != Codec::kSsid) {
      EXPECT_EQ(std::u16string_view(row->format), stated.format);
      EXPECT_EQ(std::u16string_view(row->unit), stated.unit);
    }
    if (stated.codec != Codec::kChoice) continue;
    EXPECT_EQ(ChoicesOf(dialog_, row->choices), ChoicesOf(stated.shown));
    EXPECT_EQ(ChoiceString(dialog_, row->choices.otherwise), stated.otherwise);
    // A row without parse choices reads typed text by the choices it shows. The stated side falls
    // back in the same way, so an item needs a typed list just where the two differ.
    const ChoiceList& typed = row->parseChoices.entries.empty() ? row->choices : row->parseChoices;
    EXPECT_EQ(ChoicesOf(dialog_, typed),
              ChoicesOf(stated.typed.empty() ? stated.shown : stated.typed));
  }
}

class ChineseItemData : public ItemDialogFixture {
 protected:
  // 2052 is the Windows language id for Simplified Chinese; the fixture is given it so that the
  // dialog's texts come from that language.
  ChineseItemData() : ItemDialogFixture(2052) {}
};

TEST_F(ChineseItemData, NamesAndDescriptionsAreChinese) {
  EXPECT_EQ(dialog_.textMap.at(543), u"卡片计数");
  // Compared with the string table itself, so a fallback to another language's text would fail
  // here.
  EXPECT_EQ(dialog_.clientDescriptions.at(2), std::u16string(FindUiString(613, 2052)));
}

}  // namespace
}  // namespace qvk::utility::items
