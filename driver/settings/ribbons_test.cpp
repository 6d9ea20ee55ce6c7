/*
 * Checks the ribbon tables code by code, then runs ApplyRibbonRules over a table of ribbon, duplex
 * and split-mode combinations. A table case starts two records from the defaults, marks the
 * switches of both sides, runs the rules and compares switches, RibbonMode and finally the whole
 * record byte by byte. The tests after it cover what a row cannot state: one record as both new
 * and previous, a second run over the first result, and missing pointers.
 */
#include "driver/settings/ribbons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "driver/settings/settings.h"
#include "driver/settings/settings_fixture.h"

namespace qvk::settings {
namespace {

using test::SameBytes;

TEST(RibbonTableTest, NamesAndPanelMasksByCode) {
  struct Row {
    int code;
    std::u16string_view name;
    uint32_t mask;
  };
  // The masks build on shared bits: 0x208F for YMCKSI is 0x000F for YMCK plus 0x0080, as in YMCKI,
  // plus 0x2000, as in YMCKS. The one-panel ribbons, white ones included, hold 0x0008, the K bit.
  // Codes 0 and 29 share a name, so a name does not identify a code.
  const Row rows[] = {
      {0, u"YMCK", 0x000F},           {1, u"YMCKK", 0x000F},          {2, u"YMCK-Half", 0x000F},
      {3, u"YMCKK-Half", 0x000F},     {4, u"YMCKO", 0x001F},          {5, u"YMCKH", 0x002F},
      {6, u"YMCFK", 0x040F},          {7, u"YMCKI", 0x008F},          {8, u"YMCKIKI", 0x008F},
      {9, u"YMCKU", 0x010F},          {10, u"K-Only", 0x0008},        {11, u"YMCKT", 0x020F},
      {12, u"YMCKOK", 0x001F},        {13, u"YMCKO-HALF", 0x001F},    {14, u"YMCKO-Thick", 0x001F},
      {15, u"YMCPgKO", 0x005F},       {16, u"YMCKOKO", 0x001F},       {17, u"YMCPsKO", 0x005F},
      {18, u"YMCUKO", 0x011F},        {19, u"YMCKOO", 0x001F},        {20, u"YMCKO300", 0x001F},
      {21, u"YMCKO300E", 0x001F},     {22, u"YMCKO500", 0x001F},      {23, u"YMCKO350", 0x001F},
      {24, u"YMCS", 0x2007},          {25, u"YMCSK", 0x200F},         {26, u"YMCKS", 0x200F},
      {27, u"White", 0x0008},         {28, u"YMCKSI", 0x208F},        {29, u"YMCK", 0x000F},
      {30, u"WHITE SPECIAL", 0x0008}, {31, u"BLACK SPECIAL", 0x0008}, {32, u"YMCWK", 0x400F},
      {33, u"W-Only", 0x0008},
  };
  ASSERT_EQ(std::size(rows), size_t{kRibbonCount});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(RibbonName(row.code), row.name);
    EXPECT_EQ(RibbonPanelMask(row.code), row.mask);
    EXPECT_EQ(RibbonPanelMask(row.code) & 0xFFFF9800u, 0u);  // bits 11, 12, 15-31 never set
  }
  // The codes next to both ends of the table. Each row above has a name and a nonzero mask, so
  // these results cannot be mistaken for an entry.
  EXPECT_EQ(RibbonName(-1), u"");
  EXPECT_EQ(RibbonName(34), u"");
  EXPECT_EQ(RibbonPanelMask(34), 0u);
  EXPECT_EQ(RibbonPanelMask(-1), 0u);
}

TEST(RibbonTableTest, DefaultMasksHoldTheDocumentedRibbons) {
  const int printer[] = {0, 1, 2, 5, 6, 7, 10, 24, 25, 26, 28, 32};
  uint64_t mask = 0;
  // The 1 is 64 bits wide because code 32 is past a 32-bit shift. Codes 0, 1, 2, 5, 6 and 7 give
  // 0xE7, 10 adds 0x400, 24, 25, 26 and 28 add 0x17000000 and 32 adds 0x100000000: 0x1170004E7.
  for (int code : printer) mask |= uint64_t{1} << code;
  EXPECT_EQ(mask, kDefaultRibbonMask);
  const int layered[] = {5, 6, 7, 24, 25, 26, 28, 32};
  mask = 0;
  for (int code : layered) mask |= uint64_t{1} << code;
  EXPECT_EQ(mask, kDefaultLayerRibbonMask);
}

TEST(RibbonClassTest, EachCodeHasItsLayerClass) {
  // Runs past both ends of the table, to -2 below and 39 above, where the class must be -1 as for
  // a ribbon without a layer.
  for (int code = -2; code < 40; ++code) {
    int expected = -1;
    switch (code) {
      case 5:
        expected = 0;
        break;
      case 7:
        expected = 1;
        break;
      case 24:
      case 25:
      case 26:
        expected = 2;
        break;
      case 6:
        expected = 3;
        break;
      case 32:
        expected = 4;
        break;
      case 28:
        expected = 5;
        break;
    }
    EXPECT_EQ(GetRibbonClass(code), expected) << code;
  }
}

// Values of the seven switches of a side; kUntouched marks a switch the rules
// must leave as the test set it.
constexpr int kUntouched = 7;
// Rows fill this by position, so the member order is part of the table's meaning: {1, 1, 0, 0, 1,
// 0, 0} is printMode 1, black panel on, colour panels off, black by K.
struct Side {
  int printMode, blackPanel, colorPanels, byYmc, byK, byYmcK, layers;
};
constexpr Side kAllUntouched{kUntouched, kUntouched, kUntouched, kUntouched,
                             kUntouched, kUntouched, kUntouched};

// One call of the rules and its expected outcome. In the rows named newly chosen the two ribbons
// differ; in those named leaving split the ribbon stays and the mode goes from 1 to 0.
struct RuleCase {
  const char* what;
  int16_t duplex;
  uint16_t ribbon;
  uint8_t ribbonMode;
  uint16_t previousRibbon;
  uint8_t previousMode;
  Side front;
  Side back;
  uint8_t ribbonModeAfter;
};

constexpr int U = kUntouched;
// In a duplex split (mode 1, ribbon unchanged) YMCK gets colour with black from YMC on the front
// and K alone on the back, while YMCKK keeps black by K on the front. The layer stays on the front
// for YMCKH and on the back for YMCKI; leaving the split sets the other side's layersUsed back to
// 1. YMCKK newly chosen raises RibbonMode to 1 even in simplex.
constexpr RuleCase kRules[] = {
    {"simplex YMCK unchanged", 1, 0, 0, 0, 0, {U, 1, 1, U, U, U, 0}, {U, U, U, U, U, U, 0}, 0},
    {"simplex YMCK newly chosen", 1, 0, 0, 5, 0, {0, 1, 1, 0, 1, 0, 0}, {0, 1, 1, 0, 1, 0, 0}, 0},
    {"simplex K-Only", 1, 10, 0, 10, 0, {1, 1, 0, 0, 1, 0, 0}, {U, U, U, U, U, U, 0}, 0},
    {"simplex K-Only newly chosen",
     1,
     10,
     0,
     0,
     0,
     {1, 1, 0, 0, 1, 0, 0},
     {U, U, U, U, U, U, 0},
     0},
    {"simplex White", 1, 27, 1, 27, 1, {1, 1, 0, 0, 1, 0, 0}, {U, U, U, U, U, U, 0}, 1},
    {"simplex YMCS", 1, 24, 0, 24, 0, {0, 0, 1, 1, 0, 0, U}, kAllUntouched, 0},
    {"simplex YMCS newly chosen", 1, 24, 0, 0, 0, {0, 1, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 1, 0, 1}, 0},
    {"simplex YMCKK newly chosen", 1, 1, 0, 0, 0, {0, 1, 1, 0, 1, 0, 0}, {0, 1, 1, 0, 1, 0, 0}, 1},
    {"simplex YMCKH", 1, 5, 0, 5, 0, {U, 1, 1, U, U, U, U}, kAllUntouched, 0},
    {"simplex code without table entry",
     1,
     40,
     0,
     0,
     0,
     {U, 1, 1, U, U, U, 0},
     {U, U, U, U, U, U, 0},
     0},
    {"duplex YMCK", 2, 0, 0, 0, 0, {U, 1, 1, U, U, U, 0}, {U, 1, 1, U, U, U, 0}, 0},
    {"duplex YMCK split", 2, 0, 1, 0, 1, {0, 0, 1, 1, 0, 0, 0}, {1, 1, 0, 0, 1, 0, 0}, 1},
    {"duplex YMCKK split", 3, 1, 1, 1, 1, {U, 1, 1, 0, 1, U, 0}, {1, 1, 0, 0, 1, 0, 0}, 1},
    {"duplex YMCKK newly chosen", 2, 1, 0, 0, 0, {0, 1, 1, 0, 1, 0, 0}, {0, 1, 1, 0, 1, 0, 0}, 1},
    {"duplex YMCKH split: layer off on the back",
     2,
     5,
     1,
     5,
     1,
     {0, 0, 1, 1, 0, 0, U},
     {1, 1, 0, 0, 1, 0, 0},
     1},
    {"duplex YMCKI split: layer off on the front",
     2,
     7,
     1,
     7,
     1,
     {0, 0, 1, 1, 0, 0, 0},
     {1, 1, 0, 0, 1, 0, U},
     1},
    {"duplex YMCKH leaving split", 2, 5, 0, 5, 1, {0, 1, 1, 0, 1, 0, U}, {0, 1, 1, 0, 1, 0, 1}, 0},
    {"duplex YMCKI leaving split", 2, 7, 0, 7, 1, {0, 1, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 1, 0, U}, 0},
    {"duplex YMCK leaving split", 2, 0, 0, 0, 1, {0, 1, 1, 0, 1, 0, 0}, {0, 1, 1, 0, 1, 0, 0}, 0},
    {"duplex K-Only", 2, 10, 0, 10, 0, {1, 1, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 1, 0, 0}, 0},
    {"duplex White split", 2, 27, 1, 27, 1, {1, 1, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 1, 0, 0}, 1},
    {"duplex YMCS", 2, 24, 0, 24, 0, {0, 0, 1, 1, 0, 0, U}, {0, 0, 1, 1, 0, 0, U}, 0},
    {"duplex YMCS newly chosen", 2, 24, 0, 0, 0, {0, 1, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 1, 0, 1}, 0},
    {"duplex YMCWK split newly chosen",
     2,
     32,
     1,
     0,
     0,
     {0, 1, 1, 0, 1, 0, 1},
     {0, 1, 1, 0, 1, 0, 0},
     1},
};

void SetSide(GraphicSettings& g, const Side& s) {
  g.printMode = static_cast<uint16_t>(s.printMode);
  g.blackPanelAvailable = static_cast<uint16_t>(s.blackPanel);
  g.colorPanelsAvailable = static_cast<uint32_t>(s.colorPanels);
  g.blackByYmc = static_cast<uint16_t>(s.byYmc);
  g.blackByK = static_cast<uint16_t>(s.byK);
  g.blackByYmcK = static_cast<uint16_t>(s.byYmcK);
  g.layersUsed = static_cast<uint32_t>(s.layers);
}

void ExpectSide(const GraphicSettings& g, const Side& s) {
  EXPECT_EQ(g.printMode, s.printMode);
  EXPECT_EQ(g.blackPanelAvailable, s.blackPanel);
  EXPECT_EQ(g.colorPanelsAvailable, static_cast<uint32_t>(s.colorPanels));
  EXPECT_EQ(g.blackByYmc, s.byYmc);
  EXPECT_EQ(g.blackByK, s.byK);
  EXPECT_EQ(g.blackByYmcK, s.byYmcK);
  EXPECT_EQ(g.layersUsed, static_cast<uint32_t>(s.layers));
}

// GoogleTest finds this through the argument's namespace and prints the row's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

class RibbonRulesTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RibbonRulesTest, SwitchesFollowRibbonDuplexAndRibbonMode) {
  const RuleCase& c = GetParam();
  PrivateDevmode record;
  SetPrivateDefaults(nullptr, &record);
  // Done after the defaults, which would overwrite the marks. The rules are expected to write 0 or
  // 1, so a switch still at 7 was not written.
  SetSide(record.Graphic[kFrontSide], kAllUntouched);
  SetSide(record.Graphic[kBackSide], kAllUntouched);
  record.Ribbon = c.ribbon;
  record.RibbonMode = c.ribbonMode;
  PrivateDevmode previous;
  SetPrivateDefaults(nullptr, &previous);
  previous.Ribbon = c.previousRibbon;
  previous.RibbonMode = c.previousMode;
  spool::DevMode dm{};
  dm.dmDuplex = c.duplex;

  PrivateDevmode expected = record;
  ASSERT_TRUE(ApplyRibbonRules(&dm, &dm, &record, &previous));
  {
    SCOPED_TRACE("front");
    ExpectSide(record.Graphic[kFrontSide], c.front);
  }
  {
    SCOPED_TRACE("back");
    ExpectSide(record.Graphic[kBackSide], c.back);
  }
  EXPECT_EQ(record.RibbonMode, c.ribbonModeAfter);
  // Nothing else changes.
  expected.RibbonMode = record.RibbonMode;
  // The switches were checked above, so their results are taken over here; a change to another
  // field then shows in the byte comparison.
  for (int side = 0; side < 2; ++side) {
    auto& g = expected.Graphic[side];
    const auto& got = record.Graphic[side];
    g.printMode = got.printMode;
    g.blackPanelAvailable = got.blackPanelAvailable;
    g.colorPanelsAvailable = got.colorPanelsAvailable;
    g.blackByYmc = got.blackByYmc;
    g.blackByK = got.blackByK;
    g.blackByYmcK = got.blackByYmcK;
    g.layersUsed = got.layersUsed;
  }
  EXPECT_TRUE(SameBytes(record, expected));
}

INSTANTIATE_TEST_SUITE_P(Table, RibbonRulesTest, testing::ValuesIn(kRules));

TEST(RibbonRulesInPlaceTest, TheSameRecordTwiceIsAnUnchangedRibbon) {
  PrivateDevmode record;
  SetPrivateDefaults(nullptr, &record);
  record.Ribbon = 1;  // YMCKK: a change would turn split mode on
  SetSide(record.Graphic[kFrontSide], kAllUntouched);
  SetSide(record.Graphic[kBackSide], kAllUntouched);
  spool::DevMode dm{};
  dm.dmDuplex = 2;
  // Ribbon and mode are compared with themselves, so nothing counts as new. Against a previous
  // ribbon of 0 the same input ends with RibbonMode 1, as in the row for duplex YMCKK newly
  // chosen.
  ASSERT_TRUE(ApplyRibbonRules(&dm, &dm, &record, &record));
  EXPECT_EQ(record.RibbonMode, 0);
  ExpectSide(record.Graphic[kFrontSide], {U, 1, 1, U, U, U, 0});
  ExpectSide(record.Graphic[kBackSide], {U, 1, 1, U, U, U, 0});
}

TEST(RibbonRulesInPlaceTest, YmckkBackEndsInColourKUntilTheRulesRunAgain) {
  PrivateDevmode previous;
  SetPrivateDefaults(nullptr, &previous);
  PrivateDevmode record = previous;
  record.Ribbon = 1;
  spool::DevMode dm{};
  dm.dmDuplex = 2;
  // The ribbon goes from 0 to 1, so this run sets both sides to colour with K and turns the split
  // mode on.
  ASSERT_TRUE(ApplyRibbonRules(&dm, &dm, &record, &previous));
  EXPECT_EQ(record.RibbonMode, 1);
  ExpectSide(record.Graphic[kBackSide], {0, 1, 1, 0, 1, 0, 0});
  // Now the ribbon is unchanged and RibbonMode is already 1, so the split applies and the back
  // becomes K alone. The front's printMode and blackByYmcK are still the 0 of the first run.
  ASSERT_TRUE(ApplyRibbonRules(&dm, &dm, &record, &record));
  ExpectSide(record.Graphic[kBackSide], {1, 1, 0, 0, 1, 0, 0});
  ExpectSide(record.Graphic[kFrontSide], {0, 1, 1, 0, 1, 0, 0});
}

TEST(RibbonRulesInPlaceTest, RibbonWithoutClassClearsLayersEvenWhenUnchanged) {
  PrivateDevmode record;
  SetPrivateDefaults(nullptr, &record);
  record.Ribbon = 4;  // YMCKO
  spool::DevMode dm{};
  dm.dmDuplex = 1;
  ASSERT_TRUE(ApplyRibbonRules(&dm, &dm, &record, &record));
  // The defaults set layersUsed to 1 on both sides, so a 0 here was written by the rules.
  EXPECT_EQ(record.Graphic[kFrontSide].layersUsed, 0u);
  EXPECT_EQ(record.Graphic[kBackSide].layersUsed, 0u);
}

TEST(RibbonRulesInPlaceTest, AnyMissingPointerChangesNothing) {
  PrivateDevmode record;
  SetPrivateDefaults(nullptr, &record);
  // K-Only would turn colorPanelsAvailable from its default 1 to 0, so a call that went ahead
  // would show in the final comparison.
  record.Ribbon = 10;
  const PrivateDevmode before = record;
  spool::DevMode dm{};
  dm.dmDuplex = 1;
  EXPECT_FALSE(ApplyRibbonRules(nullptr, &dm, &record, &before));
  EXPECT_FALSE(ApplyRibbonRules(&dm, nullptr, &record, &before));
  EXPECT_FALSE(ApplyRibbonRules(&dm, &dm, nullptr, &before));
  EXPECT_FALSE(ApplyRibbonRules(&dm, &dm, &record, nullptr));
  EXPECT_TRUE(SameBytes(record, before));
}

}  // namespace
}  // namespace qvk::settings
