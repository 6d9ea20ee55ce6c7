// The value list over an in-memory list: rows, widths, editable cells,
// choices, the parse pass before a write and the clean-information rows.
#include <gtest/gtest.h>

#include "platform/system/byte_order.h"
#include "platform/text/text.h"
#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/items/item_texts.h"
#include "utilitytool/maintenance/items/item_tree.h"
#include "utilitytool/maintenance/items/item_view_fixture.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility::items {
namespace {

using ValueList = ItemDialogFixture;

// The texts of one column from top to bottom, so that a test can compare a whole column at once.
std::vector<std::u16string> Column(const InMemoryItemView& view, int column) {
  std::vector<std::u16string> texts;
  for (const auto& row : view.cells) texts.push_back(row[size_t(column)]);
  return texts;
}

// The columns exist as soon as the fixture is built, so their widths are exact before the first
// listing and only lower bounds after it.
TEST_F(ValueList, HasFourCentredColumnsAtTheirLeastWidths) {
  EXPECT_EQ(view_.headings,
            (std::vector<std::u16string>{u"Item", u"Status", u"Units", u"Attribute"}));
  EXPECT_EQ(view_.widths, (std::vector<int>{140, 140, 60, 60}));
  List(542);
  EXPECT_GE(view_.widths[0], 140);
  EXPECT_GE(view_.widths[1], 140);
  EXPECT_GE(view_.widths[2], 60);
  EXPECT_GE(view_.widths[3], 60);
}

TEST_F(ValueList, ColumnsGrowWithLongValuesAndNeverShrinkBelowTheirLeast) {
  // The serial number is the third field between the semicolons, 17 characters long.
  const std::string serial = "A;B;" + std::string(17, 'W') + ";C;D;E;";
  std::copy(serial.begin(), serial.end(), Block(0x40).begin());
  List(545);  // Head Info: short values
  EXPECT_EQ(view_.widths[0], 140);
  EXPECT_EQ(view_.widths[1], 140);
  // Nine characters of heading need 9 * 8 + 12 = 84 pixels, more than the least width of 60.
  EXPECT_EQ(view_.widths[3],
            int(std::u16string_view(u"Attribute").size()) * 8 + 12);  // its heading
  List(542);  // a serial number of 17 characters
  // 148 pixels, just above the least width of 140.
  EXPECT_EQ(view_.widths[1], 17 * 8 + 12);
  List(545);
  // The width falls back because each listing starts again from the least widths.
  EXPECT_EQ(view_.widths[1], 140);
}

TEST_F(ValueList, ListsTheRowsOfANodeWithNameValueUnitAndAttribute) {
  // The card count is a little-endian number from byte 1 of its block.
  sys::StoreLE32(&Block(0x8)[1], 1234);
  Block(0x4)[3] = 55;
  List(542);
  ASSERT_EQ(view_.cells.size(), 7u);
  EXPECT_EQ(view_.cells[0], (std::array<std::u16string, 4>{u"Card Count", u"1234", u"pic", u"R"}));
  EXPECT_EQ(view_.cells[3],
            (std::array<std::u16string, 4>{u"Ribbon Remainder", u"55", u"%", u"R"}));
  List(607);
  EXPECT_EQ(Column(view_, 3), std::vector<std::u16string>(8, u"R&W"));
  EXPECT_EQ(view_.description, u"");  // a selection empties it after listing
  // Called directly, the fill leaves the node's description standing, which shows that it is the
  // selection that empties the box.
  FillItemList(dialog_, dialog_.currentNode);
  EXPECT_EQ(view_.description, u"Function Setup:\r\n\r\n Miscellaneous settings.");
}

TEST_F(ValueList, OnlyTheValueCellsOfWritableRowsAreEditable) {
  List(647);  // Interface Setup: the MAC row is read-only
  // The row number in the message tells which of the eight rows failed.
  for (int row = 0; row < 8; ++row) EXPECT_EQ(view_.editableRows.at(row), row == 6 ? 0 : 1) << row;
  EXPECT_TRUE(view_.editableColumns.at(1));
  // The view creates an entry only for a column it is asked to mark, so a missing entry means that
  // the name column was never marked.
  EXPECT_FALSE(view_.editableColumns.contains(0));
}

TEST_F(ValueList, AFailedReadShowsNamesUnitsAndAttributesWithoutValues) {
  List(607);
  dialog_.recordValid = 0;
  // The second fill reuses the rows that already hold values, so it has to blank them and not
  // merely skip them.
  FillItemList(dialog_, dialog_.currentNode);
  EXPECT_EQ(Column(view_, 1), std::vector<std::u16string>(8, u""));
  EXPECT_EQ(view_.cells[2][2], u"min");
  EXPECT_EQ(view_.cells[2][0], u"SleepMode");
}

TEST_F(ValueList, NodesWithoutItemsShowOnlyTheirDescription) {
  List(607);
  const std::vector<SettingItem> before = dialog_.visibleItems;
  // FillItemList does not change the current node itself, so the test does it as SelectItemNode
  // would.
  dialog_.currentNode = NodeOf(546);
  EXPECT_TRUE(FillItemList(dialog_, NodeOf(546)));
  EXPECT_TRUE(view_.cells.empty());
  EXPECT_EQ(view_.description, u"Basic Mode:\r\n\r\n View or configure basic device settings.");
  EXPECT_EQ(dialog_.visibleItems.size(), before.size());  // the previous node's items stay
  // This node never got rows, and the parse refuses to run without them.
  EXPECT_EQ(RefreshItemList(dialog_, NodeOf(546)), 0);    // no rows: a write sends nothing
  EXPECT_FALSE(FillItemList(dialog_, 40));                // not in the maps
}

TEST_F(ValueList, TheFirstRefusedRowStopsTheParseWithOneBox) {
  // A stored value that differs from the 50 typed below, so that a write to this byte would show.
  Block(0x80)[11] = 33;
  List(607);  // Function Setup
  view_.Type(0, u"English");
  view_.Type(2, u"121");
  view_.Type(3, u"50");
  // Row 0 is taken, row 2 is refused and row 3 is never reached. That leaves byte 1 changed to 2
  // and byte 11 at its old 33: a refused parse does not undo the rows before it.
  EXPECT_EQ(RefreshItemList(dialog_, dialog_.currentNode), 0);
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].text,
            u"Parameter \"SleepMode\" out of the range. Input again please");
  EXPECT_EQ(Block(0x80)[1], 2);
  EXPECT_EQ(Block(0x80)[11], 33);
}

TEST_F(ValueList, AWholeNodeParsesBackToTheSameRecord) {
  // Every value a node shows is taken back unchanged (read-only rows included).
  for (size_t i = 0; i < Block(0x800).size(); ++i) Block(0x800)[i] = uint8_t(i * 7 + 1);
  // These fields get values of their own in place of the pattern, which would put 3 * 7 + 1 = 22
  // into byte 3, for instance.
  Block(0x800)[3] = 1;
  Block(0x800)[5] = 0x80;
  Block(0x800)[22] = 0;  // a last MAC pair of 00
  sys::StoreLE32(&Block(0x800)[28], 30000);
  // Copied before the listing, so the comparison covers both the showing and the parsing.
  const SettingsRecord before = dialog_.record;
  List(647);
  EXPECT_EQ(RefreshItemList(dialog_, dialog_.currentNode), 1);
  EXPECT_TRUE(view_.messages.empty());
  // Compares the blocks of all groups, so a row that wrote into another group's block would be
  // found too.
  EXPECT_EQ(dialog_.record.blocks, before.blocks);
}

// What a printer may hold: every field inside what its row takes back.
void FillPrinterValues(SettingsRecord& record) {
  // Copies the bytes to an offset in the group's block. Nothing checks the length, so a list must
  // end within the block.
  const auto put = [&](uint64_t group, size_t offset, std::initializer_list<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), record.Block(group).begin() + ptrdiff_t(offset));
  };
  // 10 27 00 00 is 0x2710, a card count of 10000.
  put(0x8, 1, {0x10, 0x27, 0, 0});
  put(0x40, 0, {'A', ';', 'B', ';', 'S', 'N', ';', 'C', ';', 'D', ';', 'M', ';'});
  put(0x1, 21, {1, 2, 3, 4});
  put(0x10, 0, {1, 2, 1, 0, 1});  // a magnetic encoder of type 2 would be taken back as 1
  put(0x80, 1, {3, 0, 1, 0, 60});
  put(0x80, 11, {80, 0, 1, 0, 1, 0, 0, 0, 1});
  put(0x100, 1, {2, 0, 1, 0, 0, 0, 2, 0, 23, 0, 50, 0, 4});
  put(0x100, 14, {30, 0, 40, 1, 50, 2, 20, 0xF6, 35, 10, 50, 0xCE});
  put(0x100, 33, {1});
  put(0x200, 1, {4, 0, 1, 0, 25, 0, 100});
  put(0x400, 1, {3, 0, 0xC0, 0x40, 1, 0xFF});
  put(0x800, 1, {15, 0, 1, 0, 0x80, 0, 1, 0, 168, 192, 0, 0, 255, 255, 255, 0, 254, 0, 168, 192});
  // The last four bytes land at 28 and are 0x7530, the 30000 that the test above stores there.
  put(0x800, 22, {0x00, 0x55, 0x44, 0x33, 0x22, 0x11, 0x30, 0x75, 0, 0});
  put(0x800, 35, {2, 0, 7, 0, 0, 10, 0, 0, 255, 255, 255, 0, 7, 0, 0, 10, 0, 1, 2, 3, 4, 5});
  // Byte 59 starts the SSID; with an empty one its node would not parse back.
  put(0x800, 59, {'N', 'e', 't'});
  put(0x800, 92, {'p', 'w'});
  put(0x1000, 1,
      {1, 0, 1, 0, 2, 0, 0, 45, 0, 0, 0xF6, 0, 0, 10, 0, 0, 0, 0x85, 0xFF, 0, 0, 0xD0, 0x07});
  put(0x1000, 25, {1, 0, 1});
  put(0x2000, 2, {0xF6, 0xFF, 0, 0, 0xF4, 0x01, 0, 0, 0x0C, 0xFE, 0, 0, 29, 0});
  put(0x4000, 1, {0xC0, 0, 64});
  put(0x8000, 0, {1, 2, 0, 1, 1});
  // The groups of a pair take the same bytes, so one list serves both.
  for (const uint64_t group : {0x10000, 0x40000}) put(group, 0, {0x81, 127, 0xF6, 0});  // HRZ
  for (const uint64_t group : {0x20000, 0x80000}) put(group, 0, {0xF6, 10, 1, 0});      // VTC
}

// Lists and parses each node of both layouts, as a write without any edit would, and expects the
// blocks to stay the same byte for byte.
TEST_F(ValueList, WritingANodeBackChangesNothingThePrinterHolds) {
  FillPrinterValues(dialog_.record);
  for (const bool server : {false, true}) {
    // Comes before the node loop because the node count and the node codes belong to the active
    // layout.
    SwitchItemLayout(dialog_, server);
    for (int32_t node = 0; node < dialog_.nodeCount; ++node) {
      // A fresh copy for each node, so a difference is reported at the node that caused it and not
      // at those after it.
      const SettingsRecord before = dialog_.record;
      List(NodeCode(dialog_, node));
      // Nodes without rows are left out, since a parse of them returns 0 by design.
      if (dialog_.nodeRows.contains(node)) {
        EXPECT_EQ(RefreshItemList(dialog_, node), 1) << "node " << NodeCode(dialog_, node);
      }
      EXPECT_EQ(dialog_.record.blocks, before.blocks) << "node " << NodeCode(dialog_, node);
    }
  }
  // A message here means that a row refused the value it had itself shown; its text names the
  // parameter.
  for (const auto& m : view_.messages) ADD_FAILURE() << text::ToUtf8(m.text);
}

TEST_F(ValueList, AChoiceWithoutAStoredChoiceShowsNothingAndKeepsTheByte) {
  Block(0x80)[1] = 3;
  List(607);
  // Shows first that the cell had a text, which the next fill must clear.
  EXPECT_EQ(view_.cells[0][1], u"Spanish");
  Block(0x80)[1] = 7;  // a read brings a value without a choice
  FillItemList(dialog_, dialog_.currentNode);
  EXPECT_EQ(view_.cells[0][1], u"");
  EXPECT_EQ(view_.cells[0][2], u"");
  // An empty choice cell counts as accepted, not refused: the parse returns 1 and the 7 stays.
  EXPECT_EQ(RefreshItemList(dialog_, dialog_.currentNode), 1);
  EXPECT_EQ(Block(0x80)[1], 7);
}

TEST_F(ValueList, SelectingThePasswordRowRevealsItOnce) {
  const std::string password = "Secret1";
  // The password starts at byte 92 of the block, and its seven characters end before byte 99, the
  // bounds of the last check below.
  std::copy(password.begin(), password.end(), Block(0x800).begin() + 92);
  Block(0x800)[59] = 'N';  // an SSID, which may not be empty
  List(774);
  EXPECT_EQ(view_.cells[6][1], u" ********** ");
  SelectItemRow(dialog_, 6);
  EXPECT_EQ(dialog_.passwordRevealed, 1u);
  EXPECT_EQ(view_.cells[6][1], u"Secret1");
  // Changes the cell behind the dialog's back as a marker that a second fill would wipe out.
  view_.cells[6][1] = u"typed";  // a refill would overwrite it
  SelectItemRow(dialog_, 6);
  EXPECT_EQ(view_.cells[6][1], u"typed");
  // Listing another node and coming back hides the password again, since each selection clears the
  // flag.
  List(647);
  List(774);
  EXPECT_EQ(dialog_.passwordRevealed, 0u);
  EXPECT_EQ(view_.cells[6][1], u" ********** ");
  EXPECT_EQ(RefreshItemList(dialog_, dialog_.currentNode), 1);  // the hidden text keeps it
  EXPECT_EQ(std::string(Block(0x800).begin() + 92, Block(0x800).begin() + 99), password);
}

TEST_F(ValueList, SelectingARowShowsItsDescriptionAndEditor) {
  List(607);
  SelectItemRow(dialog_, 5);  // Overflow Check: a choice row
  EXPECT_EQ(
      view_.description,
      u"Overflow Check:\r\n\r\n  Set the printer's Overflow Check capability \"On\" or \"Off\".");
  EXPECT_EQ(view_.editMode, 1);
  // These choices reach the view as text ids, not as texts, in the order in which the editor
  // offers them.
  EXPECT_EQ(view_.choiceIds, (std::vector<int>{40, 39}));
  SelectItemRow(dialog_, 2);  // SleepMode: an edit box
  EXPECT_EQ(view_.editMode, 0);
}

TEST_F(ValueList, ChoiceListsOfTheEditor) {
  // The keys below cover both forms of choices. Each form clears the other in the view, so a list
  // left from the key before cannot pass for the right one.
  SetItemChoices(dialog_, 591);
  EXPECT_EQ(view_.choiceIds, (std::vector<int>{224, 225, 226, 229, 230, 228, 227}));
  EXPECT_EQ(view_.choiceLanguage, 1033);
  SetItemChoices(dialog_, 609);
  EXPECT_EQ(view_.choiceIds, (std::vector<int>{660, 661, 662, 663, 666}));
  SetItemChoices(dialog_, 724);
  EXPECT_EQ(view_.choiceTexts, (std::vector<std::u16string>{u"Disconnect", u"Connect"}));
  SetItemChoices(dialog_, 725);
  EXPECT_EQ(view_.choiceTexts,
            (std::vector<std::u16string>{u"Disconnect", u"SpecialRW", u"StdRW"}));
  SetItemChoices(dialog_, 728);
  EXPECT_EQ(view_.choiceIds, (std::vector<int>{30, 680, 681}));
  SetItemChoices(dialog_, 244);
  EXPECT_EQ(view_.choiceIds, (std::vector<int>{653, 655, 654}));
  SetItemChoices(dialog_, 211);
  // Only the number of ribbon names is checked.
  EXPECT_EQ(view_.choiceTexts.size(), 29u);
  // The card count lies at byte 389 of the legacy area; 300 does not fit one byte, so both bytes
  // have to be read.
  sys::StoreLE16(&dialog_.record.legacy[389], 300);
  SetItemChoices(dialog_, 256);
  EXPECT_EQ(view_.choiceTexts, (std::vector<std::u16string>{u"0", u"300"}));
  // Set to a value that SetItemChoices never passes, so any call to the editor would show.
  view_.editMode = -1;
  SetItemChoices(dialog_, 595);  // no list: the editor stays as it was
  EXPECT_EQ(view_.editMode, -1);
}

TEST_F(ValueList, TheCardTypeChoicesAreTheSameInEveryLanguage) {
  const std::vector<std::u16string> types = {u"PVC",    u"PET",    u"PET-G",
                                             u"Card 1", u"Card 2", u"Card 3"};
  // The text map is not built again for the second language, so the names cannot depend on it.
  for (const uint32_t language : {1033u, 2052u}) {
    dialog_.language = language;
    SetItemChoices(dialog_, 621);
    EXPECT_EQ(view_.choiceTexts, types) << language;
  }
}

// Puts the clean-information block straight into the record and works in the server layout, where
// these tests look up the nodes 443 and 446.
class CleanRecords : public ValueList {
 protected:
  // Slot i holds 100 + i, so a listed value tells which slot it came from. All ten slots are
  // filled whatever the count, so a row too many would show a plausible number and only the row
  // count gives it away.
  void SetRecords(uint32_t count) {
    const std::span<uint8_t> block = Block(kCleanInfoGroup);
    sys::StoreLE32(&block[kCleanCountOffset], count);
    sys::StoreLE32(&block[kMaxPrintCountOffset], 900);
    for (uint32_t i = 0; i < 10; ++i) sys::StoreLE32(&block[kCleanRecordsOffset + 4 * i], 100 + i);
  }
  void SetUp() override {
    ValueList::SetUp();
    SwitchItemLayout(dialog_, true);
  }
  // Builds the expected name column: `count` numbered names, with the prefix on the one at index
  // `current`.
  std::vector<std::u16string> Names(int count, int current) {
    std::vector<std::u16string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back((i == current ? u"(current)" : u"") +
                      text::ToUtf16("No." + std::to_string(i)) + u"'s Print Counts");
    }
    return names;
  }
};

TEST_F(CleanRecords, ListTheLastTenRecordsAndMarkTheNewest) {
  // The cases run on the same node one after another, so the list also has to shrink from ten rows
  // to three and grow again to five. The counts 23 and 10 cover the ring after it has wrapped and
  // when it is exactly full.
  const struct {
    uint32_t count;
    int rows;
    int current;
  } cases[] = {{23, 10, 2}, {10, 10, 9}, {3, 3, 2}, {5, 5, 4}, {1, 1, 0}};
  for (const auto& c : cases) {
    SetRecords(c.count);
    List(443);
    EXPECT_EQ(Column(view_, 0), Names(c.rows, c.current)) << c.count;
    EXPECT_EQ(view_.cells[0][1], u"100");
    // The last row is checked as well, so the attribute is set to the end of the list.
    EXPECT_EQ(view_.cells.back()[3], u"R");
  }
}

TEST_F(CleanRecords, ListNothingWithoutRecordsOrWithAnInvalidRecord) {
  SetRecords(0);
  List(443);
  EXPECT_TRUE(view_.cells.empty());
  SetRecords(4);
  dialog_.recordValid = 0;
  // Selects the node directly because List would set recordValid back to 1.
  SelectItemNode(dialog_, NodeOf(443));
  EXPECT_TRUE(view_.cells.empty());
}

TEST_F(CleanRecords, RowSelectionNumbersTheDescription) {
  SetRecords(3);
  List(443);
  // Row 1 is beyond the node's single item, which still serves it; the row number goes into both
  // the name and the description.
  SelectItemRow(dialog_, 1);
  EXPECT_EQ(view_.description,
            u"No.1's Print Counts:\r\n\r\n  Display the total print counts of the No.1 record.");
}

TEST_F(CleanRecords, ThePeriodRowsShowTheCountAndTheMostPrints) {
  SetRecords(23);
  List(446);
  // The period node lists its two rows only, although the record holds ten clean records.
  ASSERT_EQ(view_.cells.size(), 2u);
  EXPECT_EQ(view_.cells[0], (std::array<std::u16string, 4>{u"Clean Counts", u"23", u"", u"R"}));
  EXPECT_EQ(view_.cells[1],
            (std::array<std::u16string, 4>{u"Maximum Print Counts", u"900", u"", u"R"}));
  EXPECT_EQ(view_.description, u"");
}

TEST_F(CleanRecords, TheCleanInfoFillerListsPeriodThenRecords) {
  SetRecords(3);
  dialog_.recordValid = 1;
  // The filler uses the node number only as the key of its rows, so a number picked by the test
  // will do.
  dialog_.currentNode = 50;
  EXPECT_EQ(FillCleanInfoRows(dialog_), 1);
  const std::vector<ItemRow>& rows = dialog_.nodeRows[50];
  // Two period rows and room for ten records, of which three are filled.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0].name, u"Clean Counts");
  EXPECT_EQ(rows[1].name, u"Maximum Print Counts");
  // Index 4 is slot 2 after the two period rows, the newest of three records.
  EXPECT_EQ(rows[4].name, u"(current)No.2's Print Counts");
  // The rows from here on stay unnamed, which keeps them out of the view when a node is listed.
  EXPECT_TRUE(rows[5].name.empty());
}

TEST_F(ValueList, TheCardTypeFillerListsSixTypesAndTakesTheLastThree) {
  // Three items per type, so row r belongs to type r / 3 and item r % 3: row 15 is the first item
  // of type 5, and row 5 is the last of type 1.
  const SettingItem items[] = {
      {247, 248, kReadOnlyEditor, 0}, {249, 250, kEditBoxEditor, 0}, {251, 252, kEditBoxEditor, 0}};
  for (uint8_t type = 0; type < 6; ++type) {
    uint8_t* record = &dialog_.record.legacy[353 + 4 * type];
    // Type 5 gets an index without a name, for the case where the number itself is shown.
    record[0] = type == 5 ? 9 : type;
    record[1] = uint8_t(20 + type);
    record[2] = uint8_t(-50 + type);
  }
  dialog_.recordValid = 1;
  dialog_.currentNode = 60;
  EXPECT_EQ(FillCardTypeRows(dialog_, items, 3, kFillRows), 1);
  const std::vector<ItemRow>& rows = dialog_.nodeRows[60];
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(rows[0].value, u"PVC");
  EXPECT_EQ(rows[15].value, u"9");  // no name for index 9
  EXPECT_EQ(rows[4].value, u"21");
  EXPECT_EQ(rows[4].unit, u"mm/sec");
  // Type 1 stores -50 + 1 = -49, shown with the bias of 202 as 153.
  EXPECT_EQ(rows[5].value, u"153");
  // The item can be edited, but type 1 is one of the three fixed types; row 14 belongs to type 4
  // and can be written.
  EXPECT_EQ(rows[5].attribute, u"R");
  EXPECT_EQ(rows[14].attribute, u"R&W");
  // The filler only writes the dialog's rows, while the parse reads the view, so the cells are
  // copied over by hand.
  for (const ItemRow& row : rows)
    view_.cells.push_back({row.name, row.value, row.unit, row.attribute});
  // The upper limit, still accepted and stored as 222 - 202 = 20; one more is refused below with a
  // single box.
  view_.Type(17, u"222");
  EXPECT_EQ(FillCardTypeRows(dialog_, items, 3, kParseRows), 1);
  EXPECT_EQ(dialog_.record.legacy[353 + 4 * 5 + 2], 20);
  view_.Type(17, u"223");
  EXPECT_EQ(FillCardTypeRows(dialog_, items, 3, kParseRows), 0);
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].caption, u"Error");
  EXPECT_EQ(FillCardTypeRows(dialog_, items, 2, kParseRows), 0);  // the rows are of another count
}

TEST_F(ValueList, ALayoutSwitchBuildsFreshRows) {
  List(607);
  // Marks the cached row, not the record, so the text could come back only if the rows outlived
  // the switch.
  dialog_.nodeRows[dialog_.currentNode][0].value = u"stale";
  SwitchItemLayout(dialog_, true);
  // Rows are kept by node number, and a number can stand for another node in the other layout.
  EXPECT_TRUE(dialog_.nodeRows.empty());
  SwitchItemLayout(dialog_, false);
  List(607);
  EXPECT_EQ(view_.cells[0][1], u"Chinese(Simplified)");  // the record's language 0, not "stale"
}

TEST_F(ValueList, ChineseRowsTakeChineseNames) {
  dialog_.language = 2052;
  // The names come from a map built for one language, so a new language needs it built again
  // before the next listing.
  BuildItemTextMap(dialog_);
  List(607);
  EXPECT_EQ(view_.cells[0][0], std::u16string(FindUiString(391, 2052)));
  EXPECT_EQ(view_.headings[0], u"Item");  // the columns were made in English
}

}  // namespace
}  // namespace qvk::utility::items
