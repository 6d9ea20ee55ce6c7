/*
 * Checks the engine's text parsers against tables of inputs, then the contract of ShowItemError
 * and CallItemHandler on a dialog whose view keeps the boxes it was asked to show. Each table case
 * compares both the answer and the output bytes, since a refusal must leave the outputs as they
 * were. The contract tests list a node first, because the error text takes the row's name from the
 * current node.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "platform/text/text.h"
#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/items/item_view_fixture.h"

namespace qvk::utility::items {
namespace {

using Bytes4 = std::array<uint8_t, 4>;
using Bytes6 = std::array<uint8_t, 6>;

// An empty optional stands for two expectations at once: the answer is 0 and the four outputs keep
// their old bytes.
struct AddressCase {
  const char16_t* text;
  std::optional<Bytes4> bytes;  // none: refused
};

TEST(ParseDottedAddress, SplitsFourNumbersOrLeavesTheOutputs) {
  const AddressCase cases[] = {
      {u"192.168.1.1", Bytes4{192, 168, 1, 1}},
      {u"192.168.1", std::nullopt},
      {u"1.2.3.256", std::nullopt},
      {u"010.0.0.1", Bytes4{8, 0, 0, 1}},  // a leading 0 reads octal
      {u"...", Bytes4{0, 0, 0, 0}},
      {u"1.2.3.4.5", Bytes4{1, 2, 3, 4}},  // the fourth field is the rest
      {u"0x10. 2. 3. 4", Bytes4{16, 2, 3, 4}},
      {u"-1.2.3.4", std::nullopt},
      {u"", std::nullopt},
  };
  for (const AddressCase& c : cases) {
    // No expected address contains a 7, so a 7 left after success shows an output that was not
    // written, and any other byte after a refusal shows one written too early.
    Bytes4 out{7, 7, 7, 7};
    const int ok = ParseDottedAddress(c.text, &out[0], &out[1], &out[2], &out[3]);
    EXPECT_EQ(ok, c.bytes ? 1 : 0) << text::ToUtf8(c.text);
    EXPECT_EQ(out, c.bytes.value_or(Bytes4{7, 7, 7, 7})) << text::ToUtf8(c.text);
  }
}

// White space is dropped before the check, so "1 2.3" passes. At least one character must remain,
// so a blank text fails.
TEST(IsDigitsAndDots, AllowsWhiteSpaceButNoOtherCharacter) {
  EXPECT_TRUE(IsDigitsAndDots(u" 192.168.1.1 "));
  EXPECT_TRUE(IsDigitsAndDots(u"1 2.3"));
  EXPECT_FALSE(IsDigitsAndDots(u"1.2.3.a"));
  EXPECT_FALSE(IsDigitsAndDots(u"192.168.0,1"));
  EXPECT_FALSE(IsDigitsAndDots(u""));
  EXPECT_FALSE(IsDigitsAndDots(u"  "));
}

struct MacCase {
  const char16_t* text;
  std::optional<Bytes6> bytes;
};

// The first five fields are refused when empty or longer than two characters, while a longer last
// field is read for its first two: "5566" gives 0x55. A field of non-hexadecimal characters is not
// empty, so "zz" is accepted and gives 0.
TEST(ParseMacAddress, SplitsSixHexadecimalFieldsOrLeavesTheOutputs) {
  const MacCase cases[] = {
      {u"00-1a-2B-3c-4D-5e", Bytes6{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {u"00-11-22-33-44-00", Bytes6{0, 0x11, 0x22, 0x33, 0x44, 0}},
      {u"00-11-22-33-44-5566", Bytes6{0, 0x11, 0x22, 0x33, 0x44, 0x55}},
      {u"0-1-2-3-4-5", Bytes6{0, 1, 2, 3, 4, 5}},
      {u"00-11-22-33-44-", std::nullopt},
      {u"000-11-22-33-44-55", std::nullopt},
      {u"00--22-33-44-55", std::nullopt},
      {u"00-11-22-33-44", std::nullopt},
      {u"zz-11-22-33-44-55", Bytes6{0, 0x11, 0x22, 0x33, 0x44, 0x55}},  // others are skipped
  };
  for (const MacCase& c : cases) {
    Bytes6 out{7, 7, 7, 7, 7, 7};
    const int ok = ParseMacAddress(c.text, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    EXPECT_EQ(ok, c.bytes ? 1 : 0) << text::ToUtf8(c.text);
    EXPECT_EQ(out, c.bytes.value_or(Bytes6{7, 7, 7, 7, 7, 7})) << text::ToUtf8(c.text);
  }
}

using ItemContract = ItemDialogFixture;

// The constant 0 is also a handler's refusal answer. The composed text must come back in message
// as well as reach the box, whichever caption is used.
TEST_F(ItemContract, ErrorBoxNamesTheRowUnderItsCaptionAndAnswersZero) {
  List(607);  // Function Setup: row 1 is "Buzzer"
  std::u16string message;
  EXPECT_EQ(ShowItemError(dialog_, kTextOutOfRange, 1, message, kErrorBox), 0);
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].text, u"Parameter \"Buzzer\" out of the range. Input again please");
  EXPECT_EQ(view_.messages[0].caption, u"Error");
  EXPECT_EQ(message, view_.messages[0].text);
  EXPECT_EQ(ShowItemError(dialog_, kTextOutOfRange, 1, message, kWarningBox), 0);
  EXPECT_EQ(view_.messages.back().caption, u"Warning");
  EXPECT_EQ(ShowItemError(dialog_, kTextOutOfRange, 1, message, kInformationBox), 0);
  EXPECT_EQ(view_.messages.back().caption, u"Information");
}

// An id past the texts must still answer 0, though no box appears.
TEST_F(ItemContract, TextIdsFrom701ShowNothing) {
  List(607);
  std::u16string message;
  EXPECT_EQ(ShowItemError(dialog_, 701, 1, message, kErrorBox), 0);
  EXPECT_TRUE(view_.messages.empty());
}

// The language is set before the node is listed so that the row names follow it. Only the row name
// is looked for in the text, while the caption is compared in full.
TEST_F(ItemContract, ChineseCaptionsStayEnglish) {
  dialog_.language = 2052;
  List(607);
  std::u16string message;
  ShowItemError(dialog_, kTextOutOfRange, 1, message, kErrorBox);
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].caption, u"Error");
  EXPECT_NE(view_.messages[0].text.find(dialog_.nodeRows[dialog_.currentNode][1].name),
            std::u16string::npos);
}

// A direction other than show or parse answers 0 even for a registered key such as 595. Keys 12345
// and 444 have no row, and a missing handler counts as done, so they answer 1.
TEST_F(ItemContract, CallItemHandlerRefusesOtherDirectionsAndPassesUnknownKeys) {
  List(607);
  EXPECT_EQ(CallItemHandler(dialog_, 595, 2, 2), 0);
  EXPECT_EQ(CallItemHandler(dialog_, 595, 2, -1), 0);
  EXPECT_EQ(CallItemHandler(dialog_, 12345, 0, kParse), 1);
  EXPECT_EQ(CallItemHandler(dialog_, 444, 0, kShow), 1);
}

}  // namespace
}  // namespace qvk::utility::items
