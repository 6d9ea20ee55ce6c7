// Every codec over the items' stated values: typed text to stored bytes or
// error text, stored bytes to shown text and unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/format.h"
#include "platform/text/text.h"
#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/items/item_texts.h"
#include "utilitytool/maintenance/items/item_view_fixture.h"

namespace qvk::utility::items {
namespace {

// Used in the group place of a case to mean the record's legacy bytes; Area makes the distinction.
constexpr uint64_t L = kLegacyArea;
// The node whose single row Prepare replaces for each case.
constexpr int32_t kScratchNode = 99;

// Bytes at one place of the record.
struct Bytes {
  // Either kLegacyArea or the group of a block; the offset counts from the start of that area.
  // Numbers are listed low byte first, so 30000 (0x7530) is {0x30, 0x75, 0, 0}.
  uint64_t group;
  uint16_t offset;
  std::vector<uint8_t> bytes;
};

// One typed text and its outcome. The cases of a test share one record, and what one case leaves
// is still there for the next. So `before` is set where a missing write could go unnoticed: "abc"
// for key 737 must store 0, and the byte is 5 beforehand.
struct ParseCase {
  int32_t key;
  std::u16string input;
  int32_t error;                // 0: taken
  std::vector<Bytes> expected;  // the bytes a taken text leaves (all others unchanged)
  std::vector<Bytes> before{};  // the record's bytes before the parse
};

// An empty `stored` leaves the record alone, so the item shows what earlier steps of the test put
// there, or a value that does not come from the record.
struct ShowCase {
  int32_t key;
  std::vector<Bytes> stored;
  std::u16string value;
  std::u16string unit;
};

std::u16string Repeat(std::u16string_view piece, size_t times) {
  std::u16string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// `text` and zeros up to `size` bytes.
std::vector<uint8_t> Padded(std::string_view text, size_t size) {
  // resize fills up with zeros: Padded("ab", 31) is the two letters and 29 zeros. With a field
  // full of 'x' beforehand, this proves that a short text clears the rest of a longer one.
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.resize(size);
  return bytes;
}

// Runs a single item's handler against a record in memory and a recording view. Put lays bytes
// into the record, Prepare builds the row, and the two Check overloads call the handler to parse
// or to show and compare what changed.
class ItemCodecs : public ItemDialogFixture {
 protected:
  // The spans point into the dialog's own record, so writing through them changes what the
  // handlers see.
  std::span<uint8_t> Area(uint64_t group) {
    return group == L ? std::span<uint8_t>(dialog_.record.legacy) : dialog_.record.Block(group);
  }
  void Put(const std::vector<Bytes>& places) {
    for (const Bytes& b : places) {
      const std::span<uint8_t> area = Area(b.group);
      // A place outside its area fails here before the copy can write past the end. The assertion
      // leaves only Put; the Check that called it goes on.
      ASSERT_LE(b.offset + b.bytes.size(), area.size());
      std::copy(b.bytes.begin(), b.bytes.end(), area.begin() + b.offset);
    }
  }
  // One row of a node of its own, named as the item, with `input` in its
  // value cell.
  void Prepare(int32_t key, std::u16string input, int64_t kind = kEditBoxEditor) {
    // The record's bytes stay as they are, which lets a case store them before or after this call.
    // Only the validity mark is set, so a test of an invalid record has to clear it afterwards.
    dialog_.recordValid = 1;
    dialog_.currentNode = kScratchNode;
    dialog_.nodeRows[kScratchNode] = {ItemRow{ItemText(dialog_, key), {}, {}, {}}};
    dialog_.visibleItems = {SettingItem{key, key + 1, kind, 0}};
    view_.cells = {{ItemText(dialog_, key), std::move(input), u"", u""}};
  }
  // A show writes its value and unit here, whereas a parse reads the cell of the view. The two are
  // separate, and a test that feeds a shown value back has to carry it over.
  const ItemRow& Row() { return dialog_.nodeRows[kScratchNode][0]; }

  void Check(const ParseCase& c) {
    SCOPED_TRACE(testing::Message()
                 << "key " << c.key << " input \"" << text::ToUtf8(c.input) << "\"");
    Put(c.before);
    Prepare(c.key, c.input);
    // Copied after the `before` bytes are in and before the parse runs, so any later difference is
    // the handler's doing.
    SettingsRecord expected = dialog_.record;
    // The view keeps the boxes of earlier cases too, so only the growth of the list counts.
    const size_t boxes = view_.messages.size();
    const int result = CallItemHandler(dialog_, c.key, 0, kParse);
    if (c.error) {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(view_.messages.size(), boxes + 1);
      // The error text is a format with a place for the item's name, filled in here the same way
      // as in the box.
      const std::u16string name = ItemText(dialog_, c.key);
      EXPECT_EQ(view_.messages.back().text,
                text::FormatW(LoadItemText(dialog_, c.error).c_str(), name.c_str()));
      EXPECT_EQ(view_.messages.back().caption, u"Error");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(view_.messages.size(), boxes);
      // Put writes only into the dialog's record. The expected copy changes places with it for
      // that one call and then goes back, so the bytes the handler left are not touched.
      std::swap(dialog_.record, expected);
      Put(c.expected);
      std::swap(dialog_.record, expected);
    }
    // Both areas are compared whole. This catches a write beside the field, and for a refused text
    // it demands that not one byte has changed.
    EXPECT_EQ(dialog_.record.blocks, expected.blocks);
    EXPECT_EQ(dialog_.record.legacy, expected.legacy);
  }

  void Check(const ShowCase& c) {
    SCOPED_TRACE(testing::Message()
                 << "key " << c.key << " shows \"" << text::ToUtf8(c.value) << "\"");
    Put(c.stored);
    // The cell is empty because a show has no use for it; the fresh row also keeps a former value
    // from passing as this one's.
    Prepare(c.key, u"");
    EXPECT_EQ(CallItemHandler(dialog_, c.key, 0, kShow), 1);
    EXPECT_EQ(Row().value, c.value);
    EXPECT_EQ(Row().unit, c.unit);
  }
};

// Numbers may be written in hexadecimal or, with a leading 0, in octal: "010" stores 8. Text after
// the digits is ignored, and text without a number counts as 0, which is then checked against the
// range like any other. So "abc" stores 0 for key 737.
TEST_F(ItemCodecs, WholeNumbersAreTakenInTheirRangeAndStoredInTheirWidth) {
  // Some cases fix less obvious rules. Key 678 stores the distance from 202: 152 becomes -50
  // (0xCE) and 212 becomes 10. For 595, 4294967297 is refused although its low 32 bits are 1. Key
  // 256 has no such upper limit: 16777217 loses its fourth byte and leaves {1, 0, 0}. Keys 270,
  // 333 and 471 write their value to two places.
  const ParseCase cases[] = {
      {737, u"0x7F", 0, {{0x10000, 0, {0x7F}}}},
      {737, u"0x80", kTextOutOfRange, {}},
      {737, u"-128", kTextOutOfRange, {}},
      {737, u"-127", 0, {{0x10000, 0, {0x81}}}},
      {737, u"010", 0, {{0x10000, 0, {8}}}},
      {737, u"abc", 0, {{0x10000, 0, {0}}}, {{0x10000, 0, {5}}}},
      {737, u"", 0, {{0x10000, 0, {0}}}, {{0x10000, 0, {5}}}},
      {737, u"12mm", 0, {{0x10000, 0, {12}}}},
      {737, u" -5", 0, {{0x10000, 0, {0xFB}}}},
      {746, u"11", kTextOutOfRange, {}},
      {746, u"-11", kTextOutOfRange, {}},
      {746, u"10", 0, {{0x20000, 0, {10}}}},
      {770, u"-10", 0, {{0x80000, 3, {0xF6}}}},
      {694, u"61", kTextOutOfRange, {}},
      {694, u"-1", kTextOutOfRange, {}},
      {694, u"60", 0, {{0x1000, 8, {0x3C, 0x00}}}},
      {710, u"11", kTextOutOfRange, {}},
      {710, u"-10", 0, {{0x2000, 2, {0xF6, 0xFF}}}},
      {595, u"0x78", 0, {{0x80, 5, {120}}}},
      {595, u"4294967297", kTextOutOfRange, {}},
      {595, u"121", kTextOutOfRange, {}},
      {595, u"-1", kTextOutOfRange, {}},
      {595, u"3", 0, {{0x80, 5, {3}}}},
      {597, u"abc", 0, {{0x80, 11, {0}}}, {{0x80, 11, {9}}}},
      {678, u"152", 0, {{0x100, 21, {0xCE}}}},
      {678, u"212", 0, {{0x100, 21, {0x0A}}}},
      {678, u"151", kTextOutOfRange, {}},
      {678, u"213", kTextOutOfRange, {}},
      {680, u"20", 0, {{0x100, 22, {20}}}},
      {680, u"50", 0, {{0x100, 22, {50}}}},
      {680, u"19", kTextOutOfRange, {}},
      {680, u"51", kTextOutOfRange, {}},
      {680, u"-20", kTextOutOfRange, {}},
      {639, u"-64", 0, {{0x400, 3, {0xC0}}}},
      {639, u"64", 0, {{0x400, 3, {0x40}}}},
      {639, u"-65", kTextOutOfRange, {}},
      {639, u"65", kTextOutOfRange, {}},
      {632, u"0", 0, {{0x200, 5, {0}}}},
      {632, u"100", 0, {{0x200, 5, {100}}}},
      {632, u"101", kTextOutOfRange, {}},
      {634, u"-1", kTextOutOfRange, {}},
      {720, u"-64", 0, {{0x4000, 3, {0xC0}}}},
      {720, u"65", kTextOutOfRange, {}},
      {648, u"15", 0, {{0x800, 1, {15}}}},
      {648, u"16", kTextOutOfRange, {}},
      {648, u"-1", kTextOutOfRange, {}},
      {662, u"30000", 0, {{0x800, 28, {0x30, 0x75, 0, 0}}}},
      {662, u"30001", kTextOutOfRange, {}},
      {270, u"127", 0, {{L, 202, {0x7F}}, {L, 718, {0x7F}}}},
      {270, u"-128", kTextOutOfRange, {}},
      {304, u"-10", 0, {{L, 434, {0xF6, 0xFF}}}},
      {304, u"11", kTextOutOfRange, {}},
      {330, u"240", 0, {{L, 591, {0xF0, 0, 0, 0}}}},
      {330, u"241", kTextOutOfRange, {}},
      {330, u"-1", kTextOutOfRange, {}},
      {294, u"2728", 0, {{L, 394, {0xA8, 0x0A}}}},
      {294, u"3472", 0, {{L, 394, {0x90, 0x0D}}}},
      {294, u"2727", kTextOutOfRange, {}},
      {187, u"0", 0, {{L, 195, {0}}}, {{L, 195, {9}}}},
      {187, u"4", kTextOutOfRange, {}},
      {187, u"121", kTextOutOfRange, {}},
      {353, u"1", kTextOutOfRange, {}},
      {353, u"120", 0, {{L, 198, {0x78, 0x00}}}},
      {353, u"5", 0, {{L, 198, {5, 0}}}},
      {308, u"300", 0, {{L, 450, {0x2C}}}},
      {308, u"-1", 0, {{L, 450, {0xFF}}}},
      {256, u"-1", kTextOutOfRange, {}},
      {256, u"16777217", 0, {{L, 389, {1, 0, 0}}}},
      {333, u"-64", 0, {{L, 514, {0xC0}}, {L, 844, {0xC0}}}},
      {471, u"7", 0, {{L, 847, {7}}, {L, 526, {7}}}},
      {472, u"7", 0, {{L, 848, {7}}}},
  };
  for (const ParseCase& c : cases) Check(c);
}

// The stored number is the typed one times 10, 100 or 1000, rounded to the nearest: for key 712,
// "1.239" gives 124 and "-5" gives -500 (0xFE0C). Cutting off instead would turn 0.29 into 28,
// since 0.29 has no exact binary form.
TEST_F(ItemCodecs, DecimalsAreScaledRoundedAndRefusedOutsideOrWithoutANumber) {
  // The range applies to the typed number before rounding: for key 202, 5.115 is taken and stored
  // as 512, while 5.12 is refused. "nan" needs its own care, because it compares false with both
  // limits and a plain test for too low or too high would let it pass.
  const ParseCase cases[] = {
      {712, u"-5", 0, {{0x2000, 6, {0x0C, 0xFE}}}},
      {712, u"5", 0, {{0x2000, 6, {0xF4, 0x01}}}},
      {712, u"1.239", 0, {{0x2000, 6, {124, 0}}}},
      {712, u"-4.999", 0, {{0x2000, 6, {0x0C, 0xFE}}}},
      {712, u"1.15", 0, {{0x2000, 6, {115, 0}}}},
      {712, u"2e0", 0, {{0x2000, 6, {0xC8, 0}}}},
      {712, u"5.01", kTextOutOfRange, {}},
      {712, u"nan", kTextOutOfRange, {}},
      {712, u"inf", kTextOutOfRange, {}},
      {712, u"-inf", kTextOutOfRange, {}},
      {702, u"-20", 0, {{0x1000, 22, {0x30, 0xF8}}}},
      {702, u"20", 0, {{0x1000, 22, {0xD0, 0x07}}}},
      {700, u"5.5", kTextOutOfRange, {}},
      {700, u"0.29", 0, {{0x1000, 18, {29, 0}}}},
      {617, u"2.34", 0, {{0x100, 9, {23}}}},
      {617, u"2.35", 0, {{0x100, 9, {24}}}},
      {617, u"5.0", 0, {{0x100, 9, {50}}}},
      {617, u"4.96", 0, {{0x100, 9, {50}}}},
      {619, u"0", 0, {{0x100, 11, {0}}}, {{0x100, 11, {7}}}},
      {619, u"5.01", kTextOutOfRange, {}},
      {619, u"-0.1", kTextOutOfRange, {}},
      {619, u"nan", kTextOutOfRange, {}},
      {296, u"5.05", 0, {{L, 418, {0xF9, 0x01}}}},
      {296, u"5.06", kTextOutOfRange, {}},
      {296, u"0.29", 0, {{L, 418, {29, 0}}}},
      {306, u"-5", 0, {{L, 438, {0x78, 0xEC}}}},
      {306, u"5.001", kTextOutOfRange, {}},
      {202, u"-5.115", 0, {{L, 218, {0x00, 0xFE}}}},
      {202, u"5.115", 0, {{L, 218, {0x00, 0x02}}}},
      {202, u"5.12", kTextOutOfRange, {}},
      {202, u"nan", kTextOutOfRange, {}},
  };
  for (const ParseCase& c : cases) Check(c);
}

// The text must equal a choice exactly, capitals included. "connect" matches nothing, so the
// handler still returns 1, shows no box and leaves the 2 that was there.
TEST_F(ItemCodecs, ChoicesStoreTheValueOfTheEqualTextAndNeverRefuse) {
  // The stored value need not be the choice's place in a list: "Static" is 0x80 for key 652, and
  // "None" is 4 for key 609 even when the byte held 5, which is also shown as "None".
  const ParseCase cases[] = {
      {724, u"Connect", 0, {{0x8000, 0, {1}}}, {{0x8000, 0, {2}}}},
      {724, u"Disconnect", 0, {{0x8000, 0, {0}}}, {{0x8000, 0, {2}}}},
      {724, u"connect", 0, {}, {{0x8000, 0, {2}}}},
      {728, u"StdRW", 0, {{0x8000, 4, {2}}}},
      {725, u"SpecialRW", 0, {{0x8000, 1, {1}}}},
      {688, u"on", 0, {}, {{0x1000, 1, {0}}}},
      {688, u"ON", 0, {{0x1000, 1, {1}}}},
      {593, u"ON", 0, {{0x80, 3, {1}}}, {{0x80, 3, {2}}}},
      {591, u"Spanish", 0, {{0x80, 1, {3}}}},
      {609, u"None", 0, {{0x100, 1, {4}}}, {{0x100, 1, {5}}}},
      {628, u"Special", 0, {{0x200, 3, {1}}}},
      {652, u"Static", 0, {{0x800, 5, {0x80}}}, {{0x800, 5, {1}}}},
      {652, u"Dynamic", 0, {{0x800, 5, {0}}}, {{0x800, 5, {1}}}},
      {783, u"STA", 0, {{0x800, 35, {2}}}},
      {576, u"Connect", 0, {{0x10, 1, {1}}}},
      {576, u"StdRW", 0, {}, {{0x10, 1, {2}}}},
      {320, u"Static", 0, {{L, 547, {0x80}}}},
      {376, u"Spanish", 0, {}, {{L, 258, {3}}}},
      {376, u"English", 0, {{L, 258, {2}}}},
      {419, u"600x600", 0, {}, {{L, 610, {1}}}},
      {419, u"300*600", 0, {{L, 610, {1}}}},
      {238, u"Card Box", 0, {{L, 338, {3}}}},
      {230, u"PET-G", 0, {{L, 322, {2}}}},
      {211, u"Unknow", 0, {{L, 290, {23}}}},
      {211, u"YMCKO", 0, {{L, 290, {4}}}},
      {539, u"ON", 0, {{kOutCardNipGroup, 6, {1}}}},
      {789, u"ON", 0, {{0x800, 33, {1}}}},
  };
  for (const ParseCase& c : cases) Check(c);
}

TEST_F(ItemCodecs, AddressesAndMacAddressesCheckTheirText) {
  // Spaces around the address, or after its dots as in the older form, are accepted. Keys 779 and
  // 781 take any text without a box and store nothing.
  const ParseCase cases[] = {
      {654, u"192.168.0.2", 0, {{0x800, 7, {0x02, 0x00, 0xA8, 0xC0}}}},
      {654, u"192.168.0,1", kTextDigitsAndDots, {}},
      {654, u"192.168.0.a", kTextDigitsAndDots, {}},
      {654, u"192.168.0.256", kTextBadFormat, {}},
      {658, u" 10.1.2.3 ", 0, {{0x800, 17, {3, 2, 1, 10}}}},
      {775,
       u"10.0.0.7",
       0,
       {{0x800, 37, {0x07, 0x00, 0x00, 0x0A}}, {0x800, 47, {0x07, 0x00, 0x00, 0x0A}}}},
      {775, u"10.0.0", kTextBadFormat, {}},
      {777, u"255.255.255.0", 0, {{0x800, 42, {0x00, 0xFF, 0xFF, 0xFF}}}},
      {777, u"255.255.255", kTextBadFormat, {}},
      {779, u"garbage", 0, {}},
      {322, u"192. 168. 0. 1", 0, {{L, 549, {1, 0, 168, 192}}}},
      {322, u"192.168.0", kTextBadFormat, {}},
      {660, u"11-22-33-44-55-66", 0, {{0x800, 22, {0x66, 0x55, 0x44, 0x33, 0x22, 0x11}}}},
      {660, u"11-22-33-44-55-", kTextBadFormat, {}},
      {781, u"garbage", 0, {}},
      {328, u"0A-0B-0C-0D-0E-0F", 0, {{L, 577, {0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A}}}},
  };
  for (const ParseCase& c : cases) Check(c);
}

TEST_F(ItemCodecs, TheWiFiAddressIsAlsoTheGateway) {
  Check(ParseCase{775, u"10.0.0.7", 0, {{0x800, 37, {7, 0, 0, 10}}, {0x800, 47, {7, 0, 0, 10}}}});
  // Nothing is stored for this case: it reads the second copy that the parse just above wrote at
  // offset 47, so the two checks must stay in this order.
  Check(ShowCase{779, {}, u"10.0.0.7", u""});
}

TEST_F(ItemCodecs, TheOlderMacAddressParsesOnlyOnAnEditableRow) {
  // With a read-only editor kind the text is not examined at all: the result is 1 even for
  // garbage. The same text on an editable row gives 0 and a box.
  Prepare(328, u"garbage", kReadOnlyEditor);
  EXPECT_EQ(CallItemHandler(dialog_, 328, 0, kParse), 1);
  EXPECT_TRUE(view_.messages.empty());
  Prepare(328, u"garbage", kEditBoxEditor);
  EXPECT_EQ(CallItemHandler(dialog_, 328, 0, kParse), 0);
  EXPECT_EQ(view_.messages.size(), 1u);
}

TEST_F(ItemCodecs, TextsSsidsAndPasswordsKeepTheirLimits) {
  // Ten of these make 30 bytes, the most an SSID may have. An eleventh character is refused
  // although 30 plain letters are taken, so the limit counts bytes and not characters.
  const std::u16string threes = Repeat(u"\u4E2D", 10);  // three UTF-8 bytes each
  std::vector<uint8_t> three_bytes;
  for (int i = 0; i < 10; ++i) three_bytes.insert(three_bytes.end(), {0xE4, 0xB8, 0xAD});
  std::vector<uint8_t> thirty(30, 'a');
  // Fifteen times four characters and two more make 62, the longest password taken; it fills the
  // field to its last byte. One of 63 is refused.
  const std::u16string sixty_two = Repeat(u"Ab1!", 15) + u"`'";
  std::vector<uint8_t> sixty_two_bytes(sixty_two.begin(), sixty_two.end());
  // The masked text is taken and leaves the old password in place, although "a b" is refused for
  // its space, so the mask has to be recognized before the characters are checked. Key 268 limits
  // characters instead of bytes: six three-byte ones are taken, but only five whole ones (15
  // bytes) are kept, and zeros fill the 19-byte field.
  const ParseCase cases[] = {
      {785, Repeat(u"a", 30), 0, {{0x800, 59, thirty}, {0x800, 89, {0}}}},
      {785, Repeat(u"a", 31), kTextSsidTooLong, {}},
      {785, threes, 0, {{0x800, 59, three_bytes}, {0x800, 89, {0}}}},
      {785, threes + u"\u4E2D", kTextSsidTooLong, {}},
      {785, u"", kTextSsidEmpty, {}},
      {785,
       u"ab",
       0,
       {{0x800, 59, Padded("ab", 31)}},
       {{0x800, 59, std::vector<uint8_t>(31, 'x')}}},
      {787, Repeat(u"a", 63), kTextPasswordLength, {}},
      {787, u"", kTextPasswordLength, {}},
      {787, u"a b", kTextPasswordCharacters, {}},
      {787, u"a\"b", kTextPasswordCharacters, {}},
      {787, u" ********** ", 0, {}, {{0x800, 92, {'o', 'l', 'd'}}}},
      {787, sixty_two, 0, {{0x800, 92, sixty_two_bytes}}},
      {787,
       u"new",
       0,
       {{0x800, 92, Padded("new", 62)}},
       {{0x800, 92, std::vector<uint8_t>(62, 'o')}}},
      {268, Repeat(u"S", 18), kTextOutOfRange, {}},
      {268, Repeat(u"S", 17), 0, {{L, 1265, std::vector<uint8_t>(17, 'S')}, {L, 1282, {0, 0}}}},
      {268, u"AB", 0, {{L, 1265, Padded("AB", 19)}}, {{L, 1265, std::vector<uint8_t>(19, 'x')}}},
      {268,
       Repeat(u"\u4E2D", 6),
       0,
       {{L,
         1265,
         {0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD,
          0, 0, 0, 0}}}},
  };
  for (const ParseCase& c : cases) Check(c);
}

// Prepare gives these rows an editable kind, so it is the item itself, not its row, that ignores
// the text. The parse still returns 1, or one such row would stop the rest from being accepted.
TEST_F(ItemCodecs, ReadOnlyItemsTakeNothing) {
  for (const int32_t key :
       {543, 555, 561, 772, 585, 587, 630, 664, 666, 107, 109, 111, 114, 356, 535}) {
    Check(ParseCase{key, u"42", 0, {}});
  }
}

// The reverse direction, with the same scales: 124 shows as "1.24", and a stored 0 for key 678
// shows as "202". A choice value without a text shows as empty instead of failing.
TEST_F(ItemCodecs, FieldsShowInTheirFormatAndUnit) {
  // Key 107 shows the part between the first two semicolons, with both required: "a;b" shows
  // nothing and "a;b;" shows "b". Keys 555 and 557 take the third and the sixth part of their text
  // in the same way. An SSID field with no closing zero is cut at 30 characters.
  const ShowCase cases[] = {
      {737, {{0x10000, 0, {0x81}}}, u"-127", u"dot"},
      {759, {{0x40000, 2, {0xF6}}}, u"-10", u"dot"},
      {712, {{0x2000, 6, {124, 0}}}, u"1.24", u"mm"},
      {712, {{0x2000, 6, {0x0C, 0xFE}}}, u"-5.00", u"mm"},
      {694, {{0x1000, 8, {0x3C, 0}}}, u"60", u"min"},
      {722, {{0x4000, 1, {0xC0}}}, u"-64", u""},
      {678, {{0x100, 21, {0}}}, u"202", u"\u2103"},
      {666, {{0x100, 15, {0xCE}}}, u"152", u"\u2103"},
      {664, {{0x100, 14, {30}}}, u"30", u"mm/sec"},
      {617, {{0x100, 9, {50}}}, u"5.0", u"sec"},
      {543, {{0x8, 1, {0x10, 0x27, 0, 0}}}, u"10000", u"pic"},
      {549, {{0x8, 26, {0xFF, 0xFF, 0xFF, 0xFF}}}, u"-1", u""},
      {551, {{0x4, 3, {200}}}, u"200", u"%"},
      {772, {{0x1, 21, {0, 0, 0, 0}}}, u"         --", u""},
      {772, {{0x1, 21, {1, 0, 0, 0}}}, u"01.00.00.00", u""},
      {565, {{0x1, 1, {0x1A, 2, 3, 4}}}, u"1A.02.03.04", u""},
      {108, {{L, 108, {0x1A, 2, 3, 4}}}, u"1a.02.03.04", u""},
      {110, {{L, 113, {1, 2, 3}}}, u"03.02.01", u""},
      {654, {{0x800, 7, {0x01, 0x00, 0xA8, 0xC0}}}, u"192.168.0.1", u""},
      {322, {{L, 549, {0x01, 0x00, 0xA8, 0xC0}}}, u"192. 168. 0. 1", u""},
      {660, {{0x800, 22, {0x66, 0x55, 0x44, 0x33, 0x22, 0x11}}}, u"11-22-33-44-55-66", u""},
      {660, {{0x800, 22, {0xAA, 0, 0, 0, 0, 0}}}, u"00-00-00-00-00-aa", u""},
      {781, {{0x800, 52, {0xAA, 1, 2, 3, 4, 5}}}, u"aa-01-02-03-04-05", u""},
      {328, {{L, 577, {0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0xAA}}}, u"AA-0B-0C-0D-0E-0F", u""},
      {561, {{0x20, 11, {'H', 'S', '1', 0}}}, u"HS1", u""},
      {555,
       {{0x40, 0, {'A', ';', 'B', ';', 'S', 'N', '1', '2', '3', ';',
                   'C', ';', 'D', ';', 'M', '-', '9', ';', 'E', 0}}},
       u"SN123",
       u""},
      {557,
       {{0x40, 0, {'A', ';', 'B', ';', 'S', 'N', '1', '2', '3', ';',
                   'C', ';', 'D', ';', 'M', '-', '9', ';', 'E', 0}}},
       u"M-9",
       u""},
      {557, {{0x40, 0, {'A', ';', 'B', ';', 'C', 0}}}, u"", u""},
      {107, {{L, 1284, {'1', ';', '2', '.', '0', '5', ';', 'x', 0}}}, u"2.05", u""},
      {107, {{L, 1284, {'a', ';', 'b', 0}}}, u"", u""},
      {107, {{L, 1284, {'a', ';', 'b', ';', 0}}}, u"b", u""},
      {724, {{0x8000, 0, {2}}}, u"Disconnect", u""},
      {724, {{0x8000, 0, {1}}}, u"Connect", u""},
      {728, {{0x8000, 4, {3}}}, u"", u""},
      {725, {{0x8000, 1, {2}}}, u"StdRW", u""},
      {576, {{0x10, 1, {1}}}, u"SpecialRW", u""},
      {576, {{0x10, 1, {3}}}, u"", u""},
      {582, {{0x10, 4, {2}}}, u"Connect", u""},
      {582, {{0x10, 4, {3}}}, u"Disconnect", u""},
      {585, {{0x10, 17, {2}}}, u"No", u""},
      {589, {{0x10, 21, {5}}}, u"Yes", u""},
      {587, {}, u"600*600", u""},
      {591, {{0x80, 1, {3}}}, u"Spanish", u""},
      {591, {{0x80, 1, {7}}}, u"", u""},
      {593, {{0x80, 3, {2}}}, u"ON", u""},
      {692, {{0x1000, 5, {2}}}, u"AUTO", u""},
      {692, {{0x1000, 5, {3}}}, u"", u""},
      {609, {{0x100, 1, {5}}}, u"None", u""},
      {621, {{0x100, 13, {5}}}, u"Card 3", u""},
      {621, {{0x100, 13, {6}}}, u"", u""},
      {625, {{0x100, 33, {2}}}, u"", u""},
      {628, {{0x200, 3, {1}}}, u"Special", u""},
      {630, {{0x200, 1, {4}}}, u"YMCKO", u""},
      {630, {{0x200, 1, {16}}}, u"Unknow", u""},
      {630, {{0x200, 1, {27}}}, u"White", u""},
      {630, {{0x200, 1, {29}}}, u"", u""},
      {211, {{L, 290, {0x80}}}, u"", u""},
      {637, {{0x400, 1, {3}}}, u"Style 1", u""},
      {652, {{0x800, 5, {1}}}, u"", u""},
      {652, {{0x800, 5, {0x80}}}, u"Static", u""},
      {783, {{0x800, 35, {3}}}, u"", u""},
      {785, {{0x800, 59, {0xE4, 0xB8, 0xAD, 'x', 0}}}, u"\u4E2Dx", u""},
      {785, {{0x800, 59, std::vector<uint8_t>(31, 'q')}}, Repeat(u"q", 30), u""},
      {787, {{0x800, 92, {'p', 'w', 0}}}, u" ********** ", u""},
      {320, {{L, 547, {0x80}}}, u"Static", u""},
      {320, {{L, 547, {1}}}, u"Dynamic", u""},
      {376, {{L, 258, {3}}}, u"Spanish", u""},
      {419, {{L, 610, {1}}}, u"300x600", u"DPI"},
      {353, {{L, 198, {0xFF, 0x01}}}, u"-1", u"min"},
      {462, {{L, 718, {0x7F}}}, u"127", u"dot"},
      {306, {{L, 438, {0x78, 0xEC}}}, u"-5.000", u"%"},
      {111, {{L, 66, {0x2E, 0x09}}}, u"23.50", u"\u2103"},
      {114, {{L, 76, {0x00, 0x12, 0x34, 0x56}}}, u"No Printer", u""},
      {115, {{L, 84, {0x45, 0x00, 0x00, 0x01}}}, u"", u""},  // no status text file here
      {423, {}, u"**.***.****", u""},
      {425, {}, u"NULL", u""},
      {256, {{L, 389, {1, 0, 1}}}, u"65537", u"pic"},
  };
  for (const ShowCase& c : cases) Check(c);
}

// Bit 0 of the state is the left laminator and bit 1 the right, so state 2 shows "Disconnect" and
// "Connect". The state lies in the dialog, not the record, hence the cases without stored bytes.
TEST_F(ItemCodecs, LaminatorsShowTheDialogsLaminatorState) {
  const struct {
    uint32_t state;
    const char16_t* left;
    const char16_t* right;
  } cases[] = {{0, u"Disconnect", u"Disconnect"},
               {1, u"Connect", u"Disconnect"},
               {2, u"Disconnect", u"Connect"},
               {3, u"Connect", u"Connect"}};
  for (const auto& c : cases) {
    dialog_.laminatorState = c.state;
    Check(ShowCase{535, {}, c.left, u""});
    Check(ShowCase{537, {}, c.right, u""});
  }
}

TEST_F(ItemCodecs, ARevealedPasswordShowsItsBytes) {
  // Without this flag the same bytes show as the mask. Prepare does not reset it, so it still
  // holds inside Check.
  dialog_.passwordRevealed = 1;
  Check(ShowCase{787, {{0x800, 92, {'p', 'w', 0}}}, u"pw", u""});
}

TEST_F(ItemCodecs, AnInvalidRecordShowsNoValueButTheUnit) {
  for (const int32_t key : {543, 595, 712, 737, 775, 787, 591}) {
    Prepare(key, u"");
    // Has to follow Prepare, which marks the record valid.
    dialog_.recordValid = 0;
    EXPECT_EQ(CallItemHandler(dialog_, key, 0, kShow), 1);
    EXPECT_EQ(Row().value, u"") << key;
    // The unit comes from the item's own row of the table, so it can be shown without a readable
    // record.
    EXPECT_EQ(Row().unit, std::u16string(FindItemRow(key)->unit)) << key;
  }
}

TEST_F(ItemCodecs, ShownValuesParseBackToTheSameBytes) {
  // The parse before every write must never change what the printer holds.
  for (const int16_t hundredths : {int16_t(-500), int16_t(-499), int16_t(-1), int16_t(0),
                                   int16_t(115), int16_t(29), int16_t(500)}) {
    // Low byte first: -499 is 0xFE0D and gives 0x0D, 0xFE. The cast to unsigned makes the shift
    // work on the bit pattern instead of a negative number.
    const uint8_t bytes[2] = {uint8_t(hundredths), uint8_t(uint16_t(hundredths) >> 8)};
    Put({{0x2000, 6, {bytes[0], bytes[1]}}});
    Prepare(712, u"");
    CallItemHandler(dialog_, 712, 0, kShow);
    // The case takes its own copy of the shown text, which it needs, because Check prepares a new
    // row and so replaces this one.
    Check(ParseCase{712, Row().value, 0, {{0x2000, 6, {bytes[0], bytes[1]}}}});
  }
  // Both ends of the range and values between them, where a rounding slip in either direction
  // would move the byte by one.
  for (const uint8_t tenths : {0, 1, 23, 24, 49, 50}) {
    Put({{0x100, 9, {tenths}}});
    Prepare(617, u"");
    CallItemHandler(dialog_, 617, 0, kShow);
    Check(ParseCase{617, Row().value, 0, {{0x100, 9, {tenths}}}});
  }
}

// The record filled with one byte, or (from kFilledBytes on) with bytes of
// a fixed pseudo-random sequence.
constexpr uint8_t kFilledBytes[] = {0x00, 0x01, 0x30, 0x41, 0x7F, 0x80, 0xC0, 0xFF};
// Patterns 0 to 7 repeat one byte of kFilledBytes everywhere; from 8 on the bytes come from a
// generator started with the pattern number. The same pattern gives the same record on each run,
// so a failure can be repeated from the number in its message.
void FillRecord(SettingsRecord& record, size_t pattern) {
  uint32_t state = uint32_t(pattern) * 2654435761u + 1;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so a byte from the upper half of
    // the state is used.
    return uint8_t(state >> 16);
  };
  for (const std::span<uint8_t> area :
       {std::span<uint8_t>(record.blocks), std::span<uint8_t>(record.legacy)}) {
    for (uint8_t& byte : area) {
      byte = pattern < std::size(kFilledBytes) ? kFilledBytes[pattern] : next();
    }
  }
}

// HoldsAcceptedValue judges the stored bytes directly. The test holds it to the long way round,
// which shows the value, types the text back in and parses it; both must agree for each item,
// pattern and editor kind.
TEST_F(ItemCodecs, TheValueCheckAcceptsWhatAParseTakesBackFromTheShownText) {
  // The eight fixed bytes and sixteen generated records, 24 in all.
  constexpr size_t kPatterns = std::size(kFilledBytes) + 16;
  for (size_t pattern = 0; pattern < kPatterns; ++pattern) {
    for (const auto& [key, entry] : dialog_.registry) {
      const ItemSpec& item = *entry.item;
      if (item.codec == Codec::kChoice) continue;  // its choices: the next test
      for (const int64_t kind : {int64_t{kReadOnlyEditor}, int64_t{kEditBoxEditor}}) {
        // Filled again for each kind, because the parse of the round before may have written to
        // the record.
        FillRecord(dialog_.record, pattern);
        // Odd patterns show the password's own bytes and even ones the mask, so the check is
        // compared in both states.
        dialog_.passwordRevealed = pattern % 2;
        Prepare(key, u"", kind);
        // Asked before the parse, while the record still holds the bytes in question.
        const bool checked = HoldsAcceptedValue(SourceOf(dialog_), item, kind);
        CallItemHandler(dialog_, key, 0, kShow);
        // The show filled the row only; the parse reads the view's cell, so the text is carried
        // over here.
        view_.Type(0, Row().value);
        const size_t boxes = view_.messages.size();
        const bool parsed = CallItemHandler(dialog_, key, 0, kParse) == 1;
        EXPECT_EQ(checked, parsed) << "key " << key << " pattern " << pattern << " kind " << kind
                                   << " shown \"" << text::ToUtf8(Row().value) << "\"";
        // A box and a refusal go together: no silent refusal, and no message for a text that was
        // taken.
        EXPECT_EQ(view_.messages.size() == boxes, parsed) << "key " << key;
      }
    }
  }
}

// For a choice, being shown is not enough: the stored value must be one that parsing would write.
// Key 593 shows 7 as "ON", but parsing "ON" stores 1, so 7 is not accepted.
TEST_F(ItemCodecs, TheValueCheckTakesOnlyTheValuesAChoiceParseStores) {
  struct Case {
    int32_t key;
    uint8_t value;
    bool accepted;
  };
  const Case cases[] = {
      {593, 0, true},   {593, 1, true},  {593, 7, false},  // shown "ON", yet no choice of its own
      {652, 128, true}, {652, 0, true},  {652, 1, false},
      {582, 1, true},   {582, 2, false},  // shown "Connect", taken back as 0 or 1 only
      {376, 2, true},   {376, 5, false},  // shows seven languages, takes three
      {591, 6, true},   {591, 7, false},
  };
  for (const Case& c : cases) {
    const ItemSpec* item = FindItemRow(c.key);
    ASSERT_TRUE(item);
    const Field& field = item->field;
    // Only the first byte of the field is set, directly in the record and without a row, since the
    // check reads stored bytes and not shown text.
    Area(field.group)[field.offset] = c.value;
    EXPECT_EQ(HoldsAcceptedValue(SourceOf(dialog_), *item, kEditBoxEditor), c.accepted)
        << "key " << c.key << " value " << int(c.value);
  }
}

}  // namespace
}  // namespace qvk::utility::items
