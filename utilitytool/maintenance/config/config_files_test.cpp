/*
 * Checks export and import of the configuration files against literal offsets, item places and key
 * lists, so a change of layout shows up as a mismatch. The tests without a fixture pin the layout
 * and the dialog filter. The others work on the fixture's settings record: where a file dialog is
 * involved they queue its answer first, run the routine, then read the file back or compare the
 * record, the import mask, the image and the message boxes. Server tests switch the item layout
 * before they start, because an import walks the current node table.
 */
#include "utilitytool/maintenance/config/config_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/items/item_tree.h"
#include "utilitytool/maintenance/items/item_view_fixture.h"

namespace qvk::utility {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr char16_t kPrinter[] = u"Card Printer";
constexpr char16_t kFolder[] = u"C:\\Users\\Public";
constexpr char16_t kClientPath[] = u"C:\\Users\\Public\\card.ccfg";
constexpr char16_t kServerPath[] = u"C:\\Users\\Public\\card.scfg";

// Where each group's block starts in its file.
const std::map<uint64_t, size_t> kFileOffsets = {
    {0x80, 17},     {0x100, 48},    {0x200, 84},    {0x400, 94},   {0x800, 126},
    {0x1000, 17},   {0x2000, 53},   {0x4000, 93},   {0x8000, 125}, {0x10000, 157},
    {0x20000, 188}, {0x40000, 219}, {0x80000, 250},
};

// The items an import copies: the editable rows of the import nodes.
const std::vector<int32_t> kClientImportKeys = {
    591, 593, 595, 597, 599, 601, 603, 605,  // Function Setup
    609, 611, 613, 615, 617, 619, 621, 625,  // Card Setup
    628, 632, 634,                           // Consumables Setup
    637, 639, 641, 643, 645,                 // Image Setup
    648, 650, 652, 654, 656, 658, 662,       // Interface Setup (660 has no editor)
};
// Together with the 31 client keys these 37 make 68 of the table's 74 items. The other six, 676 to
// 686 in group 0x100, have a place in the table but no row in an import node, so neither list
// names them. The order does not matter, since no two items share a byte.
const std::vector<int32_t> kServerImportKeys = {
    688, 690, 692, 694, 696, 698, 700, 702, 704, 706, 710, 712, 714, 716, 722, 720, 724, 725, 726,
    727, 728, 737, 739, 741, 743, 746, 748, 750, 752, 755, 757, 759, 761, 764, 766, 768, 770,
};

// The record and the ConfigFileState last for the whole test, so what one call changes is still
// there for the next. Tests that loop over cases therefore take a new snapshot of the record and
// count message boxes from where they stood.
class ConfigFilesTest : public items::ItemDialogFixture {
 protected:
  void SetUp() override {
    ItemDialogFixture::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(kFolder));
  }

  // The result refers to dialog_ and state_, so what a routine changes through it can be read from
  // the fixture's members afterwards. Tests keep it in a local variable because the routines take
  // it by non-const reference.
  ConfigDialog Dialog() { return ConfigDialog{dialog_, state_, kPrinter, nullptr}; }
  // Must run before a server import: the import takes only rows whose node is an import node of
  // its kind, and it looks for them in the node table that is current at that moment.
  void UseServerLayout() { items::SwitchItemLayout(dialog_, true); }

  // A file of `kind` whose items hold 1 (IP Type its "Dynamic" 128) and
  // whose other group bytes hold 0x77, which no import may take.
  static Bytes GoodFile(const ConfigFileKind& kind) {
    items::SettingsRecord record;
    for (const uint64_t group : kind.groups) {
      const std::span<uint8_t> block = record.Block(group);
      // The filler goes in before the items, which are stored over it. It differs from the 0 that
      // the tests expect in untouched record bytes, so a copy that takes too much is noticed.
      std::fill(block.begin(), block.end(), uint8_t{0x77});
    }
    // Items of both kinds are stored, but BuildConfigImage writes only the groups of `kind`. The
    // six items without an import row get a 1 as well, which lets a test see that they are not
    // copied.
    for (const ImportedItem& item : ImportedItems()) {
      const std::span<uint8_t> block = record.Block(item.group);
      // The value has to pass the item's own check, or AcceptConfigFile refuses the file. IP Type
      // has no choice 1, hence its 128. A four-byte item such as 654 is stored as the bytes 1, 0,
      // 0, 0.
      items::StoreLe(block, item.offset, item.width, item.key == 652 ? 128 : 1);
    }
    return BuildConfigImage(kind, record);
  }
  bool Write(const char16_t* path, const Bytes& bytes) {
    return files::WriteFileBytes(path, bytes);
  }

  // The record as an import of `file` leaves it: the listed items from their
  // blocks in the file, every other byte as it was.
  items::SettingsRecord Imported(const items::SettingsRecord& before, const Bytes& file,
                                 const std::vector<int32_t>& keys) {
    items::SettingsRecord after = before;
    for (const int32_t key : keys) {
      const ImportedItem* item = FindImportedItem(key);
      if (!item) {
        // ASSERT macros return without a value and cannot be used in a function that has a result,
        // so a missing item is recorded as a failure and skipped.
        ADD_FAILURE() << "no item " << key;
        continue;
      }
      // The block's start comes from the test's own table and not from ConfigGroupOffset, so an
      // error there is not repeated here. Item 654 lies at 7 in group 0x800, which starts at 126,
      // so its four bytes are read from 133 to 136.
      const size_t from = kFileOffsets.at(item->group) + item->offset;
      std::copy_n(file.begin() + std::ptrdiff_t(from), item->width,
                  after.Block(item->group).begin() + item->offset);
    }
    return after;
  }

  ConfigFileState state_;
  // Answers the file dialogs in place of a user: a test queues a path, or nullopt for Cancel, with
  // AnswerNext before the call and reads the requests back from Calls.
  ui::FileDialogStandIn file_dialogs_;
  ui::MessageBoxStandIn boxes_;
};

TEST(ConfigFileTest, GroupsLieBackToBackAfterTheMarker) {
  for (const auto& [group, offset] : kFileOffsets) {
    // Both files start their first group at 17, and each further start is the previous one plus
    // that group's size: 0x80 has 31 bytes, so 0x100 starts at 17 + 31 = 48.
    const ConfigFileKind& kind = group < 0x1000 ? kClientConfigKind : kServerConfigKind;
    EXPECT_EQ(ConfigGroupOffset(kind, group), offset) << std::hex << group;
  }
  EXPECT_EQ(ConfigGroupOffset(kClientConfigKind, 0x1000), kClientConfigSize);
  EXPECT_EQ(ConfigGroupOffset(kServerConfigKind, 0x80), kServerConfigSize);
  EXPECT_EQ(ImportedItems().size(), 74u);
}

// Where the file holds each imported item: its group, the offset in the
// group's block and its width.
struct ItemPlace {
  int32_t key;
  uint64_t group;
  uint16_t offset;
  uint8_t width;
};
constexpr ItemPlace kImportedPlaces[] = {
    {591, 0x80, 1, 1},    {593, 0x80, 3, 1},    {595, 0x80, 5, 1},    {597, 0x80, 11, 1},
    {599, 0x80, 13, 1},   {601, 0x80, 15, 1},   {603, 0x80, 17, 1},   {605, 0x80, 19, 1},
    {609, 0x100, 1, 1},   {611, 0x100, 3, 1},   {613, 0x100, 5, 1},   {615, 0x100, 7, 1},
    {617, 0x100, 9, 1},   {619, 0x100, 11, 1},  {621, 0x100, 13, 1},  {676, 0x100, 20, 1},
    {678, 0x100, 21, 1},  {680, 0x100, 22, 1},  {682, 0x100, 23, 1},  {684, 0x100, 24, 1},
    {686, 0x100, 25, 1},  {625, 0x100, 33, 1},  {628, 0x200, 3, 1},   {632, 0x200, 5, 1},
    {634, 0x200, 7, 1},   {637, 0x400, 1, 1},   {639, 0x400, 3, 1},   {641, 0x400, 4, 1},
    {643, 0x400, 5, 1},   {645, 0x400, 6, 1},   {648, 0x800, 1, 1},   {650, 0x800, 3, 1},
    {652, 0x800, 5, 1},   {654, 0x800, 7, 4},   {656, 0x800, 12, 4},  {658, 0x800, 17, 4},
    {662, 0x800, 28, 4},  {688, 0x1000, 1, 1},  {690, 0x1000, 3, 1},  {692, 0x1000, 5, 1},
    {694, 0x1000, 8, 2},  {696, 0x1000, 11, 1}, {698, 0x1000, 14, 2}, {700, 0x1000, 18, 2},
    {702, 0x1000, 22, 2}, {704, 0x1000, 25, 1}, {706, 0x1000, 27, 1}, {710, 0x2000, 1, 1},
    {712, 0x2000, 6, 2},  {714, 0x2000, 10, 2}, {716, 0x2000, 14, 2}, {722, 0x4000, 1, 1},
    {720, 0x4000, 3, 1},  {724, 0x8000, 0, 1},  {725, 0x8000, 1, 1},  {726, 0x8000, 2, 1},
    {727, 0x8000, 3, 1},  {728, 0x8000, 4, 1},  {737, 0x10000, 0, 1}, {739, 0x10000, 1, 1},
    {741, 0x10000, 2, 1}, {743, 0x10000, 3, 1}, {746, 0x20000, 0, 1}, {748, 0x20000, 1, 1},
    {750, 0x20000, 2, 1}, {752, 0x20000, 3, 1}, {755, 0x40000, 0, 1}, {757, 0x40000, 1, 1},
    {759, 0x40000, 2, 1}, {761, 0x40000, 3, 1}, {764, 0x80000, 0, 1}, {766, 0x80000, 1, 1},
    {768, 0x80000, 2, 1}, {770, 0x80000, 3, 1},
};
// Overall Pos Set's first item: its byte in the file sits beside its field.
constexpr int32_t kImportedBesideItsField = 710;

TEST(ConfigFileTest, EachImportedRowReadsTheSameFieldAsItsItem) {
  EXPECT_EQ(ImportedItems().size(), std::size(kImportedPlaces));
  for (const ItemPlace& place : kImportedPlaces) {
    SCOPED_TRACE(place.key);
    const ImportedItem* imported = FindImportedItem(place.key);
    const items::ItemSpec* row = items::FindItemRow(place.key);
    ASSERT_TRUE(imported);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->flags & items::kImported);
    EXPECT_EQ(imported->group, place.group);
    EXPECT_EQ(imported->offset, place.offset);
    EXPECT_EQ(imported->width, place.width);
    // CopyImportedItem silently skips an item that reaches past its block, so a place that does
    // not fit would otherwise show only as a value that is never imported.
    EXPECT_LE(place.offset + place.width, SettingsGroupSize(place.group));
    const bool same = row->field.group == place.group && row->field.offset == place.offset &&
                      row->field.width == place.width;
    // Works in both directions: it fails when another item moves off its field, and also when 710
    // is put onto its own.
    EXPECT_EQ(same, place.key != kImportedBesideItsField);
  }
  // The one exception: a 16-bit field at 2, copied from the byte at 1.
  const items::Field& beside = items::FindItemRow(kImportedBesideItsField)->field;
  // The copied byte at 1 ends where the field at 2 begins, so they do not overlap.
  // ImportTouchesField is false for this item, and ImportedValuesAccepted does not check its
  // value.
  EXPECT_EQ(beside.group, 0x2000u);
  EXPECT_EQ(beside.offset, 2);
  EXPECT_EQ(beside.width, 2);
}

TEST(ConfigFileTest, TheFileDialogsFilterHasZeroUnitsForBars) {
  using namespace std::string_literals;
  // The s suffix makes a string with a known length. A plain literal would end at the first zero
  // unit and leave the rest of the filter out of the comparison.
  EXPECT_EQ(FileDialogFilter(kClientConfigKind.filter), u"Config File (*.ccfg)\0*.ccfg\0\0"s);
  EXPECT_EQ(FileDialogFilter(kServerConfigKind.filter), u"Config File (*.scfg)\0*.scfg\0\0"s);
}

TEST_F(ConfigFilesTest, AClientExportWritesTheKindTheMarkerTheGroupsAndZeroBytes) {
  for (const uint64_t group : kClientConfigGroups) {
    const std::span<uint8_t> block = Block(group);
    // Each group's run starts at another value, 0x80 at 8 and 0x100 at 16, so a swapped or shifted
    // block does not match. Group 0x800 starts at 128 and wraps to 0 at index 128.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(group >> 4) + uint8_t(i);
  }
  // Set after the loop, which would overwrite them.
  Block(0x80)[0] = 0x01;
  Block(0x80)[1] = 0x02;
  file_dialogs_.AnswerNext(kClientPath);
  ConfigDialog config = Dialog();
  EXPECT_EQ(ExportClientConfig(config), 1);

  const auto file = files::ReadFileBytes(kClientPath);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 794u);
  EXPECT_EQ((*file)[0], 0x43);
  EXPECT_EQ(std::string(file->begin() + 1, file->begin() + 12), "ORBANE 5170");
  EXPECT_EQ(Bytes(file->begin() + 12, file->begin() + 17), Bytes(5, 0));
  EXPECT_EQ((*file)[17], 0x01);
  EXPECT_EQ((*file)[18], 0x02);
  for (const uint64_t group : kClientConfigGroups) {
    const std::span<uint8_t> block = Block(group);
    const size_t at = kFileOffsets.at(group);
    EXPECT_EQ(Bytes(file->begin() + std::ptrdiff_t(at),
                    file->begin() + std::ptrdiff_t(at + block.size())),
              Bytes(block.begin(), block.end()))
        << std::hex << group;
  }
  // The groups end at 794 - 512 = 282; the last one, 0x800, fills the 156 bytes from 126.
  EXPECT_EQ(Bytes(file->begin() + 282, file->end()), Bytes(512, 0));
  EXPECT_TRUE(boxes_.Calls().empty());

  // Its owner alone may read it: it carries the WiFi password in the clear.
  struct stat st {};
  ASSERT_EQ(::stat(files::HostPath(kClientPath)->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777u, 0600u);

  const std::vector<ui::FileDialogCall> calls = file_dialogs_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].save);
  EXPECT_EQ(calls[0].initialName, u"Card Printer.ccfg");
  EXPECT_EQ(calls[0].defaultExt, u"ccfg");
  EXPECT_EQ(calls[0].filter, u"Config File (*.ccfg)|*.ccfg");
  EXPECT_EQ(calls[0].flags, kConfigFileDialogFlags);
}

TEST_F(ConfigFilesTest, AServerExportIsSevenHundredNinetyThreeBytesWithS) {
  UseServerLayout();
  Block(0x80000)[30] = 0x5A;
  file_dialogs_.AnswerNext(kServerPath);
  ConfigDialog config = Dialog();
  EXPECT_EQ(ExportServerConfig(config), 1);
  const auto file = files::ReadFileBytes(kServerPath);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 793u);
  EXPECT_EQ((*file)[0], 0x53);
  EXPECT_EQ((*file)[280], 0x5A);  // the last byte of group 0x80000
  EXPECT_EQ(Bytes(file->begin() + 281, file->end()), Bytes(512, 0));
  EXPECT_EQ(file_dialogs_.Calls().at(0).initialName, u"Card Printer.scfg");
  EXPECT_EQ(file_dialogs_.Calls().at(0).filter, u"Config File (*.scfg)|*.scfg");
}

TEST_F(ConfigFilesTest, AnExportReplacesAnOlderFileAndLeavesItToItsOwner) {
  // The old file is longer than an export: without truncation 900 - 794 = 106 old bytes would
  // remain. The chmod gives it a mode that the new file must not keep.
  ASSERT_TRUE(Write(kClientPath, Bytes(900, 0xEE)));
  ASSERT_EQ(::chmod(files::HostPath(kClientPath)->c_str(), 0644), 0);
  file_dialogs_.AnswerNext(kClientPath);
  ConfigDialog config = Dialog();
  EXPECT_EQ(ExportClientConfig(config), 1);
  EXPECT_EQ(files::ReadFileBytes(kClientPath)->size(), 794u);
  struct stat st {};
  ASSERT_EQ(::stat(files::HostPath(kClientPath)->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777u, 0600u);
}

TEST_F(ConfigFilesTest, ACancelledExportWritesNothing) {
  file_dialogs_.AnswerNext(std::nullopt);
  ConfigDialog config = Dialog();
  EXPECT_EQ(ExportClientConfig(config), 0);
  EXPECT_FALSE(files::FileExists(kClientPath));
  EXPECT_TRUE(boxes_.Calls().empty());
}

TEST_F(ConfigFilesTest, AFileThatCannotBeCreatedShowsExportFailed) {
  file_dialogs_.AnswerNext(u"C:\\Missing\\card.ccfg");
  ConfigDialog config = Dialog();
  EXPECT_EQ(ExportClientConfig(config), 0);
  ASSERT_EQ(boxes_.Calls().size(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text, u"Export Failed");
  EXPECT_EQ(boxes_.Calls()[0].caption, u"QVK7100 UtilityTool");
  EXPECT_EQ(boxes_.Calls()[0].type, ui::MB_OK);
}

TEST_F(ConfigFilesTest, AnExportThatCannotWriteEveryByteFails) {
  // The file may not grow beyond 500 bytes: the write stops short.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit kept{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
  rlimit small = kept;
  // Only the soft limit is lowered, so the process may raise it again. With SIGXFSZ ignored,
  // writing past the limit gives a short count or an error; by default the signal would end the
  // process.
  small.rlim_cur = 500;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  file_dialogs_.AnswerNext(kClientPath);
  ConfigDialog config = Dialog();
  const int exported = ExportClientConfig(config);
  // The limit is restored before the checks, because a failing ASSERT leaves the test at once and
  // the limit would stay for whatever runs next.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &kept), 0);
  EXPECT_EQ(exported, 0);
  ASSERT_EQ(boxes_.Calls().size(), 1u);
  EXPECT_EQ(boxes_.Calls()[0].text, u"Export Failed");
}

TEST_F(ConfigFilesTest, AClientImportChangesOnlyTheEditableRowsOfTheImportNodes) {
  const Bytes file = GoodFile(kClientConfigKind);
  ASSERT_TRUE(Write(kClientPath, file));
  const items::SettingsRecord before = dialog_.record;
  file_dialogs_.AnswerNext(kClientPath);
  ConfigDialog config = Dialog();
  ASSERT_TRUE(ImportClientConfig(config));

  // Compares whole blocks, so the bytes between the items and the server groups are covered too.
  EXPECT_EQ(dialog_.record.blocks, Imported(before, file, kClientImportKeys).blocks);
  EXPECT_EQ(Block(0x800)[24], 0);  // item 660 has no editor
  // The file holds a 1 here for item 676. It is not copied, because an import goes by the rows of
  // the import nodes and not by the item table.
  EXPECT_EQ(Block(0x100)[20], 0);  // Card Type Param is no import node
  // The OR of the imported rows' groups: 0x80 + 0x100 + 0x200 + 0x400 + 0x800 = 0xF80.
  EXPECT_EQ(state_.importMask, 0xF80u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), state_.clientImage.begin()));
  EXPECT_EQ(state_.importedFileName, kClientPath);
  EXPECT_TRUE(boxes_.Calls().empty());

  const std::vector<ui::FileDialogCall> calls = file_dialogs_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].save);
  EXPECT_EQ(calls[0].initialName, u"Card Printer.ccfg");
  EXPECT_EQ(calls[0].defaultExt, u"ccfg");
}

TEST_F(ConfigFilesTest, AServerImportTakesEachNodeFromItsGroupsBlock) {
  UseServerLayout();
  Bytes file = GoodFile(kServerConfigKind);
  // Groups 0x10000, 0x20000 and 0x40000 also have an item at offset 0, which holds 1 in this file,
  // so taking the wrong block would give 1 instead of 0xFB.
  file[250] = 0xFB;  // Yellow Shift VTC(B), -5, from bytes 250 to 280
  ASSERT_TRUE(Write(kServerPath, file));
  const items::SettingsRecord before = dialog_.record;
  file_dialogs_.AnswerNext(kServerPath);
  ConfigDialog config = Dialog();
  ASSERT_TRUE(ImportServerConfig(config));
  EXPECT_EQ(dialog_.record.blocks, Imported(before, file, kServerImportKeys).blocks);
  EXPECT_EQ(Block(0x80000)[0], 0xFB);
  EXPECT_EQ(state_.importMask, 0xFF000u);
}

TEST_F(ConfigFilesTest, TheImageNodeTakesFileBytes94To125) {
  Bytes file = GoodFile(kClientConfigKind);
  file[94 + 1] = 2;     // Color Brightness "Light"
  file[94 + 6] = 0xC0;  // Black Balance -64
  ASSERT_TRUE(Write(kClientPath, file));
  file_dialogs_.AnswerNext(kClientPath);
  ConfigDialog config = Dialog();
  ASSERT_TRUE(ImportClientConfig(config));
  EXPECT_EQ(Block(0x400)[1], 2);
  EXPECT_EQ(Block(0x400)[6], 0xC0);
  EXPECT_EQ(Block(0x400)[2], 0);  // between the items: the record's byte
}

TEST_F(ConfigFilesTest, FilesOfAnotherShapeAreRefusedAndChangeNothingButTheName) {
  const Bytes good = GoodFile(kClientConfigKind);
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes longer = good;
  longer.push_back(0);
  Bytes marker_end = good;
  // Byte 12 is the zero byte after the text and the last marker byte an import checks.
  marker_end[12] = 'X';
  Bytes kind = good;
  // The size stays 794, so only the kind byte can refuse this file.
  kind[0] = 'S';
  Bytes marker = good;
  marker[7] = 's';
  Bytes shorter(good.begin(), good.end() - 1);
  const Case cases[] = {{"795 bytes", longer},
                        {"793 bytes", shorter},
                        {"byte 12 not zero", marker_end},
                        {"a server kind byte", kind},
                        {"another marker", marker},
                        {"the server file", GoodFile(kServerConfigKind)},
                        {"an empty file", {}}};
  // Values that neither a reset nor a copy would leave: byte 100 of a good client file is item 645
  // (94 + 6) and holds 1, not 0x42.
  state_.importMask = 0x80;
  state_.clientImage[100] = 0x42;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const items::SettingsRecord before = dialog_.record;
    ASSERT_TRUE(Write(kClientPath, c.file));
    file_dialogs_.AnswerNext(u"C:\\Users\\Public\\other.name");
    // The false lets the copy replace the file left by the previous case.
    ASSERT_TRUE(files::CopyFileW(kClientPath, u"C:\\Users\\Public\\other.name", false));
    const size_t boxes_before = boxes_.Calls().size();
    ConfigDialog config = Dialog();
    EXPECT_FALSE(ImportClientConfig(config));
    ASSERT_EQ(boxes_.Calls().size(), boxes_before + 1);
    EXPECT_EQ(boxes_.Calls().back().text, u"Please import correctd config file.");
    EXPECT_EQ(boxes_.Calls().back().caption, u"QVK7100 UtilityTool");
    EXPECT_EQ(dialog_.record.blocks, before.blocks);
    EXPECT_EQ(state_.importMask, 0x80u);
    EXPECT_EQ(state_.clientImage[100], 0x42);
    // The name is noted as soon as the dialog returns a path, before the file is opened, so a
    // refusal does not undo it.
    EXPECT_EQ(state_.importedFileName, u"C:\\Users\\Public\\other.name");
  }
}

TEST_F(ConfigFilesTest, MarkerBytes13To16AndTheFileNameAreFree) {
  Bytes file = GoodFile(kClientConfigKind);
  std::fill(file.begin() + 13, file.begin() + 17, uint8_t{0xFF});
  ASSERT_TRUE(Write(u"C:\\Users\\Public\\settings.bin", file));
  file_dialogs_.AnswerNext(u"C:\\Users\\Public\\settings.bin");
  ConfigDialog config = Dialog();
  EXPECT_TRUE(ImportClientConfig(config));
  EXPECT_TRUE(boxes_.Calls().empty());
}

TEST_F(ConfigFilesTest, AValueItsItemRefusesRefusesTheWholeFile) {
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // Each case changes one byte of a good file, given as group start plus item offset. 0xBF is 191,
  // as a signed byte 191 - 256 = -65, one below the lowest accepted balance.
  const Case cases[] = {
      {"SleepMode 121", 17 + 5, 121},           {"Buzzer 7, no choice of its own", 17 + 3, 7},
      {"Decurl Time(Front) 5.1 s", 48 + 9, 51}, {"Yellow Balance -65", 94 + 3, 0xBF},
      {"Printer ID 16", 126 + 1, 16},           {"IP Type 1", 126 + 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = GoodFile(kClientConfigKind);
    file[c.at] = c.value;
    const items::SettingsRecord before = dialog_.record;
    ConfigDialog config = Dialog();
    const size_t boxes_before = boxes_.Calls().size();
    EXPECT_FALSE(AcceptConfigFile(config, kClientConfigKind, file));
    ASSERT_EQ(boxes_.Calls().size(), boxes_before + 1);
    EXPECT_EQ(boxes_.Calls().back().text, u"Please import correctd config file.");
    EXPECT_EQ(dialog_.record.blocks, before.blocks);
    EXPECT_EQ(state_.importMask, 0u);
  }
  // The edges of the ranges are taken.
  Bytes edges = GoodFile(kClientConfigKind);
  // One step inside the refused values above: 120 against 121, 0xC0 (-64) against 0xBF (-65), and
  // 15 against 16.
  edges[17 + 5] = 120;
  edges[94 + 3] = 0xC0;
  edges[126 + 1] = 15;
  ConfigDialog config = Dialog();
  EXPECT_TRUE(AcceptConfigFile(config, kClientConfigKind, edges));
}

TEST_F(ConfigFilesTest, AServerValueOutOfRangeIsRefusedToo) {
  UseServerLayout();
  Bytes file = GoodFile(kServerConfigKind);
  file[250 + 3] = 11;  // Black Shift VTC(B) beyond 10
  ConfigDialog config = Dialog();
  EXPECT_FALSE(AcceptConfigFile(config, kServerConfigKind, file));
  // Only this byte differs from the refused file, so the refusal came from the value 11 alone.
  file[250 + 3] = 10;
  EXPECT_TRUE(AcceptConfigFile(config, kServerConfigKind, file));
}

TEST_F(ConfigFilesTest, ACancelledOrMissingImportIsNoImportAndShowsNothing) {
  file_dialogs_.AnswerNext(std::nullopt);
  ConfigDialog config = Dialog();
  EXPECT_FALSE(ImportClientConfig(config));
  EXPECT_TRUE(state_.importedFileName.empty());
  // The open dialog takes only a file that is there, as the framework's
  // newer style has it; a save dialog may name a new one.
  ASSERT_EQ(file_dialogs_.Calls().size(), 1u);
  EXPECT_EQ(file_dialogs_.Calls()[0].flags,
            kConfigFileDialogFlags | ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST);
  file_dialogs_.AnswerNext(u"C:\\Users\\Public\\none.ccfg");
  EXPECT_FALSE(ImportClientConfig(config));
  EXPECT_EQ(state_.importedFileName, u"C:\\Users\\Public\\none.ccfg");
  EXPECT_TRUE(boxes_.Calls().empty());
}

TEST_F(ConfigFilesTest, CopyImportedItemCopiesTheItemsBytesInFileOrder) {
  const Bytes block = {0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 0};
  CopyImportedItem(dialog_.record, 654, block);  // IP Address, four bytes at 7
  EXPECT_EQ(Bytes(Block(0x800).begin() + 7, Block(0x800).begin() + 11), (Bytes{10, 20, 30, 40}));
  const items::SettingsRecord before = dialog_.record;
  CopyImportedItem(dialog_.record, 660, block);                       // not in the table
  // The item ends at 7 + 4 = 11, past a block of 10 bytes, so the call returns before copying.
  CopyImportedItem(dialog_.record, 654, std::span(block).first(10));  // too short a block
  EXPECT_EQ(dialog_.record.blocks, before.blocks);
}

}  // namespace
}  // namespace qvk::utility
